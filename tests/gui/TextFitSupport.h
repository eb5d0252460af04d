#pragma once

// The text-fit check: finds the texts of a window that are cut off, and small
// helpers that state how widgets are arranged (instead of where, in pixels).

#include <QList>
#include <QRect>
#include <QStringList>

class QWidget;

// Every visible widget at or below root whose text needs more room than it
// is given: labels (wrapped ones at their own width), push buttons, check
// boxes, radio and tool buttons, group box titles, header sections, tab
// captions and the captions of the program's panels. A text widget that
// sticks out of an ancestor (scroll areas aside, whose content scrolls) is
// cut too. Each entry names the widget's path from root, its text and the
// room needed and given. Call it on a shown window, once its layouts ran.
QStringList FindCutTexts(QWidget* root);

// Where w lies in its window.
QRect WindowRect(const QWidget* w);
// Arrangement, in window coordinates: a ends above b begins, a ends left of b
// begins, and a beside b (left of it, and their vertical extents overlap).
bool Above(const QWidget* a, const QWidget* b);
bool LeftOf(const QWidget* a, const QWidget* b);
bool Beside(const QWidget* a, const QWidget* b);
// The widgets in top-to-bottom order, one below the other, with equal left
// edges.
bool StackedLeftAligned(const QList<const QWidget*>& widgets);
