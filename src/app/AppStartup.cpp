#include "app/AppStartup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <string>
#include <vector>

#include "app/AppViews.h"
#include "app/formMain.h"
#include "app/moduleStyle.h"
#include "environment/unitTavoran.h"
#include "options/unitOptions.h"
#include "startup/ModuleStartup.h"
#include "update/VelquinFileLaunch.h"
#include "widgets/DialogSeams.h"
#include "widgets/VelquinMsgBox.h"
#include "widgets/WheelGuard.h"
#include "widgets/moduleStorage.h"

int RunProgram(int argc, char* argv[]) {
  StartCoreModules(argc, argv);
  int exitCode = 0;
  {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Gradelux"));
    // Lets the desktop match the window to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("gradelux"));
    InstallGermanTranslation(app);
    InstallWheelGuard(app);
    // The environment module ran before any box could be shown; what it had
    // to say in debug mode comes now, before the main window.
    InstallDebugSink();
    // The update's setup program reaches the desktop the way every other
    // document does.
    TVelquinFileLauncher::SetLaunchFunction([](const std::string& path) {
      return Seams::OpenWithDesktop(QString::fromStdString(path));
    });

    // Every form reads its saved properties through the store, so it comes
    // first.
    StorageModule();
    // The parameters as the system passed them (QApplication took its own
    // out): a file name is bytes, and one that is not valid UTF-8 must still
    // open.
    auto* mainForm = new TMainForm(std::vector<std::string>(argv + 1, argv + argc), nullptr);
    RegisterClassSubjectViews(*mainForm);
    auto* styleModule = new TStyleModule(&app);

    GradeluxOptions->Load();
    mainForm->show();
    exitCode = QApplication::exec();
    GradeluxOptions->Save();

    // The window frees the data file, which closes and unlocks it.
    delete mainForm;
    delete styleModule;
    // Neither boxes nor launches outlive the application.
    SetDebugInfoHandler({});
    TVelquinFileLauncher::SetLaunchFunction({});
  }
  EndCoreModules();
  return exitCode;
}

bool InstallGermanTranslation(QCoreApplication& app) {
  const QLocale german(QLocale::German, QLocale::Germany);
  QLocale::setDefault(german);
  // Owned by the application, so it stays installed for the whole run.
  auto* translator = new QTranslator(&app);
  if (!translator->load(german, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}
