#include "widgets/FormFit.h"

#include <QBoxLayout>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace {

// Refits its form whenever the form's layout is asked to run again (a text,
// a font or a child's size changed).
class TFixedSizeFitter : public QObject {
 public:
  TFixedSizeFitter(QWidget* form, const QSize& designSize)
      : QObject(form), Form_(form), Design_(designSize) {
    form->installEventFilter(this);
    Fit();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == Form_ && event->type() == QEvent::LayoutRequest) Fit();
    return false;
  }

 private:
  void Fit() {
    const QSize size = FittedSize(Form_, Design_);
    if (Form_->minimumSize() != size || Form_->maximumSize() != size) Form_->setFixedSize(size);
  }

  QWidget* Form_;
  QSize Design_;
};

}  // namespace

QLayout* AtLeast(QWidget* w, const QSize& designSize) {
  // A fixed policy would keep w at its own size inside the larger cell.
  QSizePolicy policy = w->sizePolicy();
  if (policy.horizontalPolicy() == QSizePolicy::Fixed)
    policy.setHorizontalPolicy(QSizePolicy::Minimum);
  if (policy.verticalPolicy() == QSizePolicy::Fixed) policy.setVerticalPolicy(QSizePolicy::Minimum);
  w->setSizePolicy(policy);
  // Struts raise the cell's least size without fixing w's.
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addStrut(designSize.height());
  row->addWidget(w);
  auto* cell = new QVBoxLayout;
  cell->setContentsMargins(0, 0, 0, 0);
  cell->setSpacing(0);
  cell->addStrut(designSize.width());
  cell->addLayout(row);
  return cell;
}

QSize FittedSize(QWidget* form, const QSize& designSize) {
  QLayout* layout = form->layout();
  if (!layout) return designSize;
  // The style's polish may change fonts and sizes; measure what is shown.
  form->ensurePolished();
  layout->activate();
  const QSize least = layout->totalMinimumSize();
  const int width = std::max(designSize.width(), least.width());
  int height = std::max(designSize.height(), least.height());
  if (layout->hasHeightForWidth())
    height = std::max(height, layout->totalMinimumHeightForWidth(width));
  return {width, height};
}

void FitFixedSize(QWidget* form, const QSize& designSize) {
  new TFixedSizeFitter(form, designSize);
}
