// The welcome view's summary and the information window.

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QtTest>

#include <functional>

#include "GuiTestSupport.h"
#include "TextFitSupport.h"
#include "app/AppStartup.h"
#include "app/dialogInfo.h"
#include "app/formMain.h"
#include "app/viewWelcome.h"
#include "datafile/unitData.h"
#include "startup/ModuleStartup.h"
#include "util/VelquinRegistry.h"
#include "widgets/DialogSeams.h"

namespace {
// Key under the local-machine root whose ProductVersion value the welcome view and the information
// window show; the data rows set or remove it through SetProductVersion.
const char* const ProductKey = "Software\\Quennel Software\\Gradelux 6";

// A null version removes the whole key, so the program finds no value at all. An empty but
// non-null QString would instead write an empty ProductVersion. "6.0.2" is written as given.
void SetProductVersion(const QString& version) {
  if (version.isNull()) {
    TVelquinRegistryKey::EraseKey(TRegistryRoot::LocalMachine, ProductKey);
  } else {
    TVelquinRegistryKey::OpenOrCreate(TRegistryRoot::LocalMachine, ProductKey)
        ->WriteString("ProductVersion", version.toStdString());
  }
}

// The seven grades fill the fields in order: grades[0..4] go to IDNote1..IDNote5 and grades[5..6]
// go to IDEndnote1..IDEndnote2. The course is returned so a caller can set further fields, as
// summaryHeading does with IDZusatzNote1.
TKurs* Course(TSchueler& student, const std::array<int32_t, 7>& grades) {
  auto* course = new TKurs;
  int32_t* fields[] = {&course->IDNote1, &course->IDNote2,    &course->IDNote3,   &course->IDNote4,
                       &course->IDNote5, &course->IDEndnote1, &course->IDEndnote2};
  for (size_t i = 0; i < grades.size(); ++i) *fields[i] = grades[i];
  student.Kursliste->Add(course);
  return course;
}

// Opens a file made from fill as the current data file.
void OpenCurrent(const QString& path, const std::function<void(TGradeluxDatei&)>& fill) {
  {
    // The block limits the built file to the save, so the load below sees only what reached the
    // disk.
    TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
    fill(*file);
    file->SaveToFile(path.toStdString());
  }
  // QVERIFY in a helper returns from the helper only; the test is marked failed, but the calling
  // test function runs on.
  QVERIFY(CurrentFile->LoadFromFile(path.toStdString()).Loaded);
}

// Names of the labels and the memo that are visible relative to the panel, which works even while
// the view itself is not shown. They are sorted so the comparison does not depend on child order.
QStringList VisibleSummary(const TWelcomeView& view) {
  QStringList shown;
  for (QWidget* w : view.Panel->findChildren<QWidget*>()) {
    const QString name = w->objectName();
    if ((name.startsWith("lbl") || name.startsWith("Label") || name.startsWith("mmo")) &&
        w->isVisibleTo(view.Panel)) {
      shown << name;
    }
  }
  shown.sort();
  return shown;
}
}  // namespace

// Runs the welcome view and the information window against a real current file and the scripted
// seams. The core modules are started once for the whole run.
class AppViewsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void summaryHeading_data();
  void summaryHeading();
  void summaryLines();
  void dateAndVersion_data();
  void dateAndVersion();
  void infoWindow_data();
  void infoWindow();
  void germanStandardTexts();

 private:
  // Home_ lives for the whole run; Seams_ and Dir_ are replaced for each test function by init.
  std::unique_ptr<TGuiTestHome> Home_;
  std::unique_ptr<TScriptedSeams> Seams_;
  std::unique_ptr<QTemporaryDir> Dir_;
};

void AppViewsTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  QVERIFY(Home_->IsValid());
  const char* argv[] = {"AppViewsTest"};
  // Only the program name is passed, so no switch is set and no file is named.
  StartCoreModules(1, argv);
}

void AppViewsTest::cleanupTestCase() { EndCoreModules(); }

// Each test function starts with fresh scripted seams, a new temporary folder and an empty current
// file.
void AppViewsTest::init() {
  Seams_ = std::make_unique<TScriptedSeams>();
  Dir_ = std::make_unique<QTemporaryDir>();
  CreateCurrentFile();
}

void AppViewsTest::cleanup() {
  // The current file is freed first, while the temporary folder holding its data file still
  // exists.
  FreeCurrentFile();
  Seams_.reset();
  Dir_.reset();
}

// Which grades count: the written and final grades of visible columns whose
// value is exactly 0; -1 (a cleared cell) and additional grades never count.
void AppViewsTest::summaryHeading_data() {
  QTest::addColumn<QString>("scenario");
  QTest::addColumn<QString>("heading");
  QTest::newRow("no file") << "none"
                           << "Aktuelle Datei";
  QTest::newRow("all grades entered") << "complete"
                                      << "Aktuelle Datei: Alle Noten eingegeben";
  QTest::newRow("two missing in visible columns") << "missing"
                                                  << "Aktuelle Datei: 2 Noten noch einzugeben";
  QTest::newRow("the same in hidden columns") << "hidden"
                                              << "Aktuelle Datei: Alle Noten eingegeben";
}

void AppViewsTest::summaryHeading() {
  QFETCH(QString, scenario);
  QFETCH(QString, heading);
  if (scenario != "none") {
    OpenCurrent(Dir_->filePath("a.mym"), [&](TGradeluxDatei& f) {
      auto* student = new TSchueler;
      f.SchuelerListe->Add(student);
      Course(*student, {1, 2, 3, 4, -1, 6, 7})->IDZusatzNote1 = 0;
      auto* second = new TSchueler;
      f.SchuelerListe->Add(second);
      Course(*second, {1, 2, 3, 4, 5, 6, 7});
      // Trace for "missing": the first course's -1 and its additional grade 0 do not count. The
      // second student's new course has IDNote2 = 0, giving 1, and the first student's new course
      // has IDEndnote1 = 0, giving 2. "hidden" hides exactly those two columns, giving 0.
      if (scenario != "complete") {
        Course(*second, {1, 0, 3, 4, 5, 6, -1});
        Course(*student, {1, 2, 3, 4, 5, 0, 7});
      }
      if (scenario == "hidden") {
        f.ColumnSettings[colIDNote2].Visible = false;
        f.ColumnSettings[colIDEndnote1].Visible = false;
      }
    });
  }
  // The view is built after the file is open, so it reads the summary at construction.
  TWelcomeView view;
  // The count is a link to the open entries; the words are the same.
  QCOMPARE(QTextDocumentFragment::fromHtml(view.lblDatei->text()).toPlainText(), heading);
  QCOMPARE(view.CountMissingGrades(), scenario == "missing" ? 2 : 0);
  if (scenario == "none") {
    // Without a file, only the date, the version, the file heading and the remark heading remain.
    QCOMPARE(VisibleSummary(view), (QStringList{"Label7", "lblAusgabe", "lblDatei", "lblTag"}));
  } else {
    QCOMPARE(VisibleSummary(view),
             (QStringList{"Label7", "lblAusgabe", "lblDatei", "lblDateiname", "lblErstellt",
                          "lblGeaendert", "lblMandant", "lblOrt", "lblSchueler", "lblSignatur",
                          "lblTag", "lblZeitraum", "mmoBemerkung"}));
  }
}

void AppViewsTest::summaryLines() {
  const QString path = Dir_->filePath("Klasse 7b.mym");
  OpenCurrent(path, [](TGradeluxDatei& f) {
    f.Lehrername = "Frau M\xfcller";
    f.IDLehrer = 12;
    f.Zeitraum = "2026/27 1. Halbjahr";
    f.IDZeitraum = 3;
    // The literal is split after \xfc because the following "c" is a hex digit and would otherwise
    // be read as part of the escape. The \r\n comes back as a single \n in the memo.
    f.Bemerkungen =
        "Bitte bis Freitag\r\nzur\xfc"
        "ckgeben.";
    for (int i = 0; i < 2; ++i) f.SchuelerListe->Add(new TSchueler);
  });
  TWelcomeView view;
  // The file was just written, so its created and changed stamps are both expected to be its
  // modification time in German format.
  const QString stamp =
      QLocale(QLocale::German).toString(QFileInfo(path).lastModified(), "dd.MM.yyyy HH:mm:ss");
  QCOMPARE(view.lblDateiname->text(), QString("Dateiname: Klasse 7b.mym"));
  QCOMPARE(view.lblOrt->text(), "Verzeichnis: " + Dir_->path());
  QCOMPARE(view.lblErstellt->text(), "Erstellt: " + stamp);
  QCOMPARE(view.lblGeaendert->text(), "Geändert: " + stamp);
  // The space before each comma belongs to the expected text.
  QCOMPARE(view.lblSignatur->text(), QString("Signatur: Frau Müller , ID = 12"));
  QCOMPARE(view.lblZeitraum->text(), QString("Zeitraum: 2026/27 1. Halbjahr , ID = 3"));
  // No Mandant is set in the file, and the view shows -1.
  QCOMPARE(view.lblMandant->text(), QString("Mandant: -1"));
  QCOMPARE(view.lblSchueler->text(), QString("Anzahl der Schüler: 2"));
  QCOMPARE(view.mmoBemerkung->toPlainText(), QString("Bitte bis Freitag\nzurückgeben."));
  QVERIFY(view.mmoBemerkung->isReadOnly());

  // One column: the date and version, the file heading with the summary
  // below it, the remark heading with the remark below it, every text at the
  // same left edge. The remark keeps its place without a file.
  view.show();
  // Positions are compared only after the window is exposed, when the layout has settled.
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  QVERIFY(StackedLeftAligned({view.lblTag, view.lblAusgabe, view.lblDatei, view.lblDateiname,
                              view.lblOrt, view.lblErstellt, view.lblGeaendert, view.lblSignatur,
                              view.lblZeitraum, view.lblMandant, view.lblSchueler, view.Label7,
                              view.mmoBemerkung}));
  // Swapping in an empty current file hides the summary lines. After the refresh and the pending
  // events, the remark heading must still stand where it stood with a file.
  const QRect remark = WindowRect(view.Label7);
  FreeCurrentFile();
  CreateCurrentFile();
  view.RefreshSummary();
  QCoreApplication::processEvents();
  QVERIFY(!view.lblSchueler->isVisible());
  QCOMPARE(WindowRect(view.Label7), remark);
}

void AppViewsTest::dateAndVersion_data() {
  QTest::addColumn<QString>("version");  // null: no value in the registry
  QTest::addColumn<QString>("line");
  // Without a version, the line still ends in "Version " with its trailing space.
  QTest::newRow("no version installed") << QString() << "Sie arbeiten mit Gradelux in der Version ";
  QTest::newRow("version installed") << "6.0.2"
                                     << "Sie arbeiten mit Gradelux in der Version 6.0.2";
}

void AppViewsTest::dateAndVersion() {
  QFETCH(QString, version);
  QFETCH(QString, line);
  SetProductVersion(version);
  // The fixed date is 7 June 2027, expected in the text as a Monday.
  Seams::SetToday(QDate(2027, 6, 7));
  TWelcomeView view;
  QCOMPARE(view.lblTag->text(), QString("Heute ist Montag, der 7. Juni 2027"));
  QCOMPARE(view.lblAusgabe->text(), line);
  QCOMPARE(view.windowTitle(), QString("Willkommen"));
}

void AppViewsTest::infoWindow_data() {
  QTest::addColumn<QString>("version");
  QTest::addColumn<QString>("line");
  QTest::newRow("no version installed") << QString() << "Version ";
  QTest::newRow("version installed") << "6.0.2"
                                     << "Version 6.0.2";
}

void AppViewsTest::infoWindow() {
  QFETCH(QString, version);
  QFETCH(QString, line);
  SetProductVersion(version);
  FreeCurrentFile();  // the window makes its own
  TMainForm form;
  bool openAfterKeys = false;
  bool closedByClick = false;
  // The handler runs while the dialog is executed through the seam. Its results are kept in the
  // captured flags because a failing QVERIFY here returns from the lambda only.
  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    auto* info = qobject_cast<TInfoWindow*>(dialog);
    QVERIFY(info);
    QCOMPARE(info->lblVersion->text(), line);
    QCOMPARE(info->lblRelease->text(), QString("Format: 1.3.1"));
    QCOMPARE(info->lblVersion->pos(), QPoint(12, 12));
    QCOMPARE(info->lblRelease->pos(), QPoint(12, 32));
    // The window is 492 wide and Label2 ends at 481 exclusive, leaving 11 pixels to the right
    // edge.
    QCOMPARE(info->Label2->geometry().right() + 1, 481);
    QCOMPARE(info->size(), QSize(492, 320));
    QVERIFY(info->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(info->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(info->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(info->Image->pixmap().size(), QSize(492, 320));
    // Escape, Return and Space must all leave the window open; openAfterKeys records that.
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space}) {
      QTest::keyClick(info, Qt::Key(key));
    }
    openAfterKeys = info->isVisible();
    // The texts lie on the picture; a click on them is a click on it.
    QVERIFY(QTest::qWaitForWindowExposed(info));
    // The label's geometry is relative to the window, so its centre is a point in the window's own
    // coordinates, where the click must close it as Accepted.
    QTest::mouseClick(info->windowHandle(), Qt::LeftButton, {},
                      info->lblVersion->geometry().center());
    closedByClick = !info->isVisible() && info->result() == QDialog::Accepted;
  });
  form.cmdHelpAbout->trigger();
  // Every scripted answer is used, and exactly one dialog, the information window, was executed.
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QCOMPARE(Seams::ExecutedDialogs(), QStringList{"TInfoWindow"});
  QVERIFY(openAfterKeys);
  QVERIFY(closedByClick);
}

// What the program installs at start: Qt's own German texts and the German
// locale for dates.
void AppViewsTest::germanStandardTexts() {
  QVERIFY(InstallGermanTranslation(*QCoreApplication::instance()));
  QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel |
                           QDialogButtonBox::Open);
  // The mnemonic ampersands are removed, so only the translated words are compared.
  QCOMPARE(buttons.button(QDialogButtonBox::Yes)->text().remove('&'), QString("Ja"));
  QCOMPARE(buttons.button(QDialogButtonBox::No)->text().remove('&'), QString("Nein"));
  QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), QString("Abbrechen"));
  QCOMPARE(buttons.button(QDialogButtonBox::Open)->text().remove('&'), QString("Öffnen"));
  // The default locale is checked, which must now give German day and month names.
  QCOMPARE(QLocale().toString(QDate(2027, 6, 7), "dddd, MMMM"), QString("Montag, Juni"));
}

// QTEST_MAIN builds the application object before initTestCase, which the widgets and
// InstallGermanTranslation need.
QTEST_MAIN(AppViewsTest)
#include "AppViewsTest.moc"
