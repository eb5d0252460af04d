#pragma once

// Building blocks the class and subject matrices share: the header row with
// its buttons, the caption panel over a list, and the dark header bar over
// the frame on the right.

#include <QString>

class QLabel;
class QPushButton;
class QToolButton;
class QWidget;
class TPlusPanel;
class TVelquinPanel;

struct TMatrixHeader {
  QWidget* pnlHeader;
  QLabel* lblHeader;
  QWidget* pnlHeaderSmallButtons;
  QPushButton* btnBeurteilung;
  QPushButton* btnExcelExport;
  QToolButton* btnFirst;
  QToolButton* btnPrior;
  QToolButton* btnNext;
  QToolButton* btnLast;
  QWidget* shpHeader;
  QWidget* pnlHeaderLargeButtons;
};

// student: the navigation buttons step through students, otherwise subjects.
TMatrixHeader MakeMatrixHeader(QWidget* parent, bool student);
// The caption panel over a list, 21 pixels or as high as its text needs.
TPlusPanel* MakeListCaption(QWidget* parent, const char* name, const QString& caption);
// The dark bar with its centred white caption.
TVelquinPanel* MakeHeaderBar(QWidget* parent, const char* name, QLabel*& label,
                             const char* labelName, const QString& caption);
