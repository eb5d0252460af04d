// The report-card details frame, the grades frame's lower panel and the
// report-card data frame's header and page rules.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "GuiTestSupport.h"
#include "StudentFixtureSupport.h"
#include "datafile/unitData.h"
#include "startup/ModuleStartup.h"
#include "student/frameSchuelerLeistungen.h"
#include "student/frameSchuelerZeugnisdaten.h"
#include "student/frameSchuelerZeugnisdetails.h"
#include "widgets/DialogSeams.h"
#include "widgets/NullableEditors.h"

using namespace StudentFixture;

namespace {
QList<QSpinBox*> AbsenceEditors(const TSchuelerZeugnisdetailsFrame& f) {
  return {f.edtUnterrichtstage,   f.edtVersaeumnisse,     f.edtFehltage,
          f.edtFehltageU,         f.edtFehlstunden,       f.edtFehlstundenU,
          f.edtFehltagePraktikum, f.edtFehltagePraktikumU};
}

// The numbers shown; an empty editor gives -1.
QList<int> Shown(const QList<QSpinBox*>& editors) {
  QList<int> values;
  for (QSpinBox* e : editors) values << (e->text().isEmpty() ? -1 : e->value());
  return values;
}

QList<int> Stored(const TSchueler& s) {
  return {s.Unterrichtstage,   s.Versaeumnisse,
          s.Fehltage,          s.FehltageUnentschuldigt,
          s.Fehlstunden,       s.FehlstundenUnentschuldigt,
          s.FehltagePraktikum, s.FehltagePraktikumUnentschuldigt};
}

void SetStored(TSchueler& s, const QList<int>& v) {
  s.Unterrichtstage = v[0];
  s.Versaeumnisse = v[1];
  s.Fehltage = v[2];
  s.FehltageUnentschuldigt = v[3];
  s.Fehlstunden = v[4];
  s.FehlstundenUnentschuldigt = v[5];
  s.FehltagePraktikum = v[6];
  s.FehltagePraktikumUnentschuldigt = v[7];
}

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

void SetAllPanelFlags(bool on) {
  for (int f = Abschluss1Visible; f <= ZeugnisdatumVisible; ++f) CurrentFile->Settings[f] = on;
  CurrentFile->Settings[LeistungsanforderungVisible] = on;
  CurrentFile->Settings[VersetzungsartVisible] = on;
}

// Names of the shown cell panels of a row, left to right, with their x.
QStringList ShownCells(const TSchuelerLeistungenFrame& frame, int row) {
  QList<QWidget*> cells;
  for (QWidget* w : frame.pnlBottomRows[row]->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!w->isHidden()) cells << w;
  std::sort(cells.begin(), cells.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
  QStringList names;
  for (QWidget* w : cells) names << QString("%1@%2").arg(w->objectName()).arg(w->x() / w->width());
  return names;
}
}  // namespace

class StudentFramesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void detailsNoLessonDays();
  void detailsUntickIsAChange();
  void detailsShowsStoredValuesAndHidesByFlags();
  void detailsConductFromKindsZeroAndTwo();
  void detailsShowingMarksNothing();

  void panelPacking_data();
  void panelPacking();
  void panelScrollsSidewaysWhenNarrow();
  void panelTabOrderReadsRowByRow();
  void panelComboRules_data();
  void panelComboRules();
  void panelDatesNotesAndValues();
  void panelShowingMarksNothing();

  void zeugnisdatenHeaderAndPages();
  void zeugnisdatenNavigationInFileOrder();
  void zeugnisdatenMissingClass();
  void zeugnisdatenCommitWritesReleaseDoesNot();

 private:
  std::unique_ptr<TGuiTestHome> Home_;
  std::unique_ptr<TScriptedSeams> Seams_;
};

void StudentFramesTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  QVERIFY(Home_->IsValid());
  const char* argv[] = {"StudentFramesTest"};
  StartCoreModules(1, argv);
}

void StudentFramesTest::cleanupTestCase() { EndCoreModules(); }

void StudentFramesTest::init() {
  Seams_ = std::make_unique<TScriptedSeams>();
  CreateCurrentFile();
  MakeCurrent();
}

void StudentFramesTest::cleanup() {
  FreeCurrentFile();
  Seams_.reset();
}

// ---- Details frame ---------------------------------------------------------------

void StudentFramesTest::detailsNoLessonDays() {
  TSchueler* anna = StudentNamed("Anna");
  SetStored(*anna, {-1, 3, 4, 1, 7, 2, 0, -1});
  TSchuelerZeugnisdetailsFrame frame;
  frame.Reset();
  frame.SetSchueler(anna);
  QVERIFY(frame.cbxNurVerhaltenMitarbeit->isChecked());
  QCOMPARE(Shown(AbsenceEditors(frame)), QList<int>(8, 0));
  for (QSpinBox* e : AbsenceEditors(frame)) QVERIFY(!e->isEnabled());
  QVERIFY(!frame.lblFehltage->isEnabled());
  QVERIFY(frame.cbxVerhalten->isEnabled());
  // Leaving the student writes nothing: the counts under the ticked box stay.
  CurrentFile->DataModified = false;
  frame.SetSchueler(StudentNamed("Emil"));
  QCOMPARE(Stored(*anna), (QList<int>{-1, 3, 4, 1, 7, 2, 0, -1}));
  QVERIFY(!CurrentFile->DataModified);
  QVERIFY(!CurrentHistory()->CanUndo());
}

// Unticking shows the stored values with -1 as 0 and counts as the teacher's
// change even when every editor already shows 0; the commit writes the 0s.
void StudentFramesTest::detailsUntickIsAChange() {
  TSchueler* anna = StudentNamed("Anna");
  for (const QList<int>& stored :
       {QList<int>{-1, -1, -1, -1, -1, -1, -1, -1}, QList<int>{-1, 3, 4, -1, 7, 2, 0, 5}}) {
    SetStored(*anna, stored);
    CurrentFile->DataModified = false;
    TSchuelerZeugnisdetailsFrame frame;
    frame.SetSchueler(anna);
    frame.cbxNurVerhaltenMitarbeit->click();
    QVERIFY(!frame.cbxNurVerhaltenMitarbeit->isChecked());
    QVERIFY(CurrentFile->DataModified);
    QList<int> expected = stored;
    for (int& v : expected) v = v == -1 ? 0 : v;
    QCOMPARE(Shown(AbsenceEditors(frame)), expected);
    for (QSpinBox* e : AbsenceEditors(frame)) QVERIFY(e->isEnabled());
    QCOMPARE(Stored(*anna), stored);  // only the commit changes the student
    frame.Commit();
    QCOMPARE(Stored(*anna), expected);
  }
  // Ticking it back is a change as well, and the commit writes -1 again.
  CurrentFile->DataModified = false;
  TSchuelerZeugnisdetailsFrame frame;
  frame.SetSchueler(anna);
  frame.cbxNurVerhaltenMitarbeit->click();
  QVERIFY(CurrentFile->DataModified);
  frame.Commit();
  QCOMPARE(Stored(*anna), QList<int>(8, -1));
}

void StudentFramesTest::detailsShowsStoredValuesAndHidesByFlags() {
  TSchueler* anna = StudentNamed("Anna");
  SetStored(*anna, {180, 4, -1, 2, 9, 3, 5, 1});
  CurrentFile->Settings[FehltageVisible] = false;
  CurrentFile->Settings[UnterrichtstageVisible] = true;
  TSchuelerZeugnisdetailsFrame frame;
  frame.Reset();
  frame.HideFieldsBySettings();
  frame.show();
  frame.SetSchueler(anna);
  QVERIFY(!frame.cbxNurVerhaltenMitarbeit->isChecked());
  QCOMPARE(Shown(AbsenceEditors(frame)), (QList<int>{180, 4, -1, 2, 9, 3, 5, 1}));
  QVERIFY(frame.edtFehltage->isHidden() && frame.lblFehltageU->isHidden());
  QVERIFY(frame.edtFehltagePraktikum->isHidden());  // off by default
  QVERIFY(frame.edtVersaeumnisse->isHidden());
  QVERIFY(!frame.edtUnterrichtstage->isHidden() && !frame.edtFehlstunden->isHidden());
  // Hidden fields leave no gap: Fehlstunden moves up right under
  // Unterrichtstage, its label with it, and the check box follows.
  const int pitch = frame.cbxMitarbeit->y() - frame.cbxVerhalten->y();
  QCOMPARE(frame.edtFehlstunden->y() - frame.edtUnterrichtstage->y(), pitch);
  QCOMPARE(frame.edtFehlstundenU->y() - frame.edtFehlstunden->y(), pitch);
  QVERIFY(qAbs(frame.lblFehlstunden->geometry().center().y() -
               frame.edtFehlstunden->geometry().center().y()) <= 1);
  QVERIFY(frame.cbxNurVerhaltenMitarbeit->y() > frame.edtFehlstundenU->geometry().bottom());
  QVERIFY(frame.cbxNurVerhaltenMitarbeit->y() < frame.edtFehlstundenU->geometry().bottom() + pitch);
  frame.edtFehlstunden->setValue(11);
  frame.Commit();
  QCOMPARE(Stored(*anna), (QList<int>{180, 4, -1, 2, 11, 3, 5, 1}));
  // -1 shows as an empty field; Entf empties one, which stores -1; stepping
  // up from empty starts at 0 and only when pressed.
  QCOMPARE(frame.edtFehltage->text(), QString());
  frame.edtFehlstundenU->setFocus();
  QTest::keyClick(frame.edtFehlstundenU, Qt::Key_Delete);
  QCOMPARE(frame.edtFehlstundenU->text(), QString());
  frame.Commit();
  QCOMPARE(Stored(*anna), (QList<int>{180, 4, -1, 2, 11, -1, 5, 1}));
  QTest::keyClick(frame.edtFehlstundenU, Qt::Key_Up);
  QCOMPARE(frame.edtFehlstundenU->text(), QString("0"));
  frame.Commit();
  QCOMPARE(Stored(*anna), (QList<int>{180, 4, -1, 2, 11, 0, 5, 1}));
}

void StudentFramesTest::detailsConductFromKindsZeroAndTwo() {
  TSchueler* bernd = StudentNamed("Bernd");  // class of kind 1: conduct stays kind 0
  bernd->IDVerhalten = Note2;
  bernd->IDMitarbeit = Punkte15;  // a grade of kind 1 cannot be shown
  TSchuelerZeugnisdetailsFrame frame;
  frame.SetZeugnisdatenEmbedding();
  frame.SetSchueler(bernd);
  QCOMPARE(Items(frame.cbxVerhalten), (QStringList{"1", "2", "3", "befr.", "SG"}));
  QCOMPARE(frame.cbxVerhalten->currentText(), QString("2"));
  // A grade of another kind shows as stored, as an entry of its own, and
  // stays unless the teacher chooses another.
  QCOMPARE(frame.cbxMitarbeit->currentText(), QString("15"));
  frame.Commit();
  QCOMPARE(bernd->IDVerhalten, int(Note2));
  QCOMPARE(bernd->IDMitarbeit, int(Punkte15));
  // Delete clears a choice; the commit stores -1.
  frame.cbxVerhalten->setFocus();
  QTest::keyClick(frame.cbxVerhalten, Qt::Key_Delete);
  QCOMPARE(frame.cbxVerhalten->currentIndex(), -1);
  frame.cbxMitarbeit->setCurrentIndex(frame.cbxMitarbeit->findText("befr."));
  frame.Commit();
  QCOMPARE(bernd->IDVerhalten, -1);
  QCOMPARE(bernd->IDMitarbeit, int(NoteBefreit));
}

void StudentFramesTest::detailsShowingMarksNothing() {
  TSchueler* anna = StudentNamed("Anna");
  SetStored(*anna, {180, 4, 3, 2, 9, 3, 5, 1});
  anna->IDVerhalten = Note1;
  TSchuelerZeugnisdetailsFrame frame;
  frame.SetSchueler(anna);
  frame.SetSchueler(StudentNamed("Bernd"));
  frame.SetSchueler(anna);
  QVERIFY(!CurrentFile->DataModified);
  frame.edtVersaeumnisse->setValue(5);
  QVERIFY(CurrentFile->DataModified);
}

// ---- Lower panel of the grades frame ------------------------------------------------

void StudentFramesTest::panelPacking_data() {
  QTest::addColumn<QList<int>>("flags");  // the flags switched on
  QTest::addColumn<QStringList>("rows");  // per shown row: its cells and columns
  QTest::newRow("row 1 with gaps packs from the left")
      << QList<int>{Abschlussart1Visible, Abschlussnote1Visible}
      << QStringList{"pnlBottom1@0: pnlAbschlussart1@0 pnlAbschlussnote1@1"};
  QTest::newRow("note 1 without note 2")
      << QList<int>{Abschlussnote1Visible} << QStringList{"pnlBottom1@0: pnlAbschlussnote1@0"};
  QTest::newRow("rows stack without gaps")
      << QList<int>{Abschluss2Visible, ZeugnisdatumVisible, LeistungsanforderungVisible}
      << QStringList{"pnlBottom2@0: pnlAbschluss2@0", "pnlBottom3@1: pnlLeistungsanforderung@0",
                     "pnlBottom4@2: pnlZeugnisdatum@0"};
  QTest::newRow("nothing shown") << QList<int>{} << QStringList{};
}

void StudentFramesTest::panelPacking() {
  QFETCH(QList<int>, flags);
  QFETCH(QStringList, rows);
  SetAllPanelFlags(false);
  for (int f : flags) CurrentFile->Settings[f] = true;
  TSchuelerLeistungenFrame frame;
  frame.resize(1000, 500);
  frame.show();
  frame.ApplyColumnSettings(nullptr);
  QStringList shown;
  for (int r = 0; r < 4; ++r) {
    QWidget* row = frame.pnlBottomRows[r];
    if (row->isHidden()) continue;
    shown << QString("%1@%2: %3")
                 .arg(row->objectName())
                 .arg((row->y() - 2) / (row->height() + 2))
                 .arg(ShownCells(frame, r).join(' '));
  }
  QCOMPARE(shown, rows);
  QCOMPARE(frame.pnlBottom->isVisible(), !rows.isEmpty());
  // The grid keeps the rest of the frame; the panel never changes its height.
  if (!rows.isEmpty()) QVERIFY(frame.pnlBottom->height() >= 127);
  // A class of grading kind 2 never shows the panel.
  TKlasse f1;
  f1.Notenart = 2;
  frame.ApplyColumnSettings(&f1);
  QVERIFY(!frame.pnlBottom->isVisible());
}

// Rows wider than the frame scroll sideways; the scroll bar gets room of its
// own and covers no row, and it goes with its room once the rows fit.
void StudentFramesTest::panelScrollsSidewaysWhenNarrow() {
  SetAllPanelFlags(true);
  TSchuelerLeistungenFrame frame;
  frame.resize(400, 500);
  frame.show();
  frame.ApplyColumnSettings(nullptr);
  auto* scroll = frame.findChild<QScrollArea*>("pnlBottomScroll");
  QVERIFY(scroll && scroll->widget());
  const QWidget* rows = scroll->widget();
  QTRY_VERIFY(scroll->horizontalScrollBar()->isVisible());
  QCOMPARE(scroll->viewport()->height(), rows->height());
  QVERIFY(frame.pnlBottomRows[3]->geometry().bottom() < scroll->viewport()->height());
  const int narrowHeight = frame.pnlBottom->height();

  frame.resize(rows->width() + 200, 500);
  QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());
  QCOMPARE(scroll->viewport()->height(), rows->height());
  QCOMPARE(frame.pnlBottom->height(),
           narrowHeight - scroll->horizontalScrollBar()->sizeHint().height());
}

// Tab walks the cells as they read: left to right, row by row.
void StudentFramesTest::panelTabOrderReadsRowByRow() {
  SetAllPanelFlags(true);
  TSchuelerLeistungenFrame frame;
  frame.show();
  frame.ApplyColumnSettings(nullptr);
  const QList<QWidget*> editors = {
      frame.cbxAbschluss1,      frame.cbxAbschlussart1,        frame.edtAbschlussdatum1,
      frame.edtAbschlussnote1,  frame.cbxAbschluss2,           frame.cbxAbschlussart2,
      frame.edtAbschlussdatum2, frame.edtAbschlussnote2,       frame.cbxVersetzungsart,
      frame.edtVersetzt,        frame.edtLeistungsanforderung, frame.edtZeugniskonferenzAm,
      frame.edtZeugnisdatum};
  QList<QWidget*> chain;
  for (QWidget* w = frame.cbxAbschluss1; chain.size() < editors.size(); w = w->nextInFocusChain()) {
    if (editors.contains(w)) chain << w;
    if (w->nextInFocusChain() == frame.cbxAbschluss1) break;
  }
  QCOMPARE(chain, editors);
}

void StudentFramesTest::panelComboRules_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<bool>("emptyTable");
  QTest::addColumn<int>("shownIndex");
  QTest::addColumn<QString>("committed");
  QTest::newRow("table abbreviation") << "RS" << false << 1 << "RS";
  // Showing writes nothing: a stored text in other letters or missing from
  // the table stays as it is; one missing from the table shows as an entry
  // of its own.
  QTest::newRow("other letter case shows the table's") << "rs" << false << 1 << "rs";
  // (at the top of the list).
  QTest::newRow("not in the table shows and stays") << "XX" << false << 0 << "XX";
  QTest::newRow("empty table shows and stays") << "XX" << true << 0 << "XX";
}

void StudentFramesTest::panelComboRules() {
  QFETCH(QString, stored);
  QFETCH(bool, emptyTable);
  QFETCH(int, shownIndex);
  QFETCH(QString, committed);
  SetAllPanelFlags(true);
  if (emptyTable) CurrentFile->Abschluesse->Clear();
  TSchueler* anna = StudentNamed("Anna");
  anna->Abschluss1 = stored.toStdString();
  TSchuelerLeistungenFrame frame;
  frame.ApplyColumnSettings(nullptr);
  frame.SetSchueler(anna);
  QStringList items = emptyTable ? QStringList{} : (QStringList{"HS", "RS", "FOR"});
  if (stored == "XX") items.prepend(stored);
  QCOMPARE(Items(frame.cbxAbschluss1), items);
  QCOMPARE(frame.cbxAbschluss1->currentIndex(), shownIndex);
  frame.SetSchueler(StudentNamed("Emil"));
  QCOMPARE(QString::fromStdString(anna->Abschluss1), committed);
  QVERIFY(!CurrentHistory()->CanUndo());
}

void StudentFramesTest::panelDatesNotesAndValues() {
  SetAllPanelFlags(true);
  CurrentFile->Settings[Abschlussnote2Visible] = false;
  TSchueler* anna = StudentNamed("Anna");
  anna->AbschlussDatum1 = 40179.75;  // 01.01.2010, 18:00
  anna->Zeugnisdatum = 0;            // 0 shows as empty, as the empty date does
  anna->AbschlussNote1 = 2.5f;
  anna->AbschlussNote2 = 12.0f;  // outside the editor's range, field switched off
  anna->Versetzt = "X";          // no entry of the list: kept as it is
  anna->Leistungsanforderung = "N";
  TSchuelerLeistungenFrame frame;
  frame.ApplyColumnSettings(nullptr);
  frame.SetSchueler(anna);
  QCOMPARE(frame.edtAbschlussdatum1->LineEdit()->text(), QString("01.01.2010"));
  QVERIFY(frame.edtZeugnisdatum->IsNull());
  QCOMPARE(frame.edtAbschlussnote1->text(), QString("2,5"));
  QCOMPARE(frame.edtVersetzt->currentIndex(), -1);
  QCOMPARE(frame.edtLeistungsanforderung->currentText(), QString("nicht erfüllt"));
  QCOMPARE(frame.edtAbschlussnote1->maximum(), 10.0);

  // Untouched editors write back what they were given; an editor that
  // cannot show a stored value exactly does not change it.
  frame.CommitEditors();
  QCOMPARE(anna->AbschlussDatum1, 40179.75);
  QCOMPARE(anna->AbschlussNote2, 12.0f);
  QCOMPARE(anna->Versetzt, std::string("X"));

  // Cleared by the Delete key: the empty date and -1.
  frame.edtAbschlussdatum1->LineEdit()->setFocus();
  QTest::keyClick(frame.edtAbschlussdatum1->LineEdit(), Qt::Key_Delete);
  QTest::keyClick(frame.edtAbschlussnote1, Qt::Key_Delete);
  QTest::keyClick(frame.edtLeistungsanforderung, Qt::Key_Delete);
  // A date typed, still with the caret in it, counts.
  frame.edtZeugnisdatum->LineEdit()->setFocus();
  QTest::keyClicks(frame.edtZeugnisdatum->LineEdit(), "3.7.10");
  frame.edtVersetzt->setCurrentIndex(1);
  frame.CommitEditors();
  QCOMPARE(anna->AbschlussDatum1, EmptyDate);
  QCOMPARE(anna->AbschlussNote1, -1.0f);
  QCOMPARE(anna->Leistungsanforderung, std::string());
  QCOMPARE(anna->Zeugnisdatum, TSchuelerLeistungenFrame::DaysOfDate(QDate(2010, 7, 3)));
  QCOMPARE(anna->Versetzt, std::string("N"));

  // The highest note the teacher can step or type to is 10.
  frame.edtAbschlussnote1->SetValue(9.95);
  frame.edtAbschlussnote1->stepUp();
  frame.CommitEditors();
  QCOMPARE(anna->AbschlussNote1, 10.0f);
}

void StudentFramesTest::panelShowingMarksNothing() {
  SetAllPanelFlags(true);
  TSchueler* anna = StudentNamed("Anna");
  anna->Abschluss1 = "HS";
  anna->AbschlussDatum1 = 40179;
  anna->AbschlussNote1 = 2.0f;
  anna->Versetzt = "J";
  TSchuelerLeistungenFrame frame;
  frame.ApplyColumnSettings(nullptr);
  frame.SetSchueler(anna);
  frame.SetSchueler(StudentNamed("Emil"));
  frame.SetSchueler(anna);
  QVERIFY(!CurrentFile->DataModified);
  frame.cbxAbschlussart1->setCurrentIndex(0);
  QVERIFY(CurrentFile->DataModified);
}

// ---- Report-card data frame -------------------------------------------------------

void StudentFramesTest::zeugnisdatenHeaderAndPages() {
  CurrentFile->ColumnSettings[colBeurteilung].Visible = false;
  TSchuelerZeugnisdatenFrame frame;
  frame.resize(900, 600);
  frame.show();
  frame.Initialize();
  QCOMPARE(frame.lblHeader->text(), QString());
  QCOMPARE(frame.PageControl->currentWidget(), frame.tshLeistungen);
  QCOMPARE(frame.PageControl->tabText(0), QString(" Leistungen "));
  QCOMPARE(frame.PageControl->tabText(1), QString(" Weitere Daten"));

  frame.ShowSchueler(StudentNamed("Anna"));
  QCOMPARE(frame.lblHeader->text(), QString("Anna Zander"));
  QVERIFY(!frame.btnBeurteilung->isVisible());  // kind 0 and the column hidden
  frame.ShowSchueler(StudentNamed("Carla"));
  QVERIFY(frame.btnBeurteilung->isVisible());  // kind 2

  // The export button goes with the page " Weitere Daten" and comes back.
  QVERIFY(frame.btnExcelExport->isVisible());
  frame.PageControl->setCurrentWidget(frame.tshBemerkungen);
  QVERIFY(!frame.btnExcelExport->isVisible());
  frame.PageControl->setCurrentWidget(frame.tshLeistungen);
  QVERIFY(frame.btnExcelExport->isVisible());

  // " Weitere Daten" is hidden only for LehrerTyp 1 without VisibleWeitereDaten.
  TSchueler* anna = StudentNamed("Anna");
  const int page = frame.PageControl->indexOf(frame.tshBemerkungen);
  for (auto [lehrerTyp, visibleWeitere, shown] :
       {std::tuple{1, false, false}, std::tuple{1, true, true}, std::tuple{0, false, true}}) {
    anna->LehrerTyp = lehrerTyp;
    CurrentFile->VisibleWeitereDaten = visibleWeitere;
    frame.ShowSchueler(anna);
    QCOMPARE(frame.PageControl->isTabVisible(page), shown);
  }
}

void StudentFramesTest::zeugnisdatenNavigationInFileOrder() {
  TSchuelerZeugnisdatenFrame frame;
  frame.Initialize();
  QList<TSchueler*> seen;
  connect(&frame, &TSchuelerZeugnisdatenFrame::SchuelerShown, this,
          [&seen](TSchueler* s) { seen << s; });
  frame.btnNext->click();  // nothing shown yet: the first student
  QCOMPARE(frame.Schueler(), Student(0));
  frame.btnPrior->click();  // before the first: nothing
  QCOMPARE(frame.Schueler(), Student(0));
  frame.btnNext->click();
  frame.btnNext->click();
  QCOMPARE(frame.Schueler(), Student(2));
  frame.btnLast->click();
  QCOMPARE(frame.Schueler(), Student(4));
  frame.btnNext->click();  // after the last: nothing
  QCOMPARE(frame.Schueler(), Student(4));
  frame.btnPrior->click();
  QCOMPARE(frame.Schueler(), Student(3));
  frame.btnFirst->click();
  QCOMPARE(frame.Schueler(), Student(0));
  QCOMPARE(seen, (QList<TSchueler*>{Student(0), Student(1), Student(2), Student(4), Student(3),
                                    Student(0)}));
}

// A student whose class is missing: nothing dereferences the class, and the
// student counts as "not grading kind 2".
void StudentFramesTest::zeugnisdatenMissingClass() {
  SetAllPanelFlags(true);
  TSchuelerZeugnisdatenFrame frame;
  frame.show();
  frame.Initialize();
  frame.ShowSchueler(StudentNamed("Dora"));
  QCOMPARE(frame.lblHeader->text(), QString("Dora Weber"));
  QVERIFY(frame.frmSchuelerLeistungen->pnlBottom->isVisible());
  frame.btnBeurteilung->click();
  QVERIFY(Seams::ExecutedDialogs().isEmpty());
}

void StudentFramesTest::zeugnisdatenCommitWritesReleaseDoesNot() {
  SetAllPanelFlags(true);
  TSchueler* anna = StudentNamed("Anna");
  SetStored(*anna, {100, 0, 0, 0, 0, 0, 0, 0});
  TSchuelerZeugnisdatenFrame frame;
  frame.Initialize();
  frame.ShowSchueler(anna);
  frame.frmSchuelerLeistungen->cbxAbschluss1->setCurrentIndex(2);
  frame.frmSchuelerZeugnisdetails->edtFehlstunden->setValue(4);
  // The view commits when it closes; letting go of the data while it goes
  // writes nothing.
  frame.CommitFrames();
  QCOMPARE(anna->Abschluss1, std::string("FOR"));
  QCOMPARE(anna->Fehlstunden, 4);
  frame.frmSchuelerZeugnisdetails->edtFehlstunden->setValue(5);
  frame.ReleaseFrames();
  QCOMPARE(anna->Fehlstunden, 4);
}

QTEST_MAIN(StudentFramesTest)
#include "StudentFramesTest.moc"
