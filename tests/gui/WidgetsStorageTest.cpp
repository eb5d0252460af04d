// The property store of the forms and frames, window bounds, and the form
// base's placement.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QtTest>

#include "GuiTestSupport.h"
#include "util/VelquinRegistry.h"
#include "widgets/VelquinForms.h"
#include "widgets/moduleStorage.h"

// Checks the store that forms and frames keep their properties and window bounds in, and how a
// form's placement is saved and restored through it. Each test gets a fresh test home in init that
// is dropped in cleanup, so every test starts from its own store files. Values go through
// StorageModule() in sections and names, land in the current-user INI file under the program key,
// and are read back with defaults for missing or unreadable entries. Bounds are saved from a
// widget and loaded back, which moves or shrinks them onto the current screen. TVelquinForm saves
// its placement on close only when SetStorage has given it a store.
class WidgetsStorageTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void valuesRoundTripUnderTheProgramKey();
  void readsFollowEveryWriter();
  void missingOrDamagedValuesGiveDefaults();
  void boundsRoundTrip();
  void boundsOffEveryScreenComeBack_data();
  void boundsOffEveryScreenComeBack();
  void smallScreenLowersTheLeastSize();
  void unwritableStoreDoesNotStopAClose();
  void formPlacementOnlyWithAStore();

 private:
  std::unique_ptr<TGuiTestHome> Home_;
};

void WidgetsStorageTest::init() {
  Home_ = std::make_unique<TGuiTestHome>();
  QVERIFY(Home_->IsValid());
}

void WidgetsStorageTest::cleanup() { Home_.reset(); }

// Covers strings with non-ASCII text, negative integers, booleans and raw bytes.
void WidgetsStorageTest::valuesRoundTripUnderTheProgramKey() {
  TStorageModule& store = StorageModule();
  store.WriteString("ApplikationsFenster", "OpenDialog.InitialDir", "/home/lehrer/Zeugnisse Ä");
  store.WriteInteger("ApplikationsFenster", "Width", -812);
  store.WriteBool("SchuelerAuswahlfenster", "grdLeistungenName.Visible", false);
  // The explicit length of 9 keeps the embedded zero byte and the 0xff byte in the value.
  const QByteArray layout("\x00\x01layout\xff", 9);
  store.WriteBytes("SchuelerLeistungen", "Layout", layout);

  QCOMPARE(store.ReadString("ApplikationsFenster", "OpenDialog.InitialDir"),
           QStringLiteral("/home/lehrer/Zeugnisse Ä"));
  QCOMPARE(store.ReadInteger("ApplikationsFenster", "Width"), -812);
  QCOMPARE(store.ReadBool("SchuelerAuswahlfenster", "grdLeistungenName.Visible", true), false);
  QCOMPARE(store.ReadBytes("SchuelerLeistungen", "Layout"), layout);

  // Where it lands: the current-user store, key per section, value per name.
  QSettings ini(Home_->CurrentUserIni(), QSettings::IniFormat);
  QCOMPARE(ini.value("Software/Quennel Software/Gradelux 6/ApplikationsFenster/Width").toString(),
           QStringLiteral("-812"));
  QVERIFY(ini.contains(
      "Software/Quennel Software/Gradelux 6/ApplikationsFenster/OpenDialog.InitialDir"));
  // Nothing here is written to the local-machine store.
  QVERIFY(!QFile::exists(Home_->LocalMachineIni()));

  // Erasing a section removes only that section's values.
  store.EraseSection("ApplikationsFenster");
  QVERIFY(!store.ValueExists("ApplikationsFenster", "Width"));
  QVERIFY(store.ValueExists("SchuelerLeistungen", "Layout"));
}

// Sections are read once and kept: what the program writes, inside a batch
// too, and what another program writes to the file are read back.
void WidgetsStorageTest::readsFollowEveryWriter() {
  TStorageModule& store = StorageModule();
  store.WriteInteger("Raster", "Breite", 10);
  QCOMPARE(store.ReadInteger("Raster", "Breite"), 10);
  {
    // Inside a batch, reads already see the writes made in it, and after the batch the value
    // stays.
    const TStorageBatch batch;
    store.WriteInteger("Raster", "Breite", 11);
    // Surrounding spaces and a plus sign are accepted when a string is read as an integer.
    store.WriteString("Raster", "Zahl", " +12 ");
    QCOMPARE(store.ReadInteger("Raster", "Breite"), 11);
    QCOMPARE(store.ReadInteger("Raster", "Zahl"), 12);
  }
  QCOMPARE(store.ReadInteger("Raster", "Breite"), 11);
  // Gives the file a later time stamp, so the store sees that the file was changed.
  QTest::qWait(20);  // another time stamp for the file
  {
    // The scoped QSettings writes its changes to the file when it is destroyed at the end of the
    // block.
    QSettings other(Home_->CurrentUserIni(), QSettings::IniFormat);
    other.setValue("Software/Quennel Software/Gradelux 6/Raster/Breite", "13");
    other.setValue("Software/Quennel Software/Gradelux 6/Raster/Neu", "ja");
  }
  QCOMPARE(store.ReadInteger("Raster", "Breite"), 13);
  QCOMPARE(store.ReadString("Raster", "Neu"), QStringLiteral("ja"));
}

void WidgetsStorageTest::missingOrDamagedValuesGiveDefaults() {
  TStorageModule& store = StorageModule();
  QCOMPARE(store.ReadString("Fehlt", "Name", "vorgabe"), QStringLiteral("vorgabe"));
  QCOMPARE(store.ReadInteger("Fehlt", "Width", 7), 7);
  QCOMPARE(store.ReadBool("Fehlt", "Visible", true), true);
  QVERIFY(store.ReadBytes("Fehlt", "Layout").isEmpty());
  // Reading only returns defaults and writes no file.
  QVERIFY(!QFile::exists(Home_->CurrentUserIni()));  // reading creates nothing

  store.WriteString("Kaputt", "Width", "breit");
  store.WriteString("Kaputt", "Visible", "vielleicht");
  store.WriteString("Kaputt", "Layout", "kein*base64");
  store.WriteString("Kaputt", "Upper", "TRUE");
  // A value that is not a number, boolean or valid base64 reads as the given default or as empty
  // bytes. "TRUE" is read as true regardless of case.
  QCOMPARE(store.ReadInteger("Kaputt", "Width", 7), 7);
  QCOMPARE(store.ReadBool("Kaputt", "Visible", true), true);
  QCOMPARE(store.ReadBool("Kaputt", "Upper", false), true);
  QVERIFY(store.ReadBytes("Kaputt", "Layout").isEmpty());
}

void WidgetsStorageTest::boundsRoundTrip() {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget window;
  window.setMinimumSize(300, 200);
  window.setGeometry(QRect(area.topLeft() + QPoint(40, 30), QSize(700, 500)));
  // Left is stored as an absolute coordinate, the screen's left plus 40.
  StorageModule().SaveFormBounds(&window, "ApplikationsFenster");
  QCOMPARE(StorageModule().ReadInteger("ApplikationsFenster", "Left"), area.left() + 40);
  QCOMPARE(StorageModule().ReadInteger("ApplikationsFenster", "Height"), 500);

  QWidget restored;
  restored.setMinimumSize(300, 200);
  QVERIFY(StorageModule().LoadFormBounds(&restored, "ApplikationsFenster"));
  QCOMPARE(restored.geometry(), window.geometry());
  QVERIFY(!restored.isMaximized());

  // A maximised window keeps its normal bounds for the next start.
  restored.show();
  restored.showMaximized();
  // Maximising can take effect later, so QTRY_VERIFY waits for it before saving.
  QTRY_VERIFY(restored.isMaximized());
  StorageModule().SaveFormBounds(&restored, "ApplikationsFenster");
  // The saved width is still the normal 700, and the maximised state is stored separately and
  // restored on load.
  QCOMPARE(StorageModule().ReadInteger("ApplikationsFenster", "Width"), 700);
  QCOMPARE(StorageModule().ReadInteger("ApplikationsFenster", "WindowState"), 2);
  QWidget again;
  QVERIFY(StorageModule().LoadFormBounds(&again, "ApplikationsFenster"));
  QVERIFY(again.windowState().testFlag(Qt::WindowMaximized));

  // Nothing saved: the window stays as it is.
  QWidget fresh;
  fresh.resize(400, 300);
  // With no saved bounds LoadFormBounds returns false and leaves the widget's size unchanged.
  QVERIFY(!StorageModule().LoadFormBounds(&fresh, "NieGespeichert"));
  QCOMPARE(fresh.size(), QSize(400, 300));
}

// Each row saves a 600-wide window placed relative to the screen area, with a height that is 150
// smaller or 500 larger than the area. Only the first row fits and is kept exactly.
void WidgetsStorageTest::boundsOffEveryScreenComeBack_data() {
  QTest::addColumn<QPoint>("offset");  // from the screen's top left
  QTest::addColumn<int>("height");     // beyond the screen's height
  QTest::addColumn<bool>("kept");      // the bounds as saved
  QTest::newRow("on screen") << QPoint(20, 60) << -150 << true;
  QTest::newRow("taller than the screen") << QPoint(20, 60) << 500 << false;
  QTest::newRow("far right") << QPoint(50000, 10) << -150 << false;
  QTest::newRow("above the screen") << QPoint(10, -5000) << -150 << false;
  QTest::newRow("partly off the left") << QPoint(-700, 60) << -150 << false;
  QTest::newRow("only a sliver left") << QPoint(-790, 60) << -150 << false;
}

void WidgetsStorageTest::boundsOffEveryScreenComeBack() {
  QFETCH(QPoint, offset);
  QFETCH(int, height);
  QFETCH(bool, kept);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // For an area 1000 high the first row saves a height of 850, which fits, and the second 1500,
  // which does not.
  const QRect saved(area.topLeft() + offset, QSize(600, area.height() + height));
  TStorageModule& store = StorageModule();
  store.WriteInteger("Fenster", "Left", saved.x());
  store.WriteInteger("Fenster", "Top", saved.y());
  store.WriteInteger("Fenster", "Width", saved.width());
  store.WriteInteger("Fenster", "Height", saved.height());
  QWidget window;
  window.setMinimumSize(500, 400);
  // Every row must come back wholly inside the area with its width of 600, moved or shortened as
  // needed.
  QVERIFY(store.LoadFormBounds(&window, "Fenster"));
  // Wholly on the screen, whatever the screen holds now.
  QVERIFY2(area.contains(window.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                            .arg(window.x())
                                                            .arg(window.y())
                                                            .arg(window.width())
                                                            .arg(window.height())));
  if (kept) QCOMPARE(window.geometry(), saved);
  QCOMPARE(window.width(), 600);
}

// The saved bounds and the minimum size are both larger than the screen. Loading must fit the
// window on the screen and lower the minimum size to the area.
void WidgetsStorageTest::smallScreenLowersTheLeastSize() {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  TStorageModule& store = StorageModule();
  store.WriteInteger("Fenster", "Left", area.left());
  store.WriteInteger("Fenster", "Top", area.top());
  store.WriteInteger("Fenster", "Width", area.width() + 400);
  store.WriteInteger("Fenster", "Height", area.height() + 400);
  QWidget window;
  window.setMinimumSize(area.size() + QSize(200, 200));
  QVERIFY(store.LoadFormBounds(&window, "Fenster"));
  QVERIFY(area.contains(window.geometry()));
  QVERIFY(window.minimumWidth() <= area.width() && window.minimumHeight() <= area.height());
}

// Writing fails because a plain file stands where a folder has to be created, which no permission
// can change.
void WidgetsStorageTest::unwritableStoreDoesNotStopAClose() {
  // A file where the store's folder belongs: not even root can write there.
  const QString blocked = Home_->FilePath("blocked");
  QVERIFY(QDir().mkpath(blocked));
  QFile obstacle(blocked + "/Quennel Software");
  QVERIFY(obstacle.open(QIODevice::WriteOnly));
  obstacle.close();
  SetRegistryRootFolder(TRegistryRoot::CurrentUser, blocked.toStdString());

  // A direct write throws EVelquinRegistryError. SaveFormBounds catches the same failure, warns,
  // and saves nothing, as the default -1 read afterwards shows.
  QVERIFY_THROWS_EXCEPTION(EVelquinRegistryError,
                           StorageModule().WriteInteger("ApplikationsFenster", "Width", 1));
  QWidget window;
  window.resize(640, 480);
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("window bounds not saved"));
  StorageModule().SaveFormBounds(&window, "ApplikationsFenster");
  QCOMPARE(StorageModule().ReadInteger("ApplikationsFenster", "Width", -1), -1);
}

// Without SetStorage, closing the form stores nothing even though placement storing is on.
void WidgetsStorageTest::formPlacementOnlyWithAStore() {
  // As the update assistant sets it: without a store nothing is kept.
  {
    TVelquinForm form;
    form.SetStorageKey("UpdateAssist");
    form.SetStorePlacement(true);
    form.show();
    form.accept();
  }
  QVERIFY(!StorageModule().ValueExists("UpdateAssist", "Width"));

  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect placed(area.topLeft() + QPoint(20, 20), QSize(420, 330));
  {
    TVelquinForm form;
    form.SetStorageKey("UpdateAssist");
    form.SetStorePlacement(true);
    // With a store, a form closed by reject saves its geometry too, and a new form restores it
    // when shown.
    form.SetStorage(&StorageModule());
    form.setGeometry(placed);
    form.show();
    form.reject();
  }
  QCOMPARE(StorageModule().ReadInteger("UpdateAssist", "Width"), 420);
  TVelquinForm form;
  form.SetStorageKey("UpdateAssist");
  form.SetStorePlacement(true);
  form.SetStorage(&StorageModule());
  form.show();
  QCOMPARE(form.geometry(), placed);
}

QTEST_MAIN(WidgetsStorageTest)
#include "WidgetsStorageTest.moc"
