#include "widgets/DataGrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDataStream>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMetaMethod>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QStringListModel>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "widgets/DataGridModels.h"
#include "widgets/EditHistoryNotifier.h"
#include "widgets/TextCodec.h"
#include "widgets/VelquinDXEditors.h"
#include "widgets/moduleStorage.h"

namespace {

QSet<TDataGrid*>& AllGrids() {
  static QSet<TDataGrid*> grids;
  return grids;
}

std::function<void(const QString&)>& NoticeSink() {
  static std::function<void(const QString&)> sink;
  return sink;
}

constexpr int LayoutMagic = 0x47524431;  // "GRD1"
constexpr int DefaultColumnWidth = 64;

}  // namespace

int GridCompareAsInteger(const TCellValue& a, const TCellValue& b) {
  int64_t x = 0, y = 0;
  const bool xNumber = a.ToInteger(x);
  const bool yNumber = b.ToInteger(y);
  if (xNumber && yNumber) return (x > y) - (x < y);
  if (xNumber != yNumber) return xNumber ? 1 : -1;
  const int c = a.ToText().compare(b.ToText());
  return (c > 0) - (c < 0);
}

// ---- The view ----------------------------------------------------------------------

class TGridView : public QTableView {
 public:
  explicit TGridView(TDataGrid* grid) : QTableView(grid), Grid_(grid) {}

  TGridGroupProxy* Groups() const { return Grid_->GroupProxy_; }

  bool IsFocusableColumn(int column) const {
    return column >= 0 && column < Grid_->ColumnCount() &&
           Grid_->Columns_[static_cast<size_t>(column)].Focusable && !isColumnHidden(column);
  }

  bool IsEditableColumn(int column) const {
    return IsFocusableColumn(column) && Grid_->Columns_[static_cast<size_t>(column)].Editable &&
           Grid_->DataSource();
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
    KeepNoRow_ = Grid_->Options_.FocusPicksNoRow && !currentIndex().isValid();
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
  // a long list costs far too much: rows are measured as they come into
  // view, and again after a change.
  void InvalidateRowHeights() {
    Measured_.clear();
    viewport()->update();
  }

  // No row is taller than a third of the grid: a longer text is cut with an
  // ellipsis and shown whole in its tooltip and its editor.
  int TallestRow() const {
    return std::max(verticalHeader()->defaultSectionSize(), Grid_->height() / 3);
  }

  void MeasureRowsInView() {
    if (!Grid_->Options_.CellAutoHeight || !model()) return;
    const int rows = model()->rowCount();
    if (static_cast<int>(Measured_.size()) != rows) Measured_.assign(static_cast<size_t>(rows), 0);
    QHeaderView* header = verticalHeader();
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
  }

  void paintEvent(QPaintEvent* event) override {
    MeasureRowsInView();
    QTableView::paintEvent(event);
  }

  void resizeEvent(QResizeEvent* event) override {
    QTableView::resizeEvent(event);
    if (Grid_->Options_.CellAutoHeight) InvalidateRowHeights();
  }

  void keyboardSearch(const QString& search) override {
    if (Grid_->Options_.IncrementalSearch) QTableView::keyboardSearch(search);
  }

  using QTableView::edit;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    if (index.isValid() && Groups()->IsGroupRow(index.row())) return false;
    return QTableView::edit(index, trigger, event);
  }

  // Tab reaches a widget here, before its key handler: in a grid where it
  // moves from cell to cell it never leaves the grid (Strg+Tab does).
  bool focusNextPrevChild(bool next) override {
    if (Grid_->Options_.TabMovesToNextCell && !IsEditing() && isVisible() && isEnabled()) {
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
    const TGridColumn& column = Grid_->Columns_[static_cast<size_t>(index.column())];
    if (!column.DeleteClears) return;
    // An empty cell stays as it is: nothing is written.
    if (index.data(Qt::DisplayRole).toString().isEmpty()) return;
    model()->setData(index, QVariant(), Qt::EditRole);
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
        if (Grid_->Options_.EnterMovesToNextCell) {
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
            Grid_->isSignalConnected(QMetaMethod::fromSignal(&TDataGrid::RecordActivated))) {
          const int record = Grid_->RecordOfShownRow(current.row());
          if (record >= 0) {
            emit Grid_->RecordActivated(record);
            return;
          }
        }
        break;
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        if (Grid_->Options_.TabMovesToNextCell && state() != EditingState &&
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
    if (index.isValid() && Grid_->DblClickClaim_) {
      // The form decides: its double clicks, or the grid's for editing.
      const int record = Grid_->RecordOfShownRow(index.row());
      const int item = static_cast<TGridModel*>(Grid_->Model_)->ItemOf(index.column());
      if (record < 0 || !Grid_->DblClickClaim_(record, item)) {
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
    if (record >= 0)
      emit Grid_->CellDblClick(record,
                               static_cast<TGridModel*>(Grid_->Model_)->ItemOf(index.column()));
    if (grid) emit Grid_->DblClick();
    if (grid && record >= 0) emit Grid_->RecordActivated(record);
  }

  // Whether the form's double-click claim takes this cell (then Enter
  // activates the row there instead of editing the cell).
  bool ClaimedByForm(const QModelIndex& index) const {
    if (!Grid_->DblClickClaim_) return false;
    const int record = Grid_->RecordOfShownRow(index.row());
    return record >= 0 &&
           Grid_->DblClickClaim_(record,
                                 static_cast<TGridModel*>(Grid_->Model_)->ItemOf(index.column()));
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
    Grid_->OnEditFinished();
  }

  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
    QTableView::currentChanged(current, previous);
    Grid_->OnCurrentChanged();
  }

  bool IsEditing() const { return state() == EditingState; }

 private:
  std::vector<char> Measured_;  // per shown row: height fits the text
  TDataGrid* Grid_;
  bool KeepNoRow_ = false;  // in focusInEvent: no cell is to be picked
};

// ---- The editors -------------------------------------------------------------------

namespace {

// The pick list of a cell. It remembers that its own list was open, so that
// a choice made there ends the edit while an arrow key or a letter on the
// closed box only changes what it shows.
class TGridComboBox : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
  bool ChoseFromList() const { return ListOpen_ || JustClosed_; }
  void showPopup() override {
    ListOpen_ = true;
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    ListOpen_ = false;
    // The box reports the choice after it has closed its list.
    JustClosed_ = true;
    QTimer::singleShot(0, this, [this] { JustClosed_ = false; });
  }

 private:
  bool ListOpen_ = false;
  bool JustClosed_ = false;
};

// What an editor showed when it opened: leaving it with that value writes
// nothing.
const char* const OriginalProperty = "gridOriginal";
// On a list (the narrowed one or the box's own): the box it belongs to.
const char* const BoxProperty = "gridBox";

// The entries of the narrowed list for a typed text: the entry equal to it
// first, then those that begin with it, in the list's order; nothing for an
// empty text.
QStringList NarrowedEntries(const QComboBox& box, const QString& text) {
  if (text.isEmpty()) return {};
  QStringList entries;
  for (int i = 0; i < box.count(); ++i) {
    const QString entry = box.itemText(i);
    if (entry == text)
      entries.prepend(entry);
    else if (entry.startsWith(text, Qt::CaseSensitive))
      entries.append(entry);
  }
  return entries;
}

}  // namespace

class TGridDelegate : public QStyledItemDelegate {
 public:
  explicit TGridDelegate(TDataGrid* grid) : QStyledItemDelegate(grid), Grid_(grid) {}

  const TGridColumn& ColumnOf(const QModelIndex& index) const {
    return Grid_->Columns_[static_cast<size_t>(index.column())];
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    const TGridColumn& column = ColumnOf(index);
    auto* self = const_cast<TGridDelegate*>(this);
    switch (column.Editor) {
      case TGridEditor::Text: {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        if (column.MaxLength > 0)
          LimitTypedLength(edit, column.MaxLength);
        else
          GuardCp1252(edit);
        return edit;
      }
      case TGridEditor::Memo: {
        auto* edit = new QPlainTextEdit(parent);
        edit->setFrameShape(QFrame::NoFrame);
        edit->setTabChangesFocus(true);
        GuardCp1252(edit);
        return edit;
      }
      case TGridEditor::PickList:
      case TGridEditor::PickListText:
      case TGridEditor::ImagePickList: {
        auto* box = new TGridComboBox(parent);
        box->setFrame(false);
        if (column.DropDownRows > 0) box->setMaxVisibleItems(column.DropDownRows);
        if (column.Editor == TGridEditor::ImagePickList) {
          for (const auto& [number, caption] : column.ImageItems) box->addItem(caption, number);
        } else {
          QStringList items = column.Items;
          if (column.SortItems) items.sort(Qt::CaseInsensitive);
          box->addItems(items);
        }
        if (column.Editor == TGridEditor::PickListText) {
          box->setEditable(true);
          box->setInsertPolicy(QComboBox::NoInsert);
          GuardCp1252(box->lineEdit());
          // The box's own completion would complete case-insensitively and
          // so change what was typed.
          box->setCompleter(nullptr);
          box->lineEdit()->installEventFilter(self);
          if (column.DropDownOnType) AddNarrowedList(box, column);
        }
        // Keys in the box's own list (Alt+Pfeil runter, F4) come here first.
        box->view()->setProperty(BoxProperty, QVariant::fromValue<QObject*>(box));
        box->view()->installEventFilter(self);
        if (column.PostAtOnce) {
          // A choice from the open list is an entry: it is stored at once.
          connect(box, &QComboBox::activated, box, [self, box] {
            if (box->ChoseFromList()) self->Finish(box, NoHint);
          });
        }
        box->installEventFilter(self);
        return box;
      }
      case TGridEditor::Spin: {
        auto* spin = new TcxSpinEditExt(parent);
        spin->setFrame(false);
        spin->setRange(column.MinValue.value_or(std::numeric_limits<int>::min()),
                       column.MaxValue.value_or(std::numeric_limits<int>::max()));
        return spin;
      }
      case TGridEditor::Date: {
        auto* date = new QDateEdit(parent);
        date->setFrame(false);
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        date->setCalendarPopup(true);
        return date;
      }
    }
    return nullptr;
  }

  // Typing narrows a list to the entries that begin with the text, exactly
  // as typed (grade abbreviations are case-sensitive); the entry equal to
  // the text comes first and is the one marked.
  void AddNarrowedList(TGridComboBox* box, const TGridColumn& column) const {
    auto* self = const_cast<TGridDelegate*>(this);
    auto* completer = new QCompleter(box);
    auto* shown = new QStringListModel(completer);
    completer->setModel(shown);
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    completer->setWrapAround(false);
    if (column.DropDownRows > 0) completer->setMaxVisibleItems(column.DropDownRows);
    completer->setWidget(box->lineEdit());
    QAbstractItemView* popup = completer->popup();
    popup->setProperty(BoxProperty, QVariant::fromValue<QObject*>(box));
    // After the completer's own filter, so that this one runs first.
    popup->installEventFilter(self);
    box->setProperty("gridNarrowedList", QVariant::fromValue<QObject*>(completer));
    connect(box->lineEdit(), &QLineEdit::textEdited, completer, [box, completer, shown] {
      const QStringList entries = NarrowedEntries(*box, box->lineEdit()->text());
      shown->setStringList(entries);
      if (entries.isEmpty()) {
        completer->popup()->hide();
        return;
      }
      completer->complete();
      completer->popup()->setCurrentIndex(shown->index(0, 0));
    });
    // A click on an entry.
    connect(completer, qOverload<const QString&>(&QCompleter::activated), box,
            [self, box](const QString& text) {
              box->setEditText(text);
              self->Finish(box, NoHint);
            });
  }

  static QAbstractItemView* NarrowedList(QWidget* editor) {
    auto* completer = qobject_cast<QCompleter*>(
        editor ? editor->property("gridNarrowedList").value<QObject*>() : nullptr);
    return completer ? completer->popup() : nullptr;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const TGridColumn& column = ColumnOf(index);
    const QVariant value = index.data(Qt::EditRole);
    switch (column.Editor) {
      case TGridEditor::Text: {
        auto* edit = static_cast<QLineEdit*>(editor);
        // A stored text longer than the editor's limit is shown whole.
        if (column.MaxLength > 0)
          edit->setMaxLength(std::max<int>(column.MaxLength, value.toString().size()));
        edit->setText(value.toString());
        edit->selectAll();
        break;
      }
      case TGridEditor::Memo:
        static_cast<QPlainTextEdit*>(editor)->setPlainText(value.toString());
        break;
      case TGridEditor::PickList: {
        auto* box = static_cast<QComboBox*>(editor);
        const QString text = value.toString();
        int found = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found < 0 && !text.isEmpty()) {
          // A stored value the key table does not hold is shown as it is.
          box->insertItem(0, text);
          found = 0;
        }
        box->setCurrentIndex(found);
        break;
      }
      case TGridEditor::PickListText: {
        auto* box = static_cast<QComboBox*>(editor);
        box->setCurrentIndex(
            box->findText(value.toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
        box->setEditText(value.toString());
        // What the teacher types replaces the old entry.
        box->lineEdit()->selectAll();
        break;
      }
      case TGridEditor::ImagePickList: {
        auto* box = static_cast<QComboBox*>(editor);
        int found = value.isNull() ? -1 : box->findData(value.toInt());
        if (found < 0 && !value.isNull()) {
          box->insertItem(0, QString::number(value.toInt()), value.toInt());
          found = 0;
        }
        box->setCurrentIndex(found);
        break;
      }
      case TGridEditor::Spin:
        // The editor widens its range to show a stored number outside it.
        static_cast<TcxSpinEditExt*>(editor)->SetNullableValue(value);
        static_cast<TcxSpinEditExt*>(editor)->selectAll();
        break;
      case TGridEditor::Date:
        if (value.toDate().isValid()) static_cast<QDateEdit*>(editor)->setDate(value.toDate());
        break;
    }
    editor->setProperty(OriginalProperty, EditorValue(editor, column));
  }

  // The value an editor holds, as the model takes it.
  static QVariant EditorValue(QWidget* editor, const TGridColumn& column) {
    switch (column.Editor) {
      case TGridEditor::Text:
        return static_cast<QLineEdit*>(editor)->text();
      case TGridEditor::Memo:
        return static_cast<QPlainTextEdit*>(editor)->toPlainText();
      case TGridEditor::PickList: {
        auto* box = static_cast<QComboBox*>(editor);
        return box->currentIndex() >= 0 ? QVariant(box->currentText()) : QVariant();
      }
      case TGridEditor::PickListText:
        return static_cast<QComboBox*>(editor)->currentText();
      case TGridEditor::ImagePickList: {
        auto* box = static_cast<QComboBox*>(editor);
        return box->currentIndex() >= 0 ? box->currentData() : QVariant();
      }
      case TGridEditor::Spin: {
        auto* spin = static_cast<TcxSpinEditExt*>(editor);
        spin->interpretText();
        return spin->NullableValue();
      }
      case TGridEditor::Date:
        return static_cast<QDateEdit*>(editor)->date();
    }
    return {};
  }

  bool Unchanged(QWidget* editor, const TGridColumn& column) const {
    const QVariant original = editor->property(OriginalProperty);
    const QVariant now = EditorValue(editor, column);
    if (original.isNull() || now.isNull()) return original.isNull() == now.isNull();
    return original == now;
  }

  // Why a changed value cannot be stored; empty when it can.
  QString Refusal(QWidget* editor, const QModelIndex& index) const {
    const TGridColumn& column = ColumnOf(index);
    const QVariant value = EditorValue(editor, column);
    if (column.Editor == TGridEditor::Text && column.MaxLength > 0 &&
        value.toString().size() > column.MaxLength)
      return QStringLiteral("In \u201E%1\u201C passen höchstens %2 Zeichen; \u201E%3\u201C hat %4.")
          .arg(column.Caption)
          .arg(column.MaxLength)
          .arg(value.toString())
          .arg(value.toString().size());
    return Grid_->CellRefusal(index, value);
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    const TGridColumn& column = ColumnOf(index);
    // Opening and leaving a cell writes nothing: only a value the teacher
    // changed is stored.
    if (Unchanged(editor, column)) return;
    const QString refusal = Refusal(editor, index);
    if (!refusal.isEmpty()) {
      Grid_->SendNotice(refusal + QStringLiteral(" Das Feld bleibt, wie es war."));
      return;
    }
    const QVariant value = EditorValue(editor, column);
    model->setData(index, value, Qt::EditRole);
    // Posted: leaving the editor now writes nothing more.
    editor->setProperty(OriginalProperty, value);
  }

  // Stores what the editor holds and ends the edit; a value that cannot be
  // stored keeps the editor open and says why in the status bar.
  bool Finish(QWidget* editor, EndEditHint hint) {
    const QModelIndex index = Grid_->View_->currentIndex();
    if (!index.isValid()) return false;
    if (!Unchanged(editor, ColumnOf(index))) {
      const QString refusal = Refusal(editor, index);
      if (!refusal.isEmpty()) {
        Grid_->SendNotice(refusal +
                          QStringLiteral(" Bitte berichtigen oder mit Escape zurücknehmen."));
        if (auto* box = qobject_cast<QComboBox*>(editor); box && box->lineEdit())
          box->lineEdit()->selectAll();
        return false;
      }
    }
    emit commitData(editor);
    emit closeEditor(editor, hint);
    return true;
  }

  // The keys of an open cell with no list open; true when handled.
  bool EditorKey(QWidget* editor, QKeyEvent* key) {
    const QModelIndex index = Grid_->View_->currentIndex();
    if (!index.isValid()) return false;
    const TGridColumn& column = ColumnOf(index);
    const bool memo = column.Editor == TGridEditor::Memo;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
      case Qt::Key_Escape:
        // Back to the value the cell had when it was opened.
        emit closeEditor(editor, RevertModelCache);
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (memo && !(modifiers & Qt::ControlModifier)) return false;  // a new line
        Finish(editor, Grid_->Options_.EnterMovesToNextCell ? EditNextItem : NoHint);
        return true;
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        if (!Grid_->Options_.TabMovesToNextCell || (modifiers & Qt::ControlModifier)) return false;
        Finish(editor, key->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier)
                           ? EditNextItem
                           : EditPreviousItem);
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
        // As in a spreadsheet: store and go to the row above or below.
        if (memo || modifiers != Qt::NoModifier) return false;
        if (Finish(editor, NoHint)) Grid_->View_->MoveRow(key->key() == Qt::Key_Down);
        return true;
      case Qt::Key_Delete:
        // A fixed list has no text to delete from: Delete empties it.
        if (auto* box = qobject_cast<QComboBox*>(editor);
            box && !box->isEditable() && column.DeleteClears && modifiers == Qt::NoModifier) {
          box->setCurrentIndex(-1);
          Finish(editor, NoHint);
          return true;
        }
        return false;
      default:
        return false;
    }
  }

  // The keys of an open list: Return and Tab take the marked entry and go on
  // as without the list, Escape closes only the list, the arrows move within
  // its entries.
  bool ListKey(QAbstractItemView* list, TGridComboBox* box, QKeyEvent* key) {
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Tab:
      case Qt::Key_Backtab: {
        const QModelIndex chosen = list->currentIndex();
        if (list == box->view()) {
          if (chosen.isValid()) box->setCurrentIndex(chosen.row());
          box->hidePopup();
        } else {
          if (chosen.isValid()) box->setEditText(chosen.data().toString());
          list->hide();
        }
        if (!EditorKey(box, key) && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab))
          Finish(box, NoHint);
        return true;
      }
      case Qt::Key_Escape:
        if (list == box->view())
          box->hidePopup();
        else
          list->hide();
        return true;
      default:
        return false;
    }
  }

  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override {
    QRect rect = option.rect;
    // A memo opens at least three lines high so that it can be edited.
    if (ColumnOf(index).Editor == TGridEditor::Memo)
      rect.setHeight(std::max(rect.height(), option.fontMetrics.lineSpacing() * 3 + 6));
    editor->setGeometry(rect);
  }

  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // A list of a cell (it holds the keyboard while it is open).
      if (auto* list = qobject_cast<QAbstractItemView*>(object)) {
        if (auto* box = qobject_cast<TGridComboBox*>(list->property(BoxProperty).value<QObject*>()))
          return list->isVisible() && ListKey(list, box, key);
      }
      QWidget* editor = qobject_cast<QWidget*>(object);
      // The line of a pick list with typing: the editor is its box.
      if (auto* line = qobject_cast<QLineEdit*>(object)) {
        if (auto* owner = qobject_cast<TGridComboBox*>(line->parentWidget())) editor = owner;
      }
      if (auto* box = qobject_cast<TGridComboBox*>(editor)) {
        // Keys that reach the box while one of its lists is open (where no
        // list takes the keyboard) are the list's.
        if (QAbstractItemView* narrowed = NarrowedList(box); narrowed && narrowed->isVisible())
          return ListKey(narrowed, box, key);
        if (box->view()->isVisible()) return ListKey(box->view(), box, key);
      }
      if (editor && EditorKey(editor, key)) return true;
      if (editor != object) return false;  // the box's line: the box decides the rest
    } else if (qobject_cast<QAbstractItemView*>(object) &&
               object->property(BoxProperty).isValid()) {
      return false;
    } else if (auto* line = qobject_cast<QLineEdit*>(object);
               line && qobject_cast<TGridComboBox*>(line->parentWidget())) {
      return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!Grid_->Options_.CellAutoHeight) option->features &= ~QStyleOptionViewItem::WrapText;
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.data(GridGroupRowRole).toBool()) {
      // One line: the group row spans the grid, its width is not the
      // column's.
      return QSize(option.fontMetrics.horizontalAdvance(index.data().toString()) + 24,
                   option.fontMetrics.height() + 8);
    }
    return QStyledItemDelegate::sizeHint(option, index);
  }

  // A text cut off in its cell shows whole in its tooltip.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip || !index.isValid() ||
        index.data(GridGroupRowRole).toBool())
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const QSize needed = QStyledItemDelegate::sizeHint(o, index);
    const QRect rect = view->visualRect(index);
    const bool wraps = o.features & QStyleOptionViewItem::WrapText;
    const bool cut = wraps ? needed.height() > rect.height() + 1 : needed.width() > rect.width();
    if (!text.isEmpty() && cut) {
      QToolTip::showText(event->globalPos(), text, view->viewport(), rect);
      return true;
    }
    QToolTip::hideText();
    event->ignore();
    return true;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (index.data(GridGroupRowRole).toBool()) {
      QStyleOptionViewItem o = option;
      initStyleOption(&o, index);
      o.backgroundBrush = o.palette.alternateBase();
      o.features &= ~QStyleOptionViewItem::WrapText;
      const bool expanded = Grid_->GroupProxy_->IsExpanded(index.row());
      o.text = (expanded ? QStringLiteral("\u25BE ") : QStringLiteral("\u25B8 ")) + o.text;
      QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
      return;
    }
    QStyledItemDelegate::paint(painter, option, index);
  }

 private:
  TDataGrid* Grid_;
};

// ---- The grid ----------------------------------------------------------------------

TDataGrid::TDataGrid(QWidget* parent) : QWidget(parent) {
  Model_ = new TGridModel(Columns_, this);
  SortProxy_ = new TGridSortProxy(Columns_, Options_, this);
  SortProxy_->setSourceModel(Model_);
  GroupProxy_ = new TGridGroupProxy(SortProxy_, Columns_, this);
  View_ = new TGridView(this);
  View_->setObjectName(QStringLiteral("GridView"));
  Delegate_ = new TGridDelegate(this);
  View_->setItemDelegate(Delegate_);
  View_->setModel(GroupProxy_);
  View_->setSelectionMode(QAbstractItemView::SingleSelection);
  View_->setSelectionBehavior(QAbstractItemView::SelectItems);
  // A click on the focused cell edits it too, as a double click, F2 and
  // typing do.
  View_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                         QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  View_->verticalHeader()->hide();
  View_->setTabKeyNavigation(false);
  View_->setWordWrap(true);
  View_->setAlternatingRowColors(false);
  QHeaderView* header = View_->horizontalHeader();
  header->setSectionsMovable(true);
  header->setHighlightSections(false);
  header->setSortIndicatorShown(true);
  header->setSortIndicator(-1, Qt::AscendingOrder);
  header->setSectionsClickable(true);
  header->setStretchLastSection(false);
  header->setDefaultSectionSize(DefaultColumnWidth);
  header->setMinimumSectionSize(16);
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  setFocusProxy(View_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(View_);

  connect(header, &QHeaderView::sectionClicked, this, [this](int logical) {
    if (logical < 0 || logical >= ColumnCount() || !Columns_[static_cast<size_t>(logical)].Sortable)
      return;
    PostEditor();
    if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
      SetSortColumn(-1);
      return;
    }
    const Qt::SortOrder order = SortColumn() == logical && SortOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    SetSortColumn(logical, order);
  });
  connect(header, &QHeaderView::sectionResized, this, &TDataGrid::ApplyColumnWidthLimits);
  connect(header, &QHeaderView::sectionMoved, this, [this](int logical, int from, int to) {
    if (logical >= 0 && logical < ColumnCount() &&
        !Columns_[static_cast<size_t>(logical)].Movable && !MovingBack_) {
      MovingBack_ = true;
      View_->horizontalHeader()->moveSection(to, from);
      MovingBack_ = false;
    }
    RebuildSpans();
  });
  connect(header, &QHeaderView::customContextMenuRequested, this, &TDataGrid::ShowHeaderMenu);
  // The menu key or Umschalt+F10 in the grid opens the same menu for the
  // focused column, so sorting, grouping and columns work from the keyboard.
  View_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(View_, &QWidget::customContextMenuRequested, this, [this, header] {
    const int column = View_->currentIndex().isValid() ? View_->currentIndex().column()
                                                       : header->logicalIndexAt(0);
    if (column < 0) return;
    ShowHeaderMenu(QPoint(header->sectionViewportPosition(column) + 4, header->height() / 2));
  });
  // Sorting, grouping and changed row counts rebuild the shown rows: the
  // focused record stays focused (the one at its index when rows went), and
  // no focus change is reported for the moment in between.
  connect(GroupProxy_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    Resetting_ = true;
    LastFocusedRecordBeforeReset_ = Rebinding_ ? -1 : FocusedRecordIndex();
  });
  connect(GroupProxy_, &QAbstractItemModel::modelReset, this, [this] {
    Resetting_ = false;
    RebuildSpans();
    if (LastFocusedRecordBeforeReset_ >= 0 && RecordCount() > 0)
      SetFocusedRecordIndex(std::min(LastFocusedRecordBeforeReset_, RecordCount() - 1));
    OnCurrentChanged();
    UpdateRowHeights();
  });
  connect(Model_, &TGridModel::Notice, this, &TDataGrid::SendNotice);
  connect(Model_, &TGridModel::Written, this, [this](int, int column) {
    if (column != SortColumn() && column != GroupColumn()) return;
    RelayoutPending_ = true;
    // A write without an open editor (Delete, a form's own write) regroups
    // at once; an editor's write when the editor has closed.
    OnEditFinished();
  });
  connect(Model_, &QAbstractItemModel::dataChanged, this, [this] { UpdateRowHeights(); });
  // Values changed outside a cell edit may change the order and the groups.
  connect(Model_, &TGridModel::Refreshed, this, [this] {
    RelayoutPending_ = true;
    if (IsEditing())
      OnEditFinished();
    else
      Relayout();
  });
  // Undo and redo put the cursor on the cell they changed.
  connect(&EditHistoryNotifier(), &TEditHistoryNotifier::AboutToRestore, this,
          &TDataGrid::TakeSnapshot);
  connect(&EditHistoryNotifier(), &TEditHistoryNotifier::Restored, this, [this] {
    if (!DataSource()) return;
    RefreshData();
    FocusChangedCell();
  });
  AllGrids().insert(this);
  ApplyOptions();
}

TDataGrid::~TDataGrid() {
  AllGrids().remove(this);
  // The view asks the models, and they read the column list, while they go:
  // both before the list itself.
  delete View_;
  delete GroupProxy_;
  delete SortProxy_;
  delete Model_;
}

// ---- Columns -----------------------------------------------------------------------

int TDataGrid::AddColumn(const TGridColumn& column) {
  Columns_.push_back(column);
  const int index = static_cast<int>(Columns_.size()) - 1;
  Model_->ColumnsChanged();
  QHeaderView* header = View_->horizontalHeader();
  header->resizeSection(
      index, std::max(column.Width > 0 ? column.Width : DefaultColumnWidth, LeastWidth(index)));
  ApplyColumn(index);
  return index;
}

int TDataGrid::ColumnCount() const { return static_cast<int>(Columns_.size()); }

const TGridColumn& TDataGrid::Column(int column) const {
  return Columns_.at(static_cast<size_t>(column));
}

int TDataGrid::ColumnByName(const QString& name) const {
  for (int i = 0; i < ColumnCount(); ++i)
    if (Columns_[static_cast<size_t>(i)].Name == name) return i;
  return -1;
}

int TDataGrid::ColumnOfItem(int item) const {
  for (int i = 0; i < ColumnCount(); ++i)
    if (Model_->ItemOf(i) == item) return i;
  return -1;
}

void TDataGrid::ApplyColumn(int column) {
  const TGridColumn& c = Columns_[static_cast<size_t>(column)];
  View_->setColumnHidden(column, !c.Visible || c.HiddenByUser);
  View_->horizontalHeader()->setSectionResizeMode(
      column, c.FixedWidth ? QHeaderView::Fixed : QHeaderView::Interactive);
  UpdateHeaderHeight();
}

void TDataGrid::SetColumnVisible(int column, bool visible) {
  TGridColumn& c = Columns_.at(static_cast<size_t>(column));
  if (!visible && View_->currentIndex().column() == column) PostEditor();
  c.Visible = visible;
  ApplyColumn(column);
  RebuildSpans();
}

bool TDataGrid::IsColumnVisible(int column) const { return !View_->isColumnHidden(column); }

void TDataGrid::SetColumnCaption(int column, const QString& caption) {
  Columns_.at(static_cast<size_t>(column)).Caption = caption;
  Model_->ColumnChanged(column);
  if (ColumnWidth(column) > 0 && ColumnWidth(column) < LeastWidth(column))
    SetColumnWidth(column, LeastWidth(column));
  UpdateHeaderHeight();
}

QString TDataGrid::ColumnCaption(int column) const { return Column(column).Caption; }

void TDataGrid::SetColumnEditable(int column, bool editable) {
  if (!editable && View_->currentIndex().column() == column) PostEditor();
  Columns_.at(static_cast<size_t>(column)).Editable = editable;
  Model_->ColumnChanged(column);
}

void TDataGrid::SetColumnSortable(int column, bool sortable) {
  Columns_.at(static_cast<size_t>(column)).Sortable = sortable;
}

void TDataGrid::SetColumnFocusable(int column, bool focusable) {
  Columns_.at(static_cast<size_t>(column)).Focusable = focusable;
  Model_->ColumnChanged(column);
}

void TDataGrid::SetPickList(int column, const QStringList& entries) {
  Columns_.at(static_cast<size_t>(column)).Items = entries;
}

void TDataGrid::SetPickListStyle(int column, int dropDownRows, bool dropDownOnType,
                                 bool sortItems) {
  TGridColumn& c = Columns_.at(static_cast<size_t>(column));
  c.DropDownRows = dropDownRows;
  c.DropDownOnType = dropDownOnType;
  c.SortItems = sortItems;
}

void TDataGrid::SetColumnHiddenByUser(int column, bool hidden) {
  TGridColumn& c = Columns_.at(static_cast<size_t>(column));
  if (hidden && View_->currentIndex().column() == column) PostEditor();
  c.HiddenByUser = hidden;
  ApplyColumn(column);
  RebuildSpans();
}

void TDataGrid::SetColumnWidth(int column, int width) {
  View_->horizontalHeader()->resizeSection(column, width);
}

int TDataGrid::ColumnWidth(int column) const {
  return View_->horizontalHeader()->sectionSize(column);
}

int TDataGrid::CaptionWidth(int column) const {
  return View_->horizontalHeader()->sectionSizeHint(column);
}

void TDataGrid::SetLastColumnStretches(bool stretches) {
  View_->horizontalHeader()->setStretchLastSection(stretches);
}

int TDataGrid::LeastWidth(int column) const {
  const TGridColumn& c = Columns_[static_cast<size_t>(column)];
  // Captions wrap between words, never inside one: the column is at least
  // as wide as the longest word of its caption (and room for the sort mark).
  QHeaderView* header = View_->horizontalHeader();
  const QFontMetrics metrics(header->font());
  QString longest;
  for (const QString& part : c.Caption.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (metrics.horizontalAdvance(part) > metrics.horizontalAdvance(longest)) longest = part;
  }
  if (longest.isEmpty()) return c.MinWidth;
  // The style's own measure of a section with that word and a sort mark,
  // whose room grows with the font.
  QStyleOptionHeader option;
  option.initFrom(header);
  option.orientation = Qt::Horizontal;
  option.text = longest;
  option.fontMetrics = metrics;
  option.sortIndicator = QStyleOptionHeader::SortDown;
  const QSize needed =
      header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
  return std::max(c.MinWidth, needed.width());
}

void TDataGrid::ApplyColumnWidthLimits(int logical, int, int newSize) {
  if (logical < 0 || logical >= ColumnCount()) return;
  // A hidden section has size 0; that is no resize by the user.
  if (newSize > 0 && newSize < LeastWidth(logical)) {
    View_->horizontalHeader()->resizeSection(logical, LeastWidth(logical));
    return;
  }
  UpdateHeaderHeight();
  if (Options_.CellAutoHeight) UpdateRowHeights();
}

void TDataGrid::UpdateHeaderHeight() {
  QHeaderView* header = View_->horizontalHeader();
  const QFontMetrics metrics(header->font());
  int height = std::max(Options_.HeaderHeight, metrics.height() + 8);
  // Captions wrap inside their column; the header grows until every caption
  // is shown whole.
  for (int i = 0; i < ColumnCount(); ++i) {
    if (View_->isColumnHidden(i)) continue;
    const int width = std::max(8, header->sectionSize(i) - 8);
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap | Qt::AlignLeft,
                             Columns_[static_cast<size_t>(i)].Caption);
    height = std::max(height, needed.height() + 8);
  }
  header->setMinimumHeight(height);
  header->setMaximumHeight(height);
}

void TDataGrid::ApplyOptions() {
  View_->setSelectionBehavior(Options_.RowSelect ? QAbstractItemView::SelectRows
                                                 : QAbstractItemView::SelectItems);
  // Automatic heights are set row by row as rows come into view; the
  // default height stands for the rows not measured yet.
  View_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  View_->verticalHeader()->setDefaultSectionSize(View_->fontMetrics().height() + 8);
  UpdateRowHeights();
  UpdateHeaderHeight();
}

// ---- Data --------------------------------------------------------------------------

void TDataGrid::SetDataSource(TGridDataSource* source) {
  if (source == Model_->Source()) return;
  CancelEditor();
  // Binding focuses no row: the form focuses one when it wants to (and the
  // grid takes the first row when it gets the keyboard focus).
  Rebinding_ = true;
  Model_->SetSource(source);
  // The sorting in force applies to the new rows too.
  if (SortColumn() >= 0) SortProxy_->sort(SortColumn(), SortOrder());
  Rebinding_ = false;
  OnCurrentChanged();
}

TGridDataSource* TDataGrid::DataSource() const { return Model_->Source(); }

void TDataGrid::RefreshData() {
  PostEditor();
  Model_->Refresh();
}

void TDataGrid::Relayout() {
  RelayoutPending_ = false;
  if (SortColumn() >= 0)
    SortProxy_->sort(SortColumn(), SortOrder());
  else if (GroupColumn() >= 0)
    SortProxy_->invalidate();
  UpdateRowHeights();
}

void TDataGrid::OnEditFinished() {
  if (!RelayoutPending_) return;
  // After the view has moved on (Tab opens the next editor at once): only
  // re-sort when no editor is open any more.
  QTimer::singleShot(0, this, [this] {
    if (RelayoutPending_ && !IsEditing()) Relayout();
  });
}

void TDataGrid::UpdateRowHeights() {
  if (Options_.CellAutoHeight) View_->InvalidateRowHeights();
}

// ---- Records and focus ---------------------------------------------------------------

int TDataGrid::RecordCount() const { return Model_->rowCount(); }

int TDataGrid::RecordOfShownRow(int shownRow) const {
  const int sortRow = GroupProxy_->SourceRow(shownRow);
  if (sortRow < 0) return -1;
  return SortProxy_->mapToSource(SortProxy_->index(sortRow, 0)).row();
}

QList<int> TDataGrid::RecordsInShownOrder() const {
  QList<int> records;
  records.reserve(static_cast<qsizetype>(GroupProxy_->SourceRowsAllOpen().size()));
  for (int sortRow : GroupProxy_->SourceRowsAllOpen())
    records.append(SortProxy_->mapToSource(SortProxy_->index(sortRow, 0)).row());
  return records;
}

int TDataGrid::FocusedRecordIndex() const {
  const QModelIndex current = View_->currentIndex();
  if (!current.isValid()) return -1;
  return RecordOfShownRow(current.row());
}

int TDataGrid::FocusedItem() const {
  const QModelIndex current = View_->currentIndex();
  if (!current.isValid() || GroupProxy_->IsGroupRow(current.row())) return -1;
  return Model_->ItemOf(current.column());
}

QModelIndex TDataGrid::ShownIndex(int record, int column) const {
  if (record < 0 || record >= RecordCount()) return {};
  const QModelIndex sorted = SortProxy_->mapFromSource(Model_->index(record, column));
  return GroupProxy_->mapFromSource(sorted);
}

void TDataGrid::SetFocusedRecordIndex(int record) {
  if (record < 0 || record >= RecordCount()) {
    View_->selectionModel()->clearCurrentIndex();
    View_->clearSelection();
    return;
  }
  const QModelIndex current = View_->currentIndex();
  int column = current.isValid() && View_->IsStop(current.column()) ? current.column() : -1;
  if (column < 0) column = View_->FirstStop();
  if (column < 0) column = 0;
  QModelIndex index = ShownIndex(record, column);
  if (!index.isValid()) {
    // The record is in a closed group: open it.
    const QModelIndex sorted = SortProxy_->mapFromSource(Model_->index(record, GroupColumn()));
    if (sorted.isValid()) {
      GroupProxy_->SetExpandedText(GridDisplayText(Columns_[static_cast<size_t>(GroupColumn())],
                                                   Model_->Value(record, GroupColumn())),
                                   true);
      index = ShownIndex(record, column);
    }
  }
  if (!index.isValid()) return;
  View_->setCurrentIndex(index);
  View_->scrollTo(index);
}

bool TDataGrid::EditFocusedCell() {
  const QModelIndex current = View_->currentIndex();
  if (!current.isValid() || !(current.flags() & Qt::ItemIsEditable)) return false;
  View_->edit(current);
  return IsEditing();
}

bool TDataGrid::SetFocusedCell(int record, int column) {
  if (column < 0 || column >= ColumnCount() || !View_->IsFocusableColumn(column)) return false;
  const QModelIndex index = ShownIndex(record, column);
  if (!index.isValid()) return false;
  View_->setCurrentIndex(index);
  View_->scrollTo(index);
  return true;
}

namespace {
// Shown rows that hold a record, in the order shown.
QList<int> RecordRows(const TDataGrid& grid) {
  QList<int> rows;
  for (int r = 0; r < grid.ShownRowCount(); ++r)
    if (!grid.IsGroupRow(r)) rows.append(r);
  return rows;
}
}  // namespace

bool TDataGrid::FocusFirst() {
  const QList<int> rows = RecordRows(*this);
  if (rows.isEmpty()) return false;
  SetFocusedRecordIndex(RecordOfShownRow(rows.first()));
  return true;
}

bool TDataGrid::FocusLast() {
  const QList<int> rows = RecordRows(*this);
  if (rows.isEmpty()) return false;
  SetFocusedRecordIndex(RecordOfShownRow(rows.last()));
  return true;
}

bool TDataGrid::FocusNext() {
  const QList<int> rows = RecordRows(*this);
  const QModelIndex current = View_->currentIndex();
  if (!current.isValid()) return FocusFirst();
  for (int r : rows) {
    if (r > current.row()) {
      SetFocusedRecordIndex(RecordOfShownRow(r));
      return true;
    }
  }
  return false;
}

bool TDataGrid::FocusPrior() {
  const QList<int> rows = RecordRows(*this);
  const QModelIndex current = View_->currentIndex();
  if (!current.isValid()) return false;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (*it < current.row()) {
      SetFocusedRecordIndex(RecordOfShownRow(*it));
      return true;
    }
  }
  return false;
}

void TDataGrid::OnCurrentChanged() {
  if (Resetting_) return;
  const int record = FocusedRecordIndex();
  if (record == LastFocusedRecord_) return;
  const int previous = LastFocusedRecord_;
  LastFocusedRecord_ = record;
  emit FocusedRecordChanged(previous, record);
}

// ---- Sorting and grouping --------------------------------------------------------------

void TDataGrid::SetSortColumn(int column, Qt::SortOrder order) {
  PostEditor();
  const int record = FocusedRecordIndex();
  if (column < 0 || column >= ColumnCount()) {
    View_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    SortProxy_->sort(-1);
  } else {
    View_->horizontalHeader()->setSortIndicator(column, order);
    SortProxy_->sort(column, order);
  }
  if (record >= 0) SetFocusedRecordIndex(record);
}

int TDataGrid::SortColumn() const { return SortProxy_->sortColumn(); }

Qt::SortOrder TDataGrid::SortOrder() const { return SortProxy_->sortOrder(); }

void TDataGrid::SetGroupColumn(int column) {
  PostEditor();
  const int record = FocusedRecordIndex();
  GroupProxy_->SetGroupColumn(column >= 0 && column < ColumnCount() ? column : -1);
  if (record >= 0) SetFocusedRecordIndex(record);
}

int TDataGrid::GroupColumn() const { return GroupProxy_->GroupColumn(); }

void TDataGrid::SetGroupExpanded(const QString& groupText, bool expanded) {
  GroupProxy_->SetExpandedText(groupText, expanded);
}

void TDataGrid::RebuildSpans() {
  View_->clearSpans();
  if (GroupColumn() < 0) return;
  // A group row is one cell across the whole width, starting at the column
  // shown first.
  const int first = View_->horizontalHeader()->logicalIndex(0);
  for (int r = 0; r < GroupProxy_->rowCount(); ++r) {
    if (GroupProxy_->IsGroupRow(r) && ColumnCount() - first > 1)
      View_->setSpan(r, first, 1, ColumnCount() - first);
  }
}

void TDataGrid::ShowHeaderMenu(const QPoint& pos) {
  const int logical = View_->horizontalHeader()->logicalIndexAt(pos);
  QMenu menu(this);
  if (logical >= 0 && Columns_[static_cast<size_t>(logical)].Sortable) {
    menu.addAction(QStringLiteral("Aufsteigend sortieren"), this,
                   [this, logical] { SetSortColumn(logical, Qt::AscendingOrder); });
    menu.addAction(QStringLiteral("Absteigend sortieren"), this,
                   [this, logical] { SetSortColumn(logical, Qt::DescendingOrder); });
  }
  if (SortColumn() >= 0)
    menu.addAction(QStringLiteral("Sortierung aufheben"), this, [this] { SetSortColumn(-1); });
  if (Options_.AllowGrouping) {
    if (!menu.isEmpty()) menu.addSeparator();
    if (logical >= 0 && Columns_[static_cast<size_t>(logical)].Groupable &&
        logical != GroupColumn())
      menu.addAction(QStringLiteral("Nach dieser Spalte gruppieren"), this,
                     [this, logical] { SetGroupColumn(logical); });
    if (GroupColumn() >= 0)
      menu.addAction(QStringLiteral("Gruppierung aufheben"), this, [this] { SetGroupColumn(-1); });
  }
  // Columns the form and the data file show can be hidden and shown again;
  // one always stays.
  QMenu* columns = nullptr;
  int shown = 0;
  for (const TGridColumn& c : Columns_) shown += c.Visible && !c.HiddenByUser;
  for (int i = 0; i < ColumnCount(); ++i) {
    const TGridColumn& c = Columns_[static_cast<size_t>(i)];
    if (!c.Visible || c.Caption.trimmed().isEmpty()) continue;
    if (!columns) {
      if (!menu.isEmpty()) menu.addSeparator();
      columns = menu.addMenu(QStringLiteral("&Spalten"));
    }
    QAction* action = columns->addAction(QString(c.Caption).replace(QLatin1Char('&'), "&&"));
    action->setCheckable(true);
    action->setChecked(!c.HiddenByUser);
    action->setEnabled(c.HiddenByUser || shown > 1);
    connect(action, &QAction::toggled, this,
            [this, i](bool checked) { SetColumnHiddenByUser(i, !checked); });
  }
  if (menu.isEmpty()) return;
  menu.exec(View_->horizontalHeader()->mapToGlobal(pos));
}

// ---- What is shown ----------------------------------------------------------------------

QList<int> TDataGrid::ShownColumns() const {
  QList<int> columns;
  QHeaderView* header = View_->horizontalHeader();
  for (int v = 0; v < header->count(); ++v) {
    const int logical = header->logicalIndex(v);
    if (!View_->isColumnHidden(logical)) columns.append(logical);
  }
  return columns;
}

int TDataGrid::ShownRowCount() const { return GroupProxy_->rowCount(); }

bool TDataGrid::IsGroupRow(int shownRow) const { return GroupProxy_->IsGroupRow(shownRow); }

QString TDataGrid::ShownText(int shownRow, int column) const {
  if (GroupProxy_->IsGroupRow(shownRow))
    return GroupProxy_->data(GroupProxy_->index(shownRow, 0), Qt::DisplayRole).toString();
  return GroupProxy_->data(GroupProxy_->index(shownRow, column), Qt::DisplayRole).toString();
}

// ---- Editing ---------------------------------------------------------------------------

bool TDataGrid::IsEditing() const { return View_->IsEditing(); }

bool TDataGrid::PostEditor() {
  if (!IsEditing()) return false;
  QWidget* editor = View_->indexWidget(View_->currentIndex());
  if (!editor) {
    // The editor belongs to the current cell; fall back to the focus.
    editor = QApplication::focusWidget();
    while (editor && editor->parentWidget() != View_->viewport()) editor = editor->parentWidget();
  }
  if (!editor) return false;
  QPointer<QWidget> guard(editor);
  emit Delegate_->commitData(editor);
  if (guard) emit Delegate_->closeEditor(editor, QAbstractItemDelegate::NoHint);
  return true;
}

void TDataGrid::CancelEditor() {
  if (!IsEditing()) return;
  QWidget* editor = QApplication::focusWidget();
  while (editor && editor->parentWidget() != View_->viewport()) editor = editor->parentWidget();
  if (editor) emit Delegate_->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void TDataGrid::PostAllEditors() {
  const QSet<TDataGrid*> grids = AllGrids();
  for (TDataGrid* grid : grids)
    if (AllGrids().contains(grid)) grid->PostEditor();
}

// ---- Layouts -----------------------------------------------------------------------------

void TDataGrid::LoadColumnProperties(const QString& section) {
  TStorageModule& storage = StorageModule();
  int sortColumn = -1, sortIndex = INT_MAX, groupColumn = -1;
  Qt::SortOrder order = Qt::AscendingOrder;
  for (int i = 0; i < ColumnCount(); ++i) {
    const TGridColumn& c = Columns_[static_cast<size_t>(i)];
    const QString key = c.Name + QLatin1Char('.');
    if ((c.Persist & gpWidth) && storage.ValueExists(section, key + "Width"))
      SetColumnWidth(i, std::max(LeastWidth(i), storage.ReadInteger(section, key + "Width")));
    // The stored visibility is the teacher's; what the form or the data file
    // hide stays hidden whatever it says.
    if ((c.Persist & gpVisible) && storage.ValueExists(section, key + "Visible"))
      SetColumnHiddenByUser(i, !storage.ReadBool(section, key + "Visible", true));
    if ((c.Persist & gpCaption) && storage.ValueExists(section, key + "Caption"))
      SetColumnCaption(i, storage.ReadString(section, key + "Caption"));
    if (c.Persist & gpSortOrder) {
      const int stored = storage.ReadInteger(section, key + "SortOrder", 0);
      const int index =
          (c.Persist & gpSortIndex) ? storage.ReadInteger(section, key + "SortIndex", 0) : 0;
      if (stored != 0 && index < sortIndex) {
        sortIndex = index;
        sortColumn = i;
        order = stored == 2 ? Qt::DescendingOrder : Qt::AscendingOrder;
      }
    }
    if ((c.Persist & gpGroupIndex) && storage.ReadInteger(section, key + "GroupIndex", -1) == 0)
      groupColumn = i;
  }
  if (sortColumn >= 0) SetSortColumn(sortColumn, order);
  if (groupColumn >= 0 && Options_.AllowGrouping) SetGroupColumn(groupColumn);
}

void TDataGrid::SaveColumnProperties(const QString& section) {
  TStorageModule& storage = StorageModule();
  const TStorageBatch batch;
  try {
    SaveColumnValues(storage, section);
  } catch (const std::exception& error) {
    // Frames save while they close: a lost layout must not stop that.
    qWarning("Grid %s: column properties not saved: %s", qPrintable(section), error.what());
  }
}

void TDataGrid::SaveColumnValues(TStorageModule& storage, const QString& section) const {
  for (int i = 0; i < ColumnCount(); ++i) {
    const TGridColumn& c = Columns_[static_cast<size_t>(i)];
    const QString key = c.Name + QLatin1Char('.');
    if ((c.Persist & gpWidth) && !View_->isColumnHidden(i))
      storage.WriteInteger(section, key + "Width", ColumnWidth(i));
    if (c.Persist & gpVisible) storage.WriteBool(section, key + "Visible", !c.HiddenByUser);
    if (c.Persist & gpCaption) storage.WriteString(section, key + "Caption", c.Caption);
    if (c.Persist & gpSortOrder)
      storage.WriteInteger(section, key + "SortOrder",
                           SortColumn() != i                   ? 0
                           : SortOrder() == Qt::AscendingOrder ? 1
                                                               : 2);
    if (c.Persist & gpSortIndex)
      storage.WriteInteger(section, key + "SortIndex", SortColumn() == i ? 0 : -1);
    if (c.Persist & gpGroupIndex)
      storage.WriteInteger(section, key + "GroupIndex", GroupColumn() == i ? 0 : -1);
  }
}

void TDataGrid::StoreLayout(const QString& section) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << qint32(LayoutMagic) << qint32(ColumnCount());
  for (const TGridColumn& c : Columns_) out << c.Name;
  QStringList hiddenByUser;
  for (const TGridColumn& c : Columns_)
    if (c.HiddenByUser) hiddenByUser << c.Name;
  out << View_->horizontalHeader()->saveState() << qint32(SortColumn())
      << qint32(SortOrder() == Qt::AscendingOrder ? 1 : 2) << qint32(GroupColumn()) << hiddenByUser;
  try {
    StorageModule().WriteBytes(section, QStringLiteral("Layout"), bytes);
  } catch (const std::exception& error) {
    qWarning("Grid %s: layout not saved: %s", qPrintable(section), error.what());
  }
}

void TDataGrid::RestoreLayout(const QString& section) {
  const QByteArray bytes = StorageModule().ReadBytes(section, QStringLiteral("Layout"));
  if (bytes.isEmpty()) return;
  QDataStream in(bytes);
  qint32 magic = 0, count = 0;
  in >> magic >> count;
  // A layout of other columns (another version of the form) is ignored.
  if (magic != LayoutMagic || count != ColumnCount()) return;
  for (const TGridColumn& c : Columns_) {
    QString name;
    in >> name;
    if (name != c.Name) return;
  }
  QByteArray state;
  qint32 sortColumn = -1, order = 1, groupColumn = -1;
  in >> state >> sortColumn >> order >> groupColumn;
  if (in.status() != QDataStream::Ok) return;
  // The columns the teacher hid; layouts stored before they were kept have
  // none, and then the column properties alone say it.
  std::optional<QStringList> hiddenByUser;
  if (!in.atEnd()) {
    QStringList names;
    in >> names;
    if (in.status() == QDataStream::Ok) hiddenByUser = names;
  }
  QHeaderView* header = View_->horizontalHeader();
  // The stored state carries a sort indicator; the grid sorts itself below.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  if (!header->restoreState(state)) return;
  for (int i = 0; i < ColumnCount(); ++i) {
    // Widths and order come from the layout; which columns show stays the
    // form's, the data file's and the teacher's.
    TGridColumn& c = Columns_[static_cast<size_t>(i)];
    if (hiddenByUser) c.HiddenByUser = hiddenByUser->contains(c.Name);
    ApplyColumn(i);
    if (!header->isSectionHidden(i) && header->sectionSize(i) < LeastWidth(i))
      header->resizeSection(i, LeastWidth(i));
  }
  SetSortColumn(sortColumn >= 0 && sortColumn < ColumnCount() &&
                        Columns_[static_cast<size_t>(sortColumn)].Sortable
                    ? sortColumn
                    : -1,
                order == 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
  if (Options_.AllowGrouping) SetGroupColumn(groupColumn);
  UpdateHeaderHeight();
}

// ---- Undo and redo ---------------------------------------------------------------------

void TDataGrid::TakeSnapshot() {
  Snapshot_.clear();
  if (!DataSource() || !isVisible()) return;
  const int records = RecordCount();
  Snapshot_.reserve(static_cast<size_t>(records) * Columns_.size());
  for (int r = 0; r < records; ++r)
    for (int c = 0; c < ColumnCount(); ++c) Snapshot_.push_back(Model_->Value(r, c));
}

void TDataGrid::FocusChangedCell() {
  std::vector<TCellValue> before;
  before.swap(Snapshot_);
  const int records = RecordCount();
  const int columns = ColumnCount();
  if (before.size() != static_cast<size_t>(records) * static_cast<size_t>(columns)) return;
  // The first changed cell in the order shown.
  for (int record : RecordsInShownOrder()) {
    for (int c : ShownColumns()) {
      if (before[static_cast<size_t>(record * columns + c)] == Model_->Value(record, c)) continue;
      if (!View_->IsFocusableColumn(c)) continue;
      if (!SetFocusedCell(record, c)) continue;
      View_->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

// ---- Notices and access -------------------------------------------------------------------

void TDataGrid::SetDblClickClaim(std::function<bool(int record, int item)> claim) {
  DblClickClaim_ = std::move(claim);
}

void TDataGrid::SendNotice(const QString& text) {
  emit Notice(text);
  if (NoticeSink()) NoticeSink()(text);
}

QString TDataGrid::CellRefusal(const QModelIndex& shownIndex, const QVariant& value) const {
  const QModelIndex sorted = GroupProxy_->mapToSource(shownIndex);
  return Model_->Refusal(SortProxy_->mapToSource(sorted), value);
}

void TDataGrid::SetNoticeSink(std::function<void(const QString&)> sink) {
  NoticeSink() = std::move(sink);
}

void TDataGrid::ShowNotice(const QString& text) {
  if (NoticeSink()) NoticeSink()(text);
}

QTableView* TDataGrid::View() const { return View_; }

QHeaderView* TDataGrid::Header() const { return View_->horizontalHeader(); }

// ---- Clipboard ---------------------------------------------------------------------------

namespace {
// Takes Strg+C and Strg+V from the view before the view's own copy (which
// copies one cell's text) and before any shortcut of the window.
class TGridClipboardFilter : public QObject {
 public:
  TGridClipboardFilter(TDataGrid* grid, std::function<void(TDataGrid::TClipboardKey)> handler)
      : QObject(grid->View()), Grid_(grid), Handler_(std::move(handler)) {
    setObjectName(QStringLiteral("GridClipboardFilter"));
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Key events first: the view also sends focus events while it is destroyed,
    // when it is no longer a grid view that can be asked about its editor.
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
      return false;
    if (watched != Grid_->View() || Grid_->IsEditing()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool copy = key->matches(QKeySequence::Copy);
    if (!copy && !key->matches(QKeySequence::Paste)) return false;
    event->accept();
    if (event->type() == QEvent::KeyPress)
      Handler_(copy ? TDataGrid::TClipboardKey::Copy : TDataGrid::TClipboardKey::Paste);
    return true;
  }

 private:
  TDataGrid* Grid_;
  std::function<void(TDataGrid::TClipboardKey)> Handler_;
};
}  // namespace

void TDataGrid::SetClipboardHandler(std::function<void(TClipboardKey)> handler) {
  delete View_->findChild<TGridClipboardFilter*>(QStringLiteral("GridClipboardFilter"),
                                                 Qt::FindDirectChildrenOnly);
  if (!handler) return;
  View_->installEventFilter(new TGridClipboardFilter(this, std::move(handler)));
  View_->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

QList<std::pair<int, int>> TDataGrid::SelectedCells() const {
  QList<std::pair<int, int>> cells;
  for (const QModelIndex& index : View_->selectionModel()->selectedIndexes()) {
    const int record = RecordOfShownRow(index.row());
    if (record >= 0) cells.append({record, index.column()});
  }
  return cells;
}

QString TDataGrid::RecordText(int record, int column) const {
  if (record < 0 || record >= RecordCount() || column < 0 || column >= ColumnCount()) return {};
  return Model_->data(Model_->index(record, column), Qt::DisplayRole).toString();
}

TCellValue TDataGrid::RecordValue(int record, int column) const {
  if (record < 0 || record >= RecordCount() || column < 0 || column >= ColumnCount()) return {};
  return Model_->Value(record, column);
}

int TDataGrid::WidthForColumns() const {
  int width = 0;
  for (int c = 0; c < ColumnCount(); ++c)
    if (!View_->isColumnHidden(c)) width += ColumnWidth(c);
  if (!View_->verticalHeader()->isHidden()) width += View_->verticalHeader()->width();
  return width + View_->verticalScrollBar()->sizeHint().width() + 2 * View_->frameWidth();
}

#include "DataGrid.moc"
