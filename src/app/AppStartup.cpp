#include "app/AppStartup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <string>
#include <vector>

#include "app/AppViews.h"
#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "app/formMain.h"
#include "app/moduleStyle.h"
#include "environment/unitTavoran.h"
#include "options/unitOptions.h"
#include "startup/ModuleStartup.h"
#include "update/VelquinFileLaunch.h"
#include "util/VelquinFileSystem.h"
#include "widgets/DialogSeams.h"
#include "widgets/VelquinMsgBox.h"
#include "widgets/WheelGuard.h"
#include "widgets/moduleStorage.h"

namespace {
// The file a start names, as the main window would open it; "" for none.
std::string FileToHandOver(const std::vector<std::string>& parameters) {
  if (parameters.empty()) return {};
  const std::string& first = parameters.front();
  if (first.empty() || first.starts_with("/Debug")) return {};
  return TVelquinFilePath::ExpandPath(first);
}
}  // namespace

int RunProgram(int argc, char* argv[]) {
  // Help, version and usage errors answer on the terminal, with no display
  // needed.
  const TCommandLine line = ParseCommandLine(argc, argv);
  if (line.Action != TCommandLine::TAction::Run) {
    std::fputs(line.Text.c_str(), line.ExitCode() == 0 ? stdout : stderr);
    return line.ExitCode();
  }
  // A program of this user runs already: it opens the file (or just comes to
  // the front), and this one is done.
  if (TSingleInstance::HandOver(FileToHandOver(line.Parameters))) return 0;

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
    // The parameters as the system passed them, options left out: a file
    // name is bytes, and one that is not valid UTF-8 must still open.
    auto* mainForm = new TMainForm(line.Parameters, nullptr);
    RegisterClassSubjectViews(*mainForm);
    // Later starts hand their files to this window.
    TSingleInstance instance;
    instance.OnRequest = [mainForm](const std::string& path) { mainForm->OpenHandedFile(path); };
    instance.Listen();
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
