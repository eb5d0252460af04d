#pragma once

// The program's start-up and shut-down, and the pieces of it that tests share
// with main.cpp.

class QCoreApplication;

// The whole run of the program: core modules, application, storage, main
// window and style, options around the message loop, and the same in reverse
// at the end. Returns the exit code of the message loop.
int RunProgram(int argc, char* argv[]);

// Installs Qt's own German texts (standard buttons, file dialogs) and makes
// German the default locale for dates and numbers. Returns whether Qt's
// translation was found; without it the program runs with English buttons.
bool InstallGermanTranslation(QCoreApplication& app);
