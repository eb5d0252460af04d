// "Auf Update prüfen..." of the main window: the location comes from the
// local-machine registry, a failed check is shown to the user, and a started
// setup program closes the window through its close flow.

#include <QAction>
#include <QCryptographicHash>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "app/fUpdateAssist.h"
#include "app/formMain.h"
#include "datafile/unitData.h"
#include "options/unitGradelux.h"
#include "startup/ModuleStartup.h"
#include "update/VelquinFileLaunch.h"
#include "update/VelquinUpdate.h"
#include "util/VelquinRegistry.h"
#include "widgets/DialogSeams.h"

// Each test builds its own TMainForm and triggers cmdHilfeUpdate. Message boxes and dialogs are
// answered through TScriptedSeams, and the file launcher is replaced by a counter.
class UpdateAssistMainFormTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void failedCheckIsShownAndTheWindowStays();
  void startedSetupClosesThroughTheCloseFlow_data();
  void startedSetupClosesThroughTheCloseFlow();

 private:
  void SetLocation(const QString& location);

  std::unique_ptr<TGuiTestHome> Home_;
  std::unique_ptr<TScriptedSeams> Seams_;
  std::unique_ptr<QTemporaryDir> Dir_;
  // Number of calls to the replaced launch function. It is reset to zero in init, so each test
  // counts only its own launches.
  int Launches_ = 0;
};

void UpdateAssistMainFormTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  QVERIFY(Home_->IsValid());
  // The bin folder is created and recorded in the local-machine registry under BinFolderKey before
  // StartCoreModules is called.
  QDir().mkpath(Home_->FilePath("bin"));
  TVelquinRegistryKey::OpenOrCreate(TRegistryRoot::LocalMachine, BinFolderKey)
      ->WriteString(BinFolderValue, Home_->FilePath("bin").toStdString());
  const char* argv[] = {"UpdateAssistMainFormTest"};
  StartCoreModules(1, argv);
  // The update information in startedSetupClosesThroughTheCloseFlow offers 6.0.5, newer than this
  // installed version, so the assistant offers a download there.
  SetInstalledGradeluxVersion("6.0.4.12");
}

void UpdateAssistMainFormTest::cleanupTestCase() { EndCoreModules(); }

void UpdateAssistMainFormTest::init() {
  Seams_ = std::make_unique<TScriptedSeams>();
  Dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(Dir_->isValid());
  // TMPDIR points at the per-test folder, so files written to the temporary folder during a test
  // are removed with Dir_ in cleanup.
  qputenv("TMPDIR", Dir_->path().toLocal8Bit());
  Launches_ = 0;
  // The launcher never starts a program. It only counts the call and reports success, which is
  // what lets a "started" setup lead on to closing the window.
  TVelquinFileLauncher::SetLaunchFunction([this](const std::string&) {
    ++Launches_;
    return true;
  });
}

void UpdateAssistMainFormTest::cleanup() {
  // The launch function captures this, so it is cleared before the test object's per-test state
  // goes away.
  TVelquinFileLauncher::SetLaunchFunction(nullptr);
  Seams_.reset();
  Dir_.reset();
  qunsetenv("TMPDIR");
}

// Overwrites UpdateInfoLocation under GradeluxProductKey each time, so every test sets its own
// location before it builds TMainForm.
void UpdateAssistMainFormTest::SetLocation(const QString& location) {
  TVelquinRegistryKey::OpenOrCreate(TRegistryRoot::LocalMachine, GradeluxProductKey)
      ->WriteString("UpdateInfoLocation", location.toStdString());
}

// The location names a file that does not exist in the fresh temporary folder, so the update check
// fails before the assistant can open.
void UpdateAssistMainFormTest::failedCheckIsShownAndTheWindowStays() {
  SetLocation(Dir_->filePath("missing.updateinfo"));
  TMainForm form;
  form.show();
  QVERIFY(form.cmdHilfeUpdate->isEnabled());
  // A single Ok answer is queued for the error box that the failed check shows.
  Seams::SetNextAnswer(QMessageBox::Ok);

  form.cmdHilfeUpdate->trigger();

  QVERIFY(form.isVisible());
  // No dialog was executed, so the assistant never opened; the failure shows only as one critical
  // box.
  QVERIFY(Seams::ExecutedDialogs().isEmpty());
  QCOMPARE(Seams::ShownBoxes().size(), 1);
  QCOMPARE(Seams::ShownBoxes().first().Text,
           QStringLiteral("Keine Update-Informationen verfügbar!"));
  QCOMPARE(Seams::ShownBoxes().first().Icon, QMessageBox::Critical);
}

void UpdateAssistMainFormTest::startedSetupClosesThroughTheCloseFlow_data() {
  QTest::addColumn<bool>("modified");
  QTest::addColumn<bool>("closes");
  // With nothing to save the window closes. With unsaved changes the close flow asks, and the
  // queued Cancel keeps the window open.
  QTest::newRow("nothing to save") << false << true;
  QTest::newRow("unsaved changes, save cancelled") << true << false;
}

void UpdateAssistMainFormTest::startedSetupClosesThroughTheCloseFlow() {
  QFETCH(bool, modified);
  QFETCH(bool, closes);
  // The setup program is copied from a folder, as from a file server.
  QFile setup(Dir_->filePath("offered.deb"));
  QVERIFY(setup.open(QIODevice::WriteOnly));
  // The 1000 bytes of 'x' match both the SetupSize and the SetupSHA256 written into the
  // information file below.
  setup.write(QByteArray(1000, 'x'));
  setup.close();
  QFile info(Dir_->filePath("local.updateinfo"));
  QVERIFY(info.open(QIODevice::WriteOnly));
  // SetupURL is the local path of offered.deb, while SetupFileName names setup.deb, so the source
  // file name and the announced setup name differ.
  info.write(QStringLiteral("<UpdateInfo><UpdatePackage Product=\"gradelux6\" "
                            "ProductVersion=\"6.0.5\" SetupFileName=\"setup.deb\" "
                            "SetupURL=\"%1\" SetupSize=\"1000\" SetupSHA256=\"%2\"/>"
                            "</UpdateInfo>")
                 .arg(setup.fileName(),
                      QString::fromLatin1(QCryptographicHash::hash(QByteArray(1000, 'x'),
                                                                   QCryptographicHash::Sha256)
                                              .toHex()))
                 .toUtf8());
  info.close();
  SetLocation(info.fileName());

  TMainForm form;
  form.show();
  // DataModified is set after the form is built and decides whether closing asks about saving.
  CurrentFile->DataModified = modified;
  // The next dialog must be the update assistant. Forward runs the copy, and Start hands the setup
  // to the counting launcher.
  Seams::SetNextDialogHandler([](QDialog* dialog) {
    auto* assistant = qobject_cast<TUpdateAssistForm*>(dialog);
    QVERIFY(assistant);
    assistant->ForewardButton->click();
    assistant->StartButton->click();
  });
  // Cancel is queued only when a save question will come. AllAnswersUsed later requires every
  // queued answer to have been consumed.
  if (modified) Seams::SetNextAnswer(QMessageBox::Cancel);

  form.cmdHilfeUpdate->trigger();

  // Both rows launch exactly once; only the window's visibility differs.
  QCOMPARE(Launches_, 1);
  QCOMPARE(form.isVisible(), !closes);
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QCOMPARE(Seams::ShownBoxes().size(), modified ? 1 : 0);
  // Cleared before form is destroyed at the end of the scope, so no modified state carries over.
  CurrentFile->DataModified = false;
}

QTEST_MAIN(UpdateAssistMainFormTest)
#include "UpdateAssistMainFormTest.moc"
