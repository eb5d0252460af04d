#pragma once

// Keys that run a view's button from anywhere inside the view.
//
// A button's own shortcut works only when nothing else claims the key: an
// open cell editor takes Ctrl+E as "end of line", and two frames of a view
// with the same button make the key ambiguous. BindViewShortcut instead
// binds the key to the view: the key clicks the button (which posts pending
// edits itself) while the focus is anywhere in the view, a text editor
// included, and the button is visible and enabled. Several buttons of one
// view may share a key (the export buttons of pages); the visible one runs.
//
//   BindViewShortcut(this, frmMatrix->btnExcelExport, QKeySequence(Qt::CTRL | Qt::Key_E));

#include <QKeySequence>

class QAbstractButton;
class QWidget;

void BindViewShortcut(QWidget* view, QAbstractButton* button, const QKeySequence& key);
