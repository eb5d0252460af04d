#pragma once

// The program's short notices for the status bar: a refused grade, an undo
// step that could not run, what the clipboard did, where F3 went. Each comes
// from one place; the main window sets where they show (its status bar), and
// without a sink they go nowhere.

#include <QString>

#include <functional>

void SetStatusNoticeSink(std::function<void(const QString&)> sink);
void ShowStatusNotice(const QString& text);
