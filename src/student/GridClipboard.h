#pragma once

// Strg+C and Strg+V for the course grids. Copy puts the selected cells (or
// the focused row), with the name columns and a header row, on the clipboard
// as tab-separated text and as an HTML table. Paste takes a block from the
// clipboard (text, or an HTML table when no text is offered), matches it to
// the grid (grading/PasteBlock.h), shows the preview and writes the accepted
// cells through the grid's data source as one undo step, so every write
// follows the same rules as a typed cell.

#include <functional>

#include "grading/PasteBlock.h"

class QMimeData;
class TDataGrid;
class TSchueler;

// The student of a record of the grid (the course's owner).
using TRecordStudent = std::function<const TSchueler*(int record)>;

// Hooks Strg+C and Strg+V of a course grid. keys: Student for the grids of
// the class and subject views (rows named by student), RowName for the
// student grades grid (rows named by subject).
void InstallGridClipboard(TDataGrid* grid, TPasteKeyKind keys, TRecordStudent studentOf);

// The steps, callable on their own (the paste benchmark drives them).
TPasteTarget PasteTargetOfGrid(const TDataGrid& grid, TPasteKeyKind keys,
                               const TRecordStudent& studentOf);
// The block the clipboard's data holds; text first, an HTML table otherwise.
TPasteTable PasteTableOfMime(const QMimeData* mime);
// Writes the plan's accepted cells as one undo step; returns how many.
int ApplyPastePlan(TDataGrid& grid, const TPasteTarget& target, const TPastePlan& plan,
                   bool keepExisting);
// Strg+V as the teacher gives it: the clipboard, the preview, the writes.
void PasteIntoGrid(TDataGrid& grid, TPasteKeyKind keys, const TRecordStudent& studentOf);
// Strg+C: the rows (header first) that go onto the clipboard.
std::vector<QStringList> CopyRowsOfGrid(const TDataGrid& grid, TPasteKeyKind keys);
void CopyFromGrid(TDataGrid& grid, TPasteKeyKind keys);
