// The class view: the class list, the students matrix and the subjects
// matrix of the class picked, and their buttons and keys.

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "ClassSubjectFixture.h"
#include "GuiTestSupport.h"
#include "classes_subjects/frameFachLeistungen.h"
#include "classes_subjects/frameKlassenAuswahl.h"
#include "classes_subjects/frameKlassenFaecherMatrix.h"
#include "classes_subjects/frameKlassenSchuelerMatrix.h"
#include "classes_subjects/viewKlassen.h"
#include "datafile/CoreModules.h"
#include "options/unitGradelux.h"
#include "options/unitOptions.h"
#include "student/dialogEditZeugnisbeurteilung.h"
#include "student/frameSchuelerBemerkungen.h"
#include "student/frameSchuelerLeistungen.h"
#include "student/frameSchuelerZeugnisdetails.h"
#include "widgets/DataGrid.h"
#include "widgets/DialogSeams.h"
#include "widgets/NullableEditors.h"

using F = TClassSubjectFixture;

class ClassViewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void noClassUntilARowIsFocused();
  void keyboardPicksAndEnterOpens();
  void sortedByIdThenPicked();
  void studentListShowsItsColumnsWhole();
  void classWithoutStudentsShowsNoStudent();
  void subjectsOfTheClassInAnyCase();
  void wordsClassGetsTheReducedGridAndDoubleClick();
  void gradeListsOfKindOne();
  void personalnrShownInAllRowsOfTheStudent();
  void studentNavigationAtTheEnds();
  void weitereDatenRules();
  void exportKeyRunsTheButtonShown();
  void studentsMatrixByKeyboard();
  void subjectsMatrixByKeyboard();
  void closingStoresTheOpenEditGoingDoesNot();

 private:
  TDataGrid* Klassen() const { return View_->frmKlassenAuswahl->grdKlassen; }
  TKlassenSchuelerMatrixFrame* Students() const { return View_->frmSchuelerMatrix; }
  TKlassenFaecherMatrixFrame* Subjects() const { return View_->frmFaecherMatrix; }
  TDataGrid* Courses() const { return Subjects()->FachLeistungenFrame->grdLeistungen; }
  int Col(const char* name) const { return Subjects()->FachLeistungenFrame->Col(name); }
  // Focuses the class row of that abbreviation, as a click would; with
  // firstSubject also the first row of the subjects matrix's list.
  void Pick(const char* kuerzel, bool firstSubject = false);

  std::unique_ptr<TGuiTestHome> Home_;
  std::unique_ptr<TScriptedSeams> Seams_;
  std::unique_ptr<QWidget> Window_;
  TKlassenView* View_ = nullptr;
};

void ClassViewTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  InitializeCoreModules();
  InitializeInstallationPaths();
}

void ClassViewTest::cleanupTestCase() { FinalizeInstallationPaths(); }

void ClassViewTest::init() {
  Seams_ = std::make_unique<TScriptedSeams>();
  CreateGradeluxOptions();
  GradeluxOptions->RechtschreibungAktiv = false;
  F::Build();
  Window_ = std::make_unique<QWidget>();
  View_ = new TKlassenView(Window_.get());
  CurrentKlassenView = View_;
  auto* layout = new QVBoxLayout(Window_.get());
  layout->addWidget(View_);
  Window_->resize(1200, 700);
  Window_->show();
  Window_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(Window_.get()));
}

void ClassViewTest::cleanup() {
  Window_.reset();
  QCOMPARE(CurrentKlassenView, nullptr);
  FreeCurrentFile();
  FreeGradeluxOptions();
  Seams_.reset();
}

void ClassViewTest::Pick(const char* kuerzel, bool firstSubject) {
  for (int row = 0; row < Klassen()->ShownRowCount(); ++row) {
    if (Klassen()->ShownText(row, 0) == kuerzel) {
      Klassen()->SetFocusedRecordIndex(Klassen()->RecordOfShownRow(row));
      if (firstSubject) Subjects()->grdFaecher->FocusFirst();
      return;
    }
  }
  QFAIL(kuerzel);
}

void ClassViewTest::noClassUntilARowIsFocused() {
  QCOMPARE(View_->PageControl->currentWidget(), View_->tshAuswahl);
  QCOMPARE(Klassen()->RecordCount(), 4);
  QCOMPARE(Klassen()->FocusedRecordIndex(), -1);
  QCOMPARE(View_->Klasse(), nullptr);
  QCOMPARE(Students()->SchuelerHeaderLabel->text(), QString("Kein Schüler ausgewählt"));
  QCOMPARE(Students()->grdSchueler->RecordCount(), 0);
  QCOMPARE(Subjects()->grdFaecher->RecordCount(), 0);
}

void ClassViewTest::keyboardPicksAndEnterOpens() {
  View_->setFocus();
  QTRY_VERIFY(Klassen()->View()->hasFocus());
  QCOMPARE(View_->Klasse(), nullptr);
  QTest::keyClick(Klassen()->View(), Qt::Key_Down);
  QVERIFY(View_->Klasse());
  // Both matrices follow at once; the page stays.
  QCOMPARE(Students()->lblHeader->text(), QString::fromStdString(View_->Klasse()->Kuerzel));
  QCOMPARE(Subjects()->lblHeader->text(), QString::fromStdString(View_->Klasse()->Kuerzel));
  QCOMPARE(View_->PageControl->currentWidget(), View_->tshAuswahl);
  QTest::keyClick(Klassen()->View(), Qt::Key_Return);
  QCOMPARE(View_->PageControl->currentWidget(), View_->tshSchuelerMatrix);
}

void ClassViewTest::studentListShowsItsColumnsWhole() {
  // "Geb.datum" and a date fit, and the list is as wide as its columns.
  Pick("7c");
  View_->PageControl->setCurrentWidget(View_->tshSchuelerMatrix);
  QApplication::processEvents();
  TDataGrid* list = Students()->grdSchueler;
  const int date = list->ColumnByName("grdSchuelerGeburtsdatum");
  QVERIFY(list->ColumnWidth(date) >= list->Header()->sectionSizeHint(date));
  int columns = 0;
  for (int c = 0; c < list->ColumnCount(); ++c) columns += list->ColumnWidth(c);
  QVERIFY2(list->View()->viewport()->width() >= columns,
           qPrintable(QString("%1 < %2").arg(list->View()->viewport()->width()).arg(columns)));
}

void ClassViewTest::sortedByIdThenPicked() {
  Klassen()->SetSortColumn(1, Qt::AscendingOrder);
  QCOMPARE(Klassen()->ShownText(0, 0), QString("5a"));
  Klassen()->SetFocusedRecordIndex(Klassen()->RecordOfShownRow(0));
  QCOMPARE(View_->Klasse(), F::Klasse(1));
  QCOMPARE(Students()->SchuelerHeaderLabel->text(), QString("Berg Cleo"));
  Subjects()->grdFaecher->FocusFirst();
  QCOMPARE(Subjects()->FachHeaderLabel->text(), QString("Ma"));
  QCOMPARE(Courses()->RecordCount(), 1);
}

void ClassViewTest::classWithoutStudentsShowsNoStudent() {
  Pick("7c", true);
  QCOMPARE(Students()->SchuelerHeaderLabel->text(), QString("Muster Anna"));
  QCOMPARE(Courses()->RecordCount(), 2);
  Pick("8d", true);
  QCOMPARE(Students()->grdSchueler->RecordCount(), 0);
  QCOMPARE(Students()->SchuelerHeaderLabel->text(), QString("Kein Schüler ausgewählt"));
  QCOMPARE(Students()->Schueler(), nullptr);
  // Nothing of the student shown before stays, and nothing can be typed or
  // added: the lower panel, the details and the remarks are empty and off.
  TSchuelerLeistungenFrame* grades = Students()->frmSchuelerLeistungen;
  QVERIFY(!grades->pnlBottom->isEnabled());
  QCOMPARE(grades->cbxAbschluss1->currentIndex(), -1);
  QVERIFY(grades->edtZeugnisdatum->IsNull());
  QCOMPARE(Students()->GradesGrid()->RecordCount(), 0);
  QVERIFY(!Students()->frmSchuelerZeugnisdetails->cbxVerhalten->isEnabled());
  QVERIFY(!Students()->frmSchuelerZeugnisdetails->edtFehltage->isEnabled());
  QCOMPARE(Students()->frmSchuelerZeugnisdetails->edtFehltage->value(), 0);
  QVERIFY(!Students()->frmSchuelerBemerkungen->btnHinzufuegen->isEnabled());
  QVERIFY(!CurrentFile->DataModified);
  QCOMPARE(Subjects()->grdFaecher->RecordCount(), 0);
  QCOMPARE(Courses()->RecordCount(), 0);
  QCOMPARE(Subjects()->Fach(), -1);
}

void ClassViewTest::subjectsOfTheClassInAnyCase() {
  Pick("7c", true);
  // De (Anna, FachID 1) and DE (Tom, FachID 2): one entry, the first FachID.
  QCOMPARE(Subjects()->grdFaecher->RecordCount(), 2);
  QCOMPARE(Subjects()->FachHeaderLabel->text(), QString("De"));
  QCOMPARE(Subjects()->Fach(), 1);
  for (int row = 0; row < Courses()->ShownRowCount(); ++row)
    QCOMPARE(Courses()->ShownText(row, Col("grdLeistungenSchuelerNachname")), QString("Muster"));
  Subjects()->btnNext->click();
  QCOMPARE(Subjects()->FachHeaderLabel->text(), QString("Ma"));
  QCOMPARE(Courses()->RecordCount(), 2);
}

void ClassViewTest::wordsClassGetsTheReducedGridAndDoubleClick() {
  CurrentFile->ColumnSettings[colBeurteilung].Visible = false;
  Pick("6b", true);
  QVERIFY(Subjects()->btnBeurteilung->isVisibleTo(Subjects()));
  QList<QString> shown;
  for (int c : Courses()->ShownColumns()) shown << Courses()->Column(c).Name;
  QCOMPARE(shown, (QList<QString>{"grdLeistungenSchuelerNachname", "grdLeistungenSchuelerVorname",
                                  "grdLeistungenGeburtsdatum", "grdLeistungenPersonalnr",
                                  "grdLeistungenKursname", "grdLeistungenBeurteilung"}));
  Seams::SetNextDialogHandler([](QDialog* d) {
    auto* dlg = qobject_cast<TEditZeugnisbeurteilungDlg*>(d);
    QVERIFY(dlg);
    dlg->edtText->setPlainText("liest gern");
    dlg->btnOK->click();
  });
  Courses()->SetFocusedRecordIndex(0);
  const QRect cell = Courses()->View()->visualRect(Courses()->View()->currentIndex());
  QTest::mouseDClick(Courses()->View()->viewport(), Qt::LeftButton, {}, cell.center());
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QCOMPARE(F::Course(3, "Ma")->Beurteilung, std::string("liest gern"));
  QCOMPARE(Courses()->ShownText(0, Col("grdLeistungenBeurteilung")), QString("liest gern"));

  // A graded class after it: every configured column again, and a double
  // click does nothing while "Beurteilung" is not configured.
  Pick("7c", true);
  QVERIFY(Courses()->IsColumnVisible(Col("grdLeistungenNote1")));
  QVERIFY(!Courses()->IsColumnVisible(Col("grdLeistungenBeurteilung")));
  QVERIFY(!Subjects()->btnBeurteilung->isVisibleTo(Subjects()));
  emit Courses()->CellDblClick(0, 0);
  QCOMPARE(Seams::ExecutedDialogs().size(), 1);
}

void ClassViewTest::gradeListsOfKindOne() {
  // Kind 3 first, with a course row focused: the lists must not keep its
  // grades, whether or not the focus moves afterwards.
  Pick("5a", true);
  Courses()->SetFocusedRecordIndex(0);
  QCOMPARE(Courses()->Column(Col("grdLeistungenNote1")).Items, (QStringList{"A", "B", "SG"}));
  Pick("7c", true);
  Courses()->SetFocusedRecordIndex(0);
  QCOMPARE(Courses()->Column(Col("grdLeistungenNote1")).Items, (QStringList{"1", "2", "SG"}));
  QCOMPARE(Courses()->Column(Col("grdLeistungenZusatznote9")).Items, (QStringList{"1", "2", "SG"}));
}

void ClassViewTest::personalnrShownInAllRowsOfTheStudent() {
  CurrentFile->Settings[PersonalnrEditable] = true;
  Pick("7c", true);  // De: Anna's two courses
  QCOMPARE(Courses()->RecordCount(), 2);
  QVERIFY(Courses()->SetFocusedCell(0, Col("grdLeistungenPersonalnr")));
  Courses()->setFocus();
  QTest::keyClicks(Courses()->View(), "Z");
  QTest::keyClicks(QApplication::focusWidget(), "9");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QCOMPARE(F::Student(0)->Personalnummer, std::string("Z9"));
  QCOMPARE(Courses()->ShownText(0, Col("grdLeistungenPersonalnr")), QString("Z9"));
  QCOMPARE(Courses()->ShownText(1, Col("grdLeistungenPersonalnr")), QString("Z9"));
  QVERIFY(CurrentFile->DataModified);
}

void ClassViewTest::studentNavigationAtTheEnds() {
  Pick("7c");
  QCOMPARE(Students()->SchuelerHeaderLabel->text(), QString("Muster Anna"));
  Students()->btnPrior->click();
  QCOMPARE(Students()->SchuelerHeaderLabel->text(), QString("Muster Anna"));
  Students()->btnNext->click();
  QCOMPARE(Students()->SchuelerHeaderLabel->text(), QString("Zander Tom"));
  Students()->btnNext->click();
  QCOMPARE(Students()->SchuelerHeaderLabel->text(), QString("Zander Tom"));
  Students()->btnFirst->click();
  QCOMPARE(Students()->Schueler(), F::Student(0));
  Students()->btnLast->click();
  QCOMPARE(Students()->Schueler(), F::Student(1));
}

void ClassViewTest::weitereDatenRules() {
  View_->OpenKlasse();  // nothing focused: nothing chosen, the page changes
  QCOMPARE(View_->Klasse(), nullptr);
  Pick("7c");
  QTabWidget* pages = Students()->cxPageControl2;
  const int more = pages->indexOf(Students()->tshBemerkungen);
  // Tom: the tab is there; the export button hides on it.
  Students()->btnLast->click();
  QVERIFY(pages->isTabVisible(more));
  QVERIFY(Students()->btnExcelExport->isVisibleTo(Students()));
  pages->setCurrentIndex(more);
  QVERIFY(!Students()->btnExcelExport->isVisibleTo(Students()));
  pages->setCurrentWidget(Students()->tshLeistungen);
  QVERIFY(Students()->btnExcelExport->isVisibleTo(Students()));
  // Anna is a LehrerTyp 1 student: with VisibleWeitereDaten false no tab.
  CurrentFile->VisibleWeitereDaten = false;
  pages->setCurrentIndex(more);
  Students()->btnFirst->click();
  QVERIFY(!pages->isTabVisible(more));
  QCOMPARE(pages->currentWidget(), Students()->tshLeistungen);
  QVERIFY(Students()->btnExcelExport->isVisibleTo(Students()));
  Students()->btnNext->click();
  QVERIFY(pages->isTabVisible(more));
}

void ClassViewTest::exportKeyRunsTheButtonShown() {
  // Ctrl+E runs the export button of the page shown, and nothing where the
  // button is hidden.
  Pick("7c");
  QSignalSpy students(Students()->btnExcelExport, &QPushButton::clicked);
  QSignalSpy subjects(Subjects()->btnExcelExport, &QPushButton::clicked);
  const auto pressIn = [](QWidget* widget) {
    widget->setFocus();
    QTRY_VERIFY(widget->hasFocus());
    QTest::keyClick(widget, Qt::Key_E, Qt::ControlModifier);
  };

  View_->PageControl->setCurrentWidget(View_->tshSchuelerMatrix);
  Seams::SetNextFileName(QString());
  pressIn(Students()->grdSchueler->View());
  QCOMPARE(students.size(), 1);
  QCOMPARE(Seams::FileDialogCalls().size(), 1);  // the grades list's export asked for its file

  View_->PageControl->setCurrentWidget(View_->tshFaecherMatrix);
  Seams::SetNextFileName(QString());
  pressIn(Subjects()->grdFaecher->View());
  QCOMPARE(subjects.size(), 1);
  QCOMPARE(students.size(), 1);
  QCOMPARE(Seams::FileDialogCalls().size(), 2);  // the course list's export asked for its file

  View_->PageControl->setCurrentWidget(View_->tshSchuelerMatrix);
  Students()->btnLast->click();
  Students()->cxPageControl2->setCurrentWidget(Students()->tshBemerkungen);
  QVERIFY(!Students()->btnExcelExport->isVisible());
  pressIn(Students()->grdSchueler->View());
  QCOMPARE(students.size(), 1);
  QCOMPARE(subjects.size(), 1);
  Seams::Reset();
}

namespace {
// Sends the key to the widget that has the keyboard, as a real key does.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focus = QApplication::focusWidget();
  QVERIFY(focus);
  QTest::keyClick(focus, Qt::Key(key), modifiers);
}
bool HasFocus(const TDataGrid* grid) { return grid->View()->hasFocus(); }
}  // namespace

void ClassViewTest::studentsMatrixByKeyboard() {
  CurrentFile->ColumnSettings[colBeurteilung].Visible = true;  // Strg+B below
  View_->setFocus();
  QTRY_VERIFY(HasFocus(Klassen()));
  Pick("7c");
  // Enter on a class: the students matrix, the keyboard in its list.
  Press(Qt::Key_Return);
  QCOMPARE(View_->PageControl->currentWidget(), View_->tshSchuelerMatrix);
  QTRY_VERIFY(HasFocus(Students()->grdSchueler));
  QCOMPARE(Students()->Schueler(), F::Student(0));
  // Enter on a student: the first editable grade cell.
  Press(Qt::Key_Return);
  TDataGrid* grades = Students()->GradesGrid();
  QTRY_VERIFY(HasFocus(grades));
  QCOMPARE(grades->FocusedItem(), int(TSchuelerLeistungenFrame::grdLeistungenNote1));
  QCOMPARE(grades->FocusedRecordIndex(), grades->RecordOfShownRow(0));
  // The header's keys from inside the grid: next, previous, last, first;
  // the grid keeps the column.
  Press(Qt::Key_Down, Qt::AltModifier);
  QCOMPARE(Students()->Schueler(), F::Student(1));
  QVERIFY(HasFocus(grades));
  QCOMPARE(grades->FocusedItem(), int(TSchuelerLeistungenFrame::grdLeistungenNote1));
  Press(Qt::Key_Up, Qt::AltModifier);
  QCOMPARE(Students()->Schueler(), F::Student(0));
  Press(Qt::Key_Right, Qt::AltModifier);
  QCOMPARE(Students()->Schueler(), F::Student(1));
  Press(Qt::Key_Left, Qt::AltModifier);
  QCOMPARE(Students()->Schueler(), F::Student(0));
  Press(Qt::Key_End, Qt::AltModifier);
  QCOMPARE(Students()->Schueler(), F::Student(1));
  Press(Qt::Key_Home, Qt::AltModifier);
  QCOMPARE(Students()->Schueler(), F::Student(0));
  // In a pick list Alt+Pfeil runter stays the list's own key.
  Students()->cxPageControl2->setCurrentWidget(Students()->tshBemerkungen);
  Students()->frmSchuelerZeugnisdetails->cbxVerhalten->setFocus();
  QTRY_VERIFY(Students()->frmSchuelerZeugnisdetails->cbxVerhalten->hasFocus());
  Press(Qt::Key_Down, Qt::AltModifier);
  QCOMPARE(Students()->Schueler(), F::Student(0));
  Students()->frmSchuelerZeugnisdetails->cbxVerhalten->hidePopup();
  // Strg+Bild ab/auf switch the cards; Escape in the grid goes to the list.
  Press(Qt::Key_PageUp, Qt::ControlModifier);
  QCOMPARE(Students()->cxPageControl2->currentWidget(), Students()->tshLeistungen);
  QTRY_VERIFY(HasFocus(grades));
  Press(Qt::Key_Escape);
  QTRY_VERIFY(HasFocus(Students()->grdSchueler));
  // Strg+Tab from the grades grid: the next page, not the next cell.
  Press(Qt::Key_Return);
  QTRY_VERIFY(HasFocus(grades));
  Press(Qt::Key_Tab, Qt::ControlModifier);
  QCOMPARE(View_->PageControl->currentWidget(), View_->tshFaecherMatrix);
  QTRY_VERIFY(HasFocus(Subjects()->grdFaecher));
  Press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(View_->PageControl->currentWidget(), View_->tshSchuelerMatrix);
  QTRY_VERIFY(HasFocus(Students()->grdSchueler));
  // Strg+B opens the evaluation of the focused course.
  QVERIFY(Students()->btnBeurteilung->isVisible());
  Seams::SetNextDialogHandler([](QDialog* d) { d->reject(); });
  Press(Qt::Key_B, Qt::ControlModifier);
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QVERIFY(!CurrentFile->DataModified);
}

void ClassViewTest::subjectsMatrixByKeyboard() {
  CurrentFile->ColumnSettings[colBeurteilung].Visible = true;  // Strg+B below
  Pick("7c");
  View_->PageControl->setCurrentWidget(View_->tshFaecherMatrix);
  Subjects()->grdFaecher->setFocus();
  QTRY_VERIFY(HasFocus(Subjects()->grdFaecher));
  // No subject until the teacher picks one: the first arrow key takes the
  // first subject, as in the subject view.
  QCOMPARE(Subjects()->Fach(), -1);
  QCOMPARE(Courses()->RecordCount(), 0);
  Press(Qt::Key_Return);
  QVERIFY(HasFocus(Subjects()->grdFaecher));
  Press(Qt::Key_Down);
  QCOMPARE(Subjects()->FachHeaderLabel->text(), QString("De"));
  Press(Qt::Key_Return);
  QTRY_VERIFY(HasFocus(Courses()));
  QCOMPARE(Courses()->FocusedItem(), Col("grdLeistungenNote1"));
  // From inside the course grid: the next subject, and back.
  QSignalSpy next(Subjects()->btnNext, &QToolButton::clicked);
  Press(Qt::Key_Right, Qt::AltModifier);
  QCOMPARE(next.size(), 1);
  QCOMPARE(Subjects()->FachHeaderLabel->text(), QString("Ma"));
  Press(Qt::Key_Up, Qt::AltModifier);
  QCOMPARE(Subjects()->FachHeaderLabel->text(), QString("De"));
  Press(Qt::Key_Down, Qt::AltModifier);
  QCOMPARE(Subjects()->FachHeaderLabel->text(), QString("Ma"));
  QCOMPARE(Courses()->FocusedItem(), Col("grdLeistungenNote1"));
  Press(Qt::Key_Escape);
  QTRY_VERIFY(HasFocus(Subjects()->grdFaecher));
  Seams::SetNextDialogHandler([](QDialog* d) { d->reject(); });
  Press(Qt::Key_B, Qt::ControlModifier);
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QVERIFY(!CurrentFile->DataModified);
}

// The main window closes a view before it frees it: the close stores what
// the teacher typed last; the view's destruction writes nothing (its frames
// are going then).
void ClassViewTest::closingStoresTheOpenEditGoingDoesNot() {
  CurrentFile->Settings[PersonalnrEditable] = true;
  Pick("7c", true);
  View_->PageControl->setCurrentWidget(View_->tshFaecherMatrix);
  auto typeInto = [this](const char* text) {
    QVERIFY(Courses()->SetFocusedCell(0, Col("grdLeistungenPersonalnr")));
    Courses()->setFocus();
    QTest::keyClicks(Courses()->View(), text);
    QVERIFY(Courses()->IsEditing());
  };
  typeInto("Z");
  QCloseEvent close;
  QCoreApplication::sendEvent(View_, &close);
  QVERIFY(close.isAccepted());
  QCOMPARE(F::Student(0)->Personalnummer, std::string("Z"));
  typeInto("Y");
  delete View_;
  View_ = nullptr;
  QCOMPARE(F::Student(0)->Personalnummer, std::string("Z"));
}

QTEST_MAIN(ClassViewTest)
#include "ClassViewTest.moc"
