#pragma once

// Start-up pieces of the program that tests share with main.cpp.

class QCoreApplication;

// Installs Qt's own German texts (standard buttons, file dialogs) and makes
// German the default locale for dates and numbers. Returns whether Qt's
// translation was found; without it the program runs with English buttons.
bool InstallGermanTranslation(QCoreApplication& app);
