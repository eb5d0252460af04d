/*
 * Shows the records of a bound data source in a table view through a chain of three models: the
 * record model reads the source, a sort proxy orders it, and a group proxy inserts group rows; the
 * view shows the group proxy. Record indexes (rows of the record model) map to shown rows through
 * both proxies and back through RecordOfShownRow, which keeps focus, selection and the undo
 * snapshot tied to records whatever the order. A write to the sort or group column, or a refresh,
 * marks a relayout that runs only once no editor is open. A file-wide set of live grids lets
 * PostAllEditors post every open edit, and the edit-history notifier drives posting, snapshotting
 * and refocusing around undo and redo.
 */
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
#include "widgets/DataGridView.h"
#include "widgets/EditHistoryNotifier.h"
#include "widgets/StatusNotices.h"
#include "widgets/TextCodec.h"
#include "widgets/VelquinDXEditors.h"
#include "widgets/moduleStorage.h"

namespace {

// Registry of every grid constructed and not yet destroyed: the constructor inserts and the
// destructor removes. As a function-local static it exists before the first grid, whatever the
// order of static initialization. PostAllEditors walks it.
QSet<TDataGrid*>& AllGrids() {
  static QSet<TDataGrid*> grids;
  return grids;
}

// Pixel width of a column added with Width 0; also the header's default section size.
constexpr int DefaultColumnWidth = 64;

}  // namespace

// Returns -1, 0 or 1 in three tiers. Two integers compare by value, so "10" against "2" gives 1.
// An integer against a non-integer puts the integer after, so "abc" against "5" gives -1. Two
// non-integers compare as texts. The (x > y) - (x < y) form yields the sign without subtracting,
// so it cannot overflow.
int GridCompareAsInteger(const TCellValue& a, const TCellValue& b) {
  int64_t x = 0, y = 0;
  const bool xNumber = a.ToInteger(x);
  const bool yNumber = b.ToInteger(y);
  if (xNumber && yNumber) return (x > y) - (x < y);
  if (xNumber != yNumber) return xNumber ? 1 : -1;
  // QString::compare with its default case sensitivity, reduced to its sign like the integer
  // branch.
  const int c = a.ToText().compare(b.ToText());
  return (c > 0) - (c < 0);
}

// ---- The grid ----------------------------------------------------------------------

TDataGrid::TDataGrid(QWidget* parent) : QWidget(parent) {
  // Built bottom-up: model, sort proxy over it, group proxy over the sort proxy, then the view
  // over the group proxy. The destructor tears them down in the reverse order.
  Model_ = new TGridModel(this);
  SortProxy_ = new TGridSortProxy(Model_->Columns(), Options_, this);
  SortProxy_->setSourceModel(Model_);
  GroupProxy_ = new TGridGroupProxy(SortProxy_, Model_->Columns(), this);
  View_ = new TGridView(this, GroupProxy_);
  View_->setObjectName(QStringLiteral("GridView"));
  // The view reports back here: EditFinished drives the deferred relayout and CurrentChanged
  // drives FocusedRecordChanged.
  View_->EditFinished = [this] { OnEditFinished(); };
  View_->CurrentChanged = [this] { OnCurrentChanged(); };
  Delegate_ = MakeGridDelegate(this, View_);
  View_->setItemDelegate(Delegate_);
  View_->setSelectionMode(QAbstractItemView::SingleSelection);
  View_->setSelectionBehavior(QAbstractItemView::SelectItems);
  // A click on the focused cell edits it too, as a double click, F2 and
  // typing do.
  View_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                         QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  // No row numbers; WidthForColumns adds the vertical header's width only when it is shown.
  View_->verticalHeader()->hide();
  View_->setTabKeyNavigation(false);
  View_->setWordWrap(true);
  View_->setAlternatingRowColors(false);
  QHeaderView* header = View_->horizontalHeader();
  header->setSectionsMovable(true);
  header->setHighlightSections(false);
  header->setSortIndicatorShown(true);
  // Section -1 shows no sort mark until a sort is chosen.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  header->setSectionsClickable(true);
  header->setStretchLastSection(false);
  header->setDefaultSectionSize(DefaultColumnWidth);
  header->setMinimumSectionSize(16);
  // The header only emits customContextMenuRequested; the connection below turns it into
  // ShowHeaderMenu.
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  // Focusing the grid widget focuses the view inside.
  setFocusProxy(View_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(View_);

  // Ignores clicks outside the columns and on unsortable ones. An open edit is posted first, so
  // the sort sees its value, and Strg+click clears the sort. Otherwise the order toggles only on
  // the column already sorted ascending. Example: sorted by column 2 ascending, a click on 2 gives
  // descending, a second click ascending again, and a click on column 3 gives ascending.
  connect(header, &QHeaderView::sectionClicked, this, [this](int logical) {
    if (logical < 0 || logical >= ColumnCount() || !Column(logical).Sortable) return;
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
  // Every resize, by the user or by code, passes through the width limits.
  connect(header, &QHeaderView::sectionResized, this, &TDataGrid::ApplyColumnWidthLimits);
  // Moving an immovable column is undone by moving it back. MovingBack_ keeps the sectionMoved
  // signal that this moveSection raises from moving it again. Spans are rebuilt in every case,
  // since group rows start at the first column shown.
  connect(header, &QHeaderView::sectionMoved, this, [this](int logical, int from, int to) {
    if (logical >= 0 && logical < ColumnCount() && !Column(logical).Movable && !MovingBack_) {
      MovingBack_ = true;
      View_->horizontalHeader()->moveSection(to, from);
      MovingBack_ = false;
    }
    RebuildSpans();
  });
  connect(header, &QHeaderView::customContextMenuRequested, this, &TDataGrid::ShowHeaderMenu);
  // The menu key or Umschalt+F10 in the grid (the view sends both here)
  // opens the same menu for the focused column, at its header, so sorting,
  // grouping and columns work from the keyboard.
  View_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Uses the current cell's column, or the column at viewport x 0 when no cell is current. The
  // left edge is clamped to 0 because a section partly scrolled out has a negative position. The
  // point is 4 px inside that edge at the header's vertical middle, in header coordinates as
  // ShowHeaderMenu expects.
  connect(View_, &QWidget::customContextMenuRequested, this, [this, header] {
    const QModelIndex current = View_->currentIndex();
    const int column = current.isValid() ? current.column() : header->logicalIndexAt(0);
    if (column < 0) return;
    // A column scrolled aside comes into view first, so the menu is at it.
    if (current.isValid()) View_->scrollTo(current);
    const int left = std::max(header->sectionViewportPosition(column), 0);
    ShowHeaderMenu(QPoint(left + 4, header->height() / 2));
  });
  // Sorting, grouping and changed row counts rebuild the shown rows: the
  // focused record stays focused (the one at its index when rows went), and
  // no focus change is reported for the moment in between.
  connect(GroupProxy_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    // While SetDataSource rebinds, the old source's row indexes mean nothing for the new one, so
    // -1 is kept and nothing is refocused afterwards.
    Resetting_ = true;
    LastFocusedRecordBeforeReset_ = Rebinding_ ? -1 : FocusedRecordIndex();
  });
  connect(GroupProxy_, &QAbstractItemModel::modelReset, this, [this] {
    // The remembered record is clamped to the new count. Example: record 7 focused and the source
    // shrinks to 5 records, so record 4 is focused.
    Resetting_ = false;
    RebuildSpans();
    if (LastFocusedRecordBeforeReset_ >= 0 && RecordCount() > 0)
      SetFocusedRecordIndex(std::min(LastFocusedRecordBeforeReset_, RecordCount() - 1));
    // Resetting_ is cleared first, so this single comparison with LastFocusedRecord_ reports the
    // net change of the whole reset.
    OnCurrentChanged();
    UpdateRowHeights();
  });
  connect(Model_, &TGridModel::Notice, this, &TDataGrid::SendNotice);
  // A write to any other column cannot change the order or the groups, so it is ignored.
  connect(Model_, &TGridModel::Written, this, [this](int, int column) {
    if (column != SortColumn() && column != GroupColumn()) return;
    RelayoutPending_ = true;
    // A write without an open editor (Delete, a form's own write) regroups
    // at once; an editor's write when the editor has closed.
    OnEditFinished();
  });
  // Does anything only with CellAutoHeight (see UpdateRowHeights).
  connect(Model_, &QAbstractItemModel::dataChanged, this, [this] { UpdateRowHeights(); });
  // Values changed outside a cell edit may change the order and the groups.
  connect(Model_, &TGridModel::Refreshed, this, [this] {
    RelayoutPending_ = true;
    if (IsEditing())
      OnEditFinished();
    else
      Relayout();
  });
  // An edit still open becomes a step before an undo or redo.
  connect(&EditHistoryNotifier(), &TEditHistoryNotifier::PostEdits, this, [this] { PostEditor(); });
  // Undo and redo put the cursor on the cell they changed.
  connect(&EditHistoryNotifier(), &TEditHistoryNotifier::AboutToRestore, this,
          &TDataGrid::TakeSnapshot);
  // An unbound grid ignores the restore. RefreshData re-reads the cells, then FocusChangedCell
  // compares them with the snapshot taken on AboutToRestore.
  connect(&EditHistoryNotifier(), &TEditHistoryNotifier::Restored, this, [this] {
    if (!DataSource()) return;
    RefreshData();
    FocusChangedCell();
  });
  // Registered before the first options pass; from here on PostAllEditors reaches this grid.
  AllGrids().insert(this);
  // Sets the row and header heights and the selection behaviour for the default options.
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
  // The width is the column's own or the default, but never below its least width. Example: Width
  // 0 and a caption whose widest word needs 80 px gives 80. resizeSection also raises
  // sectionResized, which runs ApplyColumnWidthLimits.
  const int index = Model_->AddColumn(column);
  QHeaderView* header = View_->horizontalHeader();
  header->resizeSection(
      index, std::max(column.Width > 0 ? column.Width : DefaultColumnWidth, LeastWidth(index)));
  ApplyColumn(index);
  return index;
}

int TDataGrid::ColumnCount() const { return static_cast<int>(Model_->Columns().size()); }

const TGridColumn& TDataGrid::Column(int column) const { return Model_->Column(column); }

// Linear search; with duplicate names the first column wins.
int TDataGrid::ColumnByName(const QString& name) const {
  for (int i = 0; i < ColumnCount(); ++i)
    if (Column(i).Name == name) return i;
  return -1;
}

// Compares the model's item of each column, so a column with Item -1 matches its own position.
int TDataGrid::ColumnOfItem(int item) const {
  for (int i = 0; i < ColumnCount(); ++i)
    if (Model_->ItemOf(i) == item) return i;
  return -1;
}

void TDataGrid::ApplyColumn(int column) {
  const TGridColumn& c = Column(column);
  // Hidden when either side hides it: the form or file (Visible) or the teacher (HiddenByUser).
  View_->setColumnHidden(column, !c.Visible || c.HiddenByUser);
  View_->horizontalHeader()->setSectionResizeMode(
      column, c.FixedWidth ? QHeaderView::Fixed : QHeaderView::Interactive);
  // Hidden columns do not count toward the header's height, so it is recomputed.
  UpdateHeaderHeight();
}

void TDataGrid::SetColumnVisible(int column, bool visible) {
  TGridColumn& c = Model_->EditColumn(column);
  // An edit open in a column about to disappear is posted before its editor goes with the column.
  if (!visible && View_->currentIndex().column() == column) PostEditor();
  c.Visible = visible;
  ApplyColumn(column);
  // Group-row spans depend on the columns, so they are rebuilt after each change of what is shown.
  RebuildSpans();
}

bool TDataGrid::IsColumnVisible(int column) const { return !View_->isColumnHidden(column); }

void TDataGrid::SetColumnCaption(int column, const QString& caption) {
  Model_->EditColumn(column).Caption = caption;
  Model_->ColumnChanged(column);
  // A new caption may have a longer word. Only a shown column (width > 0) narrower than the new
  // least width is widened.
  if (ColumnWidth(column) > 0 && ColumnWidth(column) < LeastWidth(column))
    SetColumnWidth(column, LeastWidth(column));
  UpdateHeaderHeight();
}

QString TDataGrid::ColumnCaption(int column) const { return Column(column).Caption; }

void TDataGrid::SetColumnEditable(int column, bool editable) {
  // As with hiding: an open edit in a column turning read-only is posted while it is still
  // editable.
  if (!editable && View_->currentIndex().column() == column) PostEditor();
  Model_->EditColumn(column).Editable = editable;
  Model_->ColumnChanged(column);
}

void TDataGrid::SetColumnSortable(int column, bool sortable) {
  // Checked only on a header click and in the header menu; a sort already in force stays.
  Model_->EditColumn(column).Sortable = sortable;
}

void TDataGrid::SetColumnFocusable(int column, bool focusable) {
  Model_->EditColumn(column).Focusable = focusable;
  Model_->ColumnChanged(column);
}

void TDataGrid::SetPickList(int column, const QStringList& entries) {
  Model_->EditColumn(column).Items = entries;
}

void TDataGrid::SetPickListStyle(int column, int dropDownRows, bool dropDownOnType,
                                 bool sortItems) {
  TGridColumn& c = Model_->EditColumn(column);
  c.DropDownRows = dropDownRows;
  c.DropDownOnType = dropDownOnType;
  c.SortItems = sortItems;
}

void TDataGrid::SetColumnHiddenByUser(int column, bool hidden) {
  TGridColumn& c = Model_->EditColumn(column);
  if (hidden && View_->currentIndex().column() == column) PostEditor();
  c.HiddenByUser = hidden;
  ApplyColumn(column);
  RebuildSpans();
}

void TDataGrid::SetColumnWidth(int column, int width) {
  // Raises sectionResized, so a width below LeastWidth is raised to it.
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

// Splits the caption at spaces and keeps the word with the widest pixel advance. Example:
// "Schriftl. Note 1" keeps "Schriftl.". A caption empty or made only of spaces falls back to
// MinWidth.
int TDataGrid::LeastWidth(int column) const {
  const TGridColumn& c = Column(column);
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
  // The sort mark's room is always counted, so a column does not become too narrow once it is
  // sorted.
  option.sortIndicator = QStyleOptionHeader::SortDown;
  const QSize needed =
      header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
  return std::max(c.MinWidth, needed.width());
}

// After the corrective resize it returns, because that resize emits sectionResized again. The
// second pass, with the corrected width, updates the header and row heights.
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
  // At least the option's height, and at least one line plus 8 px.
  int height = std::max(Options_.HeaderHeight, metrics.height() + 8);
  // Captions wrap inside their column; the header grows until every caption
  // is shown whole.
  for (int i = 0; i < ColumnCount(); ++i) {
    if (View_->isColumnHidden(i)) continue;
    // 8 px of padding comes off the section width, with 8 px as the floor. The 10000 px tall
    // rectangle leaves the wrapped height unconstrained.
    const int width = std::max(8, header->sectionSize(i) - 8);
    const QRect needed = metrics.boundingRect(QRect(0, 0, width, 10000),
                                              Qt::TextWordWrap | Qt::AlignLeft, Column(i).Caption);
    height = std::max(height, needed.height() + 8);
  }
  // Equal minimum and maximum fix the header at exactly that height.
  header->setMinimumHeight(height);
  header->setMaximumHeight(height);
}

void TDataGrid::ApplyOptions() {
  View_->setSelectionBehavior(Options_.RowSelect ? QAbstractItemView::SelectRows
                                                 : QAbstractItemView::SelectItems);
  // Automatic heights are set row by row as rows come into view; the
  // default height stands for the rows not measured yet.
  View_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Default row height is one line of the view's font plus 8 px.
  View_->verticalHeader()->setDefaultSectionSize(View_->fontMetrics().height() + 8);
  UpdateRowHeights();
  UpdateHeaderHeight();
}

// ---- Data --------------------------------------------------------------------------

void TDataGrid::SetDataSource(TGridDataSource* source) {
  // Rebinding the same source is a no-op, so an open edit is not cancelled needlessly.
  if (source == Model_->Source()) return;
  // Cancelled rather than posted: the edit belongs to a row of the source being replaced.
  CancelEditor();
  // Binding focuses no row: the form focuses one when it wants to (and the
  // grid takes the first row when it gets the keyboard focus).
  Rebinding_ = true;
  Model_->SetSource(source);
  // The sorting in force applies to the new rows too.
  if (SortColumn() >= 0) SortProxy_->sort(SortColumn(), SortOrder());
  Rebinding_ = false;
  // Reports the change binding caused once Rebinding_ is off. Example: record 3 focused before,
  // none after, emits (3, -1).
  OnCurrentChanged();
}

TGridDataSource* TDataGrid::DataSource() const { return Model_->Source(); }

void TDataGrid::RefreshData() {
  // The open edit is written before the refresh re-reads the cells, so it is not lost.
  PostEditor();
  Model_->Refresh();
}

// The flag is cleared first. With a sort column the proxy re-sorts. With grouping only, invalidate
// makes the sort proxy recompute, so the groups follow. With neither there is nothing to reorder.
void TDataGrid::Relayout() {
  RelayoutPending_ = false;
  if (SortColumn() >= 0)
    SortProxy_->sort(SortColumn(), SortOrder());
  else if (GroupColumn() >= 0)
    SortProxy_->invalidate();
  UpdateRowHeights();
}

// Deferred by a zero timer, until the view has finished the current key or click. The condition is
// checked again then, because another relayout may have run or a new editor opened in between.
void TDataGrid::OnEditFinished() {
  if (!RelayoutPending_) return;
  // After the view has moved on (Tab opens the next editor at once): only
  // re-sort when no editor is open any more.
  QTimer::singleShot(0, this, [this] {
    if (RelayoutPending_ && !IsEditing()) Relayout();
  });
}

void TDataGrid::UpdateRowHeights() {
  // Without CellAutoHeight rows keep the fixed default height set in ApplyOptions.
  if (Options_.CellAutoHeight) View_->InvalidateRowHeights();
}

// ---- Records and focus ---------------------------------------------------------------

int TDataGrid::RecordCount() const { return Model_->rowCount(); }

int TDataGrid::RecordOfShownRow(int shownRow) const {
  // Group proxy row to sort-proxy row, -1 for a group row, then sort proxy to record-model row.
  const int sortRow = GroupProxy_->SourceRow(shownRow);
  if (sortRow < 0) return -1;
  return SortProxy_->mapToSource(SortProxy_->index(sortRow, 0)).row();
}

QList<int> TDataGrid::RecordsInShownOrder() const {
  QList<int> records;
  records.reserve(static_cast<qsizetype>(GroupProxy_->SourceRowsAllOpen().size()));
  // SourceRowsAllOpen counts the rows of closed groups too, so every record appears once.
  for (int sortRow : GroupProxy_->SourceRowsAllOpen())
    records.append(SortProxy_->mapToSource(SortProxy_->index(sortRow, 0)).row());
  return records;
}

int TDataGrid::FocusedRecordIndex() const {
  const QModelIndex current = View_->currentIndex();
  // -1 without a current cell, and for a group row through RecordOfShownRow.
  if (!current.isValid()) return -1;
  return RecordOfShownRow(current.row());
}

int TDataGrid::FocusedItem() const {
  const QModelIndex current = View_->currentIndex();
  // A group row belongs to no column's item.
  if (!current.isValid() || GroupProxy_->IsGroupRow(current.row())) return -1;
  return Model_->ItemOf(current.column());
}

QModelIndex TDataGrid::ShownIndex(int record, int column) const {
  // Out of range gives an invalid index. The mapping gives one too when the record's row is not
  // shown, as in a closed group.
  if (record < 0 || record >= RecordCount()) return {};
  const QModelIndex sorted = SortProxy_->mapFromSource(Model_->index(record, column));
  return GroupProxy_->mapFromSource(sorted);
}

void TDataGrid::SetFocusedRecordIndex(int record) {
  // An out-of-range record, -1 included, leaves the grid with no current cell and no selection.
  if (record < 0 || record >= RecordCount()) {
    View_->selectionModel()->clearCurrentIndex();
    View_->clearSelection();
    return;
  }
  const QModelIndex current = View_->currentIndex();
  // Keeps the current column if the cursor may stand there, otherwise uses the first such column,
  // otherwise column 0.
  int column = current.isValid() && View_->IsStop(current.column()) ? current.column() : -1;
  if (column < 0) column = View_->FirstStop();
  if (column < 0) column = 0;
  QModelIndex index = ShownIndex(record, column);
  if (!index.isValid()) {
    // The record is in a closed group: open it.
    const QModelIndex sorted = SortProxy_->mapFromSource(Model_->index(record, GroupColumn()));
    if (sorted.isValid()) {
      GroupProxy_->SetExpandedText(
          GridDisplayText(Column(GroupColumn()), Model_->Value(record, GroupColumn())), true);
      index = ShownIndex(record, column);
    }
  }
  // When the record still cannot be shown, the focus stays as it was.
  if (!index.isValid()) return;
  View_->setCurrentIndex(index);
  View_->scrollTo(index);
}

bool TDataGrid::EditFocusedCell() {
  const QModelIndex current = View_->currentIndex();
  // The editable flag comes from the shown index.
  if (!current.isValid() || !(current.flags() & Qt::ItemIsEditable)) return false;
  View_->edit(current);
  // True only when the view actually opened an editor.
  return IsEditing();
}

bool TDataGrid::SetFocusedCell(int record, int column) {
  // Unlike SetFocusedRecordIndex, the caller picks the column, so it is checked here.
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
  // Scans every shown row on each call, so each Focus* call rebuilds the list.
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
  // With no current cell, Next behaves as First.
  if (!current.isValid()) return FocusFirst();
  for (int r : rows) {
    // The first record row below the current shown row; group rows are skipped, and false is
    // returned at the end.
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
  // With no current cell, Prior returns false rather than going to the last row.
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
  // Silenced during a reset; the reset handler reports the net change afterwards.
  if (Resetting_) return;
  const int record = FocusedRecordIndex();
  // Only the record counts: moving from column 1 to column 2 of record 3 emits nothing.
  if (record == LastFocusedRecord_) return;
  const int previous = LastFocusedRecord_;
  LastFocusedRecord_ = record;
  emit FocusedRecordChanged(previous, record);
}

// ---- Sorting and grouping --------------------------------------------------------------

void TDataGrid::SetSortColumn(int column, Qt::SortOrder order) {
  // Posts first so the sort sees the edit. The focused record is remembered and refocused, because
  // sorting moves its row.
  PostEditor();
  const int record = FocusedRecordIndex();
  if (column < 0 || column >= ColumnCount()) {
    View_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Sorting by -1 returns the sort proxy to the source's order.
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
  // Any out-of-range column ends the grouping.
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
    // A span of a single cell is none, so at least two columns are needed. Example: 5 columns with
    // logical 3 shown first gives spans over columns 3 and 4.
    if (GroupProxy_->IsGroupRow(r) && ColumnCount() - first > 1)
      View_->setSpan(r, first, 1, ColumnCount() - first);
  }
}

void TDataGrid::ShowHeaderMenu(const QPoint& pos) {
  // pos is in header coordinates; outside every section logical is -1. Then only the items that
  // clear the sort or grouping, and the column list, can appear.
  const int logical = View_->horizontalHeader()->logicalIndexAt(pos);
  QMenu menu(this);
  if (logical >= 0 && Column(logical).Sortable) {
    menu.addAction(QStringLiteral("Aufsteigend sortieren"), this,
                   [this, logical] { SetSortColumn(logical, Qt::AscendingOrder); });
    menu.addAction(QStringLiteral("Absteigend sortieren"), this,
                   [this, logical] { SetSortColumn(logical, Qt::DescendingOrder); });
  }
  if (SortColumn() >= 0)
    menu.addAction(QStringLiteral("Sortierung aufheben"), this, [this] { SetSortColumn(-1); });
  if (Options_.AllowGrouping) {
    if (!menu.isEmpty()) menu.addSeparator();
    if (logical >= 0 && Column(logical).Groupable && logical != GroupColumn())
      menu.addAction(QStringLiteral("Nach dieser Spalte gruppieren"), this,
                     [this, logical] { SetGroupColumn(logical); });
    if (GroupColumn() >= 0)
      menu.addAction(QStringLiteral("Gruppierung aufheben"), this, [this] { SetGroupColumn(-1); });
  }
  // Columns the form and the data file show can be hidden and shown again;
  // one always stays.
  QMenu* columns = nullptr;
  int shown = 0;
  // Counts the columns the teacher can see. When only one is left its checked action is disabled;
  // hidden ones always stay enabled.
  for (const TGridColumn& c : Model_->Columns()) shown += c.Visible && !c.HiddenByUser;
  for (int i = 0; i < ColumnCount(); ++i) {
    const TGridColumn& c = Column(i);
    // Columns the form or file hides, and those with blank captions, are not offered.
    if (!c.Visible || c.Caption.trimmed().isEmpty()) continue;
    if (!columns) {
      if (!menu.isEmpty()) menu.addSeparator();
      columns = menu.addMenu(QStringLiteral("&Spalten"));
    }
    // '&' is doubled so the caption shows literally instead of marking a mnemonic.
    QAction* action = columns->addAction(QString(c.Caption).replace(QLatin1Char('&'), "&&"));
    action->setCheckable(true);
    action->setChecked(!c.HiddenByUser);
    action->setEnabled(c.HiddenByUser || shown > 1);
    connect(action, &QAction::toggled, this,
            [this, i](bool checked) { SetColumnHiddenByUser(i, !checked); });
  }
  // An empty menu is not shown.
  if (menu.isEmpty()) return;
  menu.exec(View_->horizontalHeader()->mapToGlobal(pos));
}

// ---- What is shown ----------------------------------------------------------------------

QList<int> TDataGrid::ShownColumns() const {
  QList<int> columns;
  QHeaderView* header = View_->horizontalHeader();
  // Walks visual positions and maps each to its logical column, skipping hidden ones.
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
  // Takes the current cell's index widget, otherwise walks up from the focus widget to the direct
  // child of the viewport, which is the open editor.
  QWidget* editor = View_->indexWidget(View_->currentIndex());
  if (!editor) {
    // The editor belongs to the current cell; fall back to the focus.
    editor = QApplication::focusWidget();
    while (editor && editor->parentWidget() != View_->viewport()) editor = editor->parentWidget();
  }
  if (!editor) return false;
  // The commit may close and delete the editor; the guard skips closeEditor then.
  QPointer<QWidget> guard(editor);
  emit Delegate_->commitData(editor);
  // NoHint closes the editor without moving the cursor.
  if (guard) emit Delegate_->closeEditor(editor, QAbstractItemDelegate::NoHint);
  return true;
}

void TDataGrid::CancelEditor() {
  if (!IsEditing()) return;
  QWidget* editor = QApplication::focusWidget();
  while (editor && editor->parentWidget() != View_->viewport()) editor = editor->parentWidget();
  // RevertModelCache closes without a commit, so the cell keeps its value.
  if (editor) emit Delegate_->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void TDataGrid::PostAllEditors() {
  // Iterates a copy of the registry; a grid removed from the registry during the loop is skipped.
  const QSet<TDataGrid*> grids = AllGrids();
  for (TDataGrid* grid : grids)
    if (AllGrids().contains(grid)) grid->PostEditor();
}

// ---- Undo and redo ---------------------------------------------------------------------

void TDataGrid::TakeSnapshot() {
  // Cleared first, so a hidden or unbound grid keeps an empty snapshot, which FocusChangedCell's
  // size check then ignores. Stored row by row: record r, column c at r * columns + c.
  Snapshot_.clear();
  if (!DataSource() || !isVisible()) return;
  const int records = RecordCount();
  Snapshot_.reserve(static_cast<size_t>(records) * Model_->Columns().size());
  for (int r = 0; r < records; ++r)
    for (int c = 0; c < ColumnCount(); ++c) Snapshot_.push_back(Model_->Value(r, c));
}

void TDataGrid::FocusChangedCell() {
  std::vector<TCellValue> before;
  // The swap leaves the member empty, so a later Restored without a new snapshot finds nothing.
  before.swap(Snapshot_);
  const int records = RecordCount();
  const int columns = ColumnCount();
  // If the undo changed the record or column count the positions no longer line up, so the cursor
  // is not moved. Example: 3 records of 4 columns give 12 values, and record 2, column 1 is at 9.
  if (before.size() != static_cast<size_t>(records) * static_cast<size_t>(columns)) return;
  // The first changed cell in the order shown.
  for (int record : RecordsInShownOrder()) {
    for (int c : ShownColumns()) {
      if (before[static_cast<size_t>(record * columns + c)] == Model_->Value(record, c)) continue;
      // Changed cells the cursor cannot reach or show are passed over, and the search goes on.
      if (!View_->IsFocusableColumn(c)) continue;
      if (!SetFocusedCell(record, c)) continue;
      // The keyboard focus moves to the view, so the cursor on the changed cell is visible.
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
  // Sent both ways: to the grid's Notice listeners and to the status bar.
  ShowStatusNotice(text);
}

QString TDataGrid::CellRefusal(int record, int column, const QVariant& value) const {
  // A cell outside the records or columns gives an empty reason, that is, no refusal.
  if (record < 0 || record >= Model_->rowCount() || column < 0 || column >= ColumnCount())
    return {};
  return Model_->Refusal(Model_->index(record, column), value);
}

bool TDataGrid::TakesActivation() const {
  // True when any receiver is connected to RecordActivated.
  return isSignalConnected(QMetaMethod::fromSignal(&TDataGrid::RecordActivated));
}

int TDataGrid::ItemOfColumn(int column) const { return Model_->ItemOf(column); }

QTableView* TDataGrid::View() const { return View_; }

QHeaderView* TDataGrid::Header() const { return View_->horizontalHeader(); }

// ---- Clipboard ---------------------------------------------------------------------------

namespace {
// Takes Strg+C and Strg+V from the view before the view's own copy (which
// copies one cell's text) and before any shortcut of the window.
class TGridClipboardFilter : public QObject {
 public:
  // Parented to the view, so it goes with it; the object name lets SetClipboardHandler find it
  // again.
  TGridClipboardFilter(TDataGrid* grid, std::function<void(TDataGrid::TClipboardKey)> handler)
      : QObject(grid->View()), Grid_(grid), Handler_(std::move(handler)) {
    setObjectName(QStringLiteral("GridClipboardFilter"));
  }

  // A ShortcutOverride accepted here keeps a window shortcut from taking the key, so it arrives as
  // a KeyPress. The handler runs only on the KeyPress, once per press. While an editor is open the
  // keys are not taken, and the editor copies and pastes itself.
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
  // Any filter already installed is removed, so each call replaces it; an empty handler only
  // removes it.
  delete View_->findChild<TGridClipboardFilter*>(QStringLiteral("GridClipboardFilter"),
                                                 Qt::FindDirectChildrenOnly);
  if (!handler) return;
  View_->installEventFilter(new TGridClipboardFilter(this, std::move(handler)));
  // Extended selection lets Shift with the arrows or a click select a block.
  View_->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

QList<std::pair<int, int>> TDataGrid::SelectedCells() const {
  QList<std::pair<int, int>> cells;
  // Indexes of the shown model; cells of group rows map to -1 and are dropped.
  for (const QModelIndex& index : View_->selectionModel()->selectedIndexes()) {
    const int record = RecordOfShownRow(index.row());
    if (record >= 0) cells.append({record, index.column()});
  }
  return cells;
}

QString TDataGrid::RecordText(int record, int column) const {
  if (record < 0 || record >= RecordCount() || column < 0 || column >= ColumnCount()) return {};
  // Read from the record model, independent of sorting and of groups being closed.
  return Model_->data(Model_->index(record, column), Qt::DisplayRole).toString();
}

TCellValue TDataGrid::RecordValue(int record, int column) const {
  if (record < 0 || record >= RecordCount() || column < 0 || column >= ColumnCount()) return {};
  return Model_->Value(record, column);
}

// The widths of the columns not hidden, the vertical header if shown, the scroll bar's hint and
// the frame on both sides. Example: columns 64 and 95, scroll bar 17 and frame 1 give 64 + 95 + 17
// + 2 = 178.
int TDataGrid::WidthForColumns() const {
  int width = 0;
  for (int c = 0; c < ColumnCount(); ++c)
    if (!View_->isColumnHidden(c)) width += ColumnWidth(c);
  if (!View_->verticalHeader()->isHidden()) width += View_->verticalHeader()->width();
  return width + View_->verticalScrollBar()->sizeHint().width() + 2 * View_->frameWidth();
}
