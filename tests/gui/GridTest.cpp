// The shared grid: models, sorting, grouping, editors and keys, layouts.

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "GuiTestSupport.h"
#include "datafile/EditHistory.h"
#include "grading/GridDataSources.h"
#include "grading/GridFixture.h"
#include "startup/ModuleStartup.h"
#include "widgets/DataGrid.h"
#include "widgets/DataGridModels.h"
#include "widgets/EditHistoryNotifier.h"
#include "widgets/GridBinding.h"
#include "widgets/VelquinDXEditors.h"
#include "widgets/moduleStorage.h"

namespace {

// A plain list for the grid's own tests: one text and one number per row,
// written back as given.
class TListSource : public TGridDataSource {
 public:
  // One row of the list: Text is read and written as item 0, Number as item 1. An unset Number
  // reads back as an empty cell value.
  struct TRow {
    QString Text;
    std::optional<int> Number;
  };
  // Records are addressed by their index in this vector, and records keep the vector's order.
  // Access goes through at(), so an index past the end throws.
  std::vector<TRow> Rows;
  // Counts every WriteCell call, whatever the item, so a test can see whether the grid wrote at
  // all.
  int Writes = 0;

  int RowCount() const override { return static_cast<int>(Rows.size()); }
  // Item 0 gives the text as Latin-1 bytes. Item 1 gives the number as a 32-bit integer when one
  // is set. Any other item, or an unset number, returns a default TCellValue.
  TCellValue ReadCell(int row, int item) const override {
    const TRow& r = Rows.at(static_cast<size_t>(row));
    if (item == 0) return TCellValue::Text(r.Text.toLatin1().toStdString());
    if (item == 1 && r.Number) return TCellValue::Int32(*r.Number);
    return {};
  }
  // The write is counted first and then stored by item. Item 0 takes the value's text back from
  // Latin-1. Item 1 is unset for a null value and otherwise takes the value's integer. Other items
  // change nothing but still count as a write.
  void WriteCell(int row, int item, const TCellValue& value) override {
    ++Writes;
    TRow& r = Rows.at(static_cast<size_t>(row));
    if (item == 0) r.Text = QString::fromLatin1(value.ToText().c_str());
    if (item == 1) r.Number = value.IsNull() ? std::nullopt : std::optional<int>(value.AsInteger());
  }
};

// The columns of the student grades grid that the tests need, at their
// item indices.
void AddGradeColumns(TDataGrid& grid) {
  // Shown columns 0 to 3 map to items 0, 1, 6 and 15, so shown numbers and item numbers differ.
  // Tests check FocusedItem against 6 or 15 but pass shown columns to ShownText. Only the name
  // column is read-only.
  grid.AddColumn({.Name = "grdLeistungenName", .Caption = "Name", .Item = 0});
  // Position is edited with a spin box and compared through GridCompareAsInteger. Positions 2, 10
  // and 100 therefore sort as numbers, not as text, where 10 and 100 would come before 2.
  grid.AddColumn({.Name = "grdLeistungenPosition",
                  .Caption = "Position",
                  .Item = 1,
                  .Editor = TGridEditor::Spin,
                  .Editable = true,
                  .Compare = GridCompareAsInteger});
  // The first written grade is a text pick list offering 2, 1 and SG in that order. A text that
  // matches no grade of the class is refused.
  grid.AddColumn({.Name = "grdLeistungenNote1",
                  .Caption = "Schriftl. Note 1",
                  .Item = 6,
                  .Editor = TGridEditor::PickListText,
                  .Editable = true,
                  .PostAtOnce = true,
                  .Items = {"2", "1", "SG"}});
  // Mahnung maps the stored numbers 0, 1 and 2 to the three captions. DeleteClears lets Delete
  // empty it, which deleteClears shows as a stored -1.
  grid.AddColumn({.Name = "grdLeistungenMahnung",
                  .Caption = "Mahnung",
                  .Item = 15,
                  .Editor = TGridEditor::ImagePickList,
                  .Editable = true,
                  .PostAtOnce = true,
                  .DeleteClears = true,
                  .ImageItems = {{0, "Mahnung"}, {1, "Nachmahnung"}, {2, "Nachprüfung"}}});
}

// Types text where the focus is, character by character (also characters
// that have no key).
void Type(const QString& text) {
  // Each character is sent as a press and a release with key code 0 and the character as the event
  // text. Characters without a Qt key, such as the euro and omega signs, still reach the editor.
  // The target is looked up again for each event, so a focus change in mid-text sends the rest to
  // the new focus widget.
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(QApplication::focusWidget(), &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(QApplication::focusWidget(), &release);
  }
}

// Shows a grid as the active window, so that keys reach its editors.
bool ShowActive(QWidget& widget) {
  // Returns false if the window does not become active before qWaitForWindowActive gives up.
  // Callers wrap it in QVERIFY, so a test stops there instead of sending keys that reach no
  // editor.
  widget.show();
  widget.activateWindow();
  return QTest::qWaitForWindowActive(&widget);
}

// Collects the shown text of one column for every shown row, in shown order. With grouping on,
// group rows are included, so their captions appear among the record texts.
QStringList ColumnTexts(const TDataGrid& grid, int column) {
  QStringList texts;
  for (int r = 0; r < grid.ShownRowCount(); ++r) texts << grid.ShownText(r, column);
  return texts;
}

}  // namespace

// Each private slot is a QtTest test, and a slot with a _data twin runs once per row added there.
// init rebuilds the fixture before each test and cleanup frees the current file after it, so tests
// may change fixture courses freely.
class GridTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void modelsPassTheModelTester();
  void gradeColumnShowsAbbreviations();
  void typedGradeIsStoredAndTabMovesOn();
  void sorting_data();
  void sorting();
  void focusedRecordIsTheListIndex();
  void grouping();
  void gradeKeys();
  void enterMovesOrStays();
  void deleteClears();
  void textEditorsLimitAndGuardTheirText();
  void pendingEditsArePosted();
  void layoutsRoundTrip();
  void columnPropertiesUseTheirKeys();
  void refreshUndoAndFreedSource();
  void listOnRequestKeepsTheTypedText();
  void incrementalSearch();
  void doubleClicks();
  void tabStaysInTheGridWhenAsked();
  void rowsGrowToTheirWholeText();
  void keysInAGradeCell_data();
  void keysInAGradeCell();
  void typedTextInAPointsClass_data();
  void typedTextInAPointsClass();
  void mahnungOffersItsThreeEntries();
  void storedValuesTheEditorCannotOffer_data();
  void storedValuesTheEditorCannotOffer();
  void changedTextOverTheLimitIsRefused();
  void sortedGridKeepsTheEditedRecord();
  void undoAndRedoFocusTheChangedCell();
  void rowsAreAtMostAThirdOfTheGrid();
  void rowsAreActivatedByEnterAndDoubleClick();
  void enterGoesOnWhereNoFormActivates();
  void keyboardFocusPicksARowUnlessAsked_data();
  void keyboardFocusPicksARowUnlessAsked();
  void bindingOwnsTheSource();
  void menuKeysOpenTheFocusedColumnsMenu_data();
  void menuKeysOpenTheFocusedColumnsMenu();

 private:
  // Created once in initTestCase and kept for the whole run. initTestCase fails at once if it is
  // not valid.
  std::unique_ptr<TGuiTestHome> Home_;
};

// The test home is made and checked before the core modules start, which get a single argument
// naming the program.
void GridTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  QVERIFY(Home_->IsValid());
  const char* argv[] = {"GridTest"};
  StartCoreModules(1, argv);
}

// Ends the core modules started in initTestCase, once after all tests.
void GridTest::cleanupTestCase() { EndCoreModules(); }

// Every test starts from a freshly built fixture, so values one test sets, such as Mahnung or
// IDNote1, never reach the next.
void GridTest::init() { TGridFixture::Build(); }

// Frees the data file each test worked on, so the next init builds a new one.
void GridTest::cleanup() { FreeCurrentFile(); }

// The tester watches the view's model through binding, sorting, grouping, closing a group, a
// write, a change notice and unbinding. It reports any broken model rule as a QtTest failure; the
// test has no checks of its own.
void GridTest::modelsPassTheModelTester() {
  TDataGrid grid;
  AddGradeColumns(grid);
  // Made before SetDataSource, so the tester also sees the model change that binding the source
  // causes.
  QAbstractItemModelTester tester(grid.View()->model(),
                                  QAbstractItemModelTester::FailureReportingMode::QtTest);
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  grid.SetSortColumn(1, Qt::DescendingOrder);
  grid.SetGroupColumn(2);
  // Closes the group "2" before the write, so the tester also checks changes made while a group is
  // closed.
  grid.SetGroupExpanded("2", false);
  // Writes SG through the model as an editor would. Shown column 2 is the first grade, so the
  // written record may move to another group.
  grid.View()->model()->setData(grid.View()->model()->index(1, 2), "SG");
  QCoreApplication::processEvents();  // the regrouping after the write
  // A change notice from the source while grouped and sorted, checked by the tester as well.
  source.NotifyChanged();
  grid.SetGroupColumn(-1);
  grid.SetSortColumn(-1);
  // Grouping and sorting are switched off first; unbinding last lets the tester see the model
  // emptied.
  grid.SetDataSource(nullptr);
}

void GridTest::gradeColumnShowsAbbreviations() {
  TDataGrid grid;
  AddGradeColumns(grid);
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  // 0 and -1 show nothing when no grade has that ID.
  QCOMPARE(ColumnTexts(grid, 2), QStringList({"2", "", ""}));
  // With no sort set, the courses show in their list order: record 0 Ma, 1 De, 2 En.
  QCOMPARE(ColumnTexts(grid, 0), QStringList({"Ma", "De", "En"}));
}

void GridTest::typedGradeIsStoredAndTabMovesOn() {
  TDataGrid grid;
  // With TabMovesToNextCell, Tab in an open editor stores it and moves to the next editable cell
  // instead of leaving the grid.
  grid.Options().TabMovesToNextCell = true;
  AddGradeColumns(grid);
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  QVERIFY(ShowActive(grid));
  // SetFocusedCell takes a record index and a shown column: here De's first grade.
  QVERIFY(grid.SetFocusedCell(1, 2));
  grid.View()->setFocus();
  // Typing a character on a focused editable cell opens its editor holding that character.
  QTest::keyClicks(grid.View(), "1");
  QVERIFY(grid.IsEditing());
  // Once the editor is open it has the focus, so Tab goes to it and not to the view.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  // The typed "1" is stored as the ID of the matching grade, Grade1Kind0, not as text.
  QCOMPARE(TGridFixture::Course(0, 1)->IDNote1, int32_t(TGridFixture::Grade1Kind0));
  QVERIFY(CurrentFile->DataModified);
  QCOMPARE(grid.FocusedRecordIndex(), 1);
  // After item 6, the next editable cell in De's row is Mahnung at item 15.
  QCOMPARE(grid.FocusedItem(), 15);
}

// Each row names the grid to build, the shown column to sort, the case option and the texts
// expected in ascending order. Descending is checked as their exact reverse, except for the list
// grid.
void GridTest::sorting_data() {
  QTest::addColumn<QString>("grid");
  QTest::addColumn<int>("column");
  QTest::addColumn<bool>("caseSensitive");
  QTest::addColumn<QStringList>("expected");
  // The grades grid compares positions as numbers.
  QTest::newRow("Position numerically") << "courses" << 1 << false << QStringList{"2", "10", "100"};
  // The selection list's ID is text: 100 before 12 before 9.
  QTest::newRow("ID as text") << "students" << 4 << false << QStringList{"100", "12", "9"};
  // The expected order puts Ärger first and takes no account of the lower-case b in berg.
  QTest::newRow("German collation")
      << "students" << 1 << false << QStringList{"Ärger", "berg", "Muster"};
  // With case ignored, A and a compare equal and keep their order from the source, b A a B, which
  // gives A a b B.
  QTest::newRow("without regard to case")
      << "list" << 0 << false << QStringList{"A", "a", "b", "B"};
  // With case, the lower-case letter sorts before the upper-case one: a A b B.
  QTest::newRow("case-sensitive") << "list" << 0 << true << QStringList{"a", "A", "b", "B"};
}

void GridTest::sorting() {
  QFETCH(QString, grid);
  QFETCH(int, column);
  QFETCH(bool, caseSensitive);
  QFETCH(QStringList, expected);
  TDataGrid g;
  g.Options().CaseSensitiveSort = caseSensitive;
  // Owns whichever source the branch below builds; the grid is given only its raw pointer.
  std::unique_ptr<TGridDataSource> source;
  if (grid == "courses") {
    AddGradeColumns(g);
    source = std::make_unique<TKursDataSource>(TGridFixture::Student(0));
  } else if (grid == "students") {
    // Five student columns with captions only; shown column 4 is the ID, which this grid sorts as
    // text.
    for (const char* caption : {"Vorname", "Nachname", "Geb.datum", "Klasse", "ID"})
      g.AddColumn({.Name = caption, .Caption = caption});
    source = std::make_unique<TSchuelerDataSource>(CurrentFile->SchuelerListe.get());
  } else {
    g.AddColumn({.Name = "Text", .Caption = "Text"});
    auto list = std::make_unique<TListSource>();
    // The rows are given out of order, b A a B, each without a number.
    for (const char* text : {"b", "A", "a", "B"}) list->Rows.push_back({text, {}});
    source = std::move(list);
  }
  g.SetDataSource(source.get());
  g.SetSortColumn(column, Qt::AscendingOrder);
  QCOMPARE(ColumnTexts(g, column), expected);
  g.SetSortColumn(column, Qt::DescendingOrder);
  // Descending must be the exact reverse of the ascending result.
  std::reverse(expected.begin(), expected.end());
  // For the list grid the descending order is not compared.
  if (grid != "list") QCOMPARE(ColumnTexts(g, column), expected);
}

void GridTest::focusedRecordIsTheListIndex() {
  TDataGrid grid;
  AddGradeColumns(grid);
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  // Binding a source leaves the focus on no record, so the index is -1.
  QCOMPARE(grid.FocusedRecordIndex(), -1);    // binding focuses no row
  grid.SetSortColumn(1, Qt::AscendingOrder);  // De (2), Ma (10), En (100)
  QSignalSpy changes(&grid, &TDataGrid::FocusedRecordChanged);
  // FocusFirst goes to the first shown row, which holds De, record 1.
  QVERIFY(grid.FocusFirst());
  QCOMPARE(grid.FocusedRecordIndex(), 1);
  // FocusNext goes to the next shown row, Ma, record 0.
  QVERIFY(grid.FocusNext());
  QCOMPARE(grid.FocusedRecordIndex(), 0);
  QVERIFY(grid.FocusLast());
  QCOMPARE(grid.FocusedRecordIndex(), 2);
  // At the last shown row FocusNext returns false, and the focus stays on En.
  QVERIFY(!grid.FocusNext());
  QVERIFY(grid.FocusPrior());
  QCOMPARE(grid.FocusedRecordIndex(), 0);
  // Four changes, -1 to 1, 1 to 0, 0 to 2 and 2 to 0; the failed FocusNext sends none. Each signal
  // carries the old and the new record.
  QCOMPARE(changes.count(), 4);
  QCOMPARE(changes.last(), (QList<QVariant>{2, 0}));
  // Setting the focus by record index finds the row that shows it: De is shown row 0 in ascending
  // order.
  grid.SetFocusedRecordIndex(1);
  QCOMPARE(grid.ShownText(grid.View()->currentIndex().row(), 0), QString("De"));
  // Sorting again keeps the focused record, wherever it goes.
  grid.SetSortColumn(1, Qt::DescendingOrder);
  QCOMPARE(grid.FocusedRecordIndex(), 1);
  // Descending gives En, Ma, De, so record 1 has moved to shown row 2.
  QCOMPARE(grid.View()->currentIndex().row(), 2);
}

void GridTest::grouping() {
  // De (record 1) gets Mahnung 1, Nachmahnung, while Ma and En stay empty, so grouping by Mahnung
  // makes two groups.
  TGridFixture::Course(0, 1)->Mahnung = 1;
  TDataGrid grid;
  grid.Options().AllowGrouping = true;
  AddGradeColumns(grid);
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  grid.SetFocusedRecordIndex(1);
  // Shown column 3 is Mahnung, item 15.
  grid.SetGroupColumn(3);
  // Each group row shows the column's caption, the value, or (leer) when it is empty, and its
  // record count. Here the empty group comes first, with Ma and En under it.
  QCOMPARE(ColumnTexts(grid, 0),
           QStringList({"Mahnung: (leer) (2)", "Ma", "En", "Mahnung: Nachmahnung (1)", "De"}));
  QVERIFY(grid.IsGroupRow(0));
  // Shown row 4 is De, record 1. Group rows such as row 0 belong to no record.
  QCOMPARE(grid.RecordOfShownRow(4), 1);
  QCOMPARE(grid.FocusedRecordIndex(), 1);

  // "-" on a group row closes it; focusing a record inside opens it again.
  grid.View()->setCurrentIndex(grid.View()->model()->index(0, 0));
  QTest::keyClick(grid.View(), Qt::Key_Minus);
  // The closed empty group hides Ma and En, so 5 shown rows become 3.
  QCOMPARE(grid.ShownRowCount(), 3);
  // En, record 2, sits in the closed group; focusing it opens the group again, back to 5 rows.
  grid.SetFocusedRecordIndex(2);
  QCOMPARE(grid.ShownRowCount(), 5);
  QCOMPARE(grid.FocusedRecordIndex(), 2);

  // A write that moves a record to another group regroups once the edit is
  // over.
  grid.View()->model()->setData(grid.View()->currentIndex().siblingAtColumn(3), 1);
  // Regrouping happens only after the write, so QTRY waits until the empty group counts one
  // record.
  QTRY_COMPARE(ColumnTexts(grid, 0).first(), QString("Mahnung: (leer) (1)"));
  grid.SetGroupColumn(-1);
  // Without a group column only the three record rows remain.
  QCOMPARE(grid.ShownRowCount(), 3);
}

void GridTest::gradeKeys() {
  TDataGrid grid;
  grid.Options().TabMovesToNextCell = true;
  AddGradeColumns(grid);
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  QVERIFY(ShowActive(grid));
  // Collects the grid's notices, to check the refusal message below.
  QSignalSpy notices(&grid, &TDataGrid::Notice);

  // The list narrows to the entries that begin with what was typed.
  QVERIFY(grid.SetFocusedCell(2, 2));
  QTest::keyClicks(grid.View(), "S");
  // The grade editor is a combo box inside the view; while it is open, its pop-up list is the
  // active pop-up widget.
  auto* box = grid.View()->findChild<QComboBox*>();
  auto* list = qobject_cast<QAbstractItemView*>(QApplication::activePopupWidget());
  QVERIFY(box && list);
  // Of 2, 1 and SG only SG begins with S, so the narrowed list has one row, and the box still
  // holds just the typed S.
  QCOMPARE(list->model()->rowCount(), 1);
  QCOMPARE(box->currentText(), QString("S"));
  // Escape closes the list, the second abandons the edit.
  QTest::keyClick(list, Qt::Key_Escape);
  QVERIFY(grid.IsEditing());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QTRY_VERIFY(!grid.IsEditing());
  // The abandoned edit leaves En's first grade at -1 and the file unmodified.
  QCOMPARE(TGridFixture::Course(0, 2)->IDNote1, -1);
  QVERIFY(!CurrentFile->DataModified);

  // A text that is no grade of the class is refused at once: the editor
  // stays open, the grade stays as it was.
  QVERIFY(grid.SetFocusedCell(0, 2));
  // Ma's first grade is 2. The typed 3 matches no grade of the class, so the Tab below is refused.
  QTest::keyClicks(grid.View(), "3");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(TGridFixture::Course(0, 0)->IDNote1, int32_t(TGridFixture::Grade2Kind0));
  QVERIFY(grid.IsEditing());
  // Exactly one notice, naming the refused text in German quotation marks.
  QCOMPARE(notices.count(), 1);
  QVERIFY2(notices.first().first().toString().contains("„3“"),
           qPrintable(notices.first().first().toString()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QTRY_VERIFY(!grid.IsEditing());
  // After Escape the cell still shows Ma's stored grade, 2.
  QCOMPARE(grid.ShownText(0, 2), QString("2"));

  // Typing in a spin cell replaces its number.
  QVERIFY(grid.SetFocusedCell(0, 1));
  QTest::keyClicks(grid.View(), "5");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  // The typed 5 replaces Ma's Position and is stored when Tab leaves the spin box.
  QCOMPARE(TGridFixture::Course(0, 0)->Position, 5);

  // Tab skips a column that takes no focus and read-only ones; back from
  // the first cell it wraps to the row before.
  grid.SetColumnFocusable(1, false);
  QVERIFY(grid.SetFocusedCell(1, 0));
  // From De's name cell, Tab skips the unfocusable Position and lands on the first grade, item 6.
  QTest::keyClick(grid.View(), Qt::Key_Tab);
  QCOMPARE(grid.FocusedItem(), 6);
  // Backtab from item 6 finds only the read-only name and the unfocusable Position before it in
  // De's row. It wraps to the last cell of the row before, Ma's Mahnung at item 15.
  QTest::keyClick(grid.View(), Qt::Key_Backtab);
  QCOMPARE(grid.FocusedItem(), 15);
  QCOMPARE(grid.FocusedRecordIndex(), 0);
  // The arrows walk the same cells.
  QTest::keyClick(grid.View(), Qt::Key_Left);
  QCOMPARE(grid.FocusedItem(), 6);
  QTest::keyClick(grid.View(), Qt::Key_Left);
  QCOMPARE(grid.FocusedItem(), 6);
}

void GridTest::enterMovesOrStays() {
  for (bool moves : {true, false}) {
    // Rebuilt for each round, so the second round starts from the unedited fixture, just as init
    // provides for the first.
    TGridFixture::Build();
    TDataGrid grid;
    grid.Options().EnterMovesToNextCell = moves;
    AddGradeColumns(grid);
    TKursDataSource source(TGridFixture::Student(0));
    grid.SetDataSource(&source);
    QVERIFY(ShowActive(grid));
    QVERIFY(grid.SetFocusedCell(1, 2));
    // S opens the editor on De's first grade; G then goes to the editor itself, giving SG.
    QTest::keyClicks(grid.View(), "S");
    QTest::keyClicks(QApplication::focusWidget(), "G");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // SG is stored as GradeSgKind2 in both rounds; QTRY allows the store to come after the key.
    QTRY_COMPARE(TGridFixture::Course(0, 1)->IDNote1, int32_t(TGridFixture::GradeSgKind2));
    // With EnterMovesToNextCell the focus goes on to Mahnung, item 15; without it, it stays on the
    // grade, item 6.
    QCOMPARE(grid.FocusedItem(), moves ? 15 : 6);
    QCOMPARE(grid.FocusedRecordIndex(), 1);
    if (!moves) {
      // Enter on an editable cell starts editing it.
      QTRY_VERIFY(!grid.IsEditing());
      // With the editor closed, Enter on the editable grade cell opens it again.
      QTest::keyClick(grid.View(), Qt::Key_Return);
      QVERIFY(grid.IsEditing());
    }
  }
}

void GridTest::deleteClears() {
  // Ma starts with Mahnung 2, Nachprüfung, and a count of 3.
  TGridFixture::Course(0, 0)->Mahnung = 2;
  TGridFixture::Course(0, 0)->VergesseneHA = 3;
  TDataGrid grid;
  AddGradeColumns(grid);
  // Shown column 4: a spin count with minimum 0 that Delete clears.
  grid.AddColumn({.Name = "grdLeistungenVergesseneHA",
                  .Caption = "Vergessene Hausaufgaben",
                  .Item = 28,
                  .Editor = TGridEditor::Spin,
                  .Editable = true,
                  .PostAtOnce = true,
                  .DeleteClears = true,
                  .MinValue = 0});
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  QVERIFY(ShowActive(grid));
  QCOMPARE(grid.ShownText(0, 3), QString("Nachprüfung"));
  QVERIFY(grid.SetFocusedCell(0, 3));
  // Delete on the focused cell, with no editor open, stores -1 in Mahnung, and the cell shows
  // nothing.
  QTest::keyClick(grid.View(), Qt::Key_Delete);
  QCOMPARE(TGridFixture::Course(0, 0)->Mahnung, int16_t(-1));
  QCOMPARE(grid.ShownText(0, 3), QString());
  // Cleared while its list is open: the same.
  TGridFixture::Course(0, 0)->Mahnung = 0;
  // Opens the Mahnung editor directly on the current cell; the Delete below goes to that editor.
  grid.View()->edit(grid.View()->currentIndex());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
  QCOMPARE(TGridFixture::Course(0, 0)->Mahnung, int16_t(-1));
  // Closes the open editor before the focus moves on.
  grid.PostEditor();
  // A column without DeleteClears keeps its value.
  QVERIFY(grid.SetFocusedCell(0, 2));
  // The grade column has no DeleteClears, so Delete leaves Ma's grade 2 as it is.
  QTest::keyClick(grid.View(), Qt::Key_Delete);
  QCOMPARE(TGridFixture::Course(0, 0)->IDNote1, int32_t(TGridFixture::Grade2Kind0));
  // A count cleared stores 0.
  QVERIFY(grid.SetFocusedCell(0, 4));
  QTest::keyClick(grid.View(), Qt::Key_Delete);
  // A cleared count stores 0, not the -1 that a cleared Mahnung gets.
  QCOMPARE(TGridFixture::Course(0, 0)->VergesseneHA, 0);
}

void GridTest::textEditorsLimitAndGuardTheirText() {
  TDataGrid grid;
  AddGradeColumns(grid);
  // Shown column 4, a plain text editor limited to 8 characters.
  grid.AddColumn({.Name = "grdLeistungenMerkmal",
                  .Caption = "Merkmal",
                  .Item = 14,
                  .Editable = true,
                  .MaxLength = 8});
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  QVERIFY(ShowActive(grid));
  QVERIFY(grid.SetFocusedCell(0, 4));
  // Typing A opens a line editor holding A.
  QTest::keyClicks(grid.View(), "A");
  auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  QVERIFY(edit);
  QTest::keyClicks(edit, "BCDEFGHIJ");
  QCOMPARE(edit->text(), QString("ABCDEFGH"));
  edit->clear();
  // A character outside Windows-1252 is refused where it is typed; the euro
  // sign is in the code page.
  Type("€Ω1");
  QCOMPARE(edit->text(), QString("€1"));
  QTest::keyClick(edit, Qt::Key_Return);
  // The text is stored in code-page bytes, one byte per character, not as UTF-8.
  QCOMPARE(TGridFixture::Course(0, 0)->Merkmal, std::string("\x80"
                                                            "1"));

  // A value that reaches the model anyway is not stored altered.
  QSignalSpy notices(&grid, &TDataGrid::Notice);
  // Omega reaches setData directly, past the editor's filter. setData returns false and nothing is
  // stored.
  QVERIFY(!grid.View()->model()->setData(grid.View()->model()->index(0, 4), QString("aΩ")));
  QCOMPARE(TGridFixture::Course(0, 0)->Merkmal, std::string("\x80"
                                                            "1"));
  // One notice tells why the value was not stored.
  QCOMPARE(notices.count(), 1);
}

void GridTest::pendingEditsArePosted() {
  // Two grids on two students; only the first gets an open editor.
  TDataGrid first, second;
  AddGradeColumns(first);
  AddGradeColumns(second);
  TKursDataSource a(TGridFixture::Student(0));
  TKursDataSource b(TGridFixture::Student(1));
  first.SetDataSource(&a);
  second.SetDataSource(&b);
  QVERIFY(ShowActive(first));
  QVERIFY(first.SetFocusedCell(2, 2));
  QTest::keyClicks(first.View(), "1");
  QVERIFY(first.IsEditing());
  // PostEditor on a grid without an open editor returns false and writes nothing.
  QVERIFY(!second.PostEditor());
  // The static PostAllEditors posts the open editor of every grid, here storing 1 as En's first
  // grade in the first grid.
  TDataGrid::PostAllEditors();
  QCOMPARE(TGridFixture::Course(0, 2)->IDNote1, int32_t(TGridFixture::Grade1Kind0));
  QTRY_VERIFY(!first.IsEditing());
  // Once posted, no editor remains, so a second post returns false.
  QVERIFY(!first.PostEditor());
}

void GridTest::layoutsRoundTrip() {
  const QString section = "GridTestLayout";
  {
    // The first grid lives only in this block. It stores its layout under the section and is
    // destroyed before the second grid reads it.
    TDataGrid grid;
    grid.Options().AllowGrouping = true;
    AddGradeColumns(grid);
    grid.SetColumnWidth(0, 150);
    // Moves Mahnung, logical column 3, to the front of the header.
    grid.Header()->moveSection(3, 0);
    grid.SetSortColumn(1, Qt::DescendingOrder);
    grid.SetGroupColumn(3);
    // The user hides the first grade; the layout keeps that hide.
    grid.SetColumnHiddenByUser(2, true);
    grid.StoreLayout(section);
  }
  TDataGrid grid;
  grid.Options().AllowGrouping = true;
  AddGradeColumns(grid);
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  // Restored after binding: width, column order, sort and group column all come from the stored
  // section.
  grid.RestoreLayout(section);
  QCOMPARE(grid.ColumnWidth(0), 150);
  // Shown columns are listed by logical index in visual order: Mahnung, Name, Position. The
  // user-hidden grade is left out.
  QCOMPARE(grid.ShownColumns(), (QList<int>{3, 0, 1}));
  QCOMPARE(grid.SortColumn(), 1);
  QCOMPARE(grid.SortOrder(), Qt::DescendingOrder);
  QCOMPARE(grid.GroupColumn(), 3);
  // The data file's settings are applied after a restore: what they hide
  // stays hidden, but they do not show what the teacher hid.
  grid.SetColumnVisible(2, true);
  grid.SetColumnVisible(1, false);
  QCOMPARE(grid.ShownColumns(), (QList<int>{3, 0}));
  grid.SetColumnHiddenByUser(2, false);
  // Only the user's own un-hide brings the grade back, at the end.
  QCOMPARE(grid.ShownColumns(), (QList<int>{3, 0, 2}));

  // A column that may not move stays where it is.
  TDataGrid fixed;
  // Movable false refuses even a move made directly on the header, so the order stays 0, 1.
  fixed.AddColumn({.Name = "a", .Caption = "a", .Movable = false});
  fixed.AddColumn({.Name = "b", .Caption = "b"});
  fixed.Header()->moveSection(0, 1);
  QCOMPARE(fixed.ShownColumns(), (QList<int>{0, 1}));

  // A layout of other columns is ignored.
  TDataGrid other;
  // The stored section names the grade columns, none of which is x.
  other.AddColumn({.Name = "x", .Caption = "x"});
  other.RestoreLayout(section);
  // So x keeps the width a new column reports, 64, and nothing from the section is applied.
  QCOMPARE(other.ColumnWidth(0), 64);
}

void GridTest::columnPropertiesUseTheirKeys() {
  const QString section = "SchuelerAuswahlfenster";
  {
    TDataGrid grid;
    grid.Options().AllowGrouping = true;
    // Persist chooses which properties are written for a column, each under the column's name, a
    // dot and the property name.
    grid.AddColumn({.Name = "grdSchuelerViewVorname",
                    .Caption = "Vorname",
                    .Width = 206,
                    .Persist = gpWidth | gpVisible | gpSortOrder | gpGroupIndex});
    // The ID column persists only width and sort, so no Visible key is written for it.
    grid.AddColumn({.Name = "grdSchuelerID", .Caption = "ID", .Persist = gpWidth | gpSortOrder});
    grid.SetSortColumn(1, Qt::DescendingOrder);
    grid.SetGroupColumn(0);
    grid.SaveColumnProperties(section);
  }
  TStorageModule& storage = StorageModule();
  QCOMPARE(storage.ReadInteger(section, "grdSchuelerViewVorname.Width"), 206);
  QCOMPARE(storage.ReadBool(section, "grdSchuelerViewVorname.Visible"), true);
  // The default -5 tells a stored group index 0 apart from a missing key.
  QCOMPARE(storage.ReadInteger(section, "grdSchuelerViewVorname.GroupIndex", -5), 0);
  // The ID column's descending sort is stored as 2.
  QCOMPARE(storage.ReadInteger(section, "grdSchuelerID.SortOrder"), 2);
  QVERIFY(!storage.ValueExists(section, "grdSchuelerID.Visible"));
  // Changes the stored values directly, so the load below must take them from storage and not from
  // any earlier grid.
  storage.WriteInteger(section, "grdSchuelerViewVorname.Width", 99);
  storage.WriteBool(section, "grdSchuelerViewVorname.Visible", false);

  TDataGrid grid;
  grid.Options().AllowGrouping = true;
  grid.AddColumn({.Name = "grdSchuelerViewVorname",
                  .Caption = "Vorname",
                  .Persist = gpWidth | gpVisible | gpSortOrder | gpGroupIndex});
  grid.AddColumn({.Name = "grdSchuelerID", .Caption = "ID", .Persist = gpWidth | gpSortOrder});
  grid.LoadColumnProperties(section);
  // A stored Visible false is loaded as a user hide, which SetColumnHiddenByUser then undoes.
  QVERIFY(!grid.IsColumnVisible(0));
  QVERIFY(grid.Column(0).HiddenByUser);
  grid.SetColumnHiddenByUser(0, false);
  // The width 99 written directly into storage is loaded.
  QCOMPARE(grid.ColumnWidth(0), 99);
  QCOMPARE(grid.SortColumn(), 1);
  QCOMPARE(grid.SortOrder(), Qt::DescendingOrder);
  QCOMPARE(grid.GroupColumn(), 0);
}

void GridTest::refreshUndoAndFreedSource() {
  TDataGrid grid;
  grid.AddColumn({.Name = "grdBemerkungenPosition", .Caption = "Position"});
  grid.AddColumn({.Name = "grdBemerkungenMerkmal", .Caption = "Merkmal"});
  grid.AddColumn({.Name = "grdBemerkungenText", .Caption = "Text", .Editor = TGridEditor::Memo});
  auto source =
      std::make_unique<TBemerkungenDataSource>(TGridFixture::Student(0)->Bemerkungen.get());
  grid.SetDataSource(source.get());
  // Focus on record 1, the remark B.
  grid.SetFocusedRecordIndex(1);

  // A remark added outside the grid shows after NotifyChanged; the focus
  // stays on its record.
  auto* added = new TBemerkung;
  added->Text.assign(1, 'N');
  // InsertWithUndo records the insertion in the current history. The grid shows it only after the
  // NotifyChanged below.
  InsertWithUndo(CurrentHistory(), *TGridFixture::Student(0)->Bemerkungen, 2, added, "");
  source->NotifyChanged();
  QCOMPARE(ColumnTexts(grid, 2), QStringList({"A", "B", "N", "C"}));
  // Inserting at index 2 leaves B at record 1, so the focus stays on it.
  QCOMPARE(grid.FocusedRecordIndex(), 1);

  // An undo is shown by every grid without a word from its form.
  QVERIFY(EditHistoryNotifier().Undo());
  // The undo removes N again, and the grid shows it without a NotifyChanged.
  QCOMPARE(ColumnTexts(grid, 2), QStringList({"A", "B", "C"}));
  QVERIFY(EditHistoryNotifier().Redo());
  // Redo puts N back, four records again.
  QCOMPARE(grid.RecordCount(), 4);

  // Sorted, a changed list is shown sorted again.
  grid.SetSortColumn(2, Qt::DescendingOrder);
  QCOMPARE(ColumnTexts(grid, 2), QStringList({"N", "C", "B", "A"}));
  // A becomes Z directly, and remark 1, B, is removed with undo.
  TGridFixture::Student(0)->Bemerkungen->Items(0)->Text.assign(1, 'Z');
  RemoveWithUndo(CurrentHistory(), *TGridFixture::Student(0)->Bemerkungen, 1, "");
  source->NotifyChanged();
  // After NotifyChanged the descending order is worked out again: Z, N, C.
  QCOMPARE(ColumnTexts(grid, 2), QStringList({"Z", "N", "C"}));

  // Freeing the source empties the grid: no records, no source and no focused record.
  source.reset();
  QCOMPARE(grid.RecordCount(), 0);
  QCOMPARE(grid.DataSource(), nullptr);
  QCOMPARE(grid.FocusedRecordIndex(), -1);
}

void GridTest::listOnRequestKeepsTheTypedText() {
  TDataGrid grid;
  // Entries SG then 2, with DropDownOnType false: typing neither opens the list nor completes the
  // text.
  grid.AddColumn({.Name = "grdLeistungenNote1",
                  .Caption = "Schriftl. Note 1",
                  .Item = 6,
                  .Editor = TGridEditor::PickListText,
                  .Editable = true,
                  .PostAtOnce = true,
                  .Items = {"SG", "2"},
                  .DropDownOnType = false});
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  QVERIFY(ShowActive(grid));
  // Record 1 is De, whose first grade is 0.
  QVERIFY(grid.SetFocusedCell(1, 0));
  // No completion turns "s" into "SG": "s" is no grade, the editor stays.
  QTest::keyClicks(grid.View(), "s");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QVERIFY(grid.IsEditing());
  // The refused text leaves De's grade at 0, the value it had.
  QCOMPARE(TGridFixture::Course(0, 1)->IDNote1, 0);
  // Return in the box's own list takes the marked entry and stores it.
  auto* box = grid.View()->findChild<QComboBox*>();
  QVERIFY(box);
  // Opens the box's own list and marks entry 0, SG.
  box->showPopup();
  box->view()->setCurrentIndex(box->model()->index(0, 0));
  QTest::keyClick(box->view(), Qt::Key_Return);
  QTRY_VERIFY(!grid.IsEditing());
  // Stored as GradeSgKind2, and the editor closes.
  QCOMPARE(TGridFixture::Course(0, 1)->IDNote1, int32_t(TGridFixture::GradeSgKind2));
}

void GridTest::incrementalSearch() {
  for (bool search : {false, true}) {
    TDataGrid grid;
    grid.Options().IncrementalSearch = search;
    // RowSelect and the search option take effect through ApplyOptions.
    grid.Options().RowSelect = true;
    grid.ApplyOptions();
    for (const char* caption : {"Vorname", "Nachname"})
      grid.AddColumn({.Name = caption, .Caption = caption});
    TSchuelerDataSource source(CurrentFile->SchuelerListe.get());
    grid.SetDataSource(&source);
    QVERIFY(ShowActive(grid));
    QVERIFY(grid.SetFocusedCell(0, 0));
    // With the search on, typing cl moves the focus to record 2; without it, the focus stays on
    // record 0.
    QTest::keyClicks(grid.View(), "cl");
    QCOMPARE(grid.FocusedRecordIndex(), search ? 2 : 0);
  }
}

void GridTest::doubleClicks() {
  TDataGrid grid;
  AddGradeColumns(grid);
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  QVERIFY(ShowActive(grid));
  QSignalSpy cells(&grid, &TDataGrid::CellDblClick);
  // Each double click is sent to the viewport at the centre of the cell's rectangle.
  QTableView* view = grid.View();
  // A real double click begins with a press on the same cell.
  auto doubleClick = [&](int row, int column) {
    const QPoint centre = view->visualRect(view->model()->index(row, column)).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
  };
  // On a read-only cell the double click is the form's.
  doubleClick(2, 0);
  QCOMPARE(cells.count(), 1);
  QCOMPARE(cells.first(), (QList<QVariant>{2, 0}));
  // On an editable cell it edits.
  doubleClick(1, 2);
  QVERIFY(grid.IsEditing());
  QCOMPARE(cells.count(), 1);
}

void GridTest::tabStaysInTheGridWhenAsked() {
  for (bool cellToCell : {false, true}) {
    QWidget window;
    // Each round places the grid above a line edit in one window, so Tab has a next widget to go
    // to.
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new TDataGrid;
    grid->Options().TabMovesToNextCell = cellToCell;
    AddGradeColumns(*grid);
    auto* after = new QLineEdit;
    layout->addWidget(grid);
    layout->addWidget(after);
    TKursDataSource source(TGridFixture::Student(0));
    grid->SetDataSource(&source);
    QVERIFY(ShowActive(window));
    QVERIFY(grid->SetFocusedCell(2, 2));
    grid->View()->setFocus();
    // Tab from En's first grade, with no editor open.
    QTest::keyClick(grid->View(), Qt::Key_Tab);
    if (!cellToCell) {
      // Without TabMovesToNextCell, Tab leaves the grid for the line edit.
      QCOMPARE(QApplication::focusWidget(), after);
      continue;
    }
    // With it, Tab moves from the grade, item 6, to Mahnung, item 15, and the view keeps the
    // focus.
    QCOMPARE(grid->FocusedItem(), 15);
    QCOMPARE(QApplication::focusWidget(), grid->View());
    // Past the last cell the focus stays in the grid.
    QTest::keyClick(grid->View(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), grid->View());
    QCOMPARE(grid->FocusedItem(), 15);
  }
}

// A list of courses as the forms' lists show them: the name to choose by, a
// grade the teacher can edit, and the reminder to group by.
void AddListColumns(TDataGrid& grid) {
  // Note is editable but lacks PostAtOnce. Mahnung has a captioned list but is not editable.
  grid.AddColumn({.Name = "grdName", .Caption = "Name", .Item = 0});
  grid.AddColumn({.Name = "grdNote1",
                  .Caption = "Note",
                  .Item = 6,
                  .Editor = TGridEditor::PickListText,
                  .Editable = true,
                  .Items = {"2", "1", "SG"}});
  grid.AddColumn({.Name = "grdMahnung",
                  .Caption = "Mahnung",
                  .Item = 15,
                  .Editor = TGridEditor::ImagePickList,
                  .ImageItems = {{1, "Nachmahnung"}}});
}

void GridTest::rowsAreActivatedByEnterAndDoubleClick() {
  // De gets Nachmahnung, so grouping by Mahnung later makes two groups.
  TGridFixture::Course(0, 1)->Mahnung = 1;
  TDataGrid grid;
  grid.Options().AllowGrouping = true;
  AddListColumns(grid);
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  grid.SetSortColumn(0, Qt::DescendingOrder);  // Ma (0), En (2), De (1)
  QVERIFY(ShowActive(grid));
  QSignalSpy activated(&grid, &TDataGrid::RecordActivated);
  QSignalSpy cells(&grid, &TDataGrid::CellDblClick);
  QTableView* view = grid.View();
  // Collects the record argument of each RecordActivated emission, in order.
  auto records = [&] {
    QList<int> out;
    for (const QList<QVariant>& signal : activated) out << signal.at(0).toInt();
    return out;
  };
  // A press and release on the same cell come before the double click, as in a real one.
  auto doubleClick = [&](int row, int column) {
    const QPoint centre = view->visualRect(view->model()->index(row, column)).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
  };

  // Enter and the keypad's Enter on a row: its record, not its place.
  QVERIFY(grid.SetFocusedCell(2, 0));
  QTest::keyClick(view, Qt::Key_Return);
  QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(records(), QList<int>({2, 2}));
  // A double click on a cell that opens no editor.
  doubleClick(2, 0);
  QCOMPARE(records(), QList<int>({2, 2, 1}));
  QCOMPARE(cells.count(), 1);

  // Enter on a cell the teacher can edit edits it, and Enter in the open
  // editor stores the edit; neither activates the row. So does a double click.
  QVERIFY(grid.SetFocusedCell(0, 1));
  QTest::keyClick(view, Qt::Key_Return);
  QVERIFY(grid.IsEditing());
  QTest::keyClicks(QApplication::focusWidget(), "SG");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTRY_VERIFY(!grid.IsEditing());
  // The Enter in the editor stored SG without activating the row.
  QCOMPARE(TGridFixture::Course(0, 0)->IDNote1, int32_t(TGridFixture::GradeSgKind2));
  // Shown row 1 is En's grade, so the double click opens its editor.
  doubleClick(1, 1);
  QVERIFY(grid.IsEditing());
  grid.CancelEditor();
  // Still only the three activations from before.
  QCOMPARE(activated.count(), 3);

  // Where the form claims the double click, a cell that could be edited
  // activates its row, by Enter too.
  grid.SetDblClickClaim([](int, int item) { return item == 6; });
  // Shown row 1 is En, record 2. The double click activates it and opens no editor.
  doubleClick(1, 1);
  QVERIFY(!grid.IsEditing());
  QVERIFY(grid.SetFocusedCell(0, 1));
  // Enter on Ma's grade also activates record 0, so the list ends 2, 0.
  QTest::keyClick(view, Qt::Key_Return);
  QVERIFY(!grid.IsEditing());
  QCOMPARE(records(), QList<int>({2, 2, 1, 2, 0}));
  // An empty claim restores editing on grade cells.
  grid.SetDblClickClaim({});

  // Group rows open and close; they are no record.
  grid.SetGroupColumn(2);
  QVERIFY(grid.IsGroupRow(0));
  const int rows = grid.ShownRowCount();
  view->setCurrentIndex(view->model()->index(0, 0));
  QTest::keyClick(view, Qt::Key_Return);
  // Return on the first group row closes it and hides its two records.
  QCOMPARE(grid.ShownRowCount(), rows - 2);
  // A double click on that group row opens it again.
  doubleClick(0, 0);
  QCOMPARE(grid.ShownRowCount(), rows);
  // Group rows added no activations to the five so far.
  QCOMPARE(activated.count(), 5);
}

void GridTest::enterGoesOnWhereNoFormActivates() {
  // A grid in a dialog whose form takes no activation leaves Enter to the
  // dialog's default button.
  for (bool listens : {false, true}) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    // The dialog parents both the grid and its default OK button, which accepts the dialog.
    auto* grid = new TDataGrid(&dialog);
    auto* ok = new QPushButton("OK", &dialog);
    layout->addWidget(grid);
    layout->addWidget(ok);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    AddListColumns(*grid);
    TKursDataSource source(TGridFixture::Student(0));
    grid->SetDataSource(&source);
    int activated = -1;
    if (listens)
      QObject::connect(grid, &TDataGrid::RecordActivated, grid, [&](int r) { activated = r; });
    QVERIFY(ShowActive(dialog));
    QVERIFY(grid->SetFocusedCell(1, 0));
    grid->setFocus();
    // On De's row, Enter either activates record 1 or passes on to the default button.
    QTest::keyClick(grid->View(), Qt::Key_Return);
    // result() is Rejected while no button accepted, so Rejected means the grid kept the Enter.
    QCOMPARE(dialog.result(), listens ? int(QDialog::Rejected) : int(QDialog::Accepted));
    QCOMPARE(activated, listens ? 1 : -1);
  }
}

void GridTest::keyboardFocusPicksARowUnlessAsked_data() {
  QTest::addColumn<bool>("picksNoRow");
  QTest::newRow("as an item view does") << false;
  QTest::newRow("FocusPicksNoRow") << true;
}

void GridTest::keyboardFocusPicksARowUnlessAsked() {
  QFETCH(bool, picksNoRow);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* before = new QLineEdit(&window);
  auto* grid = new TDataGrid(&window);
  layout->addWidget(before);
  layout->addWidget(grid);
  grid->Options().FocusPicksNoRow = picksNoRow;
  grid->AddColumn({.Name = "grdName", .Caption = "Name", .Item = 0});
  TKursDataSource source(TGridFixture::Student(0));
  grid->SetDataSource(&source);
  grid->SetSortColumn(0);  // De (1), En (2), Ma (0)
  QVERIFY(ShowActive(window));
  before->setFocus();
  QSignalSpy changes(grid, &TDataGrid::FocusedRecordChanged);
  // Tab from the line edit moves the focus to the view. As an item view does, the grid then picks
  // the first shown row, De, record 1.
  QTest::keyClick(before, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), grid->View());
  QCOMPARE(grid->FocusedRecordIndex(), picksNoRow ? -1 : 1);
  QCOMPARE(changes.count(), picksNoRow ? 0 : 1);
  // The first arrow key picks the first row shown.
  if (picksNoRow) QTest::keyClick(grid->View(), Qt::Key_Down);
  QCOMPARE(grid->FocusedRecordIndex(), 1);
  // A row once picked stays when the focus leaves and comes back.
  QTest::keyClick(grid->View(), Qt::Key_Down);
  before->setFocus();
  grid->setFocus(Qt::TabFocusReason);
  QCOMPARE(grid->FocusedRecordIndex(), 2);
}

void GridTest::bindingOwnsTheSource() {
  TDataGrid grid;
  AddListColumns(grid);
  QSignalSpy changes(&grid, &TDataGrid::FocusedRecordChanged);
  // A QPointer becomes null once its object is destroyed, which shows the binding freed the first
  // source.
  QPointer<TKursDataSource> first;
  {
    // The binding lives only in this block; leaving it unbinds the grid.
    TGridBinding<TKursDataSource> binding(&grid);
    first = binding.Bind(std::make_unique<TKursDataSource>(TGridFixture::Student(0)));
    QCOMPARE(grid.DataSource(), first.data());
    QCOMPARE(grid.RecordCount(), 3);
    // Another source: the grid lets go of the first, which is freed.
    TKursDataSource* second =
        binding.Bind(std::make_unique<TKursDataSource>(TGridFixture::Student(1)));
    // Binding the second source destroyed the first.
    QVERIFY(!first);
    QCOMPARE(grid.DataSource(), second);
    grid.SetFocusedRecordIndex(0);
    QCOMPARE(grid.FocusedRecordIndex(), 0);
    // Cleared, so only signals caused by the binding's destruction are counted.
    changes.clear();
  }
  // Going, the binding unbinds without a word to the owner that is going
  // with it.
  QCOMPARE(grid.DataSource(), nullptr);
  QCOMPARE(grid.RecordCount(), 0);
  // Unbinding on destruction sends no FocusedRecordChanged, even though record 0 was focused.
  QCOMPARE(changes.count(), 0);
}

void GridTest::menuKeysOpenTheFocusedColumnsMenu_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  // Keys and modifiers are stored as int, then turned back into Qt types at the sending.
  QTest::newRow("Umschalt+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
  QTest::newRow("Menütaste") << int(Qt::Key_Menu) << int(Qt::NoModifier);
}

// The keys open the header menu of the focused cell's column at its header,
// the column scrolled into view first; what it picks applies to that column.
void GridTest::menuKeysOpenTheFocusedColumnsMenu() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  TListSource source;
  // Five rows, Zeile 4 down to Zeile 0, with numbers 0 to 4.
  for (int i = 0; i < 5; ++i) source.Rows.push_back({QString("Zeile %1").arg(4 - i), i});
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* grid = new TDataGrid(&window);
  layout->addWidget(grid);
  // Six columns 150 wide, on items 0 and 1 in turn, so in a 320-wide window column 5 lies outside
  // the view.
  for (int c = 0; c < 6; ++c) {
    grid->AddColumn({.Name = QString("Spalte%1").arg(c),
                     .Caption = QString("Spalte %1").arg(c),
                     .Item = c % 2,
                     .Width = 150});
  }
  grid->SetDataSource(&source);
  window.resize(320, 240);
  QVERIFY(ShowActive(window));
  const int column = 5;
  // The focus goes to column 0 in the focused view, then to column 5, which scrolls it into view.
  // The scroll bar is then put back to 0, so the column is out of view again.
  QVERIFY(grid->SetFocusedCell(0, 0));
  grid->View()->setFocus();
  QVERIFY(grid->SetFocusedCell(0, column));
  grid->View()->horizontalScrollBar()->setValue(0);  // the column aside, out of view

  QString menuAt;
  // The menu runs its own event loop, so the checks run from a zero-time timer that fires inside
  // it. The timer notes whether the menu's left edge lies within column 5's header section,
  // triggers the descending sort entry, and closes the menu.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // With no menu open nothing is noted, and the comparison of menuAt below fails.
    if (!menu) return;
    QHeaderView* header = grid->Header();
    // The section's left edge in global coordinates, read after the menu has scrolled the column
    // into view.
    const int left = header->mapToGlobal(QPoint(header->sectionViewportPosition(column), 0)).x();
    if (menu->pos().x() >= left && menu->pos().x() < left + header->sectionSize(column))
      menuAt = "column";
    for (QAction* action : menu->actions())
      if (action->text() == QStringLiteral("Absteigend sortieren")) action->trigger();
    menu->close();
  });
  if (key == Qt::Key_Menu) {
    // What the window system makes of the menu key.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(2, 2),
                              grid->View()->viewport()->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(grid->View()->viewport(), &request);
  } else {
    QTest::keyClick(grid->View(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  }
  // The menu opened at column 5's header, and its sort entry applied to that column.
  QCOMPARE(menuAt, QString("column"));
  QCOMPARE(grid->SortColumn(), column);
  QCOMPARE(grid->SortOrder(), Qt::DescendingOrder);
  // The menu keys open no editor on the focused cell.
  QVERIFY(!grid->IsEditing());
}

// Generates main, which runs every private slot of GridTest with its data rows.
QTEST_MAIN(GridTest)
void GridTest::rowsGrowToTheirWholeText() {
  // A long list: a multi-line text shows whole at the top, far down once
  // scrolled to, and again after it changed.
  TListSource source;
  // 500 rows, so row 450 starts far outside the view.
  for (int i = 0; i < 500; ++i) source.Rows.push_back({QString("Zeile %1").arg(i), i});
  const QString threeLines = "eins\nzwei\ndrei";
  source.Rows[0].Text = threeLines;
  source.Rows[450].Text = threeLines;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* grid = new TDataGrid(&window);
  layout->addWidget(grid);
  // CellAutoHeight sizes rows to their text once ApplyOptions has run.
  grid->Options().CellAutoHeight = true;
  grid->ApplyOptions();
  grid->AddColumn({.Name = "Text", .Caption = "Text", .Editor = TGridEditor::Memo});
  grid->AddColumn({.Name = "Zahl", .Caption = "Zahl"});
  grid->SetDataSource(&source);
  window.resize(400, 300);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QTableView* view = grid->View();
  // The height of one text line, the unit of all checks below.
  const int line = view->fontMetrics().lineSpacing();

  // Row 0, with three lines, grows to at least three lines, while the one-line row 1 stays under
  // two.
  QTRY_VERIFY(view->rowHeight(0) >= 3 * line);
  QVERIFY(view->rowHeight(1) < 2 * line);
  // Scrolled into view, row 450 grows too, so rows are sized when reached and not only when first
  // shown.
  view->scrollTo(view->model()->index(450, 0), QAbstractItemView::PositionAtCenter);
  QTRY_VERIFY(view->rowHeight(450) >= 3 * line);
  QVERIFY(view->rowHeight(451) < 2 * line);

  // A fourth line in row 451 grows its row after NotifyChanged.
  source.Rows[451].Text = threeLines + "\nvier";
  source.NotifyChanged();
  QTRY_VERIFY(view->rowHeight(451) >= 4 * line);
  // A short text in row 450 shrinks its row again.
  source.Rows[450].Text = "kurz";
  source.NotifyChanged();
  QTRY_VERIFY(view->rowHeight(450) < 2 * line);
}

namespace {

// A grades grid as the course grids are: a read-only name, a key list, two
// grade columns, a count; Return and Tab move on.
void AddEntryColumns(TDataGrid& grid, bool listWhileTyping) {
  // Both move options are set, so Return and Tab store and go on to the next cell.
  grid.Options().TabMovesToNextCell = true;
  grid.Options().EnterMovesToNextCell = true;
  grid.AddColumn({.Name = "grdLeistungenName", .Caption = "Name", .Item = 0});
  // Two grade columns for items 6 and 7, named Note1 and Note2 from item - 5, each offering 2+, 2,
  // 2-, 1 and SG.
  for (int item : {6, 7})
    grid.AddColumn({.Name = QString("grdLeistungenNote%1").arg(item - 5),
                    .Caption = QString("Schriftl. Note %1").arg(item - 5),
                    .Item = item,
                    .Editor = TGridEditor::PickListText,
                    .Editable = true,
                    .PostAtOnce = true,
                    .Items = {"2+", "2", "2-", "1", "SG"},
                    .DropDownOnType = listWhileTyping});
  // Shown column 3: the count, with minimum 0, cleared by Delete.
  grid.AddColumn({.Name = "grdLeistungenVergesseneHA",
                  .Caption = "Vergessene Hausaufgaben",
                  .Item = 28,
                  .Editor = TGridEditor::Spin,
                  .Editable = true,
                  .PostAtOnce = true,
                  .DeleteClears = true,
                  .MinValue = 0});
}

// Sends keys as a real session does: to the open pop-up list when there is
// one (it holds the keyboard), else to the focused widget. "<Return>",
// "<Tab>", "<Backtab>", "<Up>", "<Down>", "<Escape>", "<F2>"; any other
// token is typed.
void Keys(const QStringList& script) {
  // Alt+Down maps to plain Down; the Alt modifier is added from the token's prefix.
  static const QMap<QString, Qt::Key> named = {
      {"<Return>", Qt::Key_Return}, {"<Tab>", Qt::Key_Tab},   {"<Backtab>", Qt::Key_Backtab},
      {"<Up>", Qt::Key_Up},         {"<Down>", Qt::Key_Down}, {"<Escape>", Qt::Key_Escape},
      {"<F2>", Qt::Key_F2},         {"<F4>", Qt::Key_F4},     {"<Alt+Down>", Qt::Key_Down}};
  for (const QString& token : script) {
    // The active pop-up takes the key when there is one, as it holds the keyboard.
    QWidget* target = QApplication::activePopupWidget();
    if (!target) target = QApplication::focusWidget();
    // A token with no widget to take it fails the test and names the token. QVERIFY2 returns only
    // from Keys, so callers check currentTestFailed.
    QVERIFY2(target, qPrintable(token));
    if (named.contains(token)) {
      const Qt::Key key = named[token];
      // Backtab goes with Shift, tokens starting with <Alt+ go with Alt, and all others go without
      // a modifier.
      const Qt::KeyboardModifiers modifiers = key == Qt::Key_Backtab      ? Qt::ShiftModifier
                                              : token.startsWith("<Alt+") ? Qt::AltModifier
                                                                          : Qt::NoModifier;
      QTest::keyClick(target, key, modifiers);
    } else {
      QTest::keyClicks(target, token);
    }
    // Events are processed after each token, so stores and pop-up changes take effect before the
    // next key.
    QCoreApplication::processEvents();
  }
}

// The two grade cells and the count of every course, "Note1|Note2|HA".
QStringList EntryTexts(const TDataGrid& grid) {
  // Shown columns 1, 2 and 3 joined by a bar. Ma with first grade 2, no second grade and a count
  // of 0 gives 2||0.
  QStringList rows;
  for (int r = 0; r < grid.ShownRowCount(); ++r)
    rows << grid.ShownText(r, 1) + "|" + grid.ShownText(r, 2) + "|" + grid.ShownText(r, 3);
  return rows;
}

}  // namespace

void GridTest::keysInAGradeCell_data() {
  QTest::addColumn<bool>("listWhileTyping");
  QTest::addColumn<int>("startRow");
  QTest::addColumn<int>("startColumn");
  QTest::addColumn<QStringList>("keys");
  QTest::addColumn<QStringList>("stored");  // per course: Note 1|Note 2|HA
  QTest::addColumn<int>("focusRow");
  QTest::addColumn<int>("focusColumn");
  QTest::addColumn<bool>("editing");
  // The rows as set up for this test: only Ma has a first grade, 2, and every count is 0.
  const QStringList untouched = {"2||0", "||0", "||0"};
  // Return and Tab store and move on, one key, with the list open or not.
  for (bool list : {true, false}) {
    const QString kind = list ? " (list while typing)" : " (list on request)";
    // Starting on De's first grade: 2 and Return store it and open the second grade; 1 and Return
    // store that and open the count.
    QTest::newRow(qPrintable("Return, Return" + kind))
        << list << 1 << 1 << QStringList{"2", "<Return>", "1", "<Return>"}
        << QStringList{"2||0", "2|1|0", "||0"} << 1 << 3 << true;
    // Tab walks De's first grade, second grade and count, then wraps to En's first grade. SG is
    // stored there, and the last Tab opens En's second grade.
    QTest::newRow(qPrintable("Tab wraps to the next row" + kind))
        << list << 1 << 1 << QStringList{"2", "<Tab>", "1", "<Tab>", "3", "<Tab>", "SG", "<Tab>"}
        << QStringList{"2||0", "2|1|3", "SG||0"} << 2 << 2 << true;
    // From De's second grade: 1 is stored by Backtab, 2 by the second Backtab, which wraps to Ma's
    // count. The third, with nothing typed, goes back to Ma's second grade.
    QTest::newRow(qPrintable("Backtab walks back" + kind))
        << list << 1 << 2 << QStringList{"1", "<Backtab>", "2", "<Backtab>", "<Backtab>"}
        << QStringList{"2||0", "2|1|0", "||0"} << 0 << 2 << true;
    // The first Escape closes the list or the typed text, the second abandons the edit; nothing is
    // stored.
    QTest::newRow(qPrintable("Escape twice restores" + kind))
        << list << 0 << 1 << QStringList{"1", "<Escape>", "<Escape>"} << untouched << 0 << 1
        << false;
    // With the list closed an arrow stores and goes to the next row (the
    // first Escape closes the list).
    QTest::newRow(qPrintable("arrow with the list closed" + kind))
        << list << 1 << 1
        << (list ? QStringList{"1", "<Escape>", "<Down>", "<Down>"}
                 : QStringList{"1", "<Down>", "<Down>"})
        << QStringList{"2||0", "1||0", "||0"} << 2 << 1 << false;
    // Up from De's second grade stores 1 and goes to Ma's second grade with no editor open.
    QTest::newRow(qPrintable("arrow up" + kind))
        << list << 1 << 2
        << (list ? QStringList{"1", "<Escape>", "<Up>"} : QStringList{"1", "<Up>"})
        << QStringList{"2||0", "|1|0", "||0"} << 0 << 2 << false;
    // 7 is no grade: Return and Tab are both refused, the editor stays on De's first grade, and a
    // notice names the class.
    QTest::newRow(qPrintable("unknown grade keeps the editor open" + kind))
        << list << 1 << 1 << QStringList{"7", "<Return>", "<Tab>"} << untouched << 1 << 1 << true;
    // F2 opens Ma's first grade. Four Returns go to (0,2), (0,3), (1,1) and (1,2) without writing
    // anything, ending with an editor on De's second grade.
    QTest::newRow(qPrintable("opening and leaving writes nothing" + kind))
        << list << 0 << 1 << QStringList{"<F2>", "<Return>", "<Return>", "<Return>", "<Return>"}
        << untouched << 1 << 2 << true;
  }
  // The narrowed list: the exact match first and marked; it takes the
  // arrows only once opened (Alt+Pfeil runter, F4), and then they stay
  // within the entries shown.
  QTest::newRow("exact match first") << true << 1 << 1 << QStringList{"2", "<Return>"}
                                     << QStringList{"2||0", "2||0", "||0"} << 1 << 2 << true;
  // Down before the list is opened stores the typed 2 and goes on to En's row.
  QTest::newRow("arrow before opening the list stores the typed text")
      << true << 1 << 1 << QStringList{"2", "<Down>"} << QStringList{"2||0", "2||0", "||0"} << 2
      << 1 << false;
  // The narrowed list for 2 reads 2, 2+, 2-, with the exact match at the front, so one Down marks
  // 2+.
  QTest::newRow("arrow in the opened list picks the next entry")
      << true << 1 << 1 << QStringList{"2", "<Alt+Down>", "<Down>", "<Return>"}
      << QStringList{"2||0", "2+||0", "||0"} << 1 << 2 << true;
  // Four Downs stop at the last entry, 2-, which Tab then stores.
  QTest::newRow("arrows stay within the opened list")
      << true << 1 << 1 << QStringList{"2", "<F4>", "<Down>", "<Down>", "<Down>", "<Down>", "<Tab>"}
      << QStringList{"2||0", "2-||0", "||0"} << 1 << 2 << true;
  // Escape after the Down closes the list and brings back the typed 2, which Return stores.
  QTest::newRow("Escape in the opened list brings back the typed text")
      << true << 1 << 1 << QStringList{"2", "<F4>", "<Down>", "<Escape>", "<Return>"}
      << QStringList{"2||0", "2||0", "||0"} << 1 << 2 << true;
  // S matches only SG, but a prefix is not taken: Return is refused on En's second grade.
  QTest::newRow("prefix of one entry is refused")
      << true << 2 << 2 << QStringList{"S", "<Return>"} << untouched << 2 << 2 << true;
  // Opened with F4, the marked SG is taken and stored in En's second grade.
  QTest::newRow("prefix of one entry, chosen in the opened list")
      << true << 2 << 2 << QStringList{"S", "<F4>", "<Return>"}
      << QStringList{"2||0", "||0", "|SG|0"} << 2 << 3 << true;
  // A count cell: the arrows move as well, they never step the number.
  QTest::newRow("arrows in a count cell")
      << true << 0 << 3 << QStringList{"4", "<Down>", "<Up>", "<Up>"}
      << QStringList{"2||4", "||0", "||0"} << 0 << 3 << false;
}

void GridTest::keysInAGradeCell() {
  QFETCH(bool, listWhileTyping);
  QFETCH(int, startRow);
  QFETCH(int, startColumn);
  QFETCH(QStringList, keys);
  QFETCH(QStringList, stored);
  QFETCH(int, focusRow);
  QFETCH(int, focusColumn);
  QFETCH(bool, editing);
  // Adds grades 2+ and 2- with IDs 20 and 21 and kind 0 at the front of the file's grade list, so
  // every entry the editor offers is a grade.
  for (auto [id, kuerzel] : {std::pair{20, "2+"}, std::pair{21, "2-"}}) {
    auto* grade = new TNote;
    grade->ID = id;
    grade->Kuerzel = kuerzel;
    grade->Notenart = 0;
    CurrentFile->Noten->Insert(0, grade);
  }
  // Ma's count is set to 0, so its untouched row reads 2||0.
  TGridFixture::Student(0)->Kursliste->Items(0)->VergesseneHA = 0;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* grid = new TDataGrid;
  AddEntryColumns(*grid, listWhileTyping);
  auto* after = new QLineEdit;
  layout->addWidget(grid);
  layout->addWidget(after);
  TKursDataSource source(TGridFixture::Student(0));
  grid->SetDataSource(&source);
  QSignalSpy notices(grid, &TDataGrid::Notice);
  QVERIFY(ShowActive(window));
  QVERIFY(grid->SetFocusedCell(startRow, startColumn));
  grid->View()->setFocus();
  Keys(keys);
  // A failed QVERIFY2 inside Keys returns only from Keys; this stops the test there.
  if (QTest::currentTestFailed()) return;
  // What an open editor holds is not stored yet.
  QCOMPARE(grid->IsEditing(), editing);
  QCOMPARE(EntryTexts(*grid), stored);
  QCOMPARE(grid->View()->currentIndex().row(), focusRow);
  QCOMPARE(grid->View()->currentIndex().column(), focusColumn);
  QVERIFY(QApplication::focusWidget() != after);
  // The file counts as modified exactly when the stored texts differ from the start.
  const bool changed = stored != QStringList{"2||0", "||0", "||0"};
  QCOMPARE(CurrentFile->DataModified, changed);
  // For the rows that type 7, the last notice must name the text and class 5a.
  if (keys.first() == "7") {
    QVERIFY(!notices.isEmpty());
    QVERIFY2(notices.last().first().toString().startsWith("„7“ ist keine Note der Klasse 5a."),
             qPrintable(notices.last().first().toString()));
  }
}

// A class graded in points: a typed text is stored only when an entry equals
// it or the teacher chose one in the opened list; "1" never becomes "15".
void GridTest::typedTextInAPointsClass_data() {
  QTest::addColumn<QStringList>("keys");
  QTest::addColumn<QString>("stored");
  QTest::addColumn<bool>("refused");
  // 1 then 5 gives 15, which equals an entry and is stored.
  QTest::newRow("entry equal to the text") << QStringList{"1", "5", "<Return>"} << "15" << false;
  // 1 begins every entry from 15 to 10 but equals none. Return, Tab and Down are each refused, and
  // the cell keeps showing 3.
  QTest::newRow("prefix of several, Return") << QStringList{"1", "<Return>"} << "3" << true;
  QTest::newRow("prefix of several, Tab") << QStringList{"1", "<Tab>"} << "3" << true;
  QTest::newRow("prefix of several, Down") << QStringList{"1", "<Down>"} << "3" << true;
  // Opened with Alt+Down, the marked first entry, 15, is taken.
  QTest::newRow("first entry of the opened list")
      << QStringList{"1", "<Alt+Down>", "<Return>"} << "15" << false;
  // Opened with F4, two Downs go from 15 to 14 to 13.
  QTest::newRow("arrow-chosen entry")
      << QStringList{"1", "<F4>", "<Down>", "<Down>", "<Return>"} << "13" << false;
}

void GridTest::typedTextInAPointsClass() {
  QFETCH(QStringList, keys);
  QFETCH(QString, stored);
  QFETCH(bool, refused);
  QStringList points;
  // Adds point grades 15 down to 10, IDs 115 to 110, of kind 1 and in that order. The editor lists
  // them before 3 and 2.
  for (int p = 15; p >= 10; --p) {
    auto* grade = new TNote;
    grade->ID = 100 + p;
    grade->Kuerzel = std::to_string(p);
    grade->Notenart = 1;
    CurrentFile->Noten->Add(grade);
    points << QString::number(p);
  }
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* grid = new TDataGrid;
  grid->Options().TabMovesToNextCell = true;
  grid->AddColumn({.Name = "grdLeistungenName", .Caption = "Name", .Item = 0});
  grid->AddColumn({.Name = "grdLeistungenNote1",
                   .Caption = "Schriftl. Note 1",
                   .Item = 6,
                   .Editor = TGridEditor::PickListText,
                   .Editable = true,
                   .PostAtOnce = true,
                   .Items = points + QStringList{"3", "2"},
                   .DropDownOnType = true});
  layout->addWidget(grid);
  TKursDataSource source(TGridFixture::Student(1));  // class 6b, graded in points
  grid->SetDataSource(&source);
  QSignalSpy notices(grid, &TDataGrid::Notice);
  QVERIFY(ShowActive(window));
  QVERIFY(grid->SetFocusedCell(0, 1));
  grid->View()->setFocus();
  Keys(keys);
  if (QTest::currentTestFailed()) return;
  QCOMPARE(grid->ShownText(0, 1), stored);
  QCOMPARE(grid->IsEditing(), refused);
  QCOMPARE(CurrentFile->DataModified, !refused);
  if (refused) {
    QVERIFY(!notices.isEmpty());
    QVERIFY2(notices.last().first().toString().startsWith("„1“ ist keine Note der Klasse 6b."),
             qPrintable(notices.last().first().toString()));
  }
}

// The Mahnung list offers exactly its three entries; an empty cell marks none.
void GridTest::mahnungOffersItsThreeEntries() {
  TKurs& k = *TGridFixture::Course(0, 0);
  // -1 is the empty Mahnung, which the cell shows as nothing.
  k.Mahnung = -1;
  TDataGrid grid;
  grid.AddColumn({.Name = "grdLeistungenName", .Caption = "Name", .Item = 0});
  grid.AddColumn({.Name = "grdLeistungenMahnung",
                  .Caption = "Mahnung",
                  .Item = 15,
                  .Editor = TGridEditor::ImagePickList,
                  .Editable = true,
                  .PostAtOnce = true,
                  .ImageItems = {{0, "Mahnung"}, {1, "Nachmahnung"}, {2, "Nachprüfung"}}});
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  QVERIFY(ShowActive(grid));
  QCOMPARE(grid.ShownText(0, 1), QString());
  QVERIFY(grid.SetFocusedCell(0, 1));
  grid.View()->setFocus();
  QTest::keyClick(grid.View(), Qt::Key_F2);
  auto* box = qobject_cast<QComboBox*>(QApplication::focusWidget());
  QVERIFY(box);
  // Three entries, and none is marked for the empty value.
  QCOMPARE(box->count(), 3);
  QCOMPARE(box->currentIndex(), -1);
  QTest::keyClick(box, Qt::Key_Escape);
  // Escape leaves the Mahnung at -1 and the file unmodified.
  QCOMPARE(k.Mahnung, int16_t(-1));
  QVERIFY(!CurrentFile->DataModified);
}

// Stored values no editor can offer: shown as stored, kept when the cell is
// opened and left.
void GridTest::storedValuesTheEditorCannotOffer_data() {
  QTest::addColumn<int>("column");
  QTest::addColumn<QString>("shown");
  // Each row names the shown column opened and the text its editor must show.
  QTest::newRow("key not in the key table") << 1 << "XY";
  QTest::newRow("text longer than the editor's limit") << 2 << "Förderkurs";
  QTest::newRow("position -1 shows empty") << 3 << "";
  QTest::newRow("negative count") << 4 << "-3";
  QTest::newRow("Mahnung not in the list") << 5 << "7";
  QTest::newRow("grade of another grading kind") << 6 << "3";
}

void GridTest::storedValuesTheEditorCannotOffer() {
  QFETCH(int, column);
  QFETCH(QString, shown);
  TKurs& k = *TGridFixture::Course(0, 0);
  // Every course field gets a value its editor cannot offer; each data row opens one of them.
  k.Unterrichtsart = "XY";
  k.Merkmal = "F\xF6rderkurs";
  k.Position = -1;
  k.VergesseneHA = -3;
  k.Mahnung = 7;
  // IDNote2 holds a grade of kind 1 in a class of kind 0.
  k.IDNote2 = TGridFixture::Grade3Kind1;  // kind 1 in a class of kind 0
  TDataGrid grid;
  grid.Options().EnterMovesToNextCell = true;
  grid.AddColumn({.Name = "grdLeistungenName", .Caption = "Name", .Item = 0});
  grid.AddColumn({.Name = "grdLeistungenUnterrichtsart",
                  .Caption = "Unterrichtsart",
                  .Item = 2,
                  .Editor = TGridEditor::PickList,
                  .Editable = true,
                  .PostAtOnce = true,
                  .DeleteClears = true,
                  .Items = {"GK", "LK"}});
  grid.AddColumn({.Name = "grdLeistungenMerkmal",
                  .Caption = "Merkmal",
                  .Item = 14,
                  .Editable = true,
                  .MaxLength = 8});
  grid.AddColumn({.Name = "grdLeistungenPosition",
                  .Caption = "Position",
                  .Item = 1,
                  .Editor = TGridEditor::Spin,
                  .Editable = true,
                  .MinValue = 0});
  grid.AddColumn({.Name = "grdLeistungenVergesseneHA",
                  .Caption = "Vergessene Hausaufgaben",
                  .Item = 28,
                  .Editor = TGridEditor::Spin,
                  .Editable = true,
                  .MinValue = 0});
  grid.AddColumn({.Name = "grdLeistungenMahnung",
                  .Caption = "Mahnung",
                  .Item = 15,
                  .Editor = TGridEditor::ImagePickList,
                  .Editable = true,
                  .PostAtOnce = true,
                  .ImageItems = {{0, "Mahnung"}, {1, "Nachmahnung"}, {2, "Nachprüfung"}}});
  grid.AddColumn({.Name = "grdLeistungenNote2",
                  .Caption = "Schriftl. Note 2",
                  .Item = 7,
                  .Editor = TGridEditor::PickListText,
                  .Editable = true,
                  .PostAtOnce = true,
                  .Items = {"2", "1", "SG"}});
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  QVERIFY(ShowActive(grid));
  QVERIFY(grid.SetFocusedCell(0, column));
  grid.View()->setFocus();
  QTest::keyClick(grid.View(), Qt::Key_F2);
  QVERIFY(grid.IsEditing());
  QWidget* editor = QApplication::focusWidget();
  // Walks up from the focused widget to the editor that is a direct child of the viewport, since
  // the focus may be inside a composite editor.
  while (editor && editor->parentWidget() != grid.View()->viewport())
    editor = editor->parentWidget();
  QVERIFY(editor);
  QString text;
  // Reads the shown text in the editor's own terms, as a combo box, line edit or spin box.
  if (auto* box = qobject_cast<QComboBox*>(editor))
    text = box->currentText();
  else if (auto* line = qobject_cast<QLineEdit*>(editor))
    text = line->text();
  else if (auto* spin = qobject_cast<QSpinBox*>(editor))
    text = spin->text();
  QCOMPARE(text, shown);
  // Return leaves it (and opens the next cell): nothing is written.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // Posts whatever the next cell's editor holds, so a write from either cell would show below.
  grid.PostEditor();
  QCOMPARE(k.Unterrichtsart, std::string("XY"));
  QCOMPARE(k.Merkmal, std::string("F\xF6rderkurs"));
  QCOMPARE(k.Position, int32_t(-1));
  QCOMPARE(k.VergesseneHA, int32_t(-3));
  QCOMPARE(k.Mahnung, int16_t(7));
  QCOMPARE(k.IDNote2, int32_t(TGridFixture::Grade3Kind1));
  QVERIFY(!CurrentFile->DataModified);
  // No undo step was recorded, or there is no history at all.
  QVERIFY(!CurrentHistory() || !CurrentHistory()->CanUndo());
}

void GridTest::changedTextOverTheLimitIsRefused() {
  // Förderkurs has 10 characters, more than the editor's limit of 8.
  TGridFixture::Course(0, 0)->Merkmal = "F\xF6rderkurs";
  TDataGrid grid;
  grid.AddColumn({.Name = "grdLeistungenMerkmal",
                  .Caption = "Merkmal",
                  .Item = 14,
                  .Editable = true,
                  .MaxLength = 8});
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  QSignalSpy notices(&grid, &TDataGrid::Notice);
  QVERIFY(ShowActive(grid));
  QVERIFY(grid.SetFocusedCell(0, 0));
  QTest::keyClick(grid.View(), Qt::Key_F2);
  auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  QVERIFY(line);
  // Shortened, but still too long: refused, the editor stays open.
  QTest::keyClick(line, Qt::Key_End);
  QTest::keyClick(line, Qt::Key_Backspace);
  QTest::keyClick(line, Qt::Key_Return);
  QVERIFY(grid.IsEditing());
  QCOMPARE(notices.count(), 1);
  QCOMPARE(TGridFixture::Course(0, 0)->Merkmal, std::string("F\xF6rderkurs"));
  // Within the limit: stored.
  line->setText("bilingua");
  QTest::keyClick(line, Qt::Key_Return);
  QTRY_VERIFY(!grid.IsEditing());
  QCOMPARE(TGridFixture::Course(0, 0)->Merkmal, std::string("bilingua"));
}

void GridTest::sortedGridKeepsTheEditedRecord() {
  const char* merkmale[] = {"c", "a", "b"};
  // Ma c, De a, En b.
  for (int i = 0; i < 3; ++i) TGridFixture::Course(0, i)->Merkmal = merkmale[i];
  TDataGrid grid;
  grid.AddColumn({.Name = "grdLeistungenName", .Caption = "Name", .Item = 0});
  grid.AddColumn({.Name = "grdLeistungenMerkmal",
                  .Caption = "Merkmal",
                  .Item = 14,
                  .Editable = true,
                  .MaxLength = 8});
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  grid.SetSortColumn(1);  // a (De), b (En), c (Ma)
  QVERIFY(ShowActive(grid));
  // The edited record moves from the last row to the first; the cursor
  // goes with it.
  QVERIFY(grid.SetFocusedCell(0, 1));
  // Record 0, Ma, sorts last, at shown row 2.
  QCOMPARE(grid.View()->currentIndex().row(), 2);
  // 0 replaces Ma's text and sorts before a.
  QTest::keyClicks(grid.View(), "0");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTRY_COMPARE(ColumnTexts(grid, 1), QStringList({"0", "a", "b"}));
  QCOMPARE(grid.FocusedRecordIndex(), 0);
  QCOMPARE(grid.View()->currentIndex().row(), 0);
  // The same when the value changes outside the grid.
  TGridFixture::Course(0, 0)->Merkmal = "z";
  source.NotifyChanged();
  QTRY_COMPARE(ColumnTexts(grid, 1), QStringList({"a", "b", "z"}));
  QCOMPARE(grid.FocusedRecordIndex(), 0);
  QCOMPARE(grid.View()->currentIndex().row(), 2);
}

void GridTest::undoAndRedoFocusTheChangedCell() {
  TDataGrid grid;
  grid.Options().TabMovesToNextCell = true;
  AddGradeColumns(grid);
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  QVERIFY(ShowActive(grid));
  QVERIFY(grid.SetFocusedCell(2, 2));
  QTest::keyClicks(grid.View(), "1");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(TGridFixture::Course(0, 2)->IDNote1, int32_t(TGridFixture::Grade1Kind0));
  // Closes the editor the Tab opened on Mahnung before the focus moves.
  grid.PostEditor();
  // The focus moves elsewhere, to Ma's Mahnung.
  QVERIFY(grid.SetFocusedCell(0, 3));
  // Undo puts En's grade back to -1 and moves the focus to the changed cell, En's first grade.
  QVERIFY(EditHistoryNotifier().Undo());
  QCOMPARE(TGridFixture::Course(0, 2)->IDNote1, -1);
  QCOMPARE(grid.FocusedRecordIndex(), 2);
  QCOMPARE(grid.FocusedItem(), 6);
  // The focus moves away again; Redo brings it back to the same cell.
  QVERIFY(grid.SetFocusedCell(1, 1));
  QVERIFY(EditHistoryNotifier().Redo());
  QCOMPARE(grid.FocusedRecordIndex(), 2);
  QCOMPARE(grid.FocusedItem(), 6);
}

void GridTest::rowsAreAtMostAThirdOfTheGrid() {
  TListSource source;
  QString longText;
  // Forty lines, with the trailing newline chopped below.
  for (int i = 0; i < 40; ++i) longText += QString("Zeile %1 eines langen Textes\n").arg(i);
  longText.chop(1);
  source.Rows = {{longText, 1}, {"kurz", 2}};
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* grid = new TDataGrid(&window);
  layout->addWidget(grid);
  grid->Options().CellAutoHeight = true;
  grid->ApplyOptions();
  grid->AddColumn({.Name = "Text", .Caption = "Text", .Editor = TGridEditor::Memo, .Width = 250});
  grid->AddColumn({.Name = "Zahl", .Caption = "Zahl"});
  grid->SetDataSource(&source);
  window.resize(400, 300);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QTableView* view = grid->View();
  // The long row grows past two lines before its height is checked.
  QTRY_VERIFY(view->rowHeight(0) > 2 * view->fontMetrics().lineSpacing());
  // The row is capped at a third of the grid's height; the message shows both numbers.
  QVERIFY2(view->rowHeight(0) <= grid->height() / 3,
           qPrintable(QString("%1 > %2").arg(view->rowHeight(0)).arg(grid->height() / 3)));
  // The whole text in the tooltip of the cut cell, none on a whole one.
  const QRect cut = view->visualRect(view->model()->index(0, 0));
  // A tooltip request at the cell's centre, in viewport and global coordinates.
  QHelpEvent help(QEvent::ToolTip, cut.center(), view->viewport()->mapToGlobal(cut.center()));
  QApplication::sendEvent(view->viewport(), &help);
  QTRY_VERIFY(QToolTip::isVisible());
  QCOMPARE(QToolTip::text(), longText);
}

#include "GridTest.moc"
