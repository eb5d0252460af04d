#pragma once

// TDataGrid: the one grid widget of the program.
//
// How a frame uses it
// -------------------
// 1. Declare the columns, in item order (the item index of a column is its
//    position in this list unless Item says otherwise):
//
//      grid->AddColumn({.Name = "grdLeistungenName", .Caption = "Name"});
//      grid->AddColumn({.Name = "grdLeistungenNote1",
//                       .Caption = "Schriftl. Note 1",
//                       .Editor = TGridEditor::PickListText,  // list + typing
//                       .Editable = true,
//                       .PostAtOnce = true,
//                       .HeaderAlignment = Qt::AlignCenter,
//                       .MinWidth = 64});
//      grid->AddColumn({.Name = "grdLeistungenMahnung", .Caption = "Mahnung",
//                       .Editor = TGridEditor::ImagePickList,
//                       .PostAtOnce = true, .DeleteClears = true,
//                       .ImageItems = {{0, "Mahnung"}, {1, "Nachmahnung"},
//                                      {2, "Nachprüfung"}},
//                       .DropDownRows = 3, .Width = 95});
//
//    (Designated initializers must follow the order of TGridColumn's fields.)
//
//    Editors (TGridEditor): Text (MaxLength > 0: at most that many
//    characters), Memo (multi-line; the cell wraps), PickList (fixed list),
//    PickListText (list that also takes typed text; typing narrows the list
//    to the entries that begin with the text), ImagePickList (integer values
//    shown by caption), Spin (integer that may be empty: Delete or clearing
//    the text posts null; MinValue/MaxValue), Date. Every text editor refuses
//    characters that Windows-1252 cannot hold, visibly.
//    Pick lists: SetPickList(column, entries) any time (grade lists change
//    with the student's class); SortItems shows them sorted.
//    Sorting: by default values compare by kind (integers and dates as
//    numbers, texts by the German collation, case-insensitive unless
//    Options().CaseSensitiveSort); Options().SortByDisplayText compares the
//    shown texts instead; a column's Compare replaces both (the grades grid's
//    Position: .Compare = GridCompareAsInteger).
//    Visible, Caption, Editable of a column change at run time through
//    SetColumnVisible / SetColumnCaption / SetColumnEditable (the data file's
//    column settings).
//
// 2. Bind a data source: SetDataSource(source). The grid does not own it; a
//    source that is destroyed unbinds itself. Every cell is read on demand
//    from the source (nothing is copied); a posted edit goes to WriteCell.
//    After changes outside a cell edit call source->NotifyChanged() (or
//    RefreshData()).
//
// 3. Records: FocusedRecordIndex() is the row index in the source's list,
//    whatever the sorting or grouping (-1: none); SetFocusedRecordIndex
//    focuses it. Binding a source focuses no row (the grid takes its first
//    row when it gets the keyboard focus); FocusFirst/Prior/Next/Last move
//    in the order shown. Re-sorting, regrouping and NotifyChanged keep the
//    focused record. Options().FocusPicksNoRow: the keyboard focus arriving
//    picks no row either (lists where focusing a row chooses something); the
//    first arrow key does. Signals: FocusedRecordChanged(previous, record),
//    RecordActivated(record) (Enter on a row, or a double click that opens
//    no editor: what a form does with a row it lists), CellDblClick(record,
//    item) (not when the double click opened an editor: that one edits),
//    DblClick. Enter edits a cell the teacher can edit and moves on where
//    Options() say so; in an open editor it stores the edit. Forms see
//    records and columns only, never the view inside.
//
// 4. Pending edits: PostEditor() posts an edit still open in a cell (call it
//    before anything that reads or replaces the grid's data: navigation,
//    export, dialogs); CancelEditor() drops it. TDataGrid::PostAllEditors()
//    posts every grid of the program (the main window calls it before a
//    save and before undo/redo).
//
// 5. Layouts, in the property store (moduleStorage):
//    - LoadColumnProperties(section) / SaveColumnProperties(section): per
//      column the values its Persist flags name, as "<Name>.Width",
//      "<Name>.Visible", "<Name>.SortOrder" (0 none, 1 ascending,
//      2 descending), "<Name>.SortIndex", "<Name>.GroupIndex" (-1 none),
//      "<Name>.Caption", e.g. section "SchuelerAuswahlfenster".
//    - RestoreLayout(section) / StoreLayout(section): the whole view (column
//      order, widths, visibility, sorting, grouping) as one value "Layout"
//      under the key "Software\Quennel Software\Gradelux 6\<section>", e.g.
//      "SchuelerLeistungen".
//    Load or restore first, then apply the data file's column settings, so
//    that those win.
//
// 6. Undo: every data-source write goes through the data file's history
//    (datafile/EditHistory.h). A frame's own commit step does the same:
//      TEditGroup step(CurrentHistory(), "Abschlüsse ändern");  // one step
//      SetWithUndo(CurrentHistory(), s->Abschluss1, text, "Abschluss 1 ändern");
//      InsertWithUndo(CurrentHistory(), *s->Bemerkungen, i + 1, remark, "...");
//      RemoveWithUndo(CurrentHistory(), *s->Bemerkungen, i, "...");  // no free
//    After an undo or redo every grid re-reads its data source by itself;
//    frames that keep values in their own editors reload them (without
//    committing) on EditHistoryNotifier().Restored
//    (widgets/EditHistoryNotifier.h).
//
// 7. Notices: a data source's Notice (e.g. a text that is no grade of the
//    class) comes out of the grid's Notice signal and goes to the status
//    bar's notice service (widgets/StatusNotices.h), which the main window
//    points at its status bar.
//
// 8. Export, print and tests: ShownColumns, ShownRowCount, IsGroupRow,
//    RecordOfShownRow and ShownText give the grid as it is shown;
//    RecordsInShownOrder, RecordText and RecordValue give a record's cells
//    whether it is on screen or not.
//
// Editing writes only what the teacher changed: opening a cell and leaving
// it (Return, Tab, a click elsewhere) writes nothing, and a stored value the
// editor cannot offer (a key that is not in the list, a text longer than
// MaxLength, a number outside the spin's range) is shown as it is and kept.
// Before a changed value is posted the data source may refuse it
// (TGridDataSource::CellRefusal, e.g. a text that is no grade of the class):
// the editor stays open and the reason goes to the notice sink. Nothing is
// posted while an editor stays open (Escape restores what the cell held).
//
// Keyboard: the cursor stands only on cells the teacher can edit (in a grid
// that has such cells; in a list that only shows, on every focusable cell),
// and every key walks the same cells. Typing in an editable cell starts
// editing with what was typed (it replaces the old value); F2, Enter
// (unless it moves on), a click on the focused cell or a double click edit
// too. In an open cell: Return and Tab store and move on (to the next cell
// when Options() say so, Shift+Tab back; Tab wraps to the next row and never
// leaves the grid), Pfeil hoch/runter store and go to the row above/below,
// Escape restores the value the cell had when it was opened. With a list
// open (the narrowed list of PickListText while typing: the entry equal to
// the text first, then those that begin with it; or the box's own list,
// Alt+Pfeil runter or F4) Return and Tab take the marked entry and go on
// just the same, the arrows move within the entries shown, and Escape closes
// only the list. A click on an entry of a PostAtOnce list stores it. Delete
// clears the cell where the column says DeleteClears. Incremental search
// (Options().IncrementalSearch): typing in a read-only column moves to the
// next row whose text in that column begins with what was typed. Grouping
// (Options().AllowGrouping): the header's context menu groups by a column;
// group rows show the value and the count, expanded by default; Enter, a
// double click, "+" and "-" open and close them.
//
// Rows grow to their text (Options().CellAutoHeight) up to a third of the
// grid's height; a longer text is cut with an ellipsis and shown whole in
// its tooltip. After an undo or redo the cursor goes to the cell that
// changed.

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "grading/GridDataSource.h"

class QTableView;
class QHeaderView;
class TGridModel;
class TGridSortProxy;
class TGridGroupProxy;
class TGridView;
class QAbstractItemDelegate;
class TStorageModule;

enum class TGridEditor { Text, Memo, PickList, PickListText, ImagePickList, Spin, Date };

// Which values of a column LoadColumnProperties/SaveColumnProperties keep.
enum TGridPersist : unsigned {
  gpWidth = 1,
  gpVisible = 2,
  gpSortOrder = 4,
  gpSortIndex = 8,
  gpGroupIndex = 16,
  gpCaption = 32,
  gpNone = 0,
  gpAll = 31,  // all but the caption
};

// Negative, 0 or positive for a before, equal to, after b.
using TGridCompare = std::function<int(const TCellValue& a, const TCellValue& b)>;

// Compares the values as decimal integers, whatever their kind (the grades
// grid's Position, delivered as text, sorts 2, 10, 100). A value that is no
// integer comes before every number; such values compare as texts.
int GridCompareAsInteger(const TCellValue& a, const TCellValue& b);

struct TGridColumn {
  QString Name;     // component name; also the key of stored properties
  QString Caption;  // header text
  int Item = -1;    // item index in the data source; -1: the column's position
  TGridEditor Editor = TGridEditor::Text;
  bool Editable = false;
  bool Focusable = true;  // false: the cell is skipped by keys and clicks
  bool Visible = true;
  bool PostAtOnce = false;    // a choice from the open list is stored at once
  bool DeleteClears = false;  // Delete empties the cell (posts null)
  int MaxLength = 0;          // Text: at most this many characters (0: no limit)
  QStringList Items{};        // PickList, PickListText
  std::vector<std::pair<int, QString>> ImageItems{};  // ImagePickList
  bool SortItems = false;                             // lists shown sorted
  int DropDownRows = 0;                               // 0: the platform's default
  bool DropDownOnType = true;     // PickListText: the narrowed list shows while typing
  std::optional<int> MinValue{};  // Spin
  std::optional<int> MaxValue{};  // Spin
  Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
  Qt::Alignment HeaderAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  int Width = 0;            // 0: the default width
  int MinWidth = 0;         // the user cannot make it narrower
  bool FixedWidth = false;  // the user cannot resize it
  bool Sortable = true;
  bool Groupable = true;
  bool Movable = true;
  bool HiddenByUser =
      false;               // the teacher hid it (header menu); Visible is the form's and file's say
  TGridCompare Compare{};  // replaces the grid's comparison for this column
  unsigned Persist = gpNone;
};

struct TGridOptions {
  bool TabMovesToNextCell = false;    // otherwise Tab leaves the grid (with it, only Strg+Tab)
  bool EnterMovesToNextCell = false;  // Enter posts and goes to the next cell
  bool IncrementalSearch = false;
  bool CellAutoHeight = false;  // rows grow to show their whole text
  bool CaseSensitiveSort = false;
  bool SortByDisplayText = false;
  bool AllowGrouping = false;
  bool RowSelect = false;        // the focused row is shown as a whole
  bool FocusPicksNoRow = false;  // the keyboard focus arriving leaves the grid without a row
  int HeaderHeight = 0;          // minimum height of the header; it grows to its texts
};

class TDataGrid : public QWidget {
  Q_OBJECT

 public:
  explicit TDataGrid(QWidget* parent = nullptr);
  ~TDataGrid() override;

  // ---- Columns ----
  // Returns the column's index (its position in the list).
  int AddColumn(const TGridColumn& column);
  int ColumnCount() const;
  const TGridColumn& Column(int column) const;
  // The column of that name, or -1.
  int ColumnByName(const QString& name) const;
  // The column showing that item, or -1.
  int ColumnOfItem(int item) const;
  void SetColumnVisible(int column, bool visible);
  bool IsColumnVisible(int column) const;
  void SetColumnCaption(int column, const QString& caption);
  QString ColumnCaption(int column) const;
  void SetColumnEditable(int column, bool editable);
  void SetColumnSortable(int column, bool sortable);
  void SetColumnFocusable(int column, bool focusable);
  void SetPickList(int column, const QStringList& entries);
  // How a pick list column's drop-down behaves (rows shown, whether typing
  // opens the narrowed list, entries sorted).
  void SetPickListStyle(int column, int dropDownRows, bool dropDownOnType, bool sortItems);
  // The teacher's own choice, kept apart from what the form and the data
  // file show: a column either of them hides stays hidden.
  void SetColumnHiddenByUser(int column, bool hidden);
  void SetColumnWidth(int column, int width);
  int ColumnWidth(int column) const;
  // The width a column's caption asks for.
  int CaptionWidth(int column) const;
  // The last column shown takes the width left over.
  void SetLastColumnStretches(bool stretches);

  TGridOptions& Options() { return Options_; }
  // Applies changed options (header height, row heights, selection).
  void ApplyOptions();

  // ---- Data ----
  void SetDataSource(TGridDataSource* source);
  TGridDataSource* DataSource() const;
  // Re-reads the row count and every cell.
  void RefreshData();

  // ---- Records and focus ----
  int RecordCount() const;
  int FocusedRecordIndex() const;
  // The item of the focused column, or -1.
  int FocusedItem() const;
  void SetFocusedRecordIndex(int record);
  // Focuses a cell; false when the record or column cannot be focused.
  bool SetFocusedCell(int record, int column);
  bool FocusFirst();
  bool FocusPrior();
  bool FocusNext();
  bool FocusLast();
  // Opens the editor of the focused cell; false when it cannot be edited.
  bool EditFocusedCell();

  // ---- Sorting and grouping ----
  // column -1 clears the sorting.
  void SetSortColumn(int column, Qt::SortOrder order = Qt::AscendingOrder);
  int SortColumn() const;
  Qt::SortOrder SortOrder() const;
  // column -1 ends the grouping.
  void SetGroupColumn(int column);
  int GroupColumn() const;
  void SetGroupExpanded(const QString& groupText, bool expanded);

  // ---- What is shown (export, tests) ----
  // Visible columns in the order shown.
  QList<int> ShownColumns() const;
  int ShownRowCount() const;
  bool IsGroupRow(int shownRow) const;
  // The record of a shown row, -1 for a group row.
  int RecordOfShownRow(int shownRow) const;
  // The text a cell shows; for a group row the group's caption.
  QString ShownText(int shownRow, int column) const;
  // Every record in the order shown, the records of closed groups where
  // opening them would show them; no group rows.
  QList<int> RecordsInShownOrder() const;

  // ---- Editing ----
  // Posts an edit still open in a cell; true when one was open.
  bool PostEditor();
  void CancelEditor();
  bool IsEditing() const;
  // Posts the open edits of every grid of the program.
  static void PostAllEditors();

  // ---- Layouts ----
  void LoadColumnProperties(const QString& section);
  // The Save/Store calls never raise: a store that cannot be written is
  // warned about (frames save while they close). All values of one call go
  // to the file in one write.
  void SaveColumnProperties(const QString& section);
  void RestoreLayout(const QString& section);
  void StoreLayout(const QString& section);

  // ---- Notices ----
  // Sends a notice out of the Notice signal and to the status bar
  // (widgets/StatusNotices.h): a data source's notices and the reasons the
  // editors give for a value they keep back.
  void SendNotice(const QString& text);
  // Why the data source would not store this editor value in a record's
  // cell; empty when it would.
  QString CellRefusal(int record, int column, const QVariant& value) const;

  // ---- Clipboard ----
  // Strg+C and Strg+V on the grid (not in an open cell editor) go to the
  // handler once one is set, and the grid then lets the teacher select a
  // block of cells (Shift with the arrows or a click).
  enum class TClipboardKey { Copy, Paste };
  void SetClipboardHandler(std::function<void(TClipboardKey)> handler);
  // The selected cells as (record, column); group rows left out.
  QList<std::pair<int, int>> SelectedCells() const;
  // The text a record's cell shows, also when the record is not on screen.
  QString RecordText(int record, int column) const;
  // The value a record's cell holds (empty for no such cell).
  TCellValue RecordValue(int record, int column) const;

  // The width that shows every visible column whole: their widths and the
  // grid's frame and vertical scroll bar.
  int WidthForColumns() const;

  // The view inside, for tests that drive it with keys and the mouse; forms
  // use the grid's own calls.
  QTableView* View() const;
  QHeaderView* Header() const;

  // Whether a double click on a cell belongs to the form (CellDblClick) or
  // to the grid (an editor opens where the cell can be edited). Unset: the
  // form gets the double clicks that open no editor.
  void SetDblClickClaim(std::function<bool(int record, int item)> claim);
  const std::function<bool(int record, int item)>& DblClickClaim() const { return DblClickClaim_; }
  // Whether a form takes RecordActivated; if none does, Enter on a row goes
  // on to the window (a dialog's default button).
  bool TakesActivation() const;
  // The data source's item a column shows.
  int ItemOfColumn(int column) const;

 signals:
  void FocusedRecordChanged(int previousRecord, int record);
  void RecordActivated(int record);
  void CellDblClick(int record, int item);
  void DblClick();
  void Notice(const QString& text);

 private:
  void OnCurrentChanged();
  void OnSourceChanged();
  void ApplyColumn(int column);
  void ApplyColumnWidthLimits(int logical, int oldSize, int newSize);
  void RebuildSpans();
  void ShowHeaderMenu(const QPoint& pos);
  void SaveColumnValues(TStorageModule& storage, const QString& section) const;
  void UpdateRowHeights();
  void UpdateHeaderHeight();
  // The narrowest width a column may have.
  int LeastWidth(int column) const;
  // Re-sorts and regroups (after an edit of the sort or group column).
  void Relayout();
  void OnEditFinished();
  void TakeSnapshot();
  void FocusChangedCell();
  QModelIndex ShownIndex(int record, int column) const;
  int ColumnOfShownIndex(const QModelIndex& index) const;

  std::function<bool(int record, int item)> DblClickClaim_;
  TGridOptions Options_;
  TGridModel* Model_;
  TGridSortProxy* SortProxy_;
  TGridGroupProxy* GroupProxy_;
  TGridView* View_;
  QAbstractItemDelegate* Delegate_;
  int LastFocusedRecord_ = -1;
  int LastFocusedRecordBeforeReset_ = -1;
  bool RelayoutPending_ = false;
  bool Resetting_ = false;
  bool Rebinding_ = false;
  bool MovingBack_ = false;
  std::vector<TCellValue> Snapshot_;  // every cell before an undo or redo
};
