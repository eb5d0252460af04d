#pragma once

// The title bar the student frames share: the student's name or the list's
// title in a large bold font, a line below it, and an empty strip under the
// line (room the design keeps for large buttons).

#include <QFont>
#include <QFrame>

namespace StudentFrameParts {

// The design's heights; the title grows where its font needs more.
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

}  // namespace StudentFrameParts
