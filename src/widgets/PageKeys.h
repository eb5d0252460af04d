#pragma once

// Keys that switch the pages of a page control from anywhere inside a scope,
// grids and open cell editors included (a grid would otherwise take
// Strg+Tab as "next cell"). Hidden and disabled pages are skipped; the last
// page is followed by the first. After a switch, focusPage (when given) puts
// the keyboard into the page now shown, for example into its list.
//
//   InstallPageKeys(view, PageControl, PageKeys::ViewPages, [this](QWidget* page) { ... });

#include <QKeySequence>

#include <functional>

class QTabWidget;
class QWidget;

enum class PageKeys {
  ViewPages,  // Strg+Tab, Strg+Umschalt+Tab: the pages of a view
  Cards,      // Strg+Bild ab, Strg+Bild auf: the tab cards inside a page
};

void InstallPageKeys(QWidget* scope, QTabWidget* pages, PageKeys keys,
                     std::function<void(QWidget* page)> focusPage = {});

// The page after (step 1) or before (step -1) the current one that can be
// shown, or the current one when there is none.
int NextShownPage(const QTabWidget* pages, int step);

// Escape that reaches the widget unhandled (a grid with no cell editor
// open: an open editor takes Escape itself) runs back, for example to go
// back to the list the grid belongs to.
void InstallEscapeKey(QWidget* widget, std::function<void()> back);
