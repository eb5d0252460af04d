// The main window and the change journal: what a killed session left is
// offered when the file opens again, restored or dropped as the teacher
// answers; saving, "Nein" and a clean end leave no journal; a journal that
// cannot be written is told once.

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>

#include "GuiTestSupport.h"
#include "app/formMain.h"
#include "app/viewWelcome.h"
#include "datafile/ChangeJournal.h"
#include "datafile/EditHistory.h"
#include "datafile/unitData.h"
#include "startup/ModuleStartup.h"
#include "widgets/DialogSeams.h"

namespace {

// Writes two students, IDs 10 and 11, each with one course, TavoranID 500 and 501; returns the
// path so the call can be nested.
QString MakeDataFile(const QString& path) {
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  for (int i = 0; i < 2; ++i) {
    auto* s = new TSchueler;
    s->ID = 10 + i;
    s->Nachname = "Beck";
    auto* k = new TKurs;
    k->TavoranID = 500 + i;
    s->Kursliste->Add(k);
    file->SchuelerListe->Add(s);
  }
  file->SaveToFile(path.toStdString());
  return path;
}

QByteArray Bytes(const QString& path) {
  QFile f(path);
  // An unreadable file gives empty bytes, which then differ from the bytes of any saved file.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TKurs& Course(int student) {
  // Takes a student index into the current file's list and returns that student's first course; it
  // reads through CurrentFile, so a form must have a file open.
  return *CurrentFile->SchuelerListe->Items(student)->Kursliste->Items(0);
}

// A grade typed into the grid: a step in the history, the file changed.
void TypeGrade(int student, int32_t grade) {
  // Goes through SetWithUndo so the change becomes a history step, which is what the journal
  // counts; DataModified is set as the grid would set it.
  SetWithUndo(CurrentHistory(), Course(student).IDNote1, grade, "Schriftl. Note 1 ändern");
  CurrentFile->DataModified = true;
}

QString JournalOf(const QString& path) {
  return QString::fromStdString(TChangeJournal::PathFor(path.toStdString()));
}

QString BoxTexts() { return TScriptedSeams::ShownBoxesText(); }

}  // namespace

class JournalRecoveryTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void restoreAfterAKilledSession();
  void discardAsksOnceMoreThenDeletes();
  void aFileSavedSinceKeepsTheJournalAside();
  void endingTheSession_data();
  void endingTheSession();
  void anUnwritableStateFolderIsToldOnce();

 private:
  // The session is killed: the window and the data go, nothing is decided.
  void Kill(std::unique_ptr<TMainForm>& form) { form.reset(); }
  QString Path(const QString& name) const { return Dir_->filePath(name); }

  std::unique_ptr<TGuiTestHome> Home_;
  std::unique_ptr<TScriptedSeams> Seams_;
  std::unique_ptr<QTemporaryDir> Dir_;
};

void JournalRecoveryTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  QVERIFY(Home_->IsValid());
  // Set before StartCoreModules so the modules find the state folder inside the temporary home.
  qputenv("XDG_STATE_HOME", Home_->FilePath("state").toUtf8());
  const char* argv[] = {"JournalRecoveryTest"};
  StartCoreModules(1, argv);
  QVERIFY(InstallQtGermanTranslation());
}

void JournalRecoveryTest::cleanupTestCase() { EndCoreModules(); }

void JournalRecoveryTest::init() {
  Seams_ = std::make_unique<TScriptedSeams>();
  // A fresh folder per test, so every test writes its own klasse.mym and journal.
  Dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(Dir_->isValid());
}

void JournalRecoveryTest::cleanup() {
  Seams_.reset();
  Dir_.reset();
}

void JournalRecoveryTest::restoreAfterAKilledSession() {
  const QString path = MakeDataFile(Path("klasse.mym"));
  const QByteArray before = Bytes(path);
  auto form = std::make_unique<TMainForm>(QStringList{path});
  // Three steps: student 0 gets 3, and student 1 gets 4 then 5. The box must therefore count 3
  // changes, and the restore must leave student 1 at 5, the last value.
  TypeGrade(0, 3);
  TypeGrade(1, 4);
  TypeGrade(1, 5);
  QVERIFY(QFile::exists(JournalOf(path)));
  Kill(form);
  // The changes went to the journal only; the data file is byte for byte unchanged.
  QCOMPARE(Bytes(path), before);

  // Yes picks the default button, Wiederherstellen, of the restore question asked while the form
  // is built.
  Seams::SetNextAnswer(QMessageBox::Yes);
  form = std::make_unique<TMainForm>(QStringList{path});
  form->show();
  QVERIFY2(TScriptedSeams::AllAnswersUsed(), qPrintable(BoxTexts()));
  const Seams::TShownBox& box = Seams::ShownBoxes().constFirst();
  QVERIFY2(QRegularExpression("^Für diese Datei gibt es 3 ungesicherte Änderungen vom "
                              "\\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d Uhr\\. Wiederherstellen\\?$")
               .match(box.Text)
               .hasMatch(),
           qPrintable(box.Text));
  QCOMPARE(box.DefaultButton, QMessageBox::Yes);
  QCOMPARE(box.ButtonTexts.size(), 2);
  QCOMPARE(box.ButtonTexts[0].second, QString("&Wiederherstellen"));
  QCOMPARE(box.ButtonTexts[1].second, QString("&Verwerfen"));
  QCOMPARE(Course(0).IDNote1, 3);
  QCOMPARE(Course(1).IDNote1, 5);
  // Restored changes count as unsaved, so the file is marked modified again.
  QVERIFY(CurrentFile->DataModified);
  QCOMPARE(Bytes(path), before);  // nothing saved until the teacher saves
  QVERIFY(CurrentWelcomeView);
  QVERIFY(CurrentWelcomeView->lblWiederhergestellt->isVisible());
  QCOMPARE(CurrentWelcomeView->lblWiederhergestellt->text(),
           QString("3 ungesicherte Änderungen wurden wiederhergestellt und sind noch nicht "
                   "gespeichert."));
  // Restored steps can be undone, one by one.
  QVERIFY(form->cmdBearbeitenRueckgaengig->isEnabled());

  // A further change, another kill: the journal holds all four.
  TypeGrade(0, 6);
  // The three restored steps and the new one are all in the journal, so the count is now 4 and
  // student 0 ends at 6.
  Kill(form);
  Seams::SetNextAnswer(QMessageBox::Yes);
  form = std::make_unique<TMainForm>(QStringList{path});
  QVERIFY(Seams::ShownBoxes().constLast().Text.contains("4 ungesicherte Änderungen"));
  QCOMPARE(Course(0).IDNote1, 6);

  // Saving writes the data and removes the journal; the welcome view is then refreshed to check
  // that its restore label goes away.
  form->cmdDateiSpeichern->trigger();
  QVERIFY(!CurrentFile->DataModified);
  QVERIFY(!QFile::exists(JournalOf(path)));
  form->cmdAnsichtWillkommen->trigger();
  form->RefreshFileInfo();
  QVERIFY(CurrentWelcomeView->lblWiederhergestellt->isHidden());
  // close() succeeds without a question because nothing is unsaved, and the journal stays gone
  // after the form ends.
  QVERIFY(form->close());
  form.reset();
  QVERIFY(!QFile::exists(JournalOf(path)));
}

void JournalRecoveryTest::discardAsksOnceMoreThenDeletes() {
  const QString path = MakeDataFile(Path("klasse.mym"));
  const QByteArray before = Bytes(path);
  auto form = std::make_unique<TMainForm>(QStringList{path});
  TypeGrade(0, 3);
  Kill(form);

  // Verwerfen, then "Nein": back to the question; Verwerfen, "Ja": gone.
  for (auto answer : {QMessageBox::No, QMessageBox::No, QMessageBox::No, QMessageBox::Yes}) {
    // Four answers for four boxes; AllAnswersUsed below proves each box was asked.
    Seams::SetNextAnswer(answer);
  }
  form = std::make_unique<TMainForm>(QStringList{path});
  QVERIFY2(TScriptedSeams::AllAnswersUsed(), qPrintable(BoxTexts()));
  QCOMPARE(Seams::ShownBoxes().size(), 4);
  QCOMPARE(Seams::ShownBoxes()[1].Text,
           QString("Wollen Sie die ungesicherte Änderung wirklich verwerfen? Sie lassen sich "
                   "danach nicht mehr wiederherstellen."));
  QCOMPARE(Seams::ShownBoxes()[1].DefaultButton, QMessageBox::No);
  QVERIFY(
      Seams::ShownBoxes()[2].Text.startsWith("Für diese Datei gibt es 1 ungesicherte Änderung "));
  // The discarded grade never reaches the data: the course is back at 0 and the file is
  // unmodified.
  QCOMPARE(Course(0).IDNote1, 0);
  QVERIFY(!CurrentFile->DataModified);
  QVERIFY(!QFile::exists(JournalOf(path)));
  QVERIFY(form->close());
  form.reset();
  QCOMPARE(Bytes(path), before);
  QVERIFY(!QFile::exists(JournalOf(path)));
}

void JournalRecoveryTest::aFileSavedSinceKeepsTheJournalAside() {
  const QString path = MakeDataFile(Path("klasse.mym"));
  auto form = std::make_unique<TMainForm>(QStringList{path});
  TypeGrade(0, 3);
  Kill(form);
  // Another copy of the file arrives in its place.
  {
    // A different file, with one student and an empty course, is saved under the same path, so the
    // journal no longer matches it.
    TVelquinOwned<TGradeluxDatei> other(new TGradeluxDatei);
    other->Lehrername = "Neu";
    auto* s = new TSchueler;
    s->Kursliste->Add(new TKurs);
    other->SchuelerListe->Add(s);
    other->SaveToFile(path.toStdString());
  }
  // Ok closes the notice; no restore question is asked.
  Seams::SetNextAnswer(QMessageBox::Ok);
  form = std::make_unique<TMainForm>(QStringList{path});
  QVERIFY2(TScriptedSeams::AllAnswersUsed(), qPrintable(BoxTexts()));
  const Seams::TShownBox& box = Seams::ShownBoxes().constLast();
  QCOMPARE(box.Caption, QString("Hinweis"));
  QVERIFY2(box.Text.contains("doch die Datei wurde seitdem gespeichert oder ersetzt"),
           qPrintable(box.Text));
  QCOMPARE(Course(0).IDNote1, 0);
  QVERIFY(!CurrentFile->DataModified);
  QVERIFY(!QFile::exists(JournalOf(path)));
  // The journal is not deleted but renamed in its folder with -beiseite- in the name, and the
  // notice names that kept file.
  const QStringList kept = QDir(QFileInfo(JournalOf(path)).absolutePath())
                               .entryList({"*-beiseite-*.journal"}, QDir::Files);
  QCOMPARE(kept.size(), 1);
  QVERIFY(box.Text.contains(kept.first()));
}

void JournalRecoveryTest::endingTheSession_data() {
  QTest::addColumn<bool>("changed");
  QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
  QTest::addColumn<bool>("closed");
  QTest::addColumn<bool>("journalLeft");
  using L = QList<QMessageBox::StandardButton>;
  // Each row gives whether a change is made before closing, the answers queued for the save
  // question, whether close() succeeds, and whether the journal remains. Only Cancel keeps both
  // the window and the journal.
  QTest::newRow("clean end") << false << L{} << true << false;
  QTest::newRow("Nein drops it") << true << L{QMessageBox::No} << true << false;
  QTest::newRow("Ja saves and empties it") << true << L{QMessageBox::Yes} << true << false;
  QTest::newRow("Abbrechen keeps it") << true << L{QMessageBox::Cancel} << false << true;
}

void JournalRecoveryTest::endingTheSession() {
  QFETCH(bool, changed);
  QFETCH(QList<QMessageBox::StandardButton>, answers);
  QFETCH(bool, closed);
  QFETCH(bool, journalLeft);
  const QString path = MakeDataFile(Path("klasse.mym"));
  auto form = std::make_unique<TMainForm>(QStringList{path});
  if (changed) TypeGrade(0, 2);
  // An unchanged file asks nothing, so the clean row queues no answer.
  for (auto answer : answers) Seams::SetNextAnswer(answer);
  QCOMPARE(form->close(), closed);
  QVERIFY2(TScriptedSeams::AllAnswersUsed(), qPrintable(BoxTexts()));
  // Only a closed form is destroyed; a cancelled close keeps it for the open step below.
  if (closed) form.reset();
  QCOMPARE(QFile::exists(JournalOf(path)), journalLeft);

  // Opening another file after "Nein" ends the first file's journal too.
  if (!closed) {
    const QString other = MakeDataFile(Path("andere.mym"));
    // Opening asks for the file name first, then the save question for the changed first file,
    // which is answered No.
    Seams::SetNextFileName(other);
    Seams::SetNextAnswer(QMessageBox::No);
    form->cmdDateiOeffnen->trigger();
    QCOMPARE(QString::fromStdString(CurrentFile->FilePath), other);
    QVERIFY(!QFile::exists(JournalOf(path)));
  }
}

void JournalRecoveryTest::anUnwritableStateFolderIsToldOnce() {
  const QString path = MakeDataFile(Path("klasse.mym"));
  // The current state folder is kept so it can be restored at the end.
  const QByteArray state = qgetenv("XDG_STATE_HOME");
  // A plain file named datei makes the state folder below it impossible to create.
  std::ofstream(Path("datei").toStdString()) << "x";
  qputenv("XDG_STATE_HOME", Path("datei/state").toUtf8());
  auto form = std::make_unique<TMainForm>(QStringList{path});
  form->show();
  // Only one answer is queued, because the warning must appear once for both changes.
  Seams::SetNextAnswer(QMessageBox::Ok);
  TypeGrade(0, 2);
  TypeGrade(1, 3);
  // The warning may come later than the change, so the test waits until the answer is taken, then
  // waits 50 ms longer for any second box.
  QTRY_VERIFY(Seams::PendingAnswers() == 0);
  QTest::qWait(50);
  QCOMPARE(Seams::ShownBoxes().size(), 1);
  const Seams::TShownBox& box = Seams::ShownBoxes().constFirst();
  QVERIFY2(box.Text.startsWith("Ungesicherte Änderungen sind nicht gegen einen Absturz oder "
                               "Stromausfall geschützt."),
           qPrintable(box.Text));
  QVERIFY2(box.Text.contains(Path("datei/state")), qPrintable(box.Text));
  auto* panel = form->findChild<QLabel*>("JournalPanel");
  QVERIFY(panel);
  QVERIFY(panel->isVisible());
  QCOMPARE(panel->text(), QString("Änderungen ungeschützt"));
  QCOMPARE(Course(1).IDNote1, 3);  // work goes on
  // No answers the save question on close, so nothing is written.
  Seams::SetNextAnswer(QMessageBox::No);
  QVERIFY(form->close());
  form.reset();
  // Restored so later tests in this program use the temporary state folder again.
  qputenv("XDG_STATE_HOME", state);
}

QTEST_MAIN(JournalRecoveryTest)
#include "JournalRecoveryTest.moc"
