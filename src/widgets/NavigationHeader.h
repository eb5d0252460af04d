#pragma once

// The title block of the views that show one record at a time (the student
// view's report-card page, the class view's students and subjects matrices,
// the subject view): a bold title with the buttons "Beurteilung
// editieren...", "Export nach Excel..." and four buttons to the first,
// previous, next and last record; a line below it and an empty strip under
// the line.
//
// The header owns its keys. They work while the keyboard focus is anywhere
// inside the scope the host names (its frame), grids and open cell editors
// included, and run their button only while it is visible and enabled:
//
//   Alt+Pos1 first      Alt+Pfeil links or Alt+Pfeil hoch previous
//   Alt+Ende last       Alt+Pfeil rechts or Alt+Pfeil runter next
//   Strg+B evaluation   Strg+E export
//
// In a pick list or date field Alt+Pfeil hoch and runter stay that field's
// own keys (they open its list or calendar).
//
//   auto* header = new TNavigationHeader(this, TNavigationHeader::Students, this);
//   layout->addWidget(header);
//   connect(header->btnNext, &QToolButton::clicked, this, &THostFrame::btnNextClick);

#include <QWidget>

class QFrame;
class QLabel;
class QToolButton;

class TNavigationHeader : public QWidget {
  Q_OBJECT

 public:
  // What the four buttons step through (their hints name it).
  enum TRecords { Students, Subjects };

  TNavigationHeader(QWidget* scope, TRecords records, QWidget* parent = nullptr);

  QWidget* pnlHeader;
  QLabel* lblHeader;
  QWidget* pnlHeaderSmallButtons;
  QToolButton* btnBeurteilung;
  QToolButton* btnExcelExport;
  QToolButton* btnFirst;
  QToolButton* btnPrior;
  QToolButton* btnNext;
  QToolButton* btnLast;
  QFrame* shpHeader;
  QWidget* pnlHeaderLargeButtons;

  // The title's font (each view sets its own); the row grows to it.
  void SetTitleFont(const QFont& font);
  // The least width of the button group (the views ask for 385 to 400 pixels).
  void SetButtonsMinimumWidth(int width);

 private:
  void FitHeight();
};
