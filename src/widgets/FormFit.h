#pragma once

// Forms of a fixed size whose widgets grow to their texts. Each form keeps
// the size it is given (designSize) as the least it has, and grows where its layout
// needs more room for its texts (a wider font, a larger desktop font, a long
// file name or error shown later).

#include <QSize>

class QLayout;
class QWidget;

// A layout cell holding w that gives it at least designSize, and more where
// its text needs more. (setMinimumSize would instead let the layout squeeze
// w to designSize even when its text needs more.)
QLayout* AtLeast(QWidget* w, const QSize& designSize);

// The size FitFixedSize gives form: designSize, grown to what form's layout
// needs at least (at the width it then has, for wrapped texts).
QSize FittedSize(QWidget* form, const QSize& designSize);

// Fixes form (a window with a fixed border, or a panel of a fixed size) at
// FittedSize, and again whenever its layout changes, so a text set later is
// not cut off either. form must have its layout.
void FitFixedSize(QWidget* form, const QSize& designSize);
