// The view "Offene Einträge" in the main window: the list and its counts
// following changes and undo, Enter taking the teacher into the class view's
// subjects matrix with the editor open, F3 and Shift+F3 walking the entries,
// and the welcome page's link.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QtTest>

#include <tuple>

#include <memory>

#include "GuiTestSupport.h"
#include "app/AppViews.h"
#include "app/formMain.h"
#include "app/viewWelcome.h"
#include "classes_subjects/frameFachLeistungen.h"
#include "classes_subjects/frameFaecherFaecherMatrix.h"
#include "classes_subjects/frameKlassenFaecherMatrix.h"
#include "classes_subjects/viewFaecher.h"
#include "classes_subjects/viewKlassen.h"
#include "classes_subjects/viewOffeneEintraege.h"
#include "datafile/CoreModules.h"
#include "datafile/DataFileSummary.h"
#include "datafile/EditHistory.h"
#include "options/unitGradelux.h"
#include "options/unitOptions.h"
#include "student/frameSchuelerZeugnisdaten.h"
#include "student/frameSchuelerZeugnisdetails.h"
#include "student/viewSchueler.h"
#include "widgets/DataGrid.h"
#include "widgets/EditHistoryNotifier.h"
#include "widgets/NullableEditors.h"

namespace {
enum : int32_t { G1 = 1, G2 = 2, G3 = 3, GX = 9 };

template <class T>
T* Add(TVelquinArrayList& list) {
  auto* element = new T;
  list.Add(element);
  return element;
}

// Class 7c (kind 1) with Muster Anna (De: Note 1 open) and Berg Cleo (De:
// Note 1 open, Ma: Endnote 1 open; conduct not chosen); with words, class
// 6b (kind 2) with Wort Wim, whose Ma lacks its evaluation text.
void BuildFile(bool withWords) {
  TGradeluxDatei& f = *CurrentFile;
  auto* k7 = Add<TKlasse>(*f.KlassenListe);
  k7->ID = 30;
  k7->Kuerzel = "7c";
  k7->Notenart = 1;
  for (auto [id, kuerzel, kind] :
       {std::tuple{G1, "1", 1}, {G2, "2", 1}, {G3, "3", 1}, {GX, "X", 0}}) {
    auto* n = Add<TNote>(*f.Noten);
    n->ID = id;
    n->Kuerzel = kuerzel;
    n->Notenart = kind;
  }
  auto student = [&](const char* last, const char* first, int32_t klasse, bool conduct) {
    auto* s = Add<TSchueler>(*f.SchuelerListe);
    s->Nachname = last;
    s->Vorname = first;
    s->IDKlasse = klasse;
    s->IDVerhalten = conduct ? GX : -1;
    s->IDMitarbeit = GX;
    return s;
  };
  auto course = [](TSchueler* s, const char* kuerzel, int32_t fach, int open) {
    auto* k = Add<TKurs>(*s->Kursliste);
    k->Kuerzel = kuerzel;
    k->FachID = fach;
    for (const TGradeField& g : GradeFields) k->*g.Field = -1;
    if (open >= 0) k->*GradeFields[static_cast<size_t>(open)].Field = 0;
    k->Beurteilung = "gut";
    return k;
  };
  course(student("Muster", "Anna", 30, true), "De", 1, 0);
  TSchueler* cleo = student("Berg", "Cleo", 30, false);
  course(cleo, "De", 1, 0);
  course(cleo, "Ma", 3, 5);
  if (withWords) {
    auto* k6 = Add<TKlasse>(*f.KlassenListe);
    k6->ID = 20;
    k6->Kuerzel = "6b";
    k6->Notenart = 2;
    course(student("Wort", "Wim", 20, true), "Ma", 3, -1)->Beurteilung = "";
  }
  f.FilePath = "/nirgends/test.mym";
  f.DataModified = false;
}

TKurs* Course(int student, int index) {
  return CurrentFile->SchuelerListe->Items(student)->Kursliste->Items(index);
}
}  // namespace

class OpenEntriesViewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void listCountsAndFollowsChangesAndUndo();
  void enterOpensTheFieldAndTypingStoresIt();
  void f3WalksTheEntriesAndWraps();
  void f3OnConductGoesToWeitereDaten();
  void f3ReachesAWordsClassGradeInTheSubjectView();
  void welcomeLinkOpensTheView();

 private:
  void Open(bool withWords);
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  TOffeneEintraegeView* View() const { return CurrentOffeneEintraegeView; }
  QString Status() const { return Form_->StatusNoticeText(); }
  // The course grid of the class view's subjects matrix.
  static TFachLeistungenFrame* Matrix() {
    return CurrentKlassenView->frmFaecherMatrix->FachLeistungenFrame;
  }

  std::unique_ptr<TGuiTestHome> Home_;
  std::unique_ptr<TScriptedSeams> Seams_;
  std::unique_ptr<TMainForm> Form_;
};

void OpenEntriesViewTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  InitializeCoreModules();
  InitializeInstallationPaths();
}

void OpenEntriesViewTest::cleanupTestCase() { FinalizeInstallationPaths(); }

void OpenEntriesViewTest::init() {
  Seams_ = std::make_unique<TScriptedSeams>();
  CreateGradeluxOptions();
  GradeluxOptions->RechtschreibungAktiv = false;
}

void OpenEntriesViewTest::cleanup() {
  Form_.reset();
  FreeGradeluxOptions();
  Seams_.reset();
}

void OpenEntriesViewTest::Open(bool withWords) {
  Form_ = std::make_unique<TMainForm>();
  RegisterClassSubjectViews(*Form_);
  CreateCurrentFile();
  BuildFile(withWords);
  Form_->resize(1200, 800);
  Form_->show();
  Form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(Form_.get()));
  Form_->RefreshFileInfo();
}

void OpenEntriesViewTest::Key(int key, Qt::KeyboardModifiers modifiers) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Form_.get();
  QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

void OpenEntriesViewTest::listCountsAndFollowsChangesAndUndo() {
  Open(true);
  Key(Qt::Key_F7);
  QVERIFY(View());
  TDataGrid* grid = View()->grdEintraege;
  QCOMPARE(grid->RecordCount(), 5);
  QCOMPARE(OpenEntriesTracker().Entries().GradeCount(), CountMissingGrades(*CurrentFile));
  QCOMPARE(View()->lblAnzahl->text(),
           QString("5 offene Einträge: 3 Noten, 1 Beurteilung, 1 Verhalten oder Mitarbeit"));
  // Grouped by class, each group row with its count; the entries in walking order.
  QVERIFY(grid->IsGroupRow(0));
  QVERIFY2(grid->ShownText(0, 0).contains("6b") || grid->ShownText(0, 0).contains("7c"),
           qPrintable(grid->ShownText(0, 0)));
  QStringList fields;
  for (int record : grid->RecordsInShownOrder()) {
    const int row = [&] {
      for (int r = 0; r < grid->ShownRowCount(); ++r)
        if (grid->RecordOfShownRow(r) == record) return r;
      return -1;
    }();
    fields << grid->ShownText(row, 4);
  }
  QVERIFY2(fields.contains("Schriftl. Note 1") && fields.contains("Endnote 1") &&
               fields.contains("Beurteilung") && fields.contains("Verhalten"),
           qPrintable(fields.join(", ")));

  // The focused entry stays focused while one before it is filled.
  const int last = OpenEntriesTracker().Entries().Count() - 1;
  View()->FocusEntry(last);
  const TOpenKey focused = OpenEntriesTracker().Entries().Entries()[last].Key;
  SetWithUndo(CurrentHistory(), Course(0, 0)->IDNote1, int32_t(G2), "Schriftl. Note 1 ändern");
  QCOMPARE(grid->RecordCount(), 4);
  QCOMPARE(View()->lblAnzahl->text(),
           QString("4 offene Einträge: 2 Noten, 1 Beurteilung, 1 Verhalten oder Mitarbeit"));
  QCOMPARE(OpenEntriesTracker().Entries().Entries()[grid->FocusedRecordIndex()].Key, focused);
  QVERIFY(EditHistoryNotifier().Undo());
  QCOMPARE(grid->RecordCount(), 5);
  QVERIFY(EditHistoryNotifier().Redo());
  QCOMPARE(grid->RecordCount(), 4);
}

void OpenEntriesViewTest::enterOpensTheFieldAndTypingStoresIt() {
  Open(false);
  QVERIFY(Form_->ShowOffeneEintraegeView());
  const TOpenEntries& open = OpenEntriesTracker().Entries();
  // Berg Cleo's Endnote 1 in Ma: the last grade of the walking order.
  int target = -1;
  for (int i = 0; i < open.Count(); ++i)
    if (open.Entries()[i].Field == TOpenField::Endnote1) target = i;
  QVERIFY(target >= 0);
  TKurs* ma = open.Entries()[target].Kurs;
  View()->FocusEntry(target);
  QTest::keyClick(View()->grdEintraege->View(), Qt::Key_Return);
  QTRY_VERIFY(CurrentKlassenView);
  QCOMPARE(CurrentKlassenView->PageControl->currentWidget(), CurrentKlassenView->tshFaecherMatrix);
  QCOMPARE(Matrix()->FocusedKurs(), ma);
  QCOMPARE(Matrix()->grdLeistungen->ColumnOfItem(Matrix()->grdLeistungen->FocusedItem()),
           Matrix()->Col("grdLeistungenEndnote1"));
  QVERIFY(Matrix()->grdLeistungen->IsEditing());
  QTest::keyClicks(QApplication::focusWidget(), "3");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QCOMPARE(ma->IDEndnote1, int32_t(G3));
  QCOMPARE(OpenEntriesTracker().Entries().GradeCount(), 2);
}

void OpenEntriesViewTest::f3WalksTheEntriesAndWraps() {
  Open(false);
  const int count = OpenEntriesTracker().Entries().Count();
  QCOMPARE(count, 4);  // De of both, Ma's Endnote 1, Cleo's conduct
  const std::vector<TOpenEntry> entries = OpenEntriesTracker().Entries().Entries();
  for (int i = 0; i < count; ++i) {
    Key(Qt::Key_F3);
    const TOpenEntry& e = entries[static_cast<size_t>(i)];
    if (IsStudentField(e.Field)) {
      QTRY_VERIFY(CurrentSchuelerView);
      QCOMPARE(CurrentSchuelerView->frmSchuelerZeugnisdaten->Schueler(), e.Schueler);
    } else {
      QTRY_VERIFY(CurrentKlassenView);
      QCOMPARE(Matrix()->FocusedKurs(), e.Kurs);
      QVERIFY(Matrix()->grdLeistungen->IsEditing());
    }
  }
  // Passing an entry by leaves it open: the editor F3 opened writes nothing.
  QCOMPARE(CountMissingGrades(*CurrentFile), 3);
  QVERIFY(!CurrentFile->DataModified);
  Key(Qt::Key_F3);
  QTRY_VERIFY(CurrentKlassenView);
  QCOMPARE(Matrix()->FocusedKurs(), entries[0].Kurs);
  QCOMPARE(Status(), QString("Vom Anfang an fortgesetzt"));
  Key(Qt::Key_F3, Qt::ShiftModifier);
  QTRY_VERIFY(CurrentSchuelerView);
  QCOMPARE(Status(), QString("Vom Ende her fortgesetzt"));

  // F3, grade, F3, grade, ... fills every grade from the keyboard.
  Form_->ShowWelcomeView();
  for (const char* grade : {"1", "2", "3"}) {
    Key(Qt::Key_F3);
    QTRY_VERIFY(CurrentKlassenView);
    QTest::keyClicks(QApplication::focusWidget(), grade);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  QCOMPARE(CountMissingGrades(*CurrentFile), 0);
  // Berg before Muster in De; Enter moved on to the next cell, F3 went on from there.
  QCOMPARE(Course(1, 0)->IDNote1, int32_t(G1));
  QCOMPARE(Course(0, 0)->IDNote1, int32_t(G2));
  QCOMPARE(Course(1, 1)->IDEndnote1, int32_t(G3));
  // Then conduct: with it chosen nothing is open, and F3 says so.
  SetWithUndo(CurrentHistory(), CurrentFile->SchuelerListe->Items(1)->IDVerhalten, int32_t(GX),
              "Verhalten ändern");
  QCOMPARE(OpenEntriesTracker().Entries().Count(), 0);
  Key(Qt::Key_F3);
  QCOMPARE(Status(), QString("Alle Einträge ausgefüllt"));
}

void OpenEntriesViewTest::f3OnConductGoesToWeitereDaten() {
  Open(false);
  Key(Qt::Key_F3, Qt::ShiftModifier);  // from nowhere backwards: the last entry
  QTRY_VERIFY(CurrentSchuelerView);
  TSchuelerZeugnisdatenFrame* data = CurrentSchuelerView->frmSchuelerZeugnisdaten;
  QCOMPARE(data->Schueler(), CurrentFile->SchuelerListe->Items(1));
  QCOMPARE(data->PageControl->currentWidget(), data->tshBemerkungen);
  QTRY_VERIFY(data->frmSchuelerZeugnisdetails->cbxVerhalten->hasFocus());
}

// A class graded in words: its open grade counts, and F3 opens it where its
// column is shown, in the subject view; the next F3 goes on from there.
void OpenEntriesViewTest::f3ReachesAWordsClassGradeInTheSubjectView() {
  Open(true);
  TKurs* words = Course(2, 0);
  SetWithUndo(CurrentHistory(), words->IDNote1, int32_t(0), "Schriftl. Note 1 ändern");
  SetWithUndo(CurrentHistory(), words->Beurteilung, std::string("gut"), "Beurteilung ändern");
  CurrentFile->DataModified = false;
  QCOMPARE(CountMissingGrades(*CurrentFile), 4);
  QCOMPARE(OpenEntriesTracker().Entries().GradeCount(), 4);
  QVERIFY(Form_->ShowOffeneEintraegeView());
  const TOpenEntries& open = OpenEntriesTracker().Entries();
  int target = -1;
  for (int i = 0; i < open.Count(); ++i)
    if (open.Entries()[i].Kurs == words && open.Entries()[i].Field == TOpenField::Note1) target = i;
  QVERIFY(target >= 0);
  const TOpenKey next = open.Entries()[(target + 1) % open.Count()].Key;
  View()->FocusEntry(target);
  QTest::keyClick(View()->grdEintraege->View(), Qt::Key_Return);
  QTRY_VERIFY(CurrentFaecherView);
  const TFachLeistungenFrame* frame = CurrentFaecherView->frmFaecherMatrix->FachLeistungenFrame;
  QCOMPARE(frame->FocusedKurs(), words);
  QCOMPARE(frame->grdLeistungen->ColumnOfItem(frame->grdLeistungen->FocusedItem()),
           frame->Col("grdLeistungenNote1"));
  QVERIFY(frame->grdLeistungen->IsEditing());
  // F3 goes on from the subject view's cell to the next entry.
  Key(Qt::Key_F3);
  QTRY_COMPARE(OpenEntriesTracker().LastPlace, std::optional<TOpenKey>(next));
  QVERIFY(!CurrentFile->DataModified);
}

void OpenEntriesViewTest::welcomeLinkOpensTheView() {
  Open(false);
  QVERIFY(CurrentWelcomeView);
  QLabel* heading = CurrentWelcomeView->lblDatei;
  QCOMPARE(QTextDocumentFragment::fromHtml(heading->text()).toPlainText(),
           QString("Aktuelle Datei: 3 Noten noch einzugeben"));
  QVERIFY(heading->text().contains("<a href"));
  emit heading->linkActivated("offene-eintraege");
  QVERIFY(View());
  // With every grade entered the heading is plain text again.
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < CurrentFile->SchuelerListe->Items(s)->Kursliste->Count(); ++k)
      for (const TGradeField& g : GradeFields) Course(s, k)->*g.Field = -1;
  Form_->ShowWelcomeView();
  QCOMPARE(CurrentWelcomeView->lblDatei->text(), QString("Aktuelle Datei: Alle Noten eingegeben"));
}

QTEST_MAIN(OpenEntriesViewTest)
#include "OpenEntriesViewTest.moc"
