// The subject view: the subject list of all classes, the course grid of a
// subject across classes, and what the teacher does there with keys and
// buttons.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "ClassSubjectFixture.h"
#include "GuiTestSupport.h"
#include "classes_subjects/frameFaecherFachLeistungen.h"
#include "classes_subjects/frameFaecherFaecherMatrix.h"
#include "classes_subjects/viewFaecher.h"
#include "datafile/CoreModules.h"
#include "datafile/EditHistory.h"
#include "options/unitGradelux.h"
#include "options/unitOptions.h"
#include "student/dialogEditZeugnisbeurteilung.h"
#include "widgets/DataGrid.h"
#include "widgets/DialogSeams.h"
#include "widgets/moduleStorage.h"

using F = TClassSubjectFixture;

// Each test gets a fresh fixture from F::Build and a new TFaecherView inside a plain window. The
// accessors below always reach the grids through View_, so they follow the view whenever a test
// rebuilds it.
class SubjectViewTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs initTestCase and cleanupTestCase once for the whole run, and init and cleanup
  // around every test slot.
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void nothingChosenUntilTheFirstArrowKey();
  void oneEntryPerSubjectInAnyCase();
  void coursesOfAllClassesWithTheirClass();
  void pickListsFollowTheClassOfTheFocusedRow();
  void wordsClassRowOpensTheEvaluationEditor();
  void navigationPostsThePendingGrade();
  void keyFieldsTakeOnlyTableEntries();
  void wholeClassByKeyboard();
  void exportPostsFirst();
  void exportKeyFromListAndEditor();
  void captionFollowsTheFileNotTheStoredLayout();
  void undoReachesTheGrid();

 private:
  // The course frame belongs to the subject matrix frame of the current View_, so this is only
  // valid while a view exists.
  TFachLeistungenFrame* Courses() const { return View_->frmFaecherMatrix->FachLeistungenFrame; }
  TDataGrid* Grid() const { return Courses()->grdLeistungen; }
  TDataGrid* List() const { return View_->frmFaecherMatrix->grdFaecher; }
  // Column indices are looked up by the frame's column name rather than by position, so the tests
  // do not depend on how the columns are laid out.
  int Col(const char* name) const { return Courses()->Col(name); }
  // The shown row of a student's course, -1 when not shown.
  int RowOf(const char* last) const;
  // The text a student's course shows in the named column, found through RowOf by last name; the
  // student must be shown in the grid.
  QString Cell(const char* last, const char* column) const {
    return Grid()->ShownText(RowOf(last), Col(column));
  }
  // Focuses the subject list entry of that text.
  void PickSubject(const QString& text);

  std::unique_ptr<TGuiTestHome> Home_;
  std::unique_ptr<TScriptedSeams> Seams_;
  // Window_ is the Qt parent of View_, so resetting Window_ also deletes the view; View_ itself
  // owns nothing.
  std::unique_ptr<QWidget> Window_;
  TFaecherView* View_ = nullptr;
};

// Core modules and installation paths are set up once per run, and only the installation paths are
// finalized at the end.
void SubjectViewTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  InitializeCoreModules();
  InitializeInstallationPaths();
}

void SubjectViewTest::cleanupTestCase() { FinalizeInstallationPaths(); }

// The options come first and the fixture file next, because the view is built afterwards and reads
// both when it is created. Spell checking is switched off for the cell editors. The window must be
// active, or the simulated keys would not reach the grids.
void SubjectViewTest::init() {
  Seams_ = std::make_unique<TScriptedSeams>();
  CreateGradeluxOptions();
  GradeluxOptions->RechtschreibungAktiv = false;
  F::Build();
  Window_ = std::make_unique<QWidget>();
  View_ = new TFaecherView(Window_.get());
  CurrentFaecherView = View_;
  auto* layout = new QVBoxLayout(Window_.get());
  layout->addWidget(View_);
  Window_->resize(1100, 600);
  Window_->show();
  Window_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(Window_.get()));
}

// Resetting the window destroys the view, and the check requires that destruction to clear
// CurrentFaecherView. Only after that are the file and the options freed, and the seams go last.
void SubjectViewTest::cleanup() {
  Window_.reset();
  QCOMPARE(CurrentFaecherView, nullptr);
  FreeCurrentFile();
  FreeGradeluxOptions();
  Seams_.reset();
}

// Types into the focused cell: the first key opens the editor, which takes
// the rest.
void TypeInto(TDataGrid* grid, const QString& text) {
  QTest::keyClicks(grid->View(), text.left(1));
  if (text.size() > 1) QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
}

// Shown rows are scanned top to bottom and the first row whose last-name text matches wins, so the
// result follows the current sort order.
int SubjectViewTest::RowOf(const char* last) const {
  for (int row = 0; row < Grid()->ShownRowCount(); ++row)
    if (Grid()->ShownText(row, Col("grdLeistungenSchuelerNachname")) == last) return row;
  return -1;
}

// The list focuses by record index, so the matched shown row is mapped to its record first. When
// no entry of column 0 matches, QFAIL records the failure and returns from this helper.
void SubjectViewTest::PickSubject(const QString& text) {
  for (int row = 0; row < List()->ShownRowCount(); ++row) {
    if (List()->ShownText(row, 0) == text) {
      List()->SetFocusedRecordIndex(List()->RecordOfShownRow(row));
      return;
    }
  }
  QFAIL(qPrintable("no subject " + text));
}

// A focused view puts the keyboard in the subject list with nothing chosen, and the course grid
// stays empty. The first Down picks the top entry, "De", and loads its two courses.
void SubjectViewTest::nothingChosenUntilTheFirstArrowKey() {
  View_->setFocus();
  QTRY_VERIFY(List()->View()->hasFocus());
  QCOMPARE(List()->FocusedRecordIndex(), -1);
  QCOMPARE(View_->frmFaecherMatrix->FachHeaderLabel->text(), QString("Kein Fach ausgewählt"));
  QCOMPARE(Grid()->RecordCount(), 0);
  QTest::keyClick(List()->View(), Qt::Key_Down);
  QCOMPARE(View_->frmFaecherMatrix->FachHeaderLabel->text(), QString("De"));
  QCOMPARE(Grid()->RecordCount(), 2);
}

void SubjectViewTest::oneEntryPerSubjectInAnyCase() {
  // De (Anna) comes before DE (Tom): one entry, and only the courses of the
  // first FachID.
  QCOMPARE(List()->RecordCount(), 2);
  QCOMPARE(List()->ShownText(0, 0), QString("De"));
  QCOMPARE(List()->ShownText(1, 0), QString("Ma"));
  PickSubject("De");
  QCOMPARE(Grid()->RecordCount(), 2);  // Anna's two De courses
  QCOMPARE(Cell("Muster", "grdLeistungenKursname"), QString("De"));
  QCOMPARE(RowOf("Zander"), -1);
}

// The Ma courses come from three classes, four rows in all, and each row shows its own student's
// class.
void SubjectViewTest::coursesOfAllClassesWithTheirClass() {
  PickSubject("Ma");
  QCOMPARE(Grid()->RecordCount(), 4);
  QCOMPARE(Cell("Muster", "grdLeistungenKlasse"), QString("7c"));
  QCOMPARE(Cell("Zander", "grdLeistungenKlasse"), QString("7c"));
  QCOMPARE(Cell("Berg", "grdLeistungenKlasse"), QString("5a"));
  QCOMPARE(Cell("Wort", "grdLeistungenKlasse"), QString("6b"));
  // Sorted by last name.
  QCOMPARE(RowOf("Berg"), 0);
  QCOMPARE(RowOf("Zander"), 3);
}

// Pick lists are rebuilt from the class of the focused row: Muster's class offers "1", "2", "SG"
// and Berg's offers "A", "B", "SG". The grade columns and Vornote change together, while
// Unterrichtsart comes from the key table alone.
void SubjectViewTest::pickListsFollowTheClassOfTheFocusedRow() {
  PickSubject("Ma");
  const int note1 = Col("grdLeistungenNote1");
  Grid()->SetFocusedRecordIndex(Grid()->RecordOfShownRow(RowOf("Muster")));
  QCOMPARE(Grid()->Column(note1).Items, (QStringList{"1", "2", "SG"}));
  Grid()->SetFocusedRecordIndex(Grid()->RecordOfShownRow(RowOf("Berg")));
  QCOMPARE(Grid()->Column(note1).Items, (QStringList{"A", "B", "SG"}));
  QCOMPARE(Grid()->Column(Col("grdLeistungenVornote")).Items, (QStringList{"A", "B", "SG"}));
  QCOMPARE(Grid()->Column(Col("grdLeistungenUnterrichtsart")).Items, (QStringList{"G", "E"}));
}

// The evaluation text column is hidden, yet Wort's row still opens the editor. The double click is
// a real mouse event, so the grid's own handling is exercised. AllAnswersUsed shows that the
// scripted handler ran and pressed OK.
void SubjectViewTest::wordsClassRowOpensTheEvaluationEditor() {
  CurrentFile->ColumnSettings[colBeurteilung].Visible = false;
  PickSubject("Ma");
  QVERIFY(Grid()->IsColumnVisible(Col("grdLeistungenNote1")));
  // A row of a graded class: nothing opens.
  const int berg = Grid()->RecordOfShownRow(RowOf("Berg"));
  emit Grid()->CellDblClick(berg, Col("grdLeistungenSchuelerNachname"));
  QVERIFY(Seams::ExecutedDialogs().isEmpty());

  Seams::SetNextDialogHandler([](QDialog* d) {
    auto* dlg = qobject_cast<TEditZeugnisbeurteilungDlg*>(d);
    QVERIFY(dlg);
    dlg->edtText->setPlainText("arbeitet gern mit");
    dlg->btnOK->click();
  });
  const int wort = Grid()->RecordOfShownRow(RowOf("Wort"));
  Grid()->SetFocusedRecordIndex(wort);
  const QRect cell = Grid()->View()->visualRect(Grid()->View()->currentIndex());
  QTest::mouseDClick(Grid()->View()->viewport(), Qt::LeftButton, {}, cell.center());
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QCOMPARE(F::Course(3, "Ma")->Beurteilung, std::string("arbeitet gern mit"));
  QVERIFY(CurrentFile->DataModified);
}

// The grade "2" is still in an open editor when "previous" switches the subject. It must be posted
// to the course that was focused before the grid reloads with De courses. After that, Last
// followed by Next stays on Ma because Ma is the final subject.
void SubjectViewTest::navigationPostsThePendingGrade() {
  PickSubject("Ma");
  const int row = RowOf("Muster");
  QVERIFY(Grid()->SetFocusedCell(Grid()->RecordOfShownRow(row), Col("grdLeistungenNote1")));
  Grid()->setFocus();
  QTest::keyClicks(Grid()->View(), "2");
  QVERIFY(Grid()->IsEditing());
  View_->frmFaecherMatrix->btnPrior->click();
  QCOMPARE(F::Course(0, "Ma")->IDNote1, int32_t(F::G2));
  QCOMPARE(View_->frmFaecherMatrix->FachHeaderLabel->text(), QString("De"));
  // The grade reached Anna's Ma course, not the course now in that row.
  QCOMPARE(F::Course(0, "De")->IDNote1, int32_t(-1));
  // At the first subject "previous" stays.
  View_->frmFaecherMatrix->btnPrior->click();
  QCOMPARE(View_->frmFaecherMatrix->FachHeaderLabel->text(), QString("De"));
  View_->frmFaecherMatrix->btnLast->click();
  View_->frmFaecherMatrix->btnNext->click();
  QCOMPARE(View_->frmFaecherMatrix->FachHeaderLabel->text(), QString("Ma"));
}

// Editing is switched on and the settings are applied again so that the Unterrichtsart column
// accepts input. A refused "Z" leaves the field empty, and the same cell is then focused again for
// "E".
void SubjectViewTest::keyFieldsTakeOnlyTableEntries() {
  CurrentFile->Settings[UnterrichtsartEditable] = true;
  Courses()->ApplyColumnSettings(nullptr);
  PickSubject("Ma");
  const int record = Grid()->RecordOfShownRow(RowOf("Muster"));
  QVERIFY(Grid()->SetFocusedCell(record, Col("grdLeistungenUnterrichtsart")));
  Grid()->setFocus();
  // "Z" is in no key table entry: nothing is chosen, nothing stored.
  QTest::keyClicks(Grid()->View(), "Z");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QCOMPARE(F::Course(0, "Ma")->Unterrichtsart, std::string());
  QVERIFY(Grid()->SetFocusedCell(record, Col("grdLeistungenUnterrichtsart")));
  QTest::keyClicks(Grid()->View(), "E");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QCOMPARE(F::Course(0, "Ma")->Unterrichtsart, std::string("E"));
}

// Two Downs go De and then Ma. In the loop, Return posts the grade and leaves the grade column, so
// Down moves a row and Left brings the focus back. Rows follow last names (Berg, Muster, Wort,
// Zander), while course indices follow the fixture, which is why the checks are not in index
// order.
void SubjectViewTest::wholeClassByKeyboard() {
  // F10 lands in the list; arrows choose, Enter goes to the courses.
  View_->setFocus();
  QTest::keyClick(List()->View(), Qt::Key_Down);
  QTest::keyClick(List()->View(), Qt::Key_Down);
  QCOMPARE(View_->frmFaecherMatrix->FachHeaderLabel->text(), QString("Ma"));
  QTest::keyClick(List()->View(), Qt::Key_Return);
  QTRY_VERIFY(Grid()->View()->hasFocus());
  // Berg (5a) first: to the first grade column, enter, then down the column.
  QVERIFY(Grid()->SetFocusedCell(Grid()->RecordOfShownRow(0), Col("grdLeistungenNote1")));
  const char* typed[] = {"A", "2", "SG", "1"};
  for (const char* grade : typed) {
    TypeInto(Grid(), grade);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(Grid()->View(), Qt::Key_Down);
    QTest::keyClick(Grid()->View(), Qt::Key_Left);
  }
  QCOMPARE(F::Course(2, "Ma")->IDNote1, int32_t(F::GA));   // Berg
  QCOMPARE(F::Course(0, "Ma")->IDNote1, int32_t(F::G2));   // Muster
  QCOMPARE(F::Course(3, "Ma")->IDNote1, int32_t(F::GSG));  // Wort
  QCOMPARE(F::Course(1, "Ma")->IDNote1, int32_t(F::G1));   // Zander
}

// The scripted dialog returns a name without an extension together with the HTML filter, and the
// export writes "fach.html". The typed "1" has to be posted before the export, or Zander's grade
// would be missing from the file.
void SubjectViewTest::exportPostsFirst() {
  PickSubject("Ma");
  QVERIFY(
      Grid()->SetFocusedCell(Grid()->RecordOfShownRow(RowOf("Zander")), Col("grdLeistungenNote1")));
  Grid()->setFocus();
  QTest::keyClicks(Grid()->View(), "1");
  const QString target = Home_->FilePath("fach.html");
  Seams::SetNextFileName(Home_->FilePath("fach"), QStringLiteral("HTML-Format (*.html)"));
  QVERIFY(Grid()->IsEditing());
  View_->frmFaecherMatrix->btnExcelExport->click();
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QCOMPARE(F::Course(1, "Ma")->IDNote1, int32_t(F::G1));
  QFile file(target);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(file.readAll());
  QVERIFY(html.contains("Zander"));
  QVERIFY(html.contains("Klasse"));
}

// An empty file name answers each dialog as if it were cancelled. Only the count of dialog calls
// is checked, and the open editor must be closed with its grade posted.
void SubjectViewTest::exportKeyFromListAndEditor() {
  // Ctrl+E asks for the export file from the subject list and from inside an
  // open cell editor, whose line would take the key as "end of line"; the
  // typed grade is posted first.
  PickSubject("Ma");
  List()->setFocus();
  QTRY_VERIFY(List()->View()->hasFocus());
  Seams::SetNextFileName(QString());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
  QCOMPARE(Seams::FileDialogCalls().size(), 1);

  QVERIFY(
      Grid()->SetFocusedCell(Grid()->RecordOfShownRow(RowOf("Zander")), Col("grdLeistungenNote1")));
  Grid()->setFocus();
  TypeInto(Grid(), "2");
  QVERIFY(Grid()->IsEditing());
  auto* box = qobject_cast<QComboBox*>(QApplication::focusWidget());
  QVERIFY(box && box->lineEdit());
  Seams::SetNextFileName(QString());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
  QCOMPARE(Seams::FileDialogCalls().size(), 2);
  QVERIFY(!Grid()->IsEditing());
  QCOMPARE(F::Course(1, "Ma")->IDNote1, int32_t(F::G2));
  QVERIFY(TScriptedSeams::AllAnswersUsed());
}

// Setting the caption and applying the settings changes the grid at once. Destroying the window
// stores the layout, including that caption. The rebuilt file has no such setting, so the new view
// must show the default caption and not the stored one.
void SubjectViewTest::captionFollowsTheFileNotTheStoredLayout() {
  // A caption the previous file set was stored with the layout.
  CurrentFile->ColumnSettings[colIDZusatzNote1].Caption = "M\xFCndlich";
  View_->frmFaecherMatrix->FachLeistungenFrame->ApplyColumnSettings(nullptr);
  QCOMPARE(Grid()->ColumnCaption(Col("grdLeistungenZusatznote1")), QString("Mündlich"));
  Window_.reset();
  F::Build();
  Window_ = std::make_unique<QWidget>();
  View_ = new TFaecherView(Window_.get());
  QCOMPARE(Grid()->ColumnCaption(Col("grdLeistungenZusatznote1")), QString("Zusatz Note 1"));
}

// Personalnummer belongs to the student, not the course, so undo has to reach the student record.
// QTRY_COMPARE waits until the grid shows the restored value.
void SubjectViewTest::undoReachesTheGrid() {
  PickSubject("Ma");
  const int record = Grid()->RecordOfShownRow(RowOf("Muster"));
  CurrentFile->Settings[PersonalnrEditable] = true;
  Courses()->ApplyColumnSettings(nullptr);
  QVERIFY(Grid()->SetFocusedCell(record, Col("grdLeistungenPersonalnr")));
  Grid()->setFocus();
  TypeInto(Grid(), "Q7");
  QVERIFY2(Grid()->IsEditing(), "typing starts the edit");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QCOMPARE(F::Student(0)->Personalnummer, std::string("Q7"));
  QVERIFY(CurrentHistory()->Undo());
  QCOMPARE(F::Student(0)->Personalnummer, std::string("P1"));
  QTRY_COMPARE(Cell("Muster", "grdLeistungenPersonalnr"), QString("P1"));
}

QTEST_MAIN(SubjectViewTest)
#include "SubjectViewTest.moc"
