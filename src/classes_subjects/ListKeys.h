#pragma once

// Keyboard rules shared by the lists of the class and subject views (class
// list, student list, subject list).

#include <functional>

class TDataGrid;

// Receiving the keyboard focus focuses no row (focusing the first one would
// pick a class or subject the teacher did not choose); the first arrow key
// does. Activating a row (Enter, a double click) runs onEnter, when given.
void InstallListKeys(TDataGrid* grid, std::function<void()> onEnter = {});

// Keyboard focus into a course grid, ready to type: the first shown row, in
// the first visible editable grade column (the first editable or focusable
// column where no grade is shown).
void FocusFirstGradeCell(TDataGrid* grid);
