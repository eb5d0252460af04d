#pragma once

// The grid column of a course field, made from the field table
// (grading/CourseFields.h): name, caption, item, editor and limits. The
// course frames add what is theirs alone (widths, sorting, what a layout
// stores).

#include "grading/CourseFields.h"
#include "widgets/DataGrid.h"

TGridColumn CourseColumn(TKursGrid grid, TKursFeld feld);
