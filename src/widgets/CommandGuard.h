#pragma once

// The last-resort guard of the commands the teacher starts (undo, redo,
// opening a view): an exception that would otherwise cross Qt's event loop,
// and so end the program with the teacher's unsaved work, becomes the
// program's error box instead, and the program goes on.

#include <QString>

#include <exception>
#include <functional>

class QWidget;

// Runs command; true when it ended without an exception.
bool RunGuarded(QWidget* parent, const std::function<void()>& command);

// The German text of the box for an exception that ended a command.
QString UnexpectedErrorText(const std::exception_ptr& error);
