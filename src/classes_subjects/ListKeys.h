#pragma once

// Keyboard rules shared by the lists of the class and subject views (class
// list, student list, subject list).

#include <functional>

class TDataGrid;

// Receiving the keyboard focus focuses no row (the item view would focus the
// first one and so pick a class or subject the teacher did not choose); the
// first arrow key does. With a focused row, Enter runs onEnter (what a double
// click does), when given.
void InstallListKeys(TDataGrid* grid, std::function<void()> onEnter = {});

// Binds a source to a list grid with no row focused (binding focuses none,
// see DataGrid.h; InstallListKeys keeps the keyboard focus from picking one).
class TGridDataSource;
void BindWithoutFocus(TDataGrid* grid, TGridDataSource* source);

// Keyboard focus into a course grid, ready to type: the first shown row, in
// the first visible editable grade column (the first editable or focusable
// column where no grade is shown).
void FocusFirstGradeCell(TDataGrid* grid);
