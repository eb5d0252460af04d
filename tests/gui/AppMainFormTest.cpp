// The main window: commands, view hosting, and the flows that open, save and
// close the data file, with their questions and messages.

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "GuiTestSupport.h"
#include "app/dialogPassword.h"
#include "app/formMain.h"
#include "app/viewWelcome.h"
#include "datafile/EditHistory.h"
#include "datafile/unitData.h"
#include "options/unitGradelux.h"
#include "startup/ModuleStartup.h"
#include "util/VelquinFileStreams.h"
#include "util/VelquinRegistry.h"
#include "util/VelquinStrUtils.h"
#include "widgets/DialogSeams.h"
#include "widgets/StatusNotices.h"
#include "widgets/Toolbox.h"
#include "widgets/VelquinLabels.h"
#include "widgets/moduleStorage.h"

using TFill = std::function<void(TGradeluxDatei&)>;

namespace {
// A data file written as the program writes it.
QString MakeDataFile(const QString& path, const TFill& fill = {}) {
  // Creates the parent folder first, so that paths under folders that do not exist yet, such as
  // "gone/a.mym" or "daten/a.mym", can still be written.
  QDir().mkpath(QFileInfo(path).absolutePath());
  // Every file written here has a teacher name and one student, so a load of it can never pass
  // IsFreshFile. That is how the tests tell a refused file from one that opened.
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  file->Lehrername = "Frau M\xfcller";
  auto* student = new TSchueler;
  student->Nachname = "Beck";
  file->SchuelerListe->Add(student);
  // The optional fill runs after the defaults, so it may overwrite them. With an empty
  // std::function nothing extra is set.
  if (fill) fill(*file);
  // The file is written by the data object's own SaveToFile, so the form loads exactly the format
  // it writes itself.
  file->SaveToFile(path.toStdString());
  return path;
}

// The lambda captures the text by value, so the returned fill still holds the string after the
// caller's argument is gone.
TFill Remark(const std::string& text) {
  return [text](TGradeluxDatei& f) { f.Bemerkungen = text; };
}

// The remark as a second program would read the file; "<locked>" while
// another holder keeps it.
QString RemarkOnDisk(const QString& path) {
  // A separate data object is used, so the form's CurrentFile is left untouched by the check.
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  // Any failed load is reported as "<locked>", not only a lock. The Abbrechen row of closeFlow
  // expects this while the form still holds the file.
  if (!file->LoadFromFile(path.toStdString()).Loaded) return "<locked>";
  return QString::fromStdString(file->Bemerkungen);
}

// Whether another program holds the file the way the program locks it.
bool IsLocked(const QString& path) {
  // A missing or unopenable file yields false, which counts as not locked.
  const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A non-blocking exclusive flock fails while another descriptor holds a flock lock on the file,
  // so failure means held. A lock this call does get is dropped again by the close below.
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return locked;
}

// True only when CurrentFile looks like a new, empty data object: no path, no students, no teacher
// name and no pending change. The tests use it to check that a refused file left nothing behind.
bool IsFreshFile() {
  return CurrentFile->FilePath.empty() && CurrentFile->SchuelerListe->Count() == 0 &&
         CurrentFile->Lehrername.empty() && !CurrentFile->DataModified;
}

QString BoxTexts() { return TScriptedSeams::ShownBoxesText(); }

// Views that stand in for the class, student and subject views; each clears
// its own reference when it goes, as the real ones do.
template <int Kind>
class TFakeView : public QWidget {
 public:
  // The constructor counts every build, so a test can tell a reused view from one built again.
  explicit TFakeView(QWidget* owner) : QWidget(owner) { ++Created; }
  ~TFakeView() override {
    // Current is cleared only while it still points at this instance, so destroying an older view
    // leaves a newer one's reference alone.
    if (Current == this) Current = nullptr;
  }
  // Each Kind is its own template instance, so the three fakes keep separate Current, Created,
  // Commits and Refuse values. Being inline statics, they need no definition outside the class.
  static inline TFakeView* Current = nullptr;
  static inline int Created = 0;
  // Raised by the commit callbacks that RegisterFakeViews installs; the subjects fake gets none,
  // so its count stays zero.
  static inline int Commits = 0;
  // While set, closeEvent ignores the close, so the form cannot take the view away.
  static inline bool Refuse = false;

 protected:
  // The form closes a view before showing another; ignoring the event here is what
  // refusingViewKeepsItsPlace checks.
  void closeEvent(QCloseEvent* event) override {
    if (Refuse)
      event->ignore();
    else
      event->accept();
  }
};
using TFakeKlassen = TFakeView<0>;
using TFakeSchueler = TFakeView<1>;
using TFakeFaecher = TFakeView<2>;

// Installs the fakes for the three view kinds. ViewClassOf receives each fake's Current reference,
// so the form reads and clears it. Without these registrations F8 and F10 do nothing, as
// viewsNotYetBuiltAreDisabled shows.
void RegisterFakeViews(TMainForm& form) {
  form.RegisterView(TViewKind::Klassen,
                    ViewClassOf<TFakeKlassen>(TFakeKlassen::Current,
                                              [](TFakeKlassen*) { ++TFakeKlassen::Commits; }));
  form.RegisterView(TViewKind::Schueler,
                    ViewClassOf<TFakeSchueler>(TFakeSchueler::Current,
                                               [](TFakeSchueler*) { ++TFakeSchueler::Commits; }));
  // The subjects view is registered without a commit callback, so saving while it is current
  // commits nothing.
  form.RegisterView(TViewKind::Faecher, ViewClassOf<TFakeFaecher>(TFakeFaecher::Current));
}

// The statics outlive each test function, so init calls this for every kind to start from zero
// counts and no refusal. Current is not touched here; each fake clears it in its destructor.
template <int Kind>
void ResetFake() {
  TFakeView<Kind>::Created = 0;
  TFakeView<Kind>::Commits = 0;
  TFakeView<Kind>::Refuse = false;
}
}  // namespace

// Each private slot is one test function run by QTEST_MAIN. A slot ending in _data supplies the
// rows for the slot of the same name without that suffix.
class AppMainFormTest : public QObject {
  Q_OBJECT

 private slots:
  // initTestCase and cleanupTestCase run once around the whole run; init and cleanup run around
  // each test function and each data row.
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void windowAndCommands_data();
  void windowAndCommands();
  void menusAndToolBar();
  void recentFiles();
  void cancelledOpenDialogAsksNothing();
  void noticeStandsBesideThePath();
  void openWithUnsavedChanges_data();
  void openWithUnsavedChanges();
  void failedSaveAfterYesKeepsTheFile_data();
  void failedSaveAfterYesKeepsTheFile();
  void saveWithoutPathGoesToSaveAs();
  void failedSaveKeepsDataModified();
  void failedSaveAsKeepsTheOpenFile();
  void readOnlyFileIsSavedElsewhere();
  void viewCommands_data();
  void viewCommands();
  void viewsAreKeptUntilAnotherFileOpens();
  void viewsNotYetBuiltAreDisabled();
  void refusingViewKeepsItsPlace();
  void saveCommitsTheCurrentView();
  void undoAndRedo();
  void failedStepOrViewShowsTheErrorBoxAndGoesOn();
  void closeFlow_data();
  void closeFlow();
  void commandLine_data();
  void commandLine();
  void commandLineNameThatIsNotUtf8();
  void boundsAndOpenFolderPersist();
  void manual_data();
  void manual();

  // Opening a file: existence, load, version and password checks.
  void passwords_data();
  void passwords();
  void versions_data();
  void versions();
  void damagedFiles_data();
  void damagedFiles();
  void filesThatCannotBeReadSayWhy_data();
  void filesThatCannotBeReadSayWhy();
  void fileLockedWhileOpenAndFreedBySaveAs();

 private:
  // The arguments reach the form as its command line, so a file named there is opened while the
  // form is being built.
  std::unique_ptr<TMainForm> NewForm(const QStringList& arguments = {});
  void ShowAndActivate(TMainForm& form);
  // Every test file lives in this test's own temporary folder.
  QString Path(const QString& name) const { return Dir_->filePath(name); }

  // Lives for the whole run and supplies the folder for the installation path.
  std::unique_ptr<TGuiTestHome> Home_;
  // Recreated in init and dropped in cleanup, once for every test function and row.
  std::unique_ptr<TScriptedSeams> Seams_;
  std::unique_ptr<QTemporaryDir> Dir_;
  // The folder written to the registry; cancelledOpenDialogAsksNothing expects the open dialog to
  // start here when nothing else is stored.
  QString BinFolder_;
};

void AppMainFormTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  QVERIFY(Home_->IsValid());
  BinFolder_ = Home_->FilePath("bin");
  QDir().mkpath(BinFolder_);
  // The folder is written under the machine key before the core modules start.
  TVelquinRegistryKey::OpenOrCreate(TRegistryRoot::LocalMachine, BinFolderKey)
      ->WriteString(BinFolderValue, BinFolder_.toStdString());
  // A one-element argv holding just the program name, matching the argc of 1.
  const char* argv[] = {"AppMainFormTest"};
  StartCoreModules(1, argv);
  // The tests compare German texts, so the run stops here if the translation cannot be installed.
  QVERIFY(InstallQtGermanTranslation());
}

// Pairs with StartCoreModules in initTestCase.
void AppMainFormTest::cleanupTestCase() { EndCoreModules(); }

void AppMainFormTest::init() {
  Seams_ = std::make_unique<TScriptedSeams>();
  Dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(Dir_->isValid());
  // Erasing the form's stored section keeps window bounds and the last open folder from carrying
  // over between tests. boundsAndOpenFolderPersist relies only on values it wrote itself.
  StorageModule().EraseSection(TMainForm::StorageSection);
  ResetFake<0>();
  ResetFake<1>();
  ResetFake<2>();
}

void AppMainFormTest::cleanup() {
  Seams_.reset();
  // Dropping the QTemporaryDir removes the folder and the files the test made in it.
  Dir_.reset();
}

std::unique_ptr<TMainForm> AppMainFormTest::NewForm(const QStringList& arguments) {
  // A thin wrapper, so every test builds the form the same way.
  return std::make_unique<TMainForm>(arguments);
}

void AppMainFormTest::ShowAndActivate(TMainForm& form) {
  form.show();
  form.activateWindow();
  // Key clicks such as F2 reach the window's shortcuts only once it is active. A QVERIFY that
  // fails here returns from this helper only; the calling test runs on.
  QVERIFY(QTest::qWaitForWindowActive(&form));
}

// Each row gives a command's object name, its caption with & before the mnemonic, its tooltip, its
// shortcut and whether it is enabled in a fresh form. The Klassen and Faecher views start
// disabled.
void AppMainFormTest::windowAndCommands_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("hint");
  QTest::addColumn<QKeySequence>("key");
  QTest::addColumn<bool>("enabled");
  // The name is used both as the row's tag and as its first column.
  auto row = [](const char* name, const char* caption, const char* hint, QKeySequence key,
                bool enabled) {
    // The captions hold umlauts from the UTF-8 source, hence fromUtf8.
    QTest::newRow(name) << name << QString::fromUtf8(caption) << QString::fromUtf8(hint) << key
                        << enabled;
  };
  row("cmdDateiOeffnen", "Öff&nen...", "Öffnen", {}, true);
  row("cmdDateiSpeichern", "Sp&eichern", "Speichern", Qt::Key_F2, true);
  row("cmdDateiSpeichernUnter", "Speichern &unter...", "Speichern unter", {}, true);
  row("cmdUmgebungBeenden", "&Beenden", "Beenden", {}, true);
  row("cmdAnsichtKlassen", "&Klassen anzeigen", "Klassen anzeigen", Qt::Key_F8, false);
  row("cmdAnsichtSchueler", "&Schüler anzeigen", "Schüler anzeigen", Qt::Key_F9, true);
  row("cmdAnsichtFaecher", "&Fächer anzeigen", "Fächer anzeigen", Qt::Key_F10, false);
  row("cmdAnsichtWillkommen", "&Willkommen", "Willkommen", Qt::Key_F5, true);
  row("cmdExtrasRechtschreibung", "Rechtschreibung", "Rechtschreibung", {}, true);
  row("cmdHelpThemes", "&Handbuch", "Handbuch", {}, true);
  row("cmdHilfeUpdate", "Auf Update prüfen...", "Auf Update prüfen", {}, true);
  row("cmdHelpAbout", "&Info...", "Info", {}, true);
}

void AppMainFormTest::windowAndCommands() {
  QFETCH(QString, name);
  QFETCH(QString, caption);
  QFETCH(QString, hint);
  QFETCH(QKeySequence, key);
  QFETCH(bool, enabled);
  auto form = NewForm();
  QCOMPARE(form->windowTitle(), QString("Gradelux 6"));
  // The designed least size, unless the screen is smaller (the offscreen
  // one is 800 x 600): then the window takes the screen and fits on it.
  const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  // On the offscreen 800 x 600 screen, QSize(812, 600).boundedTo gives 800 x 600. A larger screen
  // leaves the least size at 812 x 600.
  QCOMPARE(form->minimumSize(), QSize(812, 600).boundedTo(screen));
  // Both rectangles start at the origin, so only the size is checked: it must fit within the
  // screen in both directions.
  QVERIFY(QRect(QPoint(), screen).contains(QRect(QPoint(), form->size())));
  // With no file open the status panel shows no path.
  QCOMPARE(form->StatusText(), QString());
  QAction* action = FindAction(form.get(), name);
  QVERIFY(action);
  QCOMPARE(action->text(), caption);
  QCOMPARE(action->toolTip(), hint);
  QCOMPARE(action->shortcut(), key);
  QCOMPARE(action->isEnabled(), enabled);
  // Every command checked here must carry an icon.
  QVERIFY(!action->icon().isNull());
}

void AppMainFormTest::menusAndToolBar() {
  auto form = NewForm();
  // Maps a separator to "-" and any other action to its object name, so the order of entries and
  // separators can be compared as a list.
  auto texts = [](const QList<QAction*>& actions) {
    QStringList list;
    for (QAction* a : actions) list << (a->isSeparator() ? QString("-") : a->objectName());
    return list;
  };
  QStringList menus;
  // The menu bar entries are compared by their texts, mnemonics included.
  for (QAction* a : form->menuBar()->actions()) menus << a->text();
  QCOMPARE(menus, (QStringList{"&Datei", "&Bearbeiten", "&Ansicht", "&Extras", "&Hilfe"}));
  QCOMPARE(texts(form->cmdBearbeiten->actions()),
           (QStringList{"cmdBearbeitenRueckgaengig", "cmdBearbeitenWiederholen"}));
  // cmdUmgebung holds the Datei commands; cmdDateiZuletzt is the recent-files submenu.
  QCOMPARE(texts(form->cmdUmgebung->actions()),
           (QStringList{"cmdDateiOeffnen", "cmdDateiZuletzt", "cmdDateiSpeichern",
                        "cmdDateiSpeichernUnter", "-", "cmdDateiDrucken", "cmdDateiSeitenansicht",
                        "-", "cmdUmgebungBeenden"}));
  QCOMPARE(texts(form->cmdAnsicht->actions()),
           (QStringList{"cmdAnsichtKlassen", "cmdAnsichtSchueler", "cmdAnsichtFaecher",
                        "cmdAnsichtNotenspiegel", "-", "cmdAnsichtOffeneEintraege",
                        "cmdAnsichtNaechsterEintrag", "cmdAnsichtVorherigerEintrag", "-",
                        "cmdAnsichtWillkommen"}));
  QCOMPARE(texts(form->cmdExtras->actions()), QStringList{"cmdExtrasRechtschreibung"});
  QCOMPARE(texts(form->cmdHelp->actions()),
           (QStringList{"cmdHelpThemes", "-", "cmdHilfeUpdate", "cmdHelpAbout"}));
  QCOMPARE(form->ToolBar->windowTitle(), QString("Symbolleiste"));
  QCOMPARE(texts(form->ToolBar->actions()),
           (QStringList{"cmdDateiOeffnen", "cmdDateiSpeichern", "-", "cmdAnsichtKlassen",
                        "cmdAnsichtSchueler", "cmdAnsichtFaecher", "cmdAnsichtOffeneEintraege", "-",
                        "cmdHelpThemes"}));
  // The toolbar must use icons at least 32 pixels wide.
  QVERIFY(form->ToolBar->iconSize().width() >= 32);
  QVERIFY(!form->ToolBar->isMovable());
}

// An empty next file name cancels the open dialog. Although DataModified is set, the form must not
// ask about saving, because no other file will replace the open one.
void AppMainFormTest::cancelledOpenDialogAsksNothing() {
  const QString a = MakeDataFile(Path("a.mym"));
  auto form = NewForm({a});
  CurrentFile->DataModified = true;
  Seams::SetNextFileName("");
  form->cmdDateiOeffnen->trigger();
  // On failure QVERIFY2 prints the texts of any boxes that were shown.
  QVERIFY2(Seams::ShownBoxes().isEmpty(), qPrintable(BoxTexts()));
  QCOMPARE(QString::fromStdString(CurrentFile->FilePath), a);
  QVERIFY(CurrentFile->DataModified);
  // Nothing restored and nothing chosen before: the dialog starts in the
  // program's installation folder.
  QCOMPARE(Seams::FileDialogCalls().size(), 1);
  const Seams::TFileDialogCall& call = Seams::FileDialogCalls().first();
  QVERIFY(!call.Save);
  QCOMPARE(call.Caption, QString("Datei öffnen"));
  QCOMPARE(call.Dir, BinFolder_);
  // Only the start of the filter is checked, so further filters may follow.
  QVERIFY(call.Filter.startsWith("Gradelux-Dateien (*.mym)"));
}

// A notice (a refused grade, what the clipboard did) never hides which file
// is open: both stay readable side by side, also while a hint of Qt's own
// takes the bar's message area.
void AppMainFormTest::noticeStandsBesideThePath() {
  // A long path with spaces, so the path label must shorten at the form's least width.
  QDir().mkpath(Path("Zeugnisse 2026-27 erstes Halbjahr/Klasse 10b"));
  const QString a =
      MakeDataFile(Path("Zeugnisse 2026-27 erstes Halbjahr/Klasse 10b/Noten_Mustermann.mym"));
  auto form = NewForm({a});
  // The smallest size makes the path and the notice compete for the width.
  form->resize(form->minimumSize());
  ShowAndActivate(*form);
  auto* path = form->findChild<TVelquinLabel*>("StatusPanel");
  auto* notice = form->findChild<QLabel*>("StatusNotice");
  QVERIFY(path && notice);
  // The notice label stays hidden until a notice is shown.
  QVERIFY(!notice->isVisible());

  const QString text = QStringLiteral("„sg“ ist keine Note dieser Klasse.");
  ShowStatusNotice(text);
  // showMessage puts a temporary message in the status bar's message area; the comment above the
  // test names this as a case the notice must survive.
  form->statusBar()->showMessage(QStringLiteral("Hinweis"));
  // QTRY waits, because visibility changes only after layout has run through the event loop.
  QTRY_VERIFY(notice->isVisible());
  QVERIFY(path->isVisible());
  QCOMPARE(form->StatusText(), a);
  QCOMPARE(form->StatusNoticeText(), text);
  const QRect pathRect = path->geometry();
  const QRect noticeRect = notice->geometry();
  // On failure the message prints the x position and width of both labels.
  QVERIFY2(!pathRect.intersects(noticeRect), qPrintable(QStringLiteral("%1,%2 %3,%4")
                                                            .arg(pathRect.x())
                                                            .arg(pathRect.width())
                                                            .arg(noticeRect.x())
                                                            .arg(noticeRect.width())));
  // The notice must lie wholly inside the status bar.
  QVERIFY(form->statusBar()->rect().contains(noticeRect));
  // The notice is whole; the path gives way in its middle and keeps the
  // file name.
  QVERIFY(noticeRect.width() >= notice->sizeHint().width());
  // DisplayText at the label's content width gives the shortened text. The file name at its end
  // must survive the shortening.
  QVERIFY(path->DisplayText(path->contentsRect().width()).endsWith("Noten_Mustermann.mym"));

  // A notice goes after a while; the path stays.
  ShowStatusNotice({});
  QVERIFY(!notice->isVisible());
  QVERIFY(path->isVisible());
  QCOMPARE(form->StatusText(), a);
}

// Each row gives the answer to the save question, whether b ends up open, and the remark found in
// a on disk afterwards. Ja writes "neu" to a before b opens; Nein and Abbrechen leave "alt" on
// disk.
void AppMainFormTest::openWithUnsavedChanges_data() {
  QTest::addColumn<QMessageBox::StandardButton>("answer");
  QTest::addColumn<bool>("otherOpened");
  QTest::addColumn<QString>("remarkOnDiskOfFirst");
  QTest::newRow("Ja saves, then opens") << QMessageBox::Yes << true << "neu";
  QTest::newRow("Nein drops the changes") << QMessageBox::No << true << "alt";
  QTest::newRow("Abbrechen keeps file and changes") << QMessageBox::Cancel << false << "alt";
}

void AppMainFormTest::openWithUnsavedChanges() {
  QFETCH(QMessageBox::StandardButton, answer);
  QFETCH(bool, otherOpened);
  QFETCH(QString, remarkOnDiskOfFirst);
  const QString a = MakeDataFile(Path("a.mym"), Remark("alt"));
  const QString b = MakeDataFile(Path("b.mym"), Remark("B"));
  auto form = NewForm({a});
  // The data is changed directly and the flag is set by hand, without going through a view.
  CurrentFile->Bemerkungen = "neu";
  CurrentFile->DataModified = true;

  // The queued file name answers the open dialog; the queued button answers the save question.
  Seams::SetNextFileName(b);
  Seams::SetNextAnswer(answer);
  form->cmdDateiOeffnen->trigger();

  // The queued answer must have been used up, so the save question was really asked.
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QCOMPARE(Seams::ShownBoxes().size(), 1);
  const Seams::TShownBox& box = Seams::ShownBoxes().first();
  QCOMPARE(box.Caption, QString("Bestätigen"));
  // The question names the open file by its full path.
  QCOMPARE(box.Text, QString("Änderungen in Datei \"%1\" speichern?").arg(a));
  QCOMPARE(box.Buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  QCOMPARE(box.DefaultButton, QMessageBox::Yes);
  QCOMPARE(box.Icon, QMessageBox::Question);

  // Ja and Nein end with b open, unchanged and with remark "B". Abbrechen keeps a open, still
  // modified, with "neu".
  QCOMPARE(QString::fromStdString(CurrentFile->FilePath), otherOpened ? b : a);
  QCOMPARE(form->StatusText(), otherOpened ? b : a);
  QCOMPARE(CurrentFile->DataModified, !otherOpened);
  QCOMPARE(QString::fromStdString(CurrentFile->Bemerkungen), otherOpened ? "B" : "neu");
  // Freeing the form releases a, so RemarkOnDisk can load it; while a is held the read reports
  // "<locked>".
  form.reset();
  QCOMPARE(RemarkOnDisk(a), remarkOnDiskOfFirst);
}

// A save after "Ja" that fails must not let the caller go on and throw the
// changes away: the file stays open with its changes, the program runs on.
void AppMainFormTest::failedSaveAfterYesKeepsTheFile_data() {
  // Chooses whether the save question comes from Beenden or from opening b.
  QTest::addColumn<bool>("closing");
  QTest::newRow("opening another file") << false;
  QTest::newRow("closing the window") << true;
}

void AppMainFormTest::failedSaveAfterYesKeepsTheFile() {
  QFETCH(bool, closing);
  // The file sits under "gone", so its folder can be removed after the file is open.
  const QString a = MakeDataFile(Path("gone/a.mym"), Remark("alt"));
  const QString b = MakeDataFile(Path("b.mym"));
  auto form = NewForm({a});
  ShowAndActivate(*form);
  CurrentFile->Bemerkungen = "neu";
  CurrentFile->DataModified = true;
  // With the folder gone, the save after Ja has nowhere to write.
  QVERIFY(QDir(Path("gone")).removeRecursively());

  // Answers are queued in order: Ja for the save question, then Ok for the error box that follows.
  Seams::SetNextAnswer(QMessageBox::Yes);
  Seams::SetNextAnswer(QMessageBox::Ok);
  if (closing) {
    form->cmdUmgebungBeenden->trigger();
  } else {
    Seams::SetNextFileName(b);
    form->cmdDateiOeffnen->trigger();
  }

  QVERIFY(TScriptedSeams::AllAnswersUsed());
  // The first box is the save question, the second the error.
  QCOMPARE(Seams::ShownBoxes().size(), 2);
  QCOMPARE(Seams::ShownBoxes().at(1).Caption, QString("Fehler"));
  QCOMPARE(Seams::ShownBoxes().at(1).Text,
           QString("Aktuelle Datei konnte nicht gespeichert werden.\r\nDer Ordner existiert "
                   "nicht."));
  // The window is still shown, so in the closing row too the failed save stopped the close.
  QVERIFY(form->isVisible());
  QCOMPARE(QString::fromStdString(CurrentFile->FilePath), a);
  QVERIFY(CurrentFile->DataModified);
  QCOMPARE(CurrentFile->Bemerkungen, std::string("neu"));
}

// F2 on a new file without a path goes to save-as. The first round cancels that dialog with an
// empty name; the second gives a target.
void AppMainFormTest::saveWithoutPathGoesToSaveAs() {
  auto form = NewForm();
  ShowAndActivate(*form);
  CurrentFile->DataModified = true;

  Seams::SetNextFileName("");
  QTest::keyClick(form.get(), Qt::Key_F2);
  QCOMPARE(Seams::FileDialogCalls().size(), 1);
  QVERIFY(Seams::FileDialogCalls().first().Save);
  QCOMPARE(Seams::FileDialogCalls().first().Caption, QString("Datei speichern unter"));
  // A cancelled save-as leaves no path, keeps the change and shows no box.
  QVERIFY(CurrentFile->FilePath.empty());
  QVERIFY(CurrentFile->DataModified);
  QVERIFY(Seams::ShownBoxes().isEmpty());

  const QString target = Path("neu.mym");
  Seams::SetNextFileName(target);
  QTest::keyClick(form.get(), Qt::Key_F2);
  // The target now exists on disk as a file.
  QVERIFY(QFileInfo(target).isFile());
  QCOMPARE(QString::fromStdString(CurrentFile->FilePath), target);
  QVERIFY(!CurrentFile->DataModified);
  QCOMPARE(form->StatusText(), target);
  // The welcome view shows the new file at once.
  QVERIFY(CurrentWelcomeView);
  // isVisibleTo checks the label relative to the welcome view, not only the window as a whole.
  QVERIFY(CurrentWelcomeView->lblDateiname->isVisibleTo(CurrentWelcomeView));
  QCOMPARE(CurrentWelcomeView->lblDateiname->text(), QString("Dateiname: neu.mym"));
}

// The path points into a folder that does not exist, so the save must fail. The command is
// triggered directly, so no active window is needed.
void AppMainFormTest::failedSaveKeepsDataModified() {
  auto form = NewForm();
  const std::string unreachable = Path("missing/a.mym").toStdString();
  CurrentFile->FilePath = unreachable;
  CurrentFile->DataModified = true;
  // The error box must come with exactly one beep, counted from here.
  const int beeps = Seams::BeepCount();

  Seams::SetNextAnswer(QMessageBox::Ok);
  form->cmdDateiSpeichern->trigger();

  QCOMPARE(Seams::ShownBoxes().size(), 1);
  const Seams::TShownBox& box = Seams::ShownBoxes().first();
  QCOMPARE(box.Caption, QString("Fehler"));
  QCOMPARE(box.Text,
           QString("Aktuelle Datei konnte nicht gespeichert werden.\r\nDer Ordner existiert "
                   "nicht."));
  // A single Ok button on a critical box.
  QCOMPARE(box.Icon, QMessageBox::Critical);
  QCOMPARE(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(Seams::BeepCount(), beeps + 1);
  // A failed save keeps both the change flag and the path it tried.
  QVERIFY(CurrentFile->DataModified);
  QCOMPARE(CurrentFile->FilePath, unreachable);
}

// A save-as that fails changes nothing: the file opened before stays open,
// locked and shown, and F2 saves there, not to the place that failed.
void AppMainFormTest::failedSaveAsKeepsTheOpenFile() {
  const QString a = MakeDataFile(Path("a.mym"), Remark("alt"));
  auto form = NewForm({a});
  CurrentFile->Bemerkungen = "neu";
  CurrentFile->DataModified = true;

  // The folder "fehlt" does not exist, so the save-as fails.
  Seams::SetNextFileName(Path("fehlt/b.mym"));
  Seams::SetNextAnswer(QMessageBox::Ok);
  form->cmdDateiSpeichernUnter->trigger();
  // BoxTexts joins a box's caption and text as "caption: text".
  QCOMPARE(BoxTexts(), QString("Fehler: Aktuelle Datei konnte nicht gespeichert "
                               "werden.\r\nDer Ordner existiert nicht."));
  QCOMPARE(QString::fromStdString(CurrentFile->FilePath), a);
  QCOMPARE(form->StatusText(), a);
  QVERIFY(CurrentFile->DataModified);
  // The failed save-as did not release the file that was open before.
  QVERIFY(IsLocked(a));

  ShowAndActivate(*form);
  QTest::keyClick(form.get(), Qt::Key_F2);
  // F2 writes to a without a dialog, so the count stays at the one save-as call.
  QCOMPARE(Seams::FileDialogCalls().size(), 1);  // only the save-as above
  QVERIFY(!CurrentFile->DataModified);
  QVERIFY(IsLocked(a));
  form.reset();
  QCOMPARE(RemarkOnDisk(a), QString("neu"));
  // The failed target folder was not created along the way.
  QVERIFY(!QFileInfo::exists(Path("fehlt")));
}

// A file marked read-only opens for reading; the teacher is told once, and
// F2 asks where to save instead.
void AppMainFormTest::readOnlyFileIsSavedElsewhere() {
  const QString a = MakeDataFile(Path("a.mym"), Remark("alt"));
  // Only the read bits are kept; every write bit is removed.
  QVERIFY(QFile::setPermissions(a, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
  const QString b = Path("b.mym");

  // Ok answers the read-only notice, which is shown while the form is being built.
  Seams::SetNextAnswer(QMessageBox::Ok);
  auto form = NewForm({a});
  QCOMPARE(BoxTexts(), QString("Hinweis: Die Datei %1\r\nist schreibgeschützt und wird nur zum "
                               "Lesen geöffnet.\r\nÄnderungen können Sie mit \"Speichern "
                               "unter\" in einer anderen Datei speichern.")
                           .arg(a));
  QCOMPARE(QString::fromStdString(CurrentFile->Bemerkungen), QString("alt"));
  // The read-only file is held as well.
  QVERIFY(IsLocked(a));

  CurrentFile->Bemerkungen = "neu";
  CurrentFile->DataModified = true;
  Seams::SetNextFileName(b);
  ShowAndActivate(*form);
  QTest::keyClick(form.get(), Qt::Key_F2);
  // Because the open file is read-only, F2 opens save-as instead of writing.
  QCOMPARE(Seams::FileDialogCalls().size(), 1);
  QVERIFY(Seams::FileDialogCalls().first().Save);
  QCOMPARE(Seams::FileDialogCalls().first().Dir, a);  // preset with the file opened
  // Still one box in all: the notice from opening; saving adds none.
  QCOMPARE(Seams::ShownBoxes().size(), 1);            // told only once
  QCOMPARE(QString::fromStdString(CurrentFile->FilePath), b);
  // After save-as to b, the open file is no longer read-only.
  QVERIFY(!CurrentFile->FileReadOnly);
  form.reset();
  // a keeps its old remark; the change went to b only.
  QCOMPARE(RemarkOnDisk(a), QString("alt"));
  QCOMPARE(RemarkOnDisk(b), QString("neu"));
}

void AppMainFormTest::viewCommands_data() {
  // The key to press and the view it must bring up.
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("viewClass");
  QTest::newRow("F8 classes") << int(Qt::Key_F8) << "Klassen";
  QTest::newRow("F9 students") << int(Qt::Key_F9) << "Schueler";
  QTest::newRow("F10 subjects") << int(Qt::Key_F10) << "Faecher";
  QTest::newRow("F5 welcome") << int(Qt::Key_F5) << "Willkommen";
}

void AppMainFormTest::viewCommands() {
  QFETCH(int, key);
  QFETCH(QString, viewClass);
  auto form = NewForm();
  // Registering the fakes makes the Klassen and Faecher commands work as well.
  RegisterFakeViews(*form);
  ShowAndActivate(*form);
  QWidget* welcome = CurrentWelcomeView;
  QVERIFY(welcome);
  // A new form starts on the welcome view.
  QCOMPARE(form->CurrentView(), welcome);

  // Maps the row's view name to that kind's current reference; the welcome view has its own
  // global.
  auto current = [&]() -> QWidget* {
    if (viewClass == "Klassen") return TFakeKlassen::Current;
    if (viewClass == "Schueler") return TFakeSchueler::Current;
    if (viewClass == "Faecher") return TFakeFaecher::Current;
    return CurrentWelcomeView;
  };
  QTest::keyClick(form.get(), Qt::Key(key));
  QWidget* shown = current();
  QVERIFY(shown);
  QCOMPARE(form->CurrentView(), shown);
  // Views are hosted in the form's Workspace.
  QCOMPARE(shown->parentWidget(), static_cast<QWidget*>(form->Workspace));
  QVERIFY(shown->isVisible());
  // Any wait cursor set while the view was built has been undone.
  QCOMPARE(WaitCursorDepth(), 0);
  // Showing any other view clears the welcome view's reference.
  if (viewClass != "Willkommen") QCOMPARE(CurrentWelcomeView, nullptr);

  // The command of the view already shown does not rebuild it.
  const int created = TFakeKlassen::Created + TFakeSchueler::Created + TFakeFaecher::Created;
  QTest::keyClick(form.get(), Qt::Key(key));
  QCOMPARE(current(), shown);
  QCOMPARE(TFakeKlassen::Created + TFakeSchueler::Created + TFakeFaecher::Created, created);

  QTest::keyClick(form.get(), Qt::Key_F5);
  QVERIFY(CurrentWelcomeView);
  QCOMPARE(form->CurrentView(), CurrentWelcomeView);
  // Going back to the welcome view clears the other view's reference, though
  // viewsAreKeptUntilAnotherFileOpens shows the widget itself stays.
  if (viewClass != "Willkommen") QCOMPARE(current(), nullptr);
}

// A view is built once per file: shown again it is the same widget, brought
// up to date; another file drops it.
void AppMainFormTest::viewsAreKeptUntilAnotherFileOpens() {
  const QString a = MakeDataFile(Path("a.mym"), Remark("alt"));
  auto form = NewForm({a});
  RegisterFakeViews(*form);
  ShowAndActivate(*form);
  // A QPointer becomes null when its widget is deleted, which tells a kept view from a destroyed
  // one.
  QPointer<QWidget> welcome = CurrentWelcomeView;
  QVERIFY(form->ShowKlassenView());
  QPointer<QWidget> klassen = TFakeKlassen::Current;
  const int created = TFakeKlassen::Created;
  QVERIFY(form->ShowWelcomeView());
  QCOMPARE(CurrentWelcomeView, welcome.data());
  // Current is null while the view is hidden, even though the widget still exists.
  QCOMPARE(TFakeKlassen::Current, nullptr);  // hidden, not shown
  QVERIFY(klassen && !klassen->isVisible());
  QVERIFY(form->ShowKlassenView());
  QCOMPARE(TFakeKlassen::Current, klassen.data());
  // The count is unchanged, so the same widget came back.
  QCOMPARE(TFakeKlassen::Created, created);
  QVERIFY(klassen->isVisible());

  // A change made while the welcome page was hidden shows when it comes back.
  SetWithUndo(CurrentHistory(), CurrentFile->Lehrername, std::string("Herr Neu"), "");
  QVERIFY(form->ShowWelcomeView());
  QCOMPARE(CurrentWelcomeView, welcome.data());
  QStringList texts;
  for (QLabel* label : welcome->findChildren<QLabel*>()) texts << label->text();
  // On failure the message lists every label text joined by "|".
  QVERIFY2(texts.contains("Signatur: Herr Neu , ID = -1"), qPrintable(texts.join('|')));

  // Nein is queued in case the form asks about saving. Opening a file, even the same one, drops
  // the kept views.
  Seams::SetNextAnswer(QMessageBox::No);
  form->OpenDataFile(a);
  // The kept classes view was deleted.
  QVERIFY(!klassen);
  QVERIFY(form->ShowKlassenView());
  // The next show builds a new view, one more than before.
  QCOMPARE(TFakeKlassen::Created, created + 1);
}

void AppMainFormTest::viewsNotYetBuiltAreDisabled() {
  auto form = NewForm();
  ShowAndActivate(*form);
  QWidget* welcome = CurrentWelcomeView;
  // Without registered views, F8 and F10 leave the welcome view in place.
  for (int key : {Qt::Key_F8, Qt::Key_F10}) QTest::keyClick(form.get(), Qt::Key(key));
  QCOMPARE(form->CurrentView(), welcome);
  // ShowKlassenView returns false when no view could be shown.
  QVERIFY(!form->ShowKlassenView());
}

void AppMainFormTest::refusingViewKeepsItsPlace() {
  auto form = NewForm();
  RegisterFakeViews(*form);
  ShowAndActivate(*form);
  QVERIFY(form->ShowKlassenView());
  // From here the classes view ignores its close, so ShowWelcomeView fails, the classes view stays
  // current and no welcome view is built.
  TFakeKlassen::Refuse = true;
  QVERIFY(!form->ShowWelcomeView());
  QCOMPARE(form->CurrentView(), TFakeKlassen::Current);
  QCOMPARE(CurrentWelcomeView, nullptr);
  TFakeKlassen::Refuse = false;
}

// Saving commits the current view first. It happens once with students current and once with
// classes current; the subjects fake has no commit, so nothing counts there.
void AppMainFormTest::saveCommitsTheCurrentView() {
  const QString a = MakeDataFile(Path("a.mym"));
  auto form = NewForm({a});
  RegisterFakeViews(*form);
  QVERIFY(form->ShowSchuelerView());
  form->cmdDateiSpeichern->trigger();
  QVERIFY(form->ShowKlassenView());
  form->cmdDateiSpeichern->trigger();
  QVERIFY(form->ShowFaecherView());
  form->cmdDateiSpeichern->trigger();
  QCOMPARE(TFakeSchueler::Commits, 1);
  QCOMPARE(TFakeKlassen::Commits, 1);
  QVERIFY(Seams::ShownBoxes().isEmpty());
}

namespace {
// An undo step of an object that no longer holds together.
class TFailingCommand : public TEditCommand {
 public:
  // The step is labelled "Kaputt".
  TFailingCommand() : TEditCommand("Kaputt") {}
  // Undo throws a standard exception whose text must not reach the user; Redo does nothing.
  void Undo() override { throw std::runtime_error("vector::_M_range_check"); }
  void Redo() override {}
};
}  // namespace

void AppMainFormTest::failedStepOrViewShowsTheErrorBoxAndGoesOn() {
  const QString a = MakeDataFile(Path("a.mym"), Remark("alt"));
  auto form = NewForm({a});
  RegisterFakeViews(*form);
  ShowAndActivate(*form);
  QVERIFY(form->ShowSchuelerView());
  // A real change lies under the failing step, which is pushed last, so undo meets the failing
  // step first.
  SetWithUndo(CurrentHistory(), CurrentFile->Bemerkungen, std::string("neu"), "");
  CurrentHistory()->Push(std::make_unique<TFailingCommand>());
  // Checks for exactly one critical box with the general message and without the exception's own
  // text, then clears the list so the next check starts from zero. A QCOMPARE that fails returns
  // from this lambda only.
  auto expectErrorBox = [] {
    QCOMPARE(Seams::ShownBoxes().size(), 1);
    const Seams::TShownBox& box = Seams::ShownBoxes().first();
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QVERIFY2(box.Text.startsWith("Der Befehl wurde wegen eines Fehlers abgebrochen."),
             qPrintable(box.Text));
    QVERIFY(!box.Text.contains("_M_range_check"));
    Seams::ClearShownBoxes();
  };
  // Ok answers the error box.
  Seams::SetNextAnswer(QMessageBox::Ok);
  form->cmdBearbeitenRueckgaengig->trigger();
  expectErrorBox();
  // The program goes on with its data as it was.
  QCOMPARE(CurrentFile->Bemerkungen, std::string("neu"));
  // The window still switches views after the error.
  QVERIFY(form->ShowKlassenView());

  // A view that cannot be built: the box, and the window stays usable.
  TViewClass broken;
  // Create throws bad_alloc. Current always reports null and SetCurrent ignores its argument, so
  // the form never sees a built subjects view.
  broken.Create = [](QWidget*) -> QWidget* { throw std::bad_alloc(); };
  broken.Current = [] { return nullptr; };
  broken.SetCurrent = [](QWidget*) {};
  form->RegisterView(TViewKind::Faecher, broken);
  Seams::SetNextAnswer(QMessageBox::Ok);
  // The failed build makes ShowFaecherView return false, and the same error box appears.
  QVERIFY(!form->ShowFaecherView());
  expectErrorBox();
  QVERIFY(form->ShowSchuelerView());
  QVERIFY(form->isVisible());
}

void AppMainFormTest::undoAndRedo() {
  const QString a = MakeDataFile(Path("a.mym"), Remark("alt"));
  auto form = NewForm({a});
  RegisterFakeViews(*form);
  ShowAndActivate(*form);
  QVERIFY(form->ShowSchuelerView());
  // A freshly opened file has nothing to undo or redo.
  QVERIFY(!form->cmdBearbeitenRueckgaengig->isEnabled());
  QVERIFY(!form->cmdBearbeitenWiederholen->isEnabled());
  // The change goes through the history; the change flag is set by hand.
  SetWithUndo(CurrentHistory(), CurrentFile->Bemerkungen, std::string("neu"), "");
  CurrentFile->DataModified = true;
  QVERIFY(form->cmdBearbeitenRueckgaengig->isEnabled());

  // Ctrl+Z: the values still in the view's editors are handed over first.
  QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(TFakeSchueler::Commits, 1);
  QCOMPARE(CurrentFile->Bemerkungen, std::string("alt"));
  QVERIFY(!CurrentFile->DataModified);  // back to the state on disk
  QVERIFY(form->cmdBearbeitenWiederholen->isEnabled());
  // Ctrl+Y redoes the step, so the data and the change flag are as before the undo.
  QTest::keyClick(form.get(), Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(CurrentFile->Bemerkungen, std::string("neu"));
  QVERIFY(CurrentFile->DataModified);

  // After a save the saved state is the unchanged one.
  form->cmdDateiSpeichern->trigger();
  QVERIFY(!CurrentFile->DataModified);
  form->cmdBearbeitenRueckgaengig->trigger();
  QCOMPARE(CurrentFile->Bemerkungen, std::string("alt"));
  QVERIFY(CurrentFile->DataModified);
  form->cmdBearbeitenWiederholen->trigger();
  QVERIFY(!CurrentFile->DataModified);

  // Opening a file starts a new history.
  Seams::SetNextAnswer(QMessageBox::No);
  form->OpenDataFile(a);
  QVERIFY(!form->cmdBearbeitenRueckgaengig->isEnabled());
  QVERIFY(!form->cmdBearbeitenWiederholen->isEnabled());
}

void AppMainFormTest::recentFiles() {
  // Erasing the stored list first makes the expected list exact.
  StorageModule().EraseSection(QStringLiteral("ZuletztGeoeffnet"));
  const QString a = MakeDataFile(Path("a.mym"), Remark("alt"));
  // An & in the name checks that menu entries escape it.
  const QString b = MakeDataFile(Path("b & c.mym"), Remark("alt"));
  // Newest first, b before a, stored as encoded file name bytes.
  const std::vector<std::string> both{QFile::encodeName(b).toStdString(),
                                      QFile::encodeName(a).toStdString()};
  {
    auto form = NewForm({a});
    form->OpenDataFile(b);
    QCOMPARE(form->RecentFiles(), both);
  }
  // The list outlives the program; a file gone since is shown grey, with why.
  QVERIFY(QFile::remove(a));
  auto form = NewForm();
  QCOMPARE(form->RecentFiles(), both);
  // Emitting aboutToShow fills the submenu the way opening it would.
  emit form->cmdDateiZuletzt->aboutToShow();
  const QList<QAction*> entries = form->cmdDateiZuletzt->actions();
  // The digit after & becomes the entry's mnemonic; the & in the name is doubled so it shows as a
  // plain &.
  QCOMPARE(entries[0]->text(), QStringLiteral("&1  %1").arg(QString(b).replace("&", "&&")));
  QVERIFY(entries[0]->isEnabled());
  // A missing file keeps its place but gets a suffix and is disabled.
  QCOMPARE(entries[1]->text(), QStringLiteral("&2  %1 – nicht mehr vorhanden").arg(a));
  QVERIFY(!entries[1]->isEnabled());

  // With no file open the welcome page offers them.
  ShowAndActivate(*form);
  QVERIFY(CurrentWelcomeView && CurrentWelcomeView->lblZuletzt->isVisible());
  QVERIFY(CurrentWelcomeView->lblZuletzt->text().contains("nicht mehr vorhanden"));

  // In the Datei menu a digit opens its file; one that is gone does nothing.
  QTest::keyClick(form->cmdUmgebung, Qt::Key_2);
  QTest::keyClick(form->cmdUmgebung, Qt::Key_1);
  // QTRY waits for the open, and the stored bytes are decoded before comparing with b.
  QTRY_COMPARE(QFile::decodeName(QByteArray::fromStdString(CurrentFile->FilePath)), b);
  QVERIFY(Seams::ShownBoxes().isEmpty());
  // With a file open, the welcome page hides the recent list.
  QVERIFY(!CurrentWelcomeView->lblZuletzt->isVisible());

  form->cmdDateiListeLeeren->trigger();
  QVERIFY(form->RecentFiles().empty());
  // A new form also reads an empty list, so clearing was stored.
  QVERIFY(NewForm()->RecentFiles().empty());
}

void AppMainFormTest::closeFlow_data() {
  QTest::addColumn<bool>("modified");
  QTest::addColumn<QMessageBox::StandardButton>("answer");
  QTest::addColumn<bool>("closes");
  QTest::addColumn<QString>("remarkOnDisk");
  // NoButton marks a row where no question is expected, so no answer is queued. After Abbrechen
  // the form still holds a, so reading it gives "<locked>".
  QTest::newRow("no changes, no question") << false << QMessageBox::NoButton << true << "alt";
  QTest::newRow("Abbrechen keeps running") << true << QMessageBox::Cancel << false << "<locked>";
  QTest::newRow("Nein closes") << true << QMessageBox::No << true << "alt";
  QTest::newRow("Ja saves and closes") << true << QMessageBox::Yes << true << "neu";
}

void AppMainFormTest::closeFlow() {
  QFETCH(bool, modified);
  QFETCH(QMessageBox::StandardButton, answer);
  QFETCH(bool, closes);
  QFETCH(QString, remarkOnDisk);
  const QString a = MakeDataFile(Path("a.mym"), Remark("alt"));
  auto form = NewForm({a});
  ShowAndActivate(*form);
  if (modified) {
    CurrentFile->Bemerkungen = "neu";
    CurrentFile->DataModified = true;
  }
  // An answer is queued only when a question is expected.
  if (answer != QMessageBox::NoButton) Seams::SetNextAnswer(answer);
  form->cmdUmgebungBeenden->trigger();
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QCOMPARE(Seams::ShownBoxes().size(), modified ? 1 : 0);
  QCOMPARE(form->isVisible(), !closes);
  // The change flag stays set unless Ja saved the file.
  QCOMPARE(CurrentFile->DataModified, modified && answer != QMessageBox::Yes);
  // The file stays held until the window is freed at the program's end.
  if (closes) form.reset();
  QCOMPARE(RemarkOnDisk(a), remarkOnDisk);
}

void AppMainFormTest::commandLine_data() {
  // Each row gives the argument, the file expected to open and the notice expected, if any. A
  // folder counts as a file that does not exist.
  QTest::addColumn<QString>("argument");  // "%d" stands for the test folder
  QTest::addColumn<QString>("opened");
  QTest::addColumn<QString>("message");
  QTest::newRow("existing file") << "%d/a.mym"
                                 << "%d/a.mym"
                                 << "";
  QTest::newRow("relative name") << "a.mym"
                                 << "%d/a.mym"
                                 << "";
  QTest::newRow("nothing there") << "%d/fehlt.mym"
                                 << ""
                                 << "Hinweis: Die Datei %d/fehlt.mym\r\nexistiert nicht.";
  QTest::newRow("a folder") << "%d/ordner"
                            << ""
                            << "Hinweis: Die Datei %d/ordner\r\nexistiert nicht.";
  QTest::newRow("no argument") << ""
                               << ""
                               << "";
}

void AppMainFormTest::commandLine() {
  QFETCH(QString, argument);
  QFETCH(QString, opened);
  QFETCH(QString, message);
  // canonicalPath makes the expected paths match the paths the form reports.
  const QString dir = QDir(Dir_->path()).canonicalPath();
  MakeDataFile(dir + "/a.mym");
  QDir().mkpath(dir + "/ordner");
  const QString previous = QDir::currentPath();
  // Lets the relative "a.mym" resolve inside the test folder. The old folder is restored right
  // after the form is built, because the command line is handled in the constructor.
  QDir::setCurrent(dir);
  QStringList arguments;
  // "/Debug" follows the file name; the expected results show it does not change which file opens.
  if (!argument.isEmpty()) arguments << QString(argument).replace("%d", dir) << "/Debug";
  // Ok is queued only for rows that expect a notice.
  if (!message.isEmpty()) Seams::SetNextAnswer(QMessageBox::Ok);
  auto form = NewForm(arguments);
  QDir::setCurrent(previous);
  QCOMPARE(BoxTexts(), QString(message).replace("%d", dir));
  QCOMPARE(QString::fromStdString(CurrentFile->FilePath), QString(opened).replace("%d", dir));
  QCOMPARE(form->StatusText(), QString(opened).replace("%d", dir));
}

// File names are bytes: one that is not UTF-8 opens from the command line.
void AppMainFormTest::commandLineNameThatIsNotUtf8() {
  // The path is built from raw bytes, and the byte after the slash is not valid UTF-8.
  const std::string path = QFile::encodeName(Dir_->path()).toStdString() + "/\xC4rger.mym";
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  file->Lehrername = "Frau \xC4";
  // SaveToFile takes the std::string bytes unchanged as the file name.
  file->SaveToFile(path);
  // The data object is released before the form opens the file.
  file.reset();

  // This constructor takes byte strings, so the name never passes through a QString.
  TMainForm form(std::vector<std::string>{path}, nullptr);
  QVERIFY2(Seams::ShownBoxes().isEmpty(), qPrintable(BoxTexts()));
  // The stored path keeps the exact bytes given.
  QCOMPARE(CurrentFile->FilePath, path);
  QCOMPARE(CurrentFile->Lehrername, std::string("Frau \xC4"));
}

void AppMainFormTest::boundsAndOpenFolderPersist() {
  const QString a = MakeDataFile(Path("daten/a.mym"));
  {
    auto form = NewForm();
    ShowAndActivate(*form);
    // The bounds that closing the form must store.
    form->setGeometry(30, 40, 900, 700);
    Seams::SetNextFileName(a);
    form->cmdDateiOeffnen->trigger();
    QCOMPARE(QString::fromStdString(CurrentFile->FilePath), a);
    // close returns true because nothing is modified, and the bounds and the last folder are
    // stored.
    QVERIFY(form->close());
  }
  TStorageModule& storage = StorageModule();
  QCOMPARE(storage.ReadInteger(TMainForm::StorageSection, "Left"), 30);
  QCOMPARE(storage.ReadInteger(TMainForm::StorageSection, "Top"), 40);
  QCOMPARE(storage.ReadInteger(TMainForm::StorageSection, "Width"), 900);
  QCOMPARE(storage.ReadInteger(TMainForm::StorageSection, "Height"), 700);
  // The folder of the last opened file becomes the open dialog's start folder.
  QCOMPARE(storage.ReadString(TMainForm::StorageSection, "OpenDialog.InitialDir"), Path("daten"));

  // The stored bounds come back, fitted to a screen smaller than them (the
  // offscreen one is 800 pixels wide).
  auto form = NewForm();
  // The expected geometry comes from FitOnScreen on the stored rectangle; the test also expects
  // the stored height of 700 to come back.
  QCOMPARE(form->geometry(), FitOnScreen(form.get(), QRect(30, 40, 900, 700)));
  QCOMPARE(form->height(), 700);
  Seams::SetNextFileName("");
  form->cmdDateiOeffnen->trigger();
  // The restored folder is where the next open dialog starts.
  QCOMPARE(Seams::FileDialogCalls().last().Dir, Path("daten"));
}

void AppMainFormTest::manual_data() {
  QTest::addColumn<bool>("present");
  QTest::addColumn<bool>("desktopTakesIt");
  QTest::addColumn<QString>("box");  // "" for none
  // Built the same way as in manual(), so the expected texts hold the same path.
  const QString path = ProgramFolder() + "Gradelux6.pdf";
  QTest::newRow("handed to the desktop") << true << true << "";
  QTest::newRow("missing")
      << false << true
      << "Fehler: Das Handbuch wurde nicht gefunden. Es wird hier erwartet:\n" + path;
  QTest::newRow("desktop starts nothing")
      << true << false
      << "Fehler: Das Handbuch „" + path +
             "“ konnte nicht geöffnet werden: Die Arbeitsumgebung hat kein Programm zum "
             "Anzeigen gestartet.";
}

void AppMainFormTest::manual() {
  QFETCH(bool, present);
  QFETCH(bool, desktopTakesIt);
  QFETCH(QString, box);
  // The manual lies beside the program, which here is this test.
  const QString path = ProgramFolder() + "Gradelux6.pdf";
  // Removed first, so a file left by an earlier row cannot count. The scope guard removes it again
  // on any exit, a failed QVERIFY included.
  QFile::remove(path);
  auto removeManual = qScopeGuard([&] { QFile::remove(path); });
  if (present) {
    QFile manual(path);
    QVERIFY(manual.open(QIODevice::WriteOnly));
    // The test only needs the file to exist; it holds just a PDF header.
    manual.write("%PDF-1.4\n");
  }
  // Sets what the scripted desktop open reports back.
  Seams::SetOpenWithDesktopResult(desktopTakesIt);
  if (!box.isEmpty()) Seams::SetNextAnswer(QMessageBox::Ok);
  auto form = NewForm();
  form->cmdHelpThemes->trigger();
  // The desktop is asked to open the manual only when the file exists.
  QCOMPARE(Seams::DesktopOpened(), present ? QStringList{path} : QStringList());
  QCOMPARE(BoxTexts(), box);
  if (!box.isEmpty()) QCOMPARE(Seams::ShownBoxes()[0].Icon, QMessageBox::Critical);
}

// ---- Opening a file ----------------------------------------------------------

void AppMainFormTest::passwords_data() {
  // "<cancel>" makes the handler press Abbrechen instead of typing.
  QTest::addColumn<QString>("typed");  // "<cancel>": the dialog is cancelled
  QTest::addColumn<bool>("opens");
  QTest::newRow("right password") << "Geheim1" << true;
  QTest::newRow("wrong password") << "falsch" << false;
  // A password that differs only in letter case is refused.
  QTest::newRow("other letter case") << "geheim1" << false;
  QTest::newRow("cancelled") << "<cancel>" << false;
}

void AppMainFormTest::passwords() {
  QFETCH(QString, typed);
  QFETCH(bool, opens);
  const QString a = MakeDataFile(Path("a.mym"), [](TGradeluxDatei& f) {
    // The password is stored after InvertText, as the file keeps it; the user types the plain
    // "Geheim1".
    f.Kennwort = InvertText("Geheim1");
    f.Bemerkungen = "vertraulich";
  });
  auto form = NewForm();
  ShowAndActivate(*form);
  // The handler runs on the dialog the form executes: it types into the edit and presses OK, or
  // presses cancel. A QVERIFY that fails returns from this lambda only.
  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    auto* dlg = qobject_cast<TPasswordDlg*>(dialog);
    QVERIFY(dlg);
    if (typed == "<cancel>") {
      dlg->btnCancel->click();
    } else {
      QTest::keyClicks(dlg->edtPassword, typed);
      dlg->btnOK->click();
    }
  });
  // Every refused row, cancel included, expects one error box, answered with Ok.
  if (!opens) Seams::SetNextAnswer(QMessageBox::Ok);
  form->OpenDataFile(a);
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  // Exactly one dialog was executed, the password dialog.
  QCOMPARE(Seams::ExecutedDialogs(), QStringList{"TPasswordDlg"});
  if (opens) {
    QVERIFY2(Seams::ShownBoxes().isEmpty(), qPrintable(BoxTexts()));
    QCOMPARE(QString::fromStdString(CurrentFile->FilePath), a);
    QCOMPARE(CurrentFile->Bemerkungen, std::string("vertraulich"));
  } else {
    QCOMPARE(BoxTexts(), QString("Fehler: Sie haben ein falsches Kennwort eingegeben."));
    QCOMPARE(Seams::ShownBoxes().first().Icon, QMessageBox::Critical);
    // A refused file leaves a fresh data object, an empty status and a welcome view that does not
    // show the remark.
    QVERIFY(IsFreshFile());
    QCOMPARE(form->StatusText(), QString());
    QVERIFY(CurrentWelcomeView);
    QVERIFY(!CurrentWelcomeView->mmoBemerkung->isVisibleTo(CurrentWelcomeView));
  }
}

void AppMainFormTest::versions_data() {
  QTest::addColumn<int>("version");
  QTest::addColumn<QString>("message");
  // The version numbers are written into the file as they stand; each gets its own notice.
  QTest::newRow("15") << 15
                      << "Hinweis: Die Datei %p\r\nist mit einer älteren Version von Gradelux "
                         "erstellt worden.\r\nSetzen Sie sich mit Ihrem Tavoran-Administrator "
                         "in Verbindung.";
  QTest::newRow("17") << 17
                      << "Hinweis: Die Datei %p\r\nist mit einer anderen Ausgabe der Version 6 "
                         "von Gradelux erstellt worden.\r\nSetzen Sie sich mit Ihrem "
                         "Tavoran-Administrator in Verbindung.";
}

void AppMainFormTest::versions() {
  QFETCH(int, version);
  QFETCH(QString, message);
  const QString a =
      MakeDataFile(Path("a.mym"), [version](TGradeluxDatei& f) { f.Version = version; });
  Seams::SetNextAnswer(QMessageBox::Ok);
  auto form = NewForm({a});
  // replace changes the fetched message in place and returns it.
  QCOMPARE(BoxTexts(), message.replace("%p", a));
  QCOMPARE(Seams::ShownBoxes().first().Icon, QMessageBox::Information);
  QVERIFY(IsFreshFile());
  // No password dialog was executed for a file refused by version.
  QVERIFY(Seams::ExecutedDialogs().isEmpty());
}

void AppMainFormTest::damagedFiles_data() {
  // Empty bytes with keepBytes -1 give a file of 0 bytes.
  QTest::addColumn<QByteArray>("bytes");  // empty: the file is 0 bytes long
  QTest::addColumn<int>("keepBytes");     // -1: all; else a real file cut there
  QTest::newRow("empty file") << QByteArray() << -1;
  QTest::newRow("no data file") << QByteArray("Dies ist keine Gradelux-Datei.\n") << -1;
  // A real data file cut after 200 bytes.
  QTest::newRow("cut off") << QByteArray() << 200;
}

void AppMainFormTest::damagedFiles() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, keepBytes);
  const QString a = Path("a.mym");
  // Reads the first keepBytes bytes of a freshly written file; the file is then rewritten with
  // just those.
  if (keepBytes >= 0) {
    MakeDataFile(a);
    QFile file(a);
    QVERIFY(file.open(QIODevice::ReadOnly));
    bytes = file.read(keepBytes);
  }
  QFile file(a);
  // Truncate makes the written bytes the whole file.
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
  file.close();

  Seams::SetNextAnswer(QMessageBox::Ok);
  auto form = NewForm({a});
  QCOMPARE(Seams::ShownBoxes().size(), 1);
  const Seams::TShownBox& box = Seams::ShownBoxes().first();
  QCOMPARE(box.Caption, QString("Fehler"));
  QCOMPARE(box.Icon, QMessageBox::Critical);
  // The message text, line breaks included, is compared exactly.
  QCOMPARE(box.Text, QString("Die Datei \"%1\" konnte nicht geladen werden.\n\rVermutlich ist die "
                             "Datei keine Gradelux-Datei in der aktuellen "
                             "Gradelux-Datenstruktur: 6.16")
                         .arg(a));
  QVERIFY(IsFreshFile());
  // Nothing half-read stays behind, and the file is not held.
  QVERIFY(!IsLocked(a));
}

void AppMainFormTest::filesThatCannotBeReadSayWhy_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("reason");
  QTest::newRow("held by another program")
      << "held"
      << "Die Datei wird bereits von einem anderen Programm verwendet.";
  // Would block the start before the window appears if it were opened as a
  // file.
  QTest::newRow("a FIFO") << "fifo"
                          << "Der Name bezeichnet keine gewöhnliche Datei, sondern zum Beispiel "
                             "ein Gerät oder eine Pipe.";
}

void AppMainFormTest::filesThatCannotBeReadSayWhy() {
  QFETCH(QString, kind);
  QFETCH(QString, reason);
  const QString a = Path("a.mym");
  // The handle stays open until the test ends, so a is held while the form tries to load it.
  std::unique_ptr<TVelquinFileHandle> otherProgram;
  if (kind == "held") {
    MakeDataFile(a);
    // An exclusive handle opened for reading, as another program would hold it.
    otherProgram = std::make_unique<TVelquinFileHandle>(
        a.toStdString(), VelquinShareMode::Exclusive, VelquinOpenMode::Read);
  } else {
    // Creates the FIFO with mode 0644 in place of a regular file.
    QCOMPARE(mkfifo(QFile::encodeName(a).constData(), 0644), 0);
  }
  Seams::SetNextAnswer(QMessageBox::Ok);
  auto form = NewForm({a});
  // arg fills %1 with the path and %2 with the reason.
  QCOMPARE(BoxTexts(),
           QString("Fehler: Die Datei \"%1\" konnte nicht geladen werden.\n\r%2").arg(a, reason));
  QVERIFY(IsFreshFile());
}

void AppMainFormTest::fileLockedWhileOpenAndFreedBySaveAs() {
  const QString a = MakeDataFile(Path("a.mym"), Remark("alt"));
  const QString b = Path("b.mym");
  auto form = NewForm({a});
  // Opening a file locks it at once.
  QVERIFY(IsLocked(a));

  // The remark changes without the change flag; save-as writes it anyway.
  CurrentFile->Bemerkungen = "neu";
  Seams::SetNextFileName(b);
  form->cmdDateiSpeichernUnter->trigger();
  QCOMPARE(QString::fromStdString(CurrentFile->FilePath), b);
  QCOMPARE(form->StatusText(), b);
  // Save-as moves the lock from a to b.
  QVERIFY(!IsLocked(a));
  QVERIFY(IsLocked(b));
  // a keeps its old remark.
  QCOMPARE(RemarkOnDisk(a), QString("alt"));
  // Freeing the form releases b, so it can be read back.
  form.reset();
  QCOMPARE(RemarkOnDisk(b), QString("neu"));
}

// QTEST_MAIN builds the application and runs every test slot. The .moc include that follows is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(AppMainFormTest)
#include "AppMainFormTest.moc"
