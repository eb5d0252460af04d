// The program: modules, application, storage, main window and style, options
// around the message loop, and the same in reverse at the end.

#include <QApplication>

#include "app/AppStartup.h"
#include "app/AppViews.h"
#include "app/ModuleStartup.h"
#include "app/formMain.h"
#include "app/moduleStyle.h"
#include "options/unitOptions.h"
#include "widgets/moduleStorage.h"

int main(int argc, char* argv[]) {
  StartCoreModules(argc, argv);
  int exitCode = 0;
  {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Gradelux"));
    // Lets the desktop match the window to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("gradelux"));
    InstallGermanTranslation(app);

    // Every form reads its saved properties through the store, so it comes
    // first.
    StorageModule();
    auto* mainForm = new TMainForm(QApplication::arguments().mid(1));
    RegisterClassSubjectViews(*mainForm);
    auto* styleModule = new TStyleModule(&app);

    GradeluxOptions->Load();
    mainForm->show();
    exitCode = QApplication::exec();
    GradeluxOptions->Save();

    // The window frees the data file, which closes and unlocks it.
    delete mainForm;
    delete styleModule;
  }
  EndCoreModules();
  return exitCode;
}
