#pragma once

// The title bar the student frames share: the student's name or the list's
// title in a large bold font, a line below it, and an empty strip under the
// line (pnlHeaderLargeButtons: room kept for large buttons).

#include <QFont>
#include <QFrame>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

#include "widgets/DataGrid.h"

namespace StudentFrameParts {

// The title's least height (it grows where its font needs more) and the
// strip's height.
inline constexpr int HeaderHeight = 29;
inline constexpr int LargeButtonsHeight = 26;

inline QFont HeaderFont() {
  QFont font(QStringLiteral("Arial"), 13);
  font.setBold(true);
  return font;
}

// The 1-pixel line under the title.
inline QFrame* HeaderLine(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setObjectName("shpHeader");
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setFixedHeight(1);
  return line;
}

// Widens a column (never narrows it) so that its caption and every text it
// shows fit: short default widths ("Merkmal", 50 pixels) must not cut
// what the office's files hold ("Förderkurs", "bilingual"). Returns the width.
inline int FitColumnToTexts(TDataGrid* grid, int column) {
  const QFontMetrics metrics = grid->fontMetrics();
  constexpr int Padding = 14;  // the cell's margins and frame
  int needed = grid->CaptionWidth(column);
  for (int row = 0; row < grid->ShownRowCount(); ++row)
    needed = std::max(needed, metrics.horizontalAdvance(grid->ShownText(row, column)) + Padding);
  if (grid->ColumnWidth(column) < needed) grid->SetColumnWidth(column, needed);
  return std::max(needed, grid->ColumnWidth(column));
}

}  // namespace StudentFrameParts
