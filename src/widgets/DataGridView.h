#pragma once

// The grid's inner table view (internal to TDataGrid; only the grid's own
// files include this): where the cursor may stand, the keys and clicks on
// cells and group rows, row heights measured as rows come into view, and
// the focus option. The grid's editor delegate is made by MakeGridDelegate
// (DataGridDelegate.cpp).

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTableView>

#include <algorithm>
#include <functional>
#include <vector>

#include "widgets/DataGrid.h"
#include "widgets/DataGridModels.h"

class QAbstractItemDelegate;

class TGridView;

// The one delegate of a grid: every editor, what it writes, its keys.
QAbstractItemDelegate* MakeGridDelegate(TDataGrid* grid, TGridView* view);

// Works through the grid's public calls; what the grid does when an edit
// ends or the current cell moves, it hands in as the two hooks.
class TGridView : public QTableView {
 public:
  TGridView(TDataGrid* grid, TGridGroupProxy* groups) : QTableView(grid), Grid_(grid) {
    setModel(groups);
  }

  std::function<void()> EditFinished;
  std::function<void()> CurrentChanged;

  TGridGroupProxy* Groups() const { return static_cast<TGridGroupProxy*>(model()); }

  bool IsFocusableColumn(int column) const {
    return column >= 0 && column < Grid_->ColumnCount() && Grid_->Column(column).Focusable &&
           !isColumnHidden(column);
  }

  bool IsEditableColumn(int column) const {
    return IsFocusableColumn(column) && Grid_->Column(column).Editable && Grid_->DataSource();
  }

  // Where the cursor may stand: in a grid with cells to fill in, the cells
  // that can be edited (every key walks them alike, read-only columns are
  // passed over); in a list that only shows, every focusable cell.
  bool IsStop(int column) const {
    if (!IsFocusableColumn(column)) return false;
    if (IsEditableColumn(column)) return true;
    for (int c = 0; c < Grid_->ColumnCount(); ++c)
      if (IsEditableColumn(c)) return false;
    return true;
  }

  // The next stop after (row, visual column), in reading order; group rows
  // are one stop each. Invalid at the end.
  QModelIndex NextCell(const QModelIndex& from, bool forward) const {
    const int rows = model()->rowCount();
    const int columns = model()->columnCount();
    if (rows == 0 || columns == 0) return {};
    int row = from.isValid() ? from.row() : (forward ? 0 : rows - 1);
    int visual =
        from.isValid() ? horizontalHeader()->visualIndex(from.column()) : (forward ? -1 : columns);
    while (true) {
      visual += forward ? 1 : -1;
      if (visual >= columns) {
        visual = 0;
        ++row;
      } else if (visual < 0) {
        visual = columns - 1;
        --row;
      }
      if (row < 0 || row >= rows) return {};
      if (Groups()->IsGroupRow(row)) {
        // A group row is one stop, in its first column.
        if (visual == 0 || !forward) return model()->index(row, FirstShownColumn());
        continue;
      }
      const int logical = horizontalHeader()->logicalIndex(visual);
      if (IsStop(logical)) return model()->index(row, logical);
    }
  }

  // The first stop of a row (in the order shown), -1 when it has none.
  int FirstStop() const {
    for (int v = 0; v < horizontalHeader()->count(); ++v) {
      const int logical = horizontalHeader()->logicalIndex(v);
      if (IsStop(logical)) return logical;
    }
    return -1;
  }

  int FirstShownColumn() const {
    for (int v = 0; v < horizontalHeader()->count(); ++v) {
      const int logical = horizontalHeader()->logicalIndex(v);
      if (!isColumnHidden(logical)) return logical;
    }
    return 0;
  }

  // Qt's item view focuses the first cell (asking moveCursor for it) when
  // the keyboard focus arrives and no cell is current; a grid whose rows
  // choose something answers that there is none.
  void focusInEvent(QFocusEvent* event) override {
    KeepNoRow_ = Grid_->Options().FocusPicksNoRow && !currentIndex().isValid();
    QTableView::focusInEvent(event);
    KeepNoRow_ = false;
  }

  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    if (KeepNoRow_) return {};
    if (action == MoveNext) return NextCell(currentIndex(), true);
    if (action == MovePrevious) return NextCell(currentIndex(), false);
    QModelIndex index = QTableView::moveCursor(action, modifiers);
    if (!index.isValid() || Groups()->IsGroupRow(index.row())) return index;
    if (action == MoveLeft || action == MoveRight || action == MoveHome || action == MoveEnd) {
      // Sideways the cursor goes from stop to stop and stays at the row's
      // ends (Pos1 and Ende: the first and last stop).
      const bool right = action == MoveRight || action == MoveHome;
      QModelIndex probe = index;
      while (probe.isValid() && !IsStop(probe.column())) {
        const int visual = horizontalHeader()->visualIndex(probe.column()) + (right ? 1 : -1);
        if (visual < 0 || visual >= horizontalHeader()->count()) return currentIndex();
        probe = model()->index(probe.row(), horizontalHeader()->logicalIndex(visual));
      }
      return probe;
    }
    if (!IsStop(index.column())) {
      // Up and down keep the column when it is a stop, else take the first.
      if (currentIndex().isValid() && IsStop(currentIndex().column()))
        return model()->index(index.row(), currentIndex().column());
      const int first = FirstStop();
      if (first >= 0) return model()->index(index.row(), first);
    }
    return index;
  }

  // Rows grow to show their whole text, but laying out every cell's text of
  // a long list costs far too much: the rows in view are measured when the
  // view is laid out or scrolled, and again after a change.
  void InvalidateRowHeights() {
    Measured_.clear();
    MeasureRowsInView();
  }

  // No row is taller than a third of the grid: a longer text is cut with an
  // ellipsis and shown whole in its tooltip and its editor.
  int TallestRow() const {
    return std::max(verticalHeader()->defaultSectionSize(), Grid_->height() / 3);
  }

  void MeasureRowsInView() {
    if (!Grid_->Options().CellAutoHeight || !model() || Measuring_) return;
    const int rows = model()->rowCount();
    QHeaderView* header = verticalHeader();
    // Mid-change (rows inserted but not yet laid out): the next layout comes.
    if (header->count() != rows) return;
    if (static_cast<int>(Measured_.size()) != rows) Measured_.assign(static_cast<size_t>(rows), 0);
    Measuring_ = true;
    // A row that grows pushes the next ones down; those still in view are
    // measured in the same pass.
    for (int visual = std::max(0, header->visualIndexAt(0)); visual < rows; ++visual) {
      const int row = header->logicalIndex(visual);
      if (header->sectionViewportPosition(row) >= viewport()->height()) break;
      if (Measured_[static_cast<size_t>(row)] || header->isSectionHidden(row)) continue;
      Measured_[static_cast<size_t>(row)] = 1;
      resizeRowToContents(row);
      if (rowHeight(row) > TallestRow()) setRowHeight(row, TallestRow());
    }
    Measuring_ = false;
  }

  void updateGeometries() override {
    QTableView::updateGeometries();
    MeasureRowsInView();
  }

  void scrollContentsBy(int dx, int dy) override {
    QTableView::scrollContentsBy(dx, dy);
    if (dy != 0) MeasureRowsInView();
  }

  // The height cap follows the grid's height: every row is measured again,
  // in the layout the resize brings (updateGeometries).
  void resizeEvent(QResizeEvent* event) override {
    Measured_.clear();
    QTableView::resizeEvent(event);
  }

  void keyboardSearch(const QString& search) override {
    if (Grid_->Options().IncrementalSearch) QTableView::keyboardSearch(search);
  }

  using QTableView::edit;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    if (index.isValid() && Groups()->IsGroupRow(index.row())) return false;
    return QTableView::edit(index, trigger, event);
  }

  // Tab reaches a widget here, before its key handler: in a grid where it
  // moves from cell to cell it never leaves the grid (Strg+Tab does).
  bool focusNextPrevChild(bool next) override {
    if (Grid_->Options().TabMovesToNextCell && !IsEditing() && isVisible() && isEnabled()) {
      MoveToNextCell(next);
      return true;
    }
    return QTableView::focusNextPrevChild(next);
  }

  void MoveToNextCell(bool forward) {
    const QModelIndex next = NextCell(currentIndex(), forward);
    if (next.isValid()) setCurrentIndex(next);
  }

  // The row above or below, in the same column (an editor's arrow keys).
  void MoveRow(bool down) {
    const QModelIndex target = moveCursor(down ? MoveDown : MoveUp, Qt::NoModifier);
    if (target.isValid()) setCurrentIndex(target);
  }

  void ClearCurrentCell() {
    const QModelIndex index = currentIndex();
    if (!index.isValid() || !(index.flags() & Qt::ItemIsEditable)) return;
    const TGridColumn& column = Grid_->Column(index.column());
    if (!column.DeleteClears) return;
    // An empty cell stays as it is: nothing is written.
    if (index.data(Qt::DisplayRole).toString().isEmpty()) return;
    model()->setData(index, QVariant(), Qt::EditRole);
  }

  // Umschalt+F10 belongs to the grid, not to a window shortcut that
  // matches F10 once Shift is set aside.
  static bool IsMenuKey(const QKeyEvent* key) {
    return key->key() == Qt::Key_F10 &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
  }

  bool event(QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride && state() != EditingState &&
        IsMenuKey(static_cast<QKeyEvent*>(event))) {
      event->accept();
      return true;
    }
    return QTableView::event(event);
  }

  void keyPressEvent(QKeyEvent* event) override {
    const QModelIndex current = currentIndex();
    const bool groupRow = current.isValid() && Groups()->IsGroupRow(current.row());
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (state() == EditingState) break;
        if (groupRow) {
          Groups()->SetExpanded(current.row(), !Groups()->IsExpanded(current.row()));
          return;
        }
        if (Grid_->Options().EnterMovesToNextCell) {
          MoveToNextCell(true);
          return;
        }
        if (current.isValid() && (current.flags() & Qt::ItemIsEditable) &&
            !ClaimedByForm(current)) {
          edit(current);
          return;
        }
        // Enter on a row does what a double click does; a grid whose form
        // takes no activation lets the key go on (a dialog's default button).
        if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && current.isValid() &&
            Grid_->TakesActivation()) {
          const int record = Grid_->RecordOfShownRow(current.row());
          if (record >= 0) {
            emit Grid_->RecordActivated(record);
            return;
          }
        }
        break;
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        if (Grid_->Options().TabMovesToNextCell && state() != EditingState &&
            !(event->modifiers() & Qt::ControlModifier)) {
          MoveToNextCell(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
          return;
        }
        break;
      case Qt::Key_Delete:
        if (state() != EditingState && !groupRow) {
          ClearCurrentCell();
          return;
        }
        break;
      case Qt::Key_F10:
        // Umschalt+F10 is the menu key where the keyboard has none; X sends
        // no context-menu request for it.
        if (state() != EditingState && IsMenuKey(event)) {
          emit customContextMenuRequested(QPoint());
          return;
        }
        break;
      case Qt::Key_Plus:
      case Qt::Key_Minus:
        if (groupRow) {
          Groups()->SetExpanded(current.row(), event->key() == Qt::Key_Plus);
          return;
        }
        break;
      default:
        break;
    }
    QTableView::keyPressEvent(event);
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && Groups()->IsGroupRow(index.row())) {
      Groups()->SetExpanded(index.row(), !Groups()->IsExpanded(index.row()));
      return;
    }
    if (index.isValid() && Grid_->DblClickClaim()) {
      // The form decides: its double clicks, or the grid's for editing.
      const int record = Grid_->RecordOfShownRow(index.row());
      const int item = Grid_->ItemOfColumn(index.column());
      if (record < 0 || !Grid_->DblClickClaim()(record, item)) {
        QTableView::mouseDoubleClickEvent(event);
        return;
      }
      // The form's, even on a cell that could be edited: no editor opens.
      if (IsEditing()) Grid_->CancelEditor();
      setCurrentIndex(index);
      QPointer<TDataGrid> grid(Grid_);
      emit Grid_->CellDblClick(record, item);
      if (grid) emit Grid_->DblClick();
      if (grid) emit Grid_->RecordActivated(record);
      return;
    }
    QTableView::mouseDoubleClickEvent(event);
    // A double click that opened an editor is for editing; on any other cell
    // it is the form's (the evaluation dialog).
    if (IsEditing()) return;
    const int record = index.isValid() ? Grid_->RecordOfShownRow(index.row()) : -1;
    // A form may close the grid's window on any of these.
    QPointer<TDataGrid> grid(Grid_);
    if (record >= 0) emit Grid_->CellDblClick(record, Grid_->ItemOfColumn(index.column()));
    if (grid) emit Grid_->DblClick();
    if (grid && record >= 0) emit Grid_->RecordActivated(record);
  }

  // Whether the form's double-click claim takes this cell (then Enter
  // activates the row there instead of editing the cell).
  bool ClaimedByForm(const QModelIndex& index) const {
    if (!Grid_->DblClickClaim()) return false;
    const int record = Grid_->RecordOfShownRow(index.row());
    return record >= 0 && Grid_->DblClickClaim()(record, Grid_->ItemOfColumn(index.column()));
  }

  void mousePressEvent(QMouseEvent* event) override {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && !Groups()->IsGroupRow(index.row()) && !IsStop(index.column())) {
      // A cell where the cursor does not stand still picks its row.
      const int column = currentIndex().isValid() && IsStop(currentIndex().column())
                             ? currentIndex().column()
                             : FirstStop();
      if (column >= 0) setCurrentIndex(model()->index(index.row(), column));
      return;
    }
    QTableView::mousePressEvent(event);
  }

  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
    QTableView::closeEditor(editor, hint);
    if (EditFinished) EditFinished();
  }

  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
    QTableView::currentChanged(current, previous);
    if (CurrentChanged) CurrentChanged();
  }

  bool IsEditing() const { return state() == EditingState; }

 private:
  std::vector<char> Measured_;  // per shown row: height fits the text
  TDataGrid* Grid_;
  bool KeepNoRow_ = false;  // in focusInEvent: no cell is to be picked
  bool Measuring_ = false;  // resizing a row lays the view out again
};
