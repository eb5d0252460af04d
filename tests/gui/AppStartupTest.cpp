// The program's own start-up and shut-down (RunProgram, which main calls):
// what the environment module has to say in debug mode reaches the user as
// boxes, and an environment file it could not read survives the run.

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

// Runs in the program's application object as soon as it exists: once the
// message loop turns, it tries the desktop launch and closes the main window
// as the user would, which ends the run.
void DriveTheProgram() {
  QTimer::singleShot(0, [] {
    if (!FileToLaunch.isEmpty())
      Launched = TVelquinFileLauncher(FileToLaunch.toStdString()).Execute();
    if (MainForm) MainForm->close();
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
  QTest::newRow("plain") << QStringList{} << false;
  QTest::newRow("/Debug first") << QStringList{"/Debug"} << true;
  QTest::newRow("/Debug fourth") << QStringList{"a", "b", "c", "/Debug"} << true;
  QTest::newRow("/debug is another word") << QStringList{"/debug"} << false;
}

void AppStartupTest::debugBoxes() {
  QFETCH(QStringList, arguments);
  QFETCH(bool, debugMode);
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

  QList<QByteArray> storage{"gradelux"};
  for (const QString& argument : arguments) storage << argument.toLocal8Bit();
  std::vector<char*> argv;
  for (QByteArray& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  QCOMPARE(RunProgram(int(storage.size()), argv.data()), 0);

  QStringList debugTexts;
  for (const Seams::TShownBox& box : Seams::ShownBoxes()) {
    QCOMPARE(box.Caption, QStringLiteral("Debug Info"));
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
