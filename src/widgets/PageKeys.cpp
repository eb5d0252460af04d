/*
 * Binds page-switching shortcuts within a scope widget and turns an unmodified Escape into a
 * callback. InstallPageKeys routes every key it binds through one lambda that asks NextShownPage
 * for the target page and then moves focus there.
 */
#include "widgets/PageKeys.h"

#include <QKeyEvent>
#include <QShortcut>
#include <QTabWidget>

namespace {
void Bind(QWidget* scope, const QKeySequence& key, const std::function<void()>& run) {
  auto* shortcut = new QShortcut(key, scope);
  // The key fires only while focus is inside scope, so each view can bind the same keys for its
  // own pages.
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(shortcut, &QShortcut::activated, scope, run);
  // Shift+Tab arrives as Backtab, and both spellings are bound: whichever of
  // the two Qt reports runs the switch once.
  QObject::connect(shortcut, &QShortcut::activatedAmbiguously, scope, run);
}
}  // namespace

int NextShownPage(const QTabWidget* pages, int step) {
  const int count = pages->count();
  int page = pages->currentIndex();
  for (int pass = 0; pass < count; ++pass) {
    // Adding count keeps a step of -1 from going negative: with 4 pages, -1 from page 0 gives 3,
    // and +1 from page 3 gives 0.
    page = (page + step + count) % count;
    if (pages->isTabVisible(page) && pages->isTabEnabled(page)) return page;
  }
  // This also covers zero pages, where currentIndex is -1.
  return pages->currentIndex();
}

void InstallPageKeys(QWidget* scope, QTabWidget* pages, PageKeys keys,
                     std::function<void(QWidget* page)> focusPage) {
  auto go = [pages, focusPage](int step) {
    const int page = NextShownPage(pages, step);
    // A negative page means there are no pages; the same page means no other page is visible and
    // enabled.
    if (page < 0 || page == pages->currentIndex()) return;
    pages->setCurrentIndex(page);
    if (focusPage) {
      focusPage(pages->currentWidget());
    } else {
      pages->currentWidget()->setFocus(Qt::TabFocusReason);
    }
  };
  const bool view = keys == PageKeys::ViewPages;
  Bind(scope, QKeySequence(view ? Qt::CTRL | Qt::Key_Tab : Qt::CTRL | Qt::Key_PageDown),
       [go] { go(1); });
  if (view) {
    for (Qt::Key key : {Qt::Key_Backtab, Qt::Key_Tab})
      Bind(scope, QKeySequence(Qt::CTRL | Qt::SHIFT | key), [go] { go(-1); });
  } else {
    Bind(scope, QKeySequence(Qt::CTRL | Qt::Key_PageUp), [go] { go(-1); });
  }
}

namespace {
class TEscapeFilter : public QObject {
 public:
  TEscapeFilter(QWidget* widget, std::function<void()> back)
      : QObject(widget), Back_(std::move(back)) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
    Back_();
    // Returning true consumes the Escape; other keys, and Escape with modifiers, pass on.
    return true;
  }

 private:
  std::function<void()> Back_;
};
}  // namespace

void InstallEscapeKey(QWidget* widget, std::function<void()> back) {
  // The filter is a child of widget, so it is deleted together with it.
  widget->installEventFilter(new TEscapeFilter(widget, std::move(back)));
}
