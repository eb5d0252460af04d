// The Notenspiegel window on the class and subject views: what it counts,
// how it follows the view and every change of a grade, classes assessed in
// words, and the main window's commands (F6, Strg+P) with their boxes.

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

#include <memory>

#include "ClassSubjectFixture.h"
#include "GuiTestSupport.h"
#include "app/AppViews.h"
#include "app/formMain.h"
#include "classes_subjects/dialogNotenspiegel.h"
#include "classes_subjects/frameFachLeistungen.h"
#include "classes_subjects/frameFaecherFaecherMatrix.h"
#include "classes_subjects/frameKlassenAuswahl.h"
#include "classes_subjects/frameKlassenFaecherMatrix.h"
#include "classes_subjects/viewFaecher.h"
#include "classes_subjects/viewKlassen.h"
#include "datafile/CoreModules.h"
#include "datafile/EditHistory.h"
#include "options/unitGradelux.h"
#include "options/unitOptions.h"
#include "widgets/DataGrid.h"
#include "widgets/DialogSeams.h"
#include "widgets/EditHistoryNotifier.h"

using F = TClassSubjectFixture;

namespace {

// The table as shown, one row of texts per line.
QList<QStringList> Table(const TNotenspiegelDialog& d) {
  // The first row holds the captions of the shown columns only, then one row of shown texts per
  // shown row, so the comparisons below check what the grid displays and never any hidden column.
  QList<QStringList> rows;
  TDataGrid* grid = d.grdNotenspiegel;
  QStringList captions;
  for (int c : grid->ShownColumns()) captions << grid->ColumnCaption(c);
  rows << captions;
  for (int r = 0; r < grid->ShownRowCount(); ++r) {
    QStringList row;
    for (int c : grid->ShownColumns()) row << grid->ShownText(r, c);
    rows << row;
  }
  return rows;
}

// Searches the shown rows for the first one whose column 0 text equals the text, then focuses the
// record behind that row through RecordOfShownRow, because a shown row's index need not be its
// record's index. If no row matches, QFAIL records the failure and returns from this helper only,
// so the calling test still goes on.
void FocusByText(TDataGrid* grid, const QString& text) {
  for (int r = 0; r < grid->ShownRowCount(); ++r) {
    if (grid->ShownText(r, 0) == text) {
      grid->SetFocusedRecordIndex(grid->RecordOfShownRow(r));
      return;
    }
  }
  QFAIL(qPrintable(text));
}

// Runs pdftotext with "-layout" and "-" as its output, so the text comes back on standard output,
// and waits at most 60 seconds. If the tool cannot start or gives no output, the result is empty
// and every contains() check on it fails.
QString PdfText(const QString& pdf) {
  QProcess process;
  process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  process.waitForFinished(60000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Answers the next print dialog with a PDF file.
void PrintTo(const QString& pdf) {
  // The handler is used for the next dialog the code under test opens, so this must be called
  // before the key or click that prints. A file name ending in ".pdf" makes QPrinter write PDF.
  // done(Accepted) ends the dialog as if OK were pressed, so printing goes on. A failing QVERIFY
  // here returns only from the lambda.
  Seams::SetNextDialogHandler([pdf](QDialog* dialog) {
    auto* print = qobject_cast<QPrintDialog*>(dialog);
    QVERIFY(print);
    print->printer()->setOutputFileName(pdf);
    print->done(QDialog::Accepted);
  });
}

}  // namespace

class NotenspiegelTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void subjectOfAClassCountsAndFollowsEveryChange();
  void classInWordsShowsTheEvaluations();
  void subjectViewHasATablePerGradingKind();
  void mainWindowCommandsPrintAndOpenIt();

 private:
  // These are created once in initTestCase and kept for every test.
  std::unique_ptr<TGuiTestHome> Home_;
  std::unique_ptr<TScriptedSeams> Seams_;
  std::unique_ptr<QTemporaryDir> Dir_;
};

void NotenspiegelTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  InitializeCoreModules();
  InitializeInstallationPaths();
}

void NotenspiegelTest::cleanupTestCase() { FinalizeInstallationPaths(); }

// Runs before each test: fresh scripted seams, a new temporary directory for the PDFs, and options
// with spell checking switched off.
void NotenspiegelTest::init() {
  Seams_ = std::make_unique<TScriptedSeams>();
  Dir_ = std::make_unique<QTemporaryDir>();
  CreateGradeluxOptions();
  GradeluxOptions->RechtschreibungAktiv = false;
}

// Fails the test if an answer queued with SetNextAnswer was never used, listing the boxes shown.
// So each test must queue exactly the answers its boxes take.
void NotenspiegelTest::cleanup() {
  QVERIFY2(TScriptedSeams::AllAnswersUsed(), qPrintable(TScriptedSeams::ShownBoxesText()));
  FreeGradeluxOptions();
  Seams_.reset();
}

void NotenspiegelTest::subjectOfAClassCountsAndFollowsEveryChange() {
  F::Build();
  // These values drive the averages below. In De, 1 and SG give 1,00. Writing 2 over the SG gives
  // (1 + 2) / 2 = 1,50.
  CurrentFile->Noten->NoteByID(F::G1)->Notenwert = 1.0f;
  CurrentFile->Noten->NoteByID(F::G2)->Notenwert = 2.0f;
  // 7c (kind 1): De twice for Anna, Ma for Anna and Tom, DE for Tom.
  F::Course(0, "De")->IDEndnote1 = F::G1;
  // Anna's third course gets SG, which fills the SG column of the De row.
  CurrentFile->SchuelerListe->Items(0)->Kursliste->Items(2)->IDEndnote1 = F::GSG;
  F::Course(0, "Ma")->IDEndnote1 = F::G2;
  F::Course(1, "Ma")->IDEndnote1 = F::GA;  // a grade of kind 3: "andere"
  auto window = std::make_unique<QWidget>();
  auto* view = new TKlassenView(window.get());
  view->resize(1100, 700);
  window->show();
  // The dialog reads the class, the tab and the focused subject from the view, so these must be
  // set before ShowNotenspiegel.
  view->frmKlassenAuswahl->grdKlassen->SetFocusedRecordIndex(0);
  view->PageControl->setCurrentWidget(view->tshFaecherMatrix);
  FocusByText(view->frmFaecherMatrix->grdFaecher, "De");

  TNotenspiegelDialog* d = ShowNotenspiegel(view);
  QVERIFY(d);
  QVERIFY(d->rbtFach->isChecked());
  QCOMPARE(d->rbtFach->text(), QStringLiteral("&Fach De"));
  QCOMPARE(d->lblTitel->text(), QStringLiteral("Notenspiegel – Klasse 7c – Fach De – Endnote 1"));
  QCOMPARE(Table(*d), (QList<QStringList>{
                          {"Fach", "1", "2", "SG", "offen", "Kurse", "Durchschnitt"},
                          {"De", "1", "0", "1", "0", "2", "1,00"},
                      }));
  QCOMPARE(d->Chart->Bars(),
           (QList<QPair<QString, int>>{{"1", 1}, {"2", 0}, {"SG", 1}, {"offen", 0}}));

  // A grade typed into the course grid shows at once.
  TDataGrid* courses = view->frmFaecherMatrix->FachLeistungenFrame->grdLeistungen;
  // The value is written through the column's item when it has one (item >= 0), otherwise through
  // the column index. Row 1 held the SG, so the counts move from SG to 2.
  const int endnote = view->frmFaecherMatrix->FachLeistungenFrame->Col("grdLeistungenEndnote1");
  const int item = courses->Column(endnote).Item;
  courses->DataSource()->WriteCell(1, item >= 0 ? item : endnote, TCellValue::Text("2"));
  QTRY_COMPARE(Table(*d).at(1), (QStringList{"De", "1", "1", "0", "0", "2", "1,50"}));

  // F6 again brings the same window; undo shows the old count again.
  QCOMPARE(ShowNotenspiegel(view), d);
  // Undo reverts the written cell, and the dialog shows the SG count again without being reopened.
  QVERIFY(EditHistoryNotifier().Undo());
  QTRY_COMPARE(Table(*d).at(1), (QStringList{"De", "1", "0", "1", "0", "2", "1,00"}));

  // The whole class, one row per subject and the sum; the chart starts on
  // the sum and follows the focused row.
  d->rbtAlleFaecher->setChecked(true);
  // The "andere" column appears now because Ma has a grade of kind 3. DE has only an open course,
  // so its average is "–". The sum row counts 2 + 1 + 2 = 5 courses. Its average (1 + 2) / 2 =
  // 1,50 leaves out SG, offen and andere, as Ma's 2,00 does.
  QCOMPARE(Table(*d), (QList<QStringList>{
                          {"Fach", "1", "2", "SG", "offen", "andere", "Kurse", "Durchschnitt"},
                          {"De", "1", "0", "1", "0", "0", "2", "1,00"},
                          {"DE", "0", "0", "0", "1", "0", "1", "–"},
                          {"Ma", "0", "1", "0", "0", "1", "2", "2,00"},
                          {"Alle Fächer", "1", "1", "1", "1", "1", "5", "1,50"},
                      }));
  QCOMPARE(d->Chart->Bars().last(), (QPair<QString, int>{"andere", 1}));
  // Record 1 is the DE row, and the chart switches to its bars, whose open count is 1.
  d->grdNotenspiegel->SetFocusedRecordIndex(1);
  QCOMPARE(d->Chart->Bars().at(3), (QPair<QString, int>{"offen", 1}));

  // Another field, and another subject focused in the view.
  d->cbxNotenfeld->setCurrentIndex(d->cbxNotenfeld->findText("Schriftl. Note 1"));
  QCOMPARE(Table(*d).at(0).at(4), QStringLiteral("offen"));
  QCOMPARE(Table(*d).at(0).at(5), QStringLiteral("ohne Note"));
  d->rbtFach->setChecked(true);
  // Focusing Ma in the view renames the radio button and refills the table; QTRY waits until that
  // has happened.
  FocusByText(view->frmFaecherMatrix->grdFaecher, "Ma");
  QTRY_COMPARE(d->rbtFach->text(), QStringLiteral("&Fach Ma"));
  QCOMPARE(Table(*d).at(1).first(), QStringLiteral("Ma"));

  // The window goes with its view.
  QPointer<TNotenspiegelDialog> gone(d);
  window.reset();
  QVERIFY(!gone);
  FreeCurrentFile();
}

void NotenspiegelTest::classInWordsShowsTheEvaluations() {
  F::Build();
  auto window = std::make_unique<QWidget>();
  auto* view = new TKlassenView(window.get());
  window->show();
  FocusByText(view->frmKlassenAuswahl->grdKlassen, "6b");
  TNotenspiegelDialog* d = ShowNotenspiegel(view);
  QVERIFY(d);
  QVERIFY(d->rbtAlleFaecher->isChecked());
  // A class assessed in words has no grade field to choose and no bars; the table lists each
  // course with whether its evaluation is present.
  QVERIFY(!d->cbxNotenfeld->isEnabled());
  QVERIFY(!d->Chart->HasBars());
  QCOMPARE(Table(*d), (QList<QStringList>{{"Nachname", "Vorname", "Fach", "Beurteilung"},
                                          {"Wort", "Wim", "Ma", "fehlt"}}));
  // Setting the text through the edit history is what the open dialog follows; the "fehlt" entry
  // turns to "vorhanden".
  SetWithUndo(&CurrentFile->History, F::Course(3, "Ma")->Beurteilung, std::string("gut"),
              "Beurteilung");
  QTRY_COMPARE(Table(*d).at(1).last(), QStringLiteral("vorhanden"));
  QCOMPARE(d->lblZusammenfassung->text(),
           QStringLiteral("Beurteilung in Worten (Klasse 6b): 1 Beurteilung vorhanden, 0 fehlen."));
  window.reset();
  FreeCurrentFile();
}

void NotenspiegelTest::subjectViewHasATablePerGradingKind() {
  F::Build();
  F::Course(2, "Ma")->IDEndnote1 = F::GB;
  auto window = std::make_unique<QWidget>();
  auto* view = new TFaecherView(window.get());
  window->show();
  // No subject yet: told, no window.
  Seams::SetNextAnswer(QMessageBox::Ok);
  QCOMPARE(ShowNotenspiegel(view), nullptr);
  QCOMPARE(Seams::ShownBoxes().last().Text,
           QStringLiteral("Bitte wählen Sie zuerst ein Fach aus."));

  FocusByText(view->frmFaecherMatrix->grdFaecher, "Ma");
  TNotenspiegelDialog* d = ShowNotenspiegel(view);
  QVERIFY(d);
  // The subject view has no choice between one subject and all of them; instead there is one
  // grading kind per class, each with its own table.
  QVERIFY(!d->rbtFach->isVisible() && !d->rbtAlleFaecher->isVisible());
  QCOMPARE(d->lblTitel->text(),
           QStringLiteral("Notenspiegel – Fach Ma – alle Klassen – Endnote 1"));
  QVERIFY(d->cbxNotenart->isVisible());
  QStringList kinds;
  for (int i = 0; i < d->cbxNotenart->count(); ++i) kinds << d->cbxNotenart->itemText(i);
  QCOMPARE(kinds, (QStringList{"Klasse 7c (Noten 1 bis 2)", "Klasse 5a (Noten A bis B)",
                               "Klasse 6b (Beurteilung in Worten)"}));
  // Both 7c courses have Endnote 1 open, so the average is "–".
  QCOMPARE(Table(*d).at(1), (QStringList{"7c", "0", "0", "0", "2", "2", "–"}));
  d->cbxNotenart->setCurrentIndex(1);
  QCOMPARE(Table(*d),
           (QList<QStringList>{{"Klasse", "A", "B", "SG", "offen", "Kurse", "Durchschnitt"},
                               {"5a", "0", "1", "0", "0", "1", "0,00"}}));
  d->cbxNotenart->setCurrentIndex(2);
  // The class assessed in words gives the evaluation table, with an extra "Klasse" column.
  QCOMPARE(Table(*d).at(0), (QStringList{"Nachname", "Vorname", "Klasse", "Fach", "Beurteilung"}));
  window.reset();
  FreeCurrentFile();
}

void NotenspiegelTest::mainWindowCommandsPrintAndOpenIt() {
  TMainForm form;
  // The class and subject views are registered before the file is built and the form is shown.
  RegisterClassSubjectViews(form);
  F::Build();
  CurrentFile->Lehrername = "Herr Lehrer";
  F::Course(0, "De")->IDEndnote1 = F::G1;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  // The commands in their menus, with their keys.
  QCOMPARE(form.cmdDateiDrucken->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
  QCOMPARE(form.cmdAnsichtNotenspiegel->shortcut(), QKeySequence(Qt::Key_F6));
  QStringList file;
  // Separators become "-", so the list checks both the texts and where the separators stand.
  for (QAction* a : form.cmdUmgebung->actions()) file << (a->isSeparator() ? "-" : a->text());
  QCOMPARE(file,
           (QStringList{"Öff&nen...", "&Zuletzt geöffnet", "Sp&eichern", "Speichern &unter...", "-",
                        "&Drucken...", "Seiten&ansicht...", "-", "&Beenden"}));
  QVERIFY(form.cmdAnsicht->actions().indexOf(form.cmdAnsichtNotenspiegel) ==
          form.cmdAnsicht->actions().indexOf(form.cmdAnsichtFaecher) + 1);

  // The welcome page has no list and no Notenspiegel: both say why.
  Seams::SetNextAnswer(QMessageBox::Ok);
  Seams::SetNextAnswer(QMessageBox::Ok);
  QTest::keyClick(&form, Qt::Key_P, Qt::ControlModifier);
  QTest::keyClick(&form, Qt::Key_F6);
  QCOMPARE(Seams::ShownBoxes().size(), 2);
  QCOMPARE(Seams::ShownBoxes().at(0).Caption, QStringLiteral("Drucken"));
  QCOMPARE(Seams::ShownBoxes().at(1).Caption, QStringLiteral("Notenspiegel"));

  // Strg+P in the class view prints the focused course grid with its title.
  QVERIFY(form.ShowKlassenView());
  TKlassenView* view = CurrentKlassenView;
  view->frmKlassenAuswahl->grdKlassen->SetFocusedRecordIndex(0);
  view->PageControl->setCurrentWidget(view->tshFaecherMatrix);
  FocusByText(view->frmFaecherMatrix->grdFaecher, "De");
  // The keyboard focus on the course grid decides which list Strg+P prints.
  view->frmFaecherMatrix->FachLeistungenFrame->grdLeistungen->setFocus();
  const QString list = Dir_->filePath("liste.pdf");
  PrintTo(list);
  QTest::keyClick(&form, Qt::Key_P, Qt::ControlModifier);
  const QString listText = PdfText(list);
  QVERIFY2(listText.contains(QStringLiteral("Klasse 7c – Fach De")), qPrintable(listText));
  QVERIFY(listText.contains(QStringLiteral("Lehrkraft: Herr Lehrer")));
  QVERIFY(listText.contains(QStringLiteral("Muster")));

  // F6 opens the Notenspiegel; its own Strg+P prints the table and the chart.
  // The print dialog took the activation; the keys go to the active window.
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QTest::keyClick(&form, Qt::Key_F6);
  // The dialog is created as a child of the view, so findChild finds it there.
  auto* d = view->findChild<TNotenspiegelDialog*>();
  QVERIFY(d);
  QTRY_VERIFY(d->isVisible());
  const QString spiegel = Dir_->filePath("spiegel.pdf");
  PrintTo(spiegel);
  d->btnDrucken->click();
  const QString text = PdfText(spiegel);
  QVERIFY2(text.contains(QStringLiteral("Notenspiegel – Klasse 7c – Fach De – Endnote 1")),
           qPrintable(text));
  QVERIFY(text.contains(QStringLiteral("Endnote 1 – De: 2 Kurse, Durchschnitt 0,00")));
  QVERIFY(text.contains(QStringLiteral("Seite 1 von 1")));
  // Clears the modified flag the test's edits left before the form held on the stack is destroyed.
  // No answer is queued for any box at that point.
  CurrentFile->DataModified = false;
}

QTEST_MAIN(NotenspiegelTest)
#include "NotenspiegelTest.moc"
