#include "widgets/WheelGuard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>

namespace {

// The field whose value a wheel turn over this widget would change, or none.
QWidget* ValueField(QObject* object) {
  for (auto* widget = qobject_cast<QWidget*>(object); widget; widget = widget->parentWidget()) {
    if (qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QComboBox*>(widget)) return widget;
    if (widget->isWindow()) break;
  }
  return nullptr;
}

bool HasFocus(const QWidget* field) {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == field || field->isAncestorOf(focus));
}

class TWheelGuard : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* object, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Polish:
        // A wheel turn must not hand such a field the focus either (the
        // focus would come before any filter sees the turn).
        if (QWidget* field = ValueField(object);
            field == object && field->focusPolicy() == Qt::WheelFocus)
          field->setFocusPolicy(Qt::StrongFocus);
        return false;
      case QEvent::Wheel: {
        QWidget* field = ValueField(object);
        if (!field || HasFocus(field)) return false;
        // Not for this field: the event goes on to the widgets that hold
        // it, which scroll.
        event->ignore();
        return true;
      }
      default:
        return false;
    }
  }
};

}  // namespace

void InstallWheelGuard(QApplication& app) {
  static TWheelGuard* guard = nullptr;
  if (guard) return;
  guard = new TWheelGuard(&app);
  app.installEventFilter(guard);
  // Fields made before the guard are taken care of, too.
  for (QWidget* widget : QApplication::allWidgets())
    if (ValueField(widget) == widget && widget->focusPolicy() == Qt::WheelFocus)
      widget->setFocusPolicy(Qt::StrongFocus);
}
