#include "widgets/ViewShortcuts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QShortcut>

namespace {

// One key of one view with the buttons it may run.
class TViewShortcut : public QObject {
 public:
  TViewShortcut(QWidget* view, const QKeySequence& key)
      : QObject(view), View(view), Shortcut(new QShortcut(key, view)) {
    Shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(Shortcut, &QShortcut::activated, this, [this] {
      if (QAbstractButton* button = Target()) button->click();
    });
  }

  QAbstractButton* Target() const {
    for (const QPointer<QAbstractButton>& button : Buttons)
      if (button && button->isVisible() && button->isEnabled()) return button;
    return nullptr;
  }

  QWidget* View;
  QShortcut* Shortcut;
  QList<QPointer<QAbstractButton>> Buttons;
};

QList<QPointer<TViewShortcut>>& Bindings() {
  static QList<QPointer<TViewShortcut>> bindings;
  return bindings;
}

// Text editors claim keys such as Ctrl+E before any shortcut (the key
// override): a bound key whose button can run goes to the view instead.
class TOverrideFilter : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    for (const QPointer<TViewShortcut>& binding : Bindings()) {
      if (!binding || binding->Shortcut->key() != pressed) continue;
      if (!binding->View->isAncestorOf(widget) && binding->View != widget) continue;
      if (!binding->Target()) continue;
      event->ignore();
      return true;
    }
    return false;
  }
};

}  // namespace

void BindViewShortcut(QWidget* view, QAbstractButton* button, const QKeySequence& key) {
  static QPointer<TOverrideFilter> filter;
  if (!filter) {
    filter = new TOverrideFilter(qApp);
    qApp->installEventFilter(filter);
  }
  // The button's own shortcut would make the key ambiguous.
  if (button->shortcut() == key) button->setShortcut(QKeySequence());
  Bindings().removeAll(nullptr);
  TViewShortcut* binding = nullptr;
  for (const QPointer<TViewShortcut>& b : Bindings())
    if (b->View == view && b->Shortcut->key() == key) binding = b;
  if (!binding) {
    binding = new TViewShortcut(view, key);
    Bindings().append(binding);
  }
  binding->Buttons.append(button);
}
