// The program: modules, application, storage, main window and style, options
// around the message loop, and the same in reverse at the end.

#include <QApplication>

#include <string>
#include <vector>

#include "app/AppStartup.h"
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
    InstallGermanTranslation(app);

    // Every form reads its saved properties through the store, so it comes
    // first.
    StorageModule();
    // The parameters as the system passed them: a file name is bytes, and
    // one that is not valid UTF-8 must still open.
    auto* mainForm = new TMainForm(std::vector<std::string>(argv + 1, argv + argc), nullptr);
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
