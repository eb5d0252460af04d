#include "classes_subjects/MatrixParts.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

#include "widgets/PlusCtrls.h"
#include "widgets/VelquinPanels.h"

QFont MatrixTitleFont() {
  QFont bold;
  bold.setBold(true);
  bold.setPixelSize(13);
  return bold;
}

TPlusPanel* MakeListCaption(QWidget* parent, const char* name, const QString& caption) {
  auto* panel = new TPlusPanel(parent);
  panel->setObjectName(name);
  panel->SetCaption(caption);
  panel->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  panel->SetBevelOuter(TPanelBevel::bvNone);
  panel->setFixedHeight(std::max(21, panel->fontMetrics().height() + 6));
  panel->setMinimumWidth(panel->fontMetrics().horizontalAdvance(caption) + 12);
  return panel;
}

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
  bar->setFixedHeight(std::max(27, label->sizeHint().height() + 6));
  return bar;
}
