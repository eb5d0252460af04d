// How the class, subject and student views set up their grids and lists:
// the students matrix's course order and grade lists, columns the teacher
// hides, grouping, the double click that opens the evaluation, column widths
// and sorting, the remarks list that chooses nothing by itself, and the one
// length rule of short text fields.

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "ClassSubjectFixture.h"
#include "GuiTestSupport.h"
#include "classes_subjects/frameFachLeistungen.h"
#include "classes_subjects/frameFaecherFaecherMatrix.h"
#include "classes_subjects/frameKlassenAuswahl.h"
#include "classes_subjects/frameKlassenFaecherMatrix.h"
#include "classes_subjects/frameKlassenSchuelerMatrix.h"
#include "classes_subjects/viewFaecher.h"
#include "classes_subjects/viewKlassen.h"
#include "datafile/CoreModules.h"
#include "grading/CourseFields.h"
#include "options/unitGradelux.h"
#include "options/unitOptions.h"
#include "student/dialogEditZeugnisbeurteilung.h"
#include "student/dialogZeugnisbemerkung.h"
#include "student/frameSchuelerBemerkungen.h"
#include "student/frameSchuelerLeistungen.h"
#include "student/frameSchuelerZeugnisdaten.h"
#include "student/frameSchuelerZeugnisdetails.h"
#include "widgets/DataGrid.h"
#include "widgets/DialogSeams.h"
#include "widgets/NullableEditors.h"
#include "widgets/TextCodec.h"

using F = TClassSubjectFixture;
using Leistungen = TSchuelerLeistungenFrame;

namespace {
// Texts of one column in display order, after any sorting or grouping.
QStringList Shown(const TDataGrid* grid, int column) {
  QStringList out;
  for (int row = 0; row < grid->ShownRowCount(); ++row) out << grid->ShownText(row, column);
  return out;
}

// Opens the grid's header menu on a column and hands it to act, which picks
// an action; the menu closes afterwards whatever act did.
void WithHeaderMenu(TDataGrid* grid, int column, const std::function<void(QMenu*)>& act) {
  // The emitted signal must run the menu in a nested event loop. The zero timer fires inside that
  // loop, and seen has to be true already when the emit returns.
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    seen = menu != nullptr;
    if (menu) {
      act(menu);
      menu->close();
    }
  });
  QHeaderView* header = grid->Header();
  // The point lies 4 pixels into the column's header section, at half the header's height.
  emit header->customContextMenuRequested(
      QPoint(header->sectionViewportPosition(column) + 4, header->height() / 2));
  QVERIFY2(seen, "no header menu");
}

// Returns the "&Spalten" submenu, or null when the menu has none.
QMenu* ColumnsMenu(QMenu* menu) {
  for (QAction* a : menu->actions())
    if (a->menu() && a->text() == QStringLiteral("&Spalten")) return a->menu();
  return nullptr;
}

QStringList ColumnEntries(QMenu* menu) {
  QStringList out;
  // An empty list when the menu has no "&Spalten" submenu.
  if (QMenu* columns = ColumnsMenu(menu))
    for (QAction* a : columns->actions()) out << a->text();
  return out;
}
}  // namespace

// Tests build TKlassenView or TFaecherView frames over the fixture data, and inspect grid columns,
// header menus, focus and dialogs. Each test starts from a freshly built file and options.
class ViewColumnsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void studentsMatrixOrdersCoursesByPosition();
  void studentsMatrixGradeAndConductLists();
  void teacherHidesAndShowsColumns();
  void groupingKeptBetweenRuns();
  void doubleClickOpensTheEvaluationWhereItShould();
  void columnWidthsAndSorting_data();
  void columnWidthsAndSorting();
  void remarksChooseNothingByThemselves();
  void remarksTextWidthOfEachPage();
  void shortFieldsKeepLongerStoredTexts_data();
  void shortFieldsKeepLongerStoredTexts();

 private:
  void ShowClassView();
  // Focuses the class row, then the first subject of its subjects matrix.
  void Pick(const char* kuerzel);
  TDataGrid* Klassen() const { return View_->frmKlassenAuswahl->grdKlassen; }
  TKlassenSchuelerMatrixFrame* Students() const { return View_->frmSchuelerMatrix; }
  TDataGrid* StudentGrades() const { return Students()->frmSchuelerLeistungen->grdLeistungen; }
  TDataGrid* Courses() const { return View_->frmFaecherMatrix->FachLeistungenFrame->grdLeistungen; }

  std::unique_ptr<TGuiTestHome> Home_;
  std::unique_ptr<TScriptedSeams> Seams_;
  std::unique_ptr<QWidget> Window_;
  TKlassenView* View_ = nullptr;
};

void ViewColumnsTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  InitializeCoreModules();
  InitializeInstallationPaths();
}

void ViewColumnsTest::cleanupTestCase() { FinalizeInstallationPaths(); }

void ViewColumnsTest::init() {
  Seams_ = std::make_unique<TScriptedSeams>();
  CreateGradeluxOptions();
  // Spell checking is switched off for every test.
  GradeluxOptions->RechtschreibungAktiv = false;
  F::Build();
}

void ViewColumnsTest::cleanup() {
  Window_.reset();
  View_ = nullptr;
  FreeCurrentFile();
  FreeGradeluxOptions();
  Seams_.reset();
  // A fresh registry: no stored layout reaches the next test.
  Home_.reset();
  Home_ = std::make_unique<TGuiTestHome>();
}

// The window is 1200 by 700 and must become active, or the test fails.
void ViewColumnsTest::ShowClassView() {
  Window_ = std::make_unique<QWidget>();
  View_ = new TKlassenView(Window_.get());
  auto* layout = new QVBoxLayout(Window_.get());
  layout->addWidget(View_);
  Window_->resize(1200, 700);
  Window_->show();
  Window_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(Window_.get()));
}

void ViewColumnsTest::Pick(const char* kuerzel) {
  for (int row = 0; row < Klassen()->ShownRowCount(); ++row) {
    if (Klassen()->ShownText(row, 0) == kuerzel) {
      // The shown row is mapped to its record, because sorting and grouping reorder rows.
      Klassen()->SetFocusedRecordIndex(Klassen()->RecordOfShownRow(row));
      // The subjects matrix chooses no subject by itself.
      View_->frmFaecherMatrix->grdFaecher->FocusFirst();
      return;
    }
  }
  QFAIL(kuerzel);
}

void ViewColumnsTest::studentsMatrixOrdersCoursesByPosition() {
  TSchueler* anna = F::Student(0);
  const int positions[] = {3, 1, 2};  // De, Ma, De in list order
  // The lowest position, 1, belongs to Ma, then 2 to the second De, then 3 to the first De.
  // Ascending order therefore shows names Ma, De, De.
  for (int i = 0; i < 3; ++i) anna->Kursliste->Items(i)->Position = positions[i];
  ShowClassView();
  Pick("7c");
  const int position = StudentGrades()->ColumnOfItem(Leistungen::grdLeistungenPosition);
  QCOMPARE(StudentGrades()->SortColumn(), position);
  QCOMPARE(StudentGrades()->SortOrder(), Qt::AscendingOrder);
  QCOMPARE(Shown(StudentGrades(), position), (QStringList{"1", "2", "3"}));
  QCOMPARE(Shown(StudentGrades(), StudentGrades()->ColumnOfItem(Leistungen::grdLeistungenName)),
           (QStringList{"Ma", "De", "De"}));

  // A sort the teacher chose is kept instead.
  const int name = StudentGrades()->ColumnOfItem(Leistungen::grdLeistungenName);
  // The teacher's sort is set, then the view is rebuilt from scratch, and it must still be in
  // force.
  StudentGrades()->SetSortColumn(name, Qt::DescendingOrder);
  Window_.reset();
  ShowClassView();
  QCOMPARE(StudentGrades()->SortColumn(), name);
}

void ViewColumnsTest::studentsMatrixGradeAndConductLists() {
  auto* c = new TNote;  // a conduct grade after "X" in the table
  c->ID = 70;
  c->Kuerzel = "C";
  // Notenart 0 marks the new entry as a conduct grade.
  c->Notenart = 0;
  CurrentFile->Noten->Add(c);
  ShowClassView();
  Pick("7c");
  // All seven grade columns of the matrix show 12 drop-down rows, do not narrow the list while
  // typing, and sort their items.
  for (TKursFeld feld : {TKursFeld::Note1, TKursFeld::Note2, TKursFeld::Note3, TKursFeld::Note4,
                         TKursFeld::Note5, TKursFeld::Endnote1, TKursFeld::Endnote2}) {
    const TGridColumn& column =
        StudentGrades()->Column(StudentGrades()->ColumnOfItem(ItemOf(TKursGrid::Schueler, feld)));
    QCOMPARE(column.DropDownRows, 12);
    QVERIFY2(!column.DropDownOnType, qPrintable(column.Name));
    QVERIFY(column.SortItems);
  }
  // Only the matrix changes them: the student view's frame narrows as typed.
  Leistungen own;
  QVERIFY(own.grdLeistungen->Column(own.grdLeistungen->ColumnOfItem(Leistungen::grdLeistungenNote1))
              .DropDownOnType);

  for (TFixedComboBox* box : {Students()->frmSchuelerZeugnisdetails->cbxVerhalten,
                              Students()->frmSchuelerZeugnisdetails->cbxMitarbeit}) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    // "C" was added after "X" but is listed first, so both conduct boxes show their items sorted.
    QCOMPARE(items, (QStringList{"C", "SG", "X"}));
  }
}

void ViewColumnsTest::teacherHidesAndShowsColumns() {
  CurrentFile->ColumnSettings[colMahnung].Visible = false;  // the office hides it
  ShowClassView();
  Pick("7c");
  // Columns are looked up by name, so their indices do not depend on order.
  const int merkmal = View_->frmFaecherMatrix->FachLeistungenFrame->Col("grdLeistungenMerkmal");
  const int mahnung = View_->frmFaecherMatrix->FachLeistungenFrame->Col("grdLeistungenMahnung");
  QVERIFY(Courses()->IsColumnVisible(merkmal));
  WithHeaderMenu(Courses(), merkmal, [&](QMenu* menu) {
    const QStringList entries = ColumnEntries(menu);
    QVERIFY(entries.contains("Merkmal"));
    QVERIFY2(!entries.contains("Mahnung"), "a column the file hides is offered");
    for (QAction* a : ColumnsMenu(menu)->actions())
      if (a->text() == "Merkmal") a->trigger();
  });
  // Hiding removes the column from the shown columns, not only from view.
  QVERIFY(!Courses()->IsColumnVisible(merkmal));
  QVERIFY(!Courses()->ShownColumns().contains(merkmal));

  // Another class applies the file's settings again: the teacher's choice stays,
  // and it is kept between runs.
  Pick("5a");
  Pick("7c");
  QVERIFY(!Courses()->IsColumnVisible(merkmal));
  // The view is rebuilt after the file shows Mahnung again. Merkmal stays hidden as the teacher
  // chose, and Mahnung is visible.
  Window_.reset();
  CurrentFile->ColumnSettings[colMahnung].Visible = true;
  ShowClassView();
  Pick("7c");
  QVERIFY(!Courses()->IsColumnVisible(merkmal));
  QVERIFY(Courses()->IsColumnVisible(mahnung));

  // Shown again from the same menu; and a column the file hides stays hidden
  // whatever the teacher chose.
  WithHeaderMenu(Courses(), 0, [&](QMenu* menu) {
    for (QAction* a : ColumnsMenu(menu)->actions())
      if (a->text() == "Merkmal") {
        // An unchecked entry reflects the hidden column.
        QVERIFY(!a->isChecked());
        a->trigger();
      }
  });
  QVERIFY(Courses()->IsColumnVisible(merkmal));
  // The file's setting takes effect on the next Pick and hides Merkmal over the teacher's choice.
  CurrentFile->ColumnSettings[colMerkmal].Visible = false;
  Pick("5a");
  QVERIFY(!Courses()->IsColumnVisible(merkmal));
}

void ViewColumnsTest::groupingKeptBetweenRuns() {
  ShowClassView();
  QVERIFY(Klassen()->Options().AllowGrouping);
  Pick("7c");
  const int art = View_->frmFaecherMatrix->FachLeistungenFrame->Col("grdLeistungenUnterrichtsart");
  WithHeaderMenu(Courses(), art, [](QMenu* menu) {
    for (QAction* a : menu->actions())
      if (a->text() == "Nach dieser Spalte gruppieren") a->trigger();
  });
  // Grouping by Unterrichtsart must survive rebuilding the class view.
  QCOMPARE(Courses()->GroupColumn(), art);
  Window_.reset();
  ShowClassView();
  QCOMPARE(Courses()->GroupColumn(), art);

  // The subject view groups by Note1 and keeps that too.
  Window_.reset();
  Window_ = std::make_unique<QWidget>();
  auto* subjects = new TFaecherView(Window_.get());
  TFachLeistungenFrame* frame = subjects->frmFaecherMatrix->FachLeistungenFrame;
  QVERIFY(frame->grdLeistungen->Options().AllowGrouping);
  frame->grdLeistungen->SetGroupColumn(frame->Col("grdLeistungenNote1"));
  Window_.reset();
  Window_ = std::make_unique<QWidget>();
  // The second TFaecherView is built from nothing, so its grouping can only come from the stored
  // layout.
  subjects = new TFaecherView(Window_.get());
  frame = subjects->frmFaecherMatrix->FachLeistungenFrame;
  QCOMPARE(frame->grdLeistungen->GroupColumn(), frame->Col("grdLeistungenNote1"));
}

void ViewColumnsTest::doubleClickOpensTheEvaluationWhereItShould() {
  // An editable Personalnr cell tests the case of an editable cell in a class graded in words.
  CurrentFile->Settings[PersonalnrEditable] = true;
  CurrentFile->ColumnSettings[colBeurteilung].Visible = true;
  ShowClassView();
  TFachLeistungenFrame* frame = View_->frmFaecherMatrix->FachLeistungenFrame;
  QTableView* view = Courses()->View();
  // From another cell of the row, as a teacher double-clicks a cell that is
  // not yet the current one.
  auto dblClick = [&](int record, const char* column) {
    // The target cell's rectangle is taken first. Focus then moves to Kursname, so the double
    // click lands on a cell that is not current.
    QVERIFY(Courses()->SetFocusedCell(record, frame->Col(column)));
    const QRect cell = view->visualRect(view->currentIndex());
    QVERIFY(Courses()->SetFocusedCell(record, frame->Col("grdLeistungenKursname")));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  };
  // Types the text into the evaluation dialog and confirms it with OK.
  auto answerWith = [](const char* text) {
    Seams::SetNextDialogHandler([text](QDialog* d) {
      auto* dlg = qobject_cast<TEditZeugnisbeurteilungDlg*>(d);
      QVERIFY(dlg);
      dlg->edtText->setPlainText(text);
      dlg->btnOK->click();
    });
  };

  // Graded in words: any cell, an editable one included.
  Pick("6b");
  answerWith("liest gern");
  dblClick(0, "grdLeistungenPersonalnr");
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QVERIFY(!Courses()->IsEditing());
  // The confirmed text is stored on the course.
  QCOMPARE(F::Course(3, "Ma")->Beurteilung, std::string("liest gern"));

  // Graded: a grade cell keeps its double click for the grade (the editor
  // that opens is the real session test's) ...
  Pick("7c");
  // The dialog count is taken before, so the grade cell's double click can be shown to open no
  // dialog.
  const int before = int(Seams::ExecutedDialogs().size());
  dblClick(0, "grdLeistungenNote1");
  // Closes the grade editor that the double click opened.
  Courses()->CancelEditor();
  QCOMPARE(int(Seams::ExecutedDialogs().size()), before);
  // ... and a cell that cannot be edited opens the evaluation.
  answerWith("rechnet sicher");
  dblClick(0, "grdLeistungenSchuelerNachname");
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  // Exactly one more dialog ran: the evaluation.
  QCOMPARE(int(Seams::ExecutedDialogs().size()), before + 1);
}

void ViewColumnsTest::columnWidthsAndSorting_data() {
  QTest::addColumn<bool>("subjectView");
  QTest::addColumn<QString>("column");
  QTest::addColumn<bool>("fixedWidth");
  QTest::addColumn<bool>("sortable");
  // The class and subject views differ. Note1 is fixed in width only in the class view. Niveau is
  // fixed in both, but sortable only in the subject view. The Zusatznote1 and Vornote columns are
  // sortable only in the class view.
  QTest::newRow("class: Note1") << false << "grdLeistungenNote1" << true << false;
  QTest::newRow("class: Endnote2") << false << "grdLeistungenEndnote2" << true << false;
  QTest::newRow("class: Zusatznote1") << false << "grdLeistungenZusatznote1" << false << true;
  QTest::newRow("class: Vornote") << false << "grdLeistungenVornote" << false << true;
  QTest::newRow("class: Niveau") << false << "grdLeistungenNiveau" << true << false;
  QTest::newRow("subjects: Note1") << true << "grdLeistungenNote1" << false << false;
  QTest::newRow("subjects: Niveau") << true << "grdLeistungenNiveau" << true << true;
  QTest::newRow("subjects: Zusatznote1") << true << "grdLeistungenZusatznote1" << false << false;
  QTest::newRow("subjects: Vornote") << true << "grdLeistungenVornote" << false << false;
}

void ViewColumnsTest::columnWidthsAndSorting() {
  QFETCH(bool, subjectView);
  QFETCH(QString, column);
  QFETCH(bool, fixedWidth);
  QFETCH(bool, sortable);
  Window_ = std::make_unique<QWidget>();
  TFachLeistungenFrame* frame =
      subjectView ? (new TFaecherView(Window_.get()))->frmFaecherMatrix->FachLeistungenFrame
                  : (new TKlassenView(Window_.get()))->frmFaecherMatrix->FachLeistungenFrame;
  // A negative index would mean the name is unknown, so it is checked first.
  const int c = frame->Col(column.toLatin1().constData());
  QVERIFY(c >= 0);
  QCOMPARE(frame->grdLeistungen->Column(c).FixedWidth, fixedWidth);
  // FixedWidth maps to the header's Fixed resize mode, and everything else to Interactive.
  QCOMPARE(frame->grdLeistungen->Header()->sectionResizeMode(c),
           fixedWidth ? QHeaderView::Fixed : QHeaderView::Interactive);
  QCOMPARE(frame->grdLeistungen->Column(c).Sortable, sortable);
}

void ViewColumnsTest::remarksChooseNothingByThemselves() {
  TSchueler* anna = F::Student(0);
  for (const char* text : {"erste", "zweite"}) {
    auto* remark = new TBemerkung;
    remark->Text = text;
    anna->Bemerkungen->Add(remark);
  }
  TSchuelerBemerkungenFrame frame;
  frame.show();
  frame.SetSchueler(anna);
  // -1 means no remark is chosen. Edit and delete need a chosen remark, while delete-all only
  // needs the list to be non-empty.
  QCOMPARE(frame.grdBemerkungen->FocusedRecordIndex(), -1);
  QVERIFY(!frame.btnEditieren->isEnabled());
  QVERIFY(!frame.btnLoeschen->isEnabled());
  QVERIFY(frame.btnAllesLoeschen->isEnabled());
  // Tabbing into the list chooses nothing either.
  frame.grdBemerkungen->View()->setFocus(Qt::TabFocusReason);
  QCOMPARE(frame.grdBemerkungen->FocusedRecordIndex(), -1);

  // "Hinzufügen" without a chosen remark puts the new one in front.
  Seams::SetNextDialogHandler([](QDialog* d) {
    auto* dlg = qobject_cast<TBemerkungDlg*>(d);
    QVERIFY(dlg);
    dlg->edtText->setPlainText("neue");
    dlg->btnOK->click();
  });
  frame.btnHinzufuegen->click();
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  // The new remark is at index 0, ahead of the two existing ones, for three in all.
  QCOMPARE(anna->Bemerkungen->Items(0)->Text, std::string("neue"));
  QCOMPARE(anna->Bemerkungen->Count(), 3);
  // The remark just added is the chosen one.
  QCOMPARE(frame.grdBemerkungen->FocusedRecordIndex(), 0);
  QVERIFY(frame.btnEditieren->isEnabled());
}

void ViewColumnsTest::remarksTextWidthOfEachPage() {
  TSchuelerZeugnisdatenFrame page;
  TDataGrid* onPage = page.frmSchuelerBemerkungen->grdBemerkungen;
  // The text column is 287 pixels wide on the report-data page, and 265 in the students matrix.
  QCOMPARE(onPage->ColumnWidth(onPage->ColumnByName("grdBemerkungenText")), 287);
  ShowClassView();
  TDataGrid* inMatrix = Students()->frmSchuelerBemerkungen->grdBemerkungen;
  QCOMPARE(inMatrix->ColumnWidth(inMatrix->ColumnByName("grdBemerkungenText")), 265);
}

void ViewColumnsTest::shortFieldsKeepLongerStoredTexts_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("keys");  // "<" is Backspace
  QTest::addColumn<QString>("expected");
  // The limit is 8 characters. "bilingua" fills it, so a ninth character is dropped. The stored
  // 10-character "Förderkurs" is shown whole and cannot grow. Backspace still shortens it to 8
  // characters, then 7.
  QTest::newRow("typing up to the limit") << ""
                                          << "bilingua"
                                          << "bilingua";
  QTest::newRow("no ninth character") << ""
                                      << "bilingual"
                                      << "bilingua";
  QTest::newRow("longer stored text shown whole") << "Förderkurs"
                                                  << ""
                                                  << "Förderkurs";
  QTest::newRow("not longer by typing") << "Förderkurs"
                                        << "x"
                                        << "Förderkurs";
  QTest::newRow("but shortened") << "Förderkurs"
                                 << "<<"
                                 << "Förderku";
  QTest::newRow("and shortened further") << "Förderkurs"
                                         << "<<<"
                                         << "Förderk";
}

void ViewColumnsTest::shortFieldsKeepLongerStoredTexts() {
  QFETCH(QString, stored);
  QFETCH(QString, keys);
  QFETCH(QString, expected);
  // The remark dialog's Merkmal, and the grid's editor, share the rule.
  TBemerkungDlg dialog;
  // Text set by code is not cut to the limit.
  dialog.SetMerkmal(stored);
  QCOMPARE(dialog.edtMerkmal->text(), stored);
  dialog.show();
  dialog.edtMerkmal->setFocus();
  // Moves the cursor to the end without selecting, so typing appends and Backspace removes the
  // last character.
  dialog.edtMerkmal->end(false);
  for (QChar k : keys) {
    if (k == QLatin1Char('<'))
      QTest::keyClick(dialog.edtMerkmal, Qt::Key_Backspace);
    else
      QTest::keyClicks(dialog.edtMerkmal, QString(k));
  }
  QCOMPARE(dialog.edtMerkmal->text(), expected);

  QLineEdit edit;
  // The same 8-character limit applied to a plain QLineEdit must give the same results as the
  // dialog's field.
  LimitTypedLength(&edit, 8);
  edit.setText(stored);
  edit.end(false);
  for (QChar k : keys) {
    if (k == QLatin1Char('<'))
      QTest::keyClick(&edit, Qt::Key_Backspace);
    else
      QTest::keyClicks(&edit, QString(k));
  }
  // Both editors end with the same text for each row.
  QCOMPARE(edit.text(), expected);
}

QTEST_MAIN(ViewColumnsTest)
#include "ViewColumnsTest.moc"
