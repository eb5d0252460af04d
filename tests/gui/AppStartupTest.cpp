// The program's own start-up and shut-down (RunProgram, which main calls):
// what the environment module has to say in debug mode reaches the user as
// boxes, and an environment file it could not read survives the run.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QtTest>

#include "GuiTestSupport.h"
#include "app/AppStartup.h"
#include "app/formMain.h"
#include "update/VelquinFileLaunch.h"
#include "widgets/DialogSeams.h"

namespace {
// Set for each run by the test; read by the hook below once the program has
// made its application object.
QString FileToLaunch;
bool Launched = false;
// The view commands the running program offered.
QStringList EnabledViewCommands;

// Runs in the program's application object as soon as it exists: once the
// message loop turns, it tries the desktop launch and closes the main window
// as the user would, which ends the run.
void DriveTheProgram() {
  QTimer::singleShot(0, [] {
    if (!FileToLaunch.isEmpty())
      Launched = TVelquinFileLauncher(FileToLaunch.toStdString()).Execute();
    if (MainForm) {
      for (QAction* command : {MainForm->cmdAnsichtKlassen, MainForm->cmdAnsichtSchueler,
                               MainForm->cmdAnsichtFaecher}) {
        if (command->isEnabled()) EnabledViewCommands << command->objectName();
      }
      MainForm->close();
    }
  });
  // A run that does not end fails here instead of at the test's time limit.
  QTimer::singleShot(60000, [] { QCoreApplication::exit(99); });
}
}  // namespace
Q_COREAPP_STARTUP_FUNCTION(DriveTheProgram)

class AppStartupTest : public QObject {
  Q_OBJECT

 private slots:
  void debugBoxes_data();
  void debugBoxes();
};

void AppStartupTest::debugBoxes_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<bool>("debugMode");
  // A first argument that is no switch names the file to open.
  QTest::addColumn<QString>("missingFile");
  QTest::newRow("plain") << QStringList{} << false << QString();
  QTest::newRow("/Debug first") << QStringList{"/Debug"} << true << QString();
  QTest::newRow("/Debug fourth") << QStringList{"a", "b", "c", "/Debug"} << true << "a";
  QTest::newRow("/debug is another word") << QStringList{"/debug"} << false << "/debug";
}

void AppStartupTest::debugBoxes() {
  QFETCH(QStringList, arguments);
  QFETCH(bool, debugMode);
  QFETCH(QString, missingFile);
  TGuiTestHome home;
  QVERIFY(home.IsValid());
  TScriptedSeams seams;
  // The administration product's environment file, cut off in the middle.
  const QString shared = home.FilePath("share");
  qputenv("XDG_DATA_DIRS", shared.toLocal8Bit());
  const QString folder = shared + "/Quennel Software/Tavoran 6";
  QVERIFY(QDir().mkpath(folder));
  const QString environmentFile = folder + "/Tavoran.evm";
  const QByteArray damaged = "<?xml version=\"1.0\"?><Data><Connections>";
  {
    QFile file(environmentFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(damaged);
  }
  FileToLaunch = environmentFile;
  Launched = false;
  EnabledViewCommands.clear();

  QList<QByteArray> storage{"gradelux"};
  for (const QString& argument : arguments) storage << argument.toLocal8Bit();
  std::vector<char*> argv;
  for (QByteArray& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  QCOMPARE(RunProgram(int(storage.size()), argv.data()), 0);

  QStringList debugTexts;
  QStringList otherTexts;
  for (const Seams::TShownBox& box : Seams::ShownBoxes()) {
    if (box.Caption != QStringLiteral("Debug Info")) {
      otherTexts << box.Text;
      continue;
    }
    QCOMPARE(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.Icon, QMessageBox::Information);
    debugTexts << box.Text;
  }
  if (debugMode) {
    QVERIFY2(debugTexts.size() >= 2, qPrintable(debugTexts.join('\n')));
    QVERIFY2(debugTexts.constLast().contains(
                 QStringLiteral("wurde nicht vollständig gelesen und wird beim Beenden nicht "
                                "überschrieben")),
             qPrintable(debugTexts.join('\n')));
  } else {
    QVERIFY2(debugTexts.isEmpty(), qPrintable(debugTexts.join('\n')));
  }
  // A missing file named on the command line is said, and nothing else is.
  if (missingFile.isEmpty()) {
    QVERIFY2(otherTexts.isEmpty(), qPrintable(otherTexts.join('\n')));
  } else {
    QCOMPARE(otherTexts.size(), 1);
    QVERIFY2(otherTexts.constFirst().contains(missingFile), qPrintable(otherTexts.constFirst()));
  }
  // Every view is there in the program as started.
  QCOMPARE(EnabledViewCommands,
           (QStringList{"cmdAnsichtKlassen", "cmdAnsichtSchueler", "cmdAnsichtFaecher"}));
  // The update's launcher reaches the desktop through the same seam as every
  // other launch.
  QVERIFY(Launched);
  QCOMPARE(Seams::DesktopOpened(), QStringList{environmentFile});

  QFile file(environmentFile);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), damaged);
  qunsetenv("XDG_DATA_DIRS");
}

QTEST_APPLESS_MAIN(AppStartupTest)
#include "AppStartupTest.moc"
