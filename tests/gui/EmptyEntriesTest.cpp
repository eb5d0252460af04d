// A data file whose tables hold empty (nil) entries, as the file reader keeps
// them: each view opens it, and a course row can be focused and edited.

#include <QApplication>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

#include "ClassSubjectFixture.h"
#include "GuiTestSupport.h"
#include "classes_subjects/frameFachLeistungen.h"
#include "classes_subjects/frameFaecherFaecherMatrix.h"
#include "classes_subjects/frameKlassenAuswahl.h"
#include "classes_subjects/frameKlassenFaecherMatrix.h"
#include "classes_subjects/viewFaecher.h"
#include "classes_subjects/viewKlassen.h"
#include "datafile/CoreModules.h"
#include "grading/CourseFields.h"
#include "options/unitGradelux.h"
#include "options/unitOptions.h"
#include "student/frameSchuelerAuswahl.h"
#include "student/frameSchuelerLeistungen.h"
#include "student/frameSchuelerZeugnisdaten.h"
#include "student/viewSchueler.h"
#include "widgets/DataGrid.h"

using F = TClassSubjectFixture;

namespace {
// A nil entry before and after the real ones of every table of the file.
void AddEmptyEntries(TGradeluxDatei& file) {
  // Ten lookup tables and the class list each get a nil at index 0 and another at the end, so any
  // loop over a table meets a null first and last. EditAnnasCourse relies on this: it expects the
  // Unterrichtsart pick list to be two shorter than the table.
  for (TVelquinArrayList* table : std::initializer_list<TVelquinArrayList*>{
           file.Noten.get(), file.Unterrichtsarten.get(), file.Fachstati.get(), file.Niveaus.get(),
           file.Abschluesse.get(), file.Abschlussarten.get(), file.Versetzungsarten.get(),
           file.Empfehlungen.get(), file.Zeugnisbeurteilungen.get(), file.ZeugnisBemerkungen.get(),
           file.KlassenListe.get()}) {
    table->Insert(0, nullptr);
    table->Add(nullptr);
  }
  // Students and courses after the real ones, so that the indices stay.
  file.SchuelerListe->Add(nullptr);
  // Items(0) is read after the trailing nil was appended, so it is still the first real student.
  // Her course list gets only a trailing nil, which leaves course 0 where studentView edits it.
  file.SchuelerListe->Items(0)->Kursliste->Add(nullptr);
}

// Types a text into a cell and posts it with Return.
void TypeIntoCell(TDataGrid* grid, int record, int column, const QString& text) {
  // On failure, QVERIFY returns from this helper only. The failure is recorded, but the calling
  // test goes on to its own checks.
  QVERIFY(grid->SetFocusedCell(record, column));
  grid->View()->setFocus();
  // The focus widget is looked up again for every key. If the first key opens a cell editor and
  // focus moves into it, the remaining keys follow it there.
  for (const QChar c : text) QTest::keyClicks(QApplication::focusWidget(), QString(c));
  QVERIFY(grid->IsEditing());
  // Return goes to the focused editor and posts the typed text into the record.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// Walks the shown rows, so any sorting of the grid is handled, and returns the record behind the
// first row whose text matches. It returns -1 when none does; EditAnnasCourse rejects that, while
// classView passes the result straight on.
int RecordOf(TDataGrid* grid, int column, const QString& text) {
  for (int row = 0; row < grid->ShownRowCount(); ++row)
    if (grid->ShownText(row, column) == text) return grid->RecordOfShownRow(row);
  return -1;
}
}  // namespace

// Each slot gets a freshly built fixture file with the nil entries added (init) and loses its
// window, file and options in cleanup. The home folder and installation paths live for the whole
// run.
class EmptyEntriesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void studentView();
  void classView();
  void subjectView();

 private:
  // Shows the view in a window of its own.
  template <class TView>
  TView* Show(TView*& current);
  // Anna's Ma course in a course grid of the class or subject view: focused,
  // given the grade "2", its pick lists those of her class.
  void EditAnnasCourse(TFachLeistungenFrame* frame);

  std::unique_ptr<TGuiTestHome> Home_;
  std::unique_ptr<TScriptedSeams> Seams_;
  std::unique_ptr<QWidget> Window_;
};

void EmptyEntriesTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  InitializeCoreModules();
  InitializeInstallationPaths();
}

void EmptyEntriesTest::cleanupTestCase() { FinalizeInstallationPaths(); }

void EmptyEntriesTest::init() {
  Seams_ = std::make_unique<TScriptedSeams>();
  CreateGradeluxOptions();
  GradeluxOptions->RechtschreibungAktiv = false;
  F::Build();
  // Runs on the built file, so every view a slot opens sees the nils from the start.
  AddEmptyEntries(*CurrentFile);
}

void EmptyEntriesTest::cleanup() {
  // The window and its views go first, while the data file they show still exists.
  Window_.reset();
  FreeCurrentFile();
  FreeGradeluxOptions();
  Seams_.reset();
}

template <class TView>
TView* EmptyEntriesTest::Show(TView*& current) {
  // Assigning a new window deletes the previous one. current is one of the program-wide view
  // pointers, so code that reads it finds this view. The function returns nullptr when the window
  // never becomes active, and each caller checks that with QVERIFY.
  Window_ = std::make_unique<QWidget>();
  auto* view = new TView(Window_.get());
  current = view;
  auto* layout = new QVBoxLayout(Window_.get());
  layout->addWidget(view);
  Window_->resize(1200, 700);
  Window_->show();
  Window_->activateWindow();
  if (!QTest::qWaitForWindowActive(Window_.get())) return nullptr;
  return view;
}

void EmptyEntriesTest::EditAnnasCourse(TFachLeistungenFrame* frame) {
  TDataGrid* grid = frame->grdLeistungen;
  // Anna is found by her last name, because the grid's row order is not fixed.
  const int record = RecordOf(grid, frame->Col(TKursFeld::Nachname), "Muster");
  QVERIFY(record >= 0);
  const int note1 = frame->Col(TKursFeld::Note1);
  TypeIntoCell(grid, record, note1, "2");
  QCOMPARE(frame->FocusedKurs()->IDNote1, int32_t(F::G2));
  // The Note1 pick list holds exactly her class's three grades, with no entry for the nils.
  QCOMPARE(grid->Column(note1).Items, (QStringList{"1", "2", "SG"}));
  QCOMPARE(grid->Column(frame->Col(TKursFeld::Unterrichtsart)).Items.size(),
           CurrentFile->Unterrichtsarten->Count() - 2);
}

void EmptyEntriesTest::studentView() {
  TSchuelerView* view = Show(CurrentSchuelerView);
  QVERIFY(view);
  // Record 0 is the fixture's first student, and her course 0 is the row typed into below.
  view->frmSchuelerAuswahl->grdSchueler->SetFocusedRecordIndex(0);
  view->OpenFocusedSchueler();
  TSchuelerLeistungenFrame* frame = view->frmSchuelerZeugnisdaten->frmSchuelerLeistungen;
  TDataGrid* grid = frame->grdLeistungen;
  const int note1 = grid->ColumnOfItem(ItemOf(TKursGrid::Schueler, TKursFeld::Note1));
  TypeIntoCell(grid, 0, note1, "2");
  QCOMPARE(F::Student(0)->Kursliste->Items(0)->IDNote1, int32_t(F::G2));
  QCOMPARE(grid->Column(note1).Items, (QStringList{"1", "2", "SG"}));
}

void EmptyEntriesTest::classView() {
  TKlassenView* view = Show(CurrentKlassenView);
  QVERIFY(view);
  TDataGrid* klassen = view->frmKlassenAuswahl->grdKlassen;
  // "7c" is the fixture class whose row is focused before SelectKlasse loads it.
  klassen->SetFocusedRecordIndex(RecordOf(klassen, 0, "7c"));
  view->SelectKlasse();
  view->PageControl->setCurrentWidget(view->tshFaecherMatrix);
  view->frmFaecherMatrix->grdFaecher->FocusFirst();  // De
  EditAnnasCourse(view->frmFaecherMatrix->FachLeistungenFrame);
}

void EmptyEntriesTest::subjectView() {
  TFaecherView* view = Show(CurrentFaecherView);
  QVERIFY(view);
  TDataGrid* list = view->frmFaecherMatrix->grdFaecher;
  // The Ma row is chosen by its text; the course grid then shows Ma's courses.
  list->SetFocusedRecordIndex(RecordOf(list, 0, "Ma"));
  EditAnnasCourse(view->frmFaecherMatrix->FachLeistungenFrame);
}

QTEST_MAIN(EmptyEntriesTest)
#include "EmptyEntriesTest.moc"
