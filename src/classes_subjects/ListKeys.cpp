/*
 * Keyboard helpers for the data grids. One sets a grid's focus option and connects row activation
 * to a callback. The other focuses the grid's first shown record in the best available cell.
 */
#include "classes_subjects/ListKeys.h"

#include "widgets/DataGrid.h"

void InstallListKeys(TDataGrid* grid, std::function<void()> onEnter) {
  grid->Options().FocusPicksNoRow = true;
  if (onEnter)
    QObject::connect(grid, &TDataGrid::RecordActivated, grid, [onEnter](int) { onEnter(); });
}

void FocusFirstGradeCell(TDataGrid* grid) {
  grid->setFocus(Qt::OtherFocusReason);
  int record = -1;
  // Stops at the first shown row that maps to a record, i.e. one where the result is not negative.
  for (int row = 0; row < grid->ShownRowCount() && record < 0; ++row)
    record = grid->RecordOfShownRow(row);
  if (record < 0) return;
  const QList<int> shown = grid->ShownColumns();
  // Grades are the columns with a pick list that also takes typing.
  for (int column : shown) {
    const TGridColumn& c = grid->Column(column);
    if (c.Editable && c.Editor == TGridEditor::PickListText && grid->SetFocusedCell(record, column))
      return;
  }
  for (int column : shown)
    if (grid->Column(column).Editable && grid->SetFocusedCell(record, column)) return;
  for (int column : shown)
    if (grid->SetFocusedCell(record, column)) return;
}
