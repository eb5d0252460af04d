/*
 * Isolates the GUI tests: TGuiTestHome points both registry roots and the XDG data and config
 * variables at folders in its temporary directory and releases the roots when destroyed, while
 * TScriptedSeams puts the dialog seam into scripted mode with empty queues for one test.
 */
#include "GuiTestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>

#include "util/VelquinRegistry.h"
#include "widgets/DialogSeams.h"

TGuiTestHome::TGuiTestHome() {
  if (!Dir_.isValid()) qFatal("GuiTestSupport: no temporary folder");
  QDir root(Dir_.path());
  // The folders are created before any root or variable points at them.
  for (const char* sub : {"user", "machine", "data", "config"}) root.mkpath(QLatin1String(sub));
  SetRegistryRootFolder(TRegistryRoot::CurrentUser, Dir_.filePath("user").toStdString());
  SetRegistryRootFolder(TRegistryRoot::LocalMachine, Dir_.filePath("machine").toStdString());
  qputenv("XDG_DATA_HOME", Dir_.filePath("data").toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", Dir_.filePath("config").toLocal8Bit());
}

TGuiTestHome::~TGuiTestHome() {
  // Only the registry roots are released; the XDG variables set in the constructor stay as they
  // are.
  SetRegistryRootFolder(TRegistryRoot::CurrentUser, {});
  SetRegistryRootFolder(TRegistryRoot::LocalMachine, {});
}

QString TGuiTestHome::CurrentUserIni() const {
  return QString::fromStdString(RegistryFileName(TRegistryRoot::CurrentUser));
}

QString TGuiTestHome::LocalMachineIni() const {
  return QString::fromStdString(RegistryFileName(TRegistryRoot::LocalMachine));
}

TScriptedSeams::TScriptedSeams() {
  Seams::SetScripted(true);
  // Reset comes after switching to scripted mode, so each test starts with empty queues and no
  // recorded boxes.
  Seams::Reset();
}

TScriptedSeams::~TScriptedSeams() { Seams::Reset(); }

bool TScriptedSeams::AllAnswersUsed() {
  return Seams::PendingAnswers() == 0 && Seams::PendingFileNames() == 0 &&
         Seams::PendingDialogHandlers() == 0;
}

QString TScriptedSeams::ShownBoxesText() {
  QStringList lines;
  for (const Seams::TShownBox& box : Seams::ShownBoxes())
    lines << box.Caption + QLatin1String(": ") + box.Text;
  // No shown boxes gives an empty string.
  return lines.join(QLatin1Char('\n'));
}

bool InstallQtGermanTranslation() {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_de"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

QAction* FindAction(QWidget* root, const QString& objectName) {
  return root ? root->findChild<QAction*>(objectName) : nullptr;
}
