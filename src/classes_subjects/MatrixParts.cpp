/*
 * Factory functions for the header parts of the matrix frames. MakeMatrixHeader creates a title
 * label and a strip with two action buttons and four navigation buttons, plus a separator line and
 * an empty large-button strip. It returns them in a struct and leaves placing them to the caller.
 * MakeListCaption and MakeHeaderBar create captioned panels sized from their font metrics. Every
 * widget is created with a parent, so the Qt object tree owns it.
 */
#include "classes_subjects/MatrixParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

#include "widgets/PlusCtrls.h"
#include "widgets/VelquinPanels.h"

TMatrixHeader MakeMatrixHeader(QWidget* parent, bool student) {
  TMatrixHeader h{};
  h.pnlHeader = new QWidget(parent);
  h.pnlHeader->setObjectName("pnlHeader");
  h.lblHeader = new QLabel(h.pnlHeader);
  h.lblHeader->setObjectName("lblHeader");
  h.lblHeader->setTextFormat(Qt::PlainText);
  QFont bold = h.lblHeader->font();
  bold.setBold(true);
  bold.setPixelSize(13);
  h.lblHeader->setFont(bold);

  h.pnlHeaderSmallButtons = new QWidget(h.pnlHeader);
  h.pnlHeaderSmallButtons->setObjectName("pnlHeaderSmallButtons");
  // Each button is at least as wide as the given width or as wide as its text needs, whichever is
  // larger, and at least 24 high. "Beurteilung editieren..." gets 143 or more.
  auto button = [&](const char* name, const char* caption, int width) {
    auto* b = new QPushButton(QString::fromUtf8(caption), h.pnlHeaderSmallButtons);
    b->setObjectName(name);
    b->setFlat(true);
    b->setMinimumSize(std::max(width, b->sizeHint().width()), std::max(24, b->sizeHint().height()));
    return b;
  };
  h.btnBeurteilung = button("btnBeurteilung", "Beurteilung editieren...", 143);
  h.btnExcelExport = button("btnExcelExport", "Export nach Excel...", 130);
  h.btnExcelExport->setToolTip(QStringLiteral("Export nach Excel... (Strg+E)"));

  // The icons come from the current style. The accessible name repeats the tooltip, so these
  // icon-only buttons still have a name for screen readers.
  auto nav = [&](const char* name, QStyle::StandardPixmap icon, const QString& hint) {
    auto* b = new QToolButton(h.pnlHeaderSmallButtons);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIcon(b->style()->standardIcon(icon));
    b->setMinimumSize(23, 23);
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    return b;
  };
  // student picks the wording for stepping through students or through subjects.
  h.btnFirst = nav("btnFirst", QStyle::SP_MediaSkipBackward,
                   student ? QStringLiteral("Erster Schüler") : QStringLiteral("Erstes Fach"));
  h.btnPrior = nav("btnPrior", QStyle::SP_MediaSeekBackward,
                   student ? QStringLiteral("Vorheriger Schüler") : QStringLiteral("Voriges Fach"));
  h.btnNext = nav("btnNext", QStyle::SP_MediaSeekForward,
                  student ? QStringLiteral("Nächster Schüler") : QStringLiteral("Nächstes Fach"));
  h.btnLast = nav("btnLast", QStyle::SP_MediaSkipForward,
                  student ? QStringLiteral("Letzter Schüler") : QStringLiteral("Letztes Fach"));

  auto* buttons = new QHBoxLayout(h.pnlHeaderSmallButtons);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(4);
  buttons->addWidget(h.btnBeurteilung);
  buttons->addWidget(h.btnExcelExport);
  buttons->addSpacing(6);
  for (QToolButton* b : {h.btnFirst, h.btnPrior, h.btnNext, h.btnLast}) buttons->addWidget(b);

  auto* header = new QHBoxLayout(h.pnlHeader);
  header->setContentsMargins(0, 0, 0, 0);
  header->addWidget(h.lblHeader, 1);
  header->addWidget(h.pnlHeaderSmallButtons);
  h.pnlHeader->setMinimumHeight(29);

  // The line and the large-button strip are parented to the caller's widget, not to the header
  // panel, because the caller lays them out itself.
  auto* line = new QFrame(parent);
  line->setObjectName("shpHeader");
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  h.shpHeader = line;
  h.pnlHeaderLargeButtons = new QWidget(parent);
  h.pnlHeaderLargeButtons->setObjectName("pnlHeaderLargeButtons");
  h.pnlHeaderLargeButtons->setFixedHeight(26);
  return h;
}

TPlusPanel* MakeListCaption(QWidget* parent, const char* name, const QString& caption) {
  auto* panel = new TPlusPanel(parent);
  panel->setObjectName(name);
  panel->SetCaption(caption);
  panel->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  panel->SetBevelOuter(TPanelBevel::bvNone);
  // A font height of 13 gives 19, so the floor of 21 applies. A height of 18 gives 24.
  panel->setFixedHeight(std::max(21, panel->fontMetrics().height() + 6));
  // Wide enough for the whole caption plus 12 pixels of padding.
  panel->setMinimumWidth(panel->fontMetrics().horizontalAdvance(caption) + 12);
  return panel;
}

// The created label is also handed back through the label reference, so the caller can change its
// text later.
TVelquinPanel* MakeHeaderBar(QWidget* parent, const char* name, QLabel*& label,
                             const char* labelName, const QString& caption) {
  auto* bar = new TVelquinPanel(parent);
  bar->setObjectName(name);
  bar->SetGradient(TVelquinPanel::HeaderBarGradient());
  label = new QLabel(caption, bar);
  label->setObjectName(labelName);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  QFont font = label->font();
  font.setBold(true);
  font.setPixelSize(13);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(4, 0, 4, 0);
  layout->addWidget(label);
  // A label hint of 18 gives 24, so the bar stays at 27. A hint of 25 makes it 31.
  bar->setFixedHeight(std::max(27, label->sizeHint().height() + 6));
  return bar;
}
