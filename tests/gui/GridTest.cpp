// The shared grid: models, sorting, grouping, editors and keys, layouts.

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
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
#include "widgets/VelquinDXEditors.h"
#include "widgets/moduleStorage.h"

namespace {

// A plain list for the grid's own tests: one text and one number per row,
// written back as given.
class TListSource : public TGridDataSource {
 public:
  struct TRow {
    QString Text;
    std::optional<int> Number;
  };
  std::vector<TRow> Rows;
  int Writes = 0;

  int RowCount() const override { return static_cast<int>(Rows.size()); }
  TCellValue ReadCell(int row, int item) const override {
    const TRow& r = Rows.at(static_cast<size_t>(row));
    if (item == 0) return TCellValue::Text(r.Text.toLatin1().toStdString());
    if (item == 1 && r.Number) return TCellValue::Int32(*r.Number);
    return {};
  }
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
  grid.AddColumn({.Name = "grdLeistungenName", .Caption = "Name", .Item = 0});
  grid.AddColumn({.Name = "grdLeistungenPosition",
                  .Caption = "Position",
                  .Item = 1,
                  .Editor = TGridEditor::Spin,
                  .Editable = true,
                  .Compare = GridCompareAsInteger});
  grid.AddColumn({.Name = "grdLeistungenNote1",
                  .Caption = "Schriftl. Note 1",
                  .Item = 6,
                  .Editor = TGridEditor::PickListText,
                  .Editable = true,
                  .PostAtOnce = true,
                  .Items = {"2", "1", "SG"}});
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
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(QApplication::focusWidget(), &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(QApplication::focusWidget(), &release);
  }
}

// Shows a grid as the active window, so that keys reach its editors.
bool ShowActive(QWidget& widget) {
  widget.show();
  widget.activateWindow();
  return QTest::qWaitForWindowActive(&widget);
}

QStringList ColumnTexts(const TDataGrid& grid, int column) {
  QStringList texts;
  for (int r = 0; r < grid.ShownRowCount(); ++r) texts << grid.ShownText(r, column);
  return texts;
}

}  // namespace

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
  void tabLeavesTheGridUnlessAsked();
  void rowsGrowToTheirWholeText();

 private:
  std::unique_ptr<TGuiTestHome> Home_;
};

void GridTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  QVERIFY(Home_->IsValid());
  const char* argv[] = {"GridTest"};
  StartCoreModules(1, argv);
}

void GridTest::cleanupTestCase() { EndCoreModules(); }

void GridTest::init() { TGridFixture::Build(); }

void GridTest::cleanup() { FreeCurrentFile(); }

void GridTest::modelsPassTheModelTester() {
  TDataGrid grid;
  AddGradeColumns(grid);
  QAbstractItemModelTester tester(grid.View()->model(),
                                  QAbstractItemModelTester::FailureReportingMode::QtTest);
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  grid.SetSortColumn(1, Qt::DescendingOrder);
  grid.SetGroupColumn(2);
  grid.SetGroupExpanded("2", false);
  grid.View()->model()->setData(grid.View()->model()->index(1, 2), "SG");
  QCoreApplication::processEvents();  // the regrouping after the write
  source.NotifyChanged();
  grid.SetGroupColumn(-1);
  grid.SetSortColumn(-1);
  grid.SetDataSource(nullptr);
}

void GridTest::gradeColumnShowsAbbreviations() {
  TDataGrid grid;
  AddGradeColumns(grid);
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  // 0 and -1 show nothing when no grade has that ID.
  QCOMPARE(ColumnTexts(grid, 2), QStringList({"2", "", ""}));
  QCOMPARE(ColumnTexts(grid, 0), QStringList({"Ma", "De", "En"}));
}

void GridTest::typedGradeIsStoredAndTabMovesOn() {
  TDataGrid grid;
  grid.Options().TabMovesToNextCell = true;
  AddGradeColumns(grid);
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  QVERIFY(ShowActive(grid));
  QVERIFY(grid.SetFocusedCell(1, 2));
  grid.View()->setFocus();
  QTest::keyClicks(grid.View(), "1");
  QVERIFY(grid.IsEditing());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(TGridFixture::Course(0, 1)->IDNote1, int32_t(TGridFixture::Grade1Kind0));
  QVERIFY(CurrentFile->DataModified);
  QCOMPARE(grid.FocusedRecordIndex(), 1);
  QCOMPARE(grid.FocusedItem(), 15);
}

void GridTest::sorting_data() {
  QTest::addColumn<QString>("grid");
  QTest::addColumn<int>("column");
  QTest::addColumn<bool>("caseSensitive");
  QTest::addColumn<QStringList>("expected");
  // The grades grid compares positions as numbers.
  QTest::newRow("Position numerically") << "courses" << 1 << false << QStringList{"2", "10", "100"};
  // The selection list's ID is text: 100 before 12 before 9.
  QTest::newRow("ID as text") << "students" << 4 << false << QStringList{"100", "12", "9"};
  QTest::newRow("German collation")
      << "students" << 1 << false << QStringList{"Ärger", "berg", "Muster"};
  QTest::newRow("without regard to case")
      << "list" << 0 << false << QStringList{"A", "a", "b", "B"};
  QTest::newRow("case-sensitive") << "list" << 0 << true << QStringList{"a", "A", "b", "B"};
}

void GridTest::sorting() {
  QFETCH(QString, grid);
  QFETCH(int, column);
  QFETCH(bool, caseSensitive);
  QFETCH(QStringList, expected);
  TDataGrid g;
  g.Options().CaseSensitiveSort = caseSensitive;
  std::unique_ptr<TGridDataSource> source;
  if (grid == "courses") {
    AddGradeColumns(g);
    source = std::make_unique<TKursDataSource>(TGridFixture::Student(0));
  } else if (grid == "students") {
    for (const char* caption : {"Vorname", "Nachname", "Geb.datum", "Klasse", "ID"})
      g.AddColumn({.Name = caption, .Caption = caption});
    source = std::make_unique<TSchuelerDataSource>(CurrentFile->SchuelerListe.get());
  } else {
    g.AddColumn({.Name = "Text", .Caption = "Text"});
    auto list = std::make_unique<TListSource>();
    for (const char* text : {"b", "A", "a", "B"}) list->Rows.push_back({text, {}});
    source = std::move(list);
  }
  g.SetDataSource(source.get());
  g.SetSortColumn(column, Qt::AscendingOrder);
  QCOMPARE(ColumnTexts(g, column), expected);
  g.SetSortColumn(column, Qt::DescendingOrder);
  std::reverse(expected.begin(), expected.end());
  if (grid != "list") QCOMPARE(ColumnTexts(g, column), expected);
}

void GridTest::focusedRecordIsTheListIndex() {
  TDataGrid grid;
  AddGradeColumns(grid);
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  QCOMPARE(grid.FocusedRecordIndex(), -1);    // binding focuses no row
  grid.SetSortColumn(1, Qt::AscendingOrder);  // De (2), Ma (10), En (100)
  QSignalSpy changes(&grid, &TDataGrid::FocusedRecordChanged);
  QVERIFY(grid.FocusFirst());
  QCOMPARE(grid.FocusedRecordIndex(), 1);
  QVERIFY(grid.FocusNext());
  QCOMPARE(grid.FocusedRecordIndex(), 0);
  QVERIFY(grid.FocusLast());
  QCOMPARE(grid.FocusedRecordIndex(), 2);
  QVERIFY(!grid.FocusNext());
  QVERIFY(grid.FocusPrior());
  QCOMPARE(grid.FocusedRecordIndex(), 0);
  QCOMPARE(changes.count(), 4);
  QCOMPARE(changes.last(), (QList<QVariant>{2, 0}));
  grid.SetFocusedRecordIndex(1);
  QCOMPARE(grid.ShownText(grid.View()->currentIndex().row(), 0), QString("De"));
  // Sorting again keeps the focused record, wherever it goes.
  grid.SetSortColumn(1, Qt::DescendingOrder);
  QCOMPARE(grid.FocusedRecordIndex(), 1);
  QCOMPARE(grid.View()->currentIndex().row(), 2);
}

void GridTest::grouping() {
  TGridFixture::Course(0, 1)->Mahnung = 1;
  TDataGrid grid;
  grid.Options().AllowGrouping = true;
  AddGradeColumns(grid);
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  grid.SetFocusedRecordIndex(1);
  grid.SetGroupColumn(3);
  QCOMPARE(ColumnTexts(grid, 0),
           QStringList({"Mahnung: (leer) (2)", "Ma", "En", "Mahnung: Nachmahnung (1)", "De"}));
  QVERIFY(grid.IsGroupRow(0));
  QCOMPARE(grid.RecordOfShownRow(4), 1);
  QCOMPARE(grid.FocusedRecordIndex(), 1);

  // "-" on a group row closes it; focusing a record inside opens it again.
  grid.View()->setCurrentIndex(grid.View()->model()->index(0, 0));
  QTest::keyClick(grid.View(), Qt::Key_Minus);
  QCOMPARE(grid.ShownRowCount(), 3);
  grid.SetFocusedRecordIndex(2);
  QCOMPARE(grid.ShownRowCount(), 5);
  QCOMPARE(grid.FocusedRecordIndex(), 2);

  // A write that moves a record to another group regroups once the edit is
  // over.
  grid.View()->model()->setData(grid.View()->currentIndex().siblingAtColumn(3), 1);
  QTRY_COMPARE(ColumnTexts(grid, 0).first(), QString("Mahnung: (leer) (1)"));
  grid.SetGroupColumn(-1);
  QCOMPARE(grid.ShownRowCount(), 3);
}

void GridTest::gradeKeys() {
  TDataGrid grid;
  grid.Options().TabMovesToNextCell = true;
  AddGradeColumns(grid);
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  QVERIFY(ShowActive(grid));
  QSignalSpy notices(&grid, &TDataGrid::Notice);

  // The list narrows to the entries that begin with what was typed.
  QVERIFY(grid.SetFocusedCell(2, 2));
  QTest::keyClicks(grid.View(), "S");
  auto* box = grid.View()->findChild<QComboBox*>();
  QVERIFY(box && box->completer());
  QCOMPARE(box->completer()->completionCount(), 1);
  QCOMPARE(box->currentText(), QString("S"));
  // Escape abandons the edit.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QTRY_VERIFY(!grid.IsEditing());
  QCOMPARE(TGridFixture::Course(0, 2)->IDNote1, -1);
  QVERIFY(!CurrentFile->DataModified);

  // A text that is no grade of the class stores -1 and says so at once.
  QVERIFY(grid.SetFocusedCell(0, 2));
  QTest::keyClicks(grid.View(), "3");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(TGridFixture::Course(0, 0)->IDNote1, -1);
  QCOMPARE(notices.count(), 1);
  QVERIFY2(notices.first().first().toString().contains("„3“"),
           qPrintable(notices.first().first().toString()));
  QCOMPARE(grid.ShownText(0, 2), QString());

  // Typing in a spin cell replaces its number.
  QVERIFY(grid.SetFocusedCell(0, 1));
  QTest::keyClicks(grid.View(), "5");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(TGridFixture::Course(0, 0)->Position, 5);

  // Tab skips a column that takes no focus.
  grid.SetColumnFocusable(1, false);
  QVERIFY(grid.SetFocusedCell(1, 0));
  QTest::keyClick(grid.View(), Qt::Key_Tab);
  QCOMPARE(grid.FocusedItem(), 6);
  QTest::keyClick(grid.View(), Qt::Key_Backtab);
  QCOMPARE(grid.FocusedItem(), 0);
}

void GridTest::enterMovesOrStays() {
  for (bool moves : {true, false}) {
    TGridFixture::Build();
    TDataGrid grid;
    grid.Options().EnterMovesToNextCell = moves;
    AddGradeColumns(grid);
    TKursDataSource source(TGridFixture::Student(0));
    grid.SetDataSource(&source);
    QVERIFY(ShowActive(grid));
    QVERIFY(grid.SetFocusedCell(1, 2));
    QTest::keyClicks(grid.View(), "S");
    QTest::keyClicks(QApplication::focusWidget(), "G");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(TGridFixture::Course(0, 1)->IDNote1, int32_t(TGridFixture::GradeSgKind2));
    QCOMPARE(grid.FocusedItem(), moves ? 15 : 6);
    QCOMPARE(grid.FocusedRecordIndex(), 1);
    if (!moves) {
      // Enter on an editable cell starts editing it.
      QTRY_VERIFY(!grid.IsEditing());
      QTest::keyClick(grid.View(), Qt::Key_Return);
      QVERIFY(grid.IsEditing());
    }
  }
}

void GridTest::deleteClears() {
  TGridFixture::Course(0, 0)->Mahnung = 2;
  TGridFixture::Course(0, 0)->VergesseneHA = 3;
  TDataGrid grid;
  AddGradeColumns(grid);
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
  QTest::keyClick(grid.View(), Qt::Key_Delete);
  QCOMPARE(TGridFixture::Course(0, 0)->Mahnung, int16_t(-1));
  QCOMPARE(grid.ShownText(0, 3), QString());
  // Cleared while its list is open: the same.
  TGridFixture::Course(0, 0)->Mahnung = 0;
  grid.View()->edit(grid.View()->currentIndex());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
  QCOMPARE(TGridFixture::Course(0, 0)->Mahnung, int16_t(-1));
  grid.PostEditor();
  // A column without DeleteClears keeps its value.
  QVERIFY(grid.SetFocusedCell(0, 2));
  QTest::keyClick(grid.View(), Qt::Key_Delete);
  QCOMPARE(TGridFixture::Course(0, 0)->IDNote1, int32_t(TGridFixture::Grade2Kind0));
  // A count cleared stores 0; a step of the spin posts at once.
  QVERIFY(grid.SetFocusedCell(0, 4));
  QTest::keyClick(grid.View(), Qt::Key_Delete);
  QCOMPARE(TGridFixture::Course(0, 0)->VergesseneHA, 0);
  grid.View()->edit(grid.View()->currentIndex());
  auto* spin = grid.View()->findChild<TcxSpinEditExt*>();
  QVERIFY(spin);
  QTest::keyClick(spin, Qt::Key_Up);
  QCOMPARE(TGridFixture::Course(0, 0)->VergesseneHA, 1);
}

void GridTest::textEditorsLimitAndGuardTheirText() {
  TDataGrid grid;
  AddGradeColumns(grid);
  grid.AddColumn({.Name = "grdLeistungenMerkmal",
                  .Caption = "Merkmal",
                  .Item = 14,
                  .Editable = true,
                  .MaxLength = 8});
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  QVERIFY(ShowActive(grid));
  QVERIFY(grid.SetFocusedCell(0, 4));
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
  QCOMPARE(TGridFixture::Course(0, 0)->Merkmal, std::string("\x80"
                                                            "1"));

  // A value that reaches the model anyway is not stored altered.
  QSignalSpy notices(&grid, &TDataGrid::Notice);
  QVERIFY(!grid.View()->model()->setData(grid.View()->model()->index(0, 4), QString("aΩ")));
  QCOMPARE(TGridFixture::Course(0, 0)->Merkmal, std::string("\x80"
                                                            "1"));
  QCOMPARE(notices.count(), 1);
}

void GridTest::pendingEditsArePosted() {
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
  QVERIFY(!second.PostEditor());
  TDataGrid::PostAllEditors();
  QCOMPARE(TGridFixture::Course(0, 2)->IDNote1, int32_t(TGridFixture::Grade1Kind0));
  QTRY_VERIFY(!first.IsEditing());
  QVERIFY(!first.PostEditor());
}

void GridTest::layoutsRoundTrip() {
  const QString section = "GridTestLayout";
  {
    TDataGrid grid;
    grid.Options().AllowGrouping = true;
    AddGradeColumns(grid);
    grid.SetColumnWidth(0, 150);
    grid.Header()->moveSection(3, 0);
    grid.SetSortColumn(1, Qt::DescendingOrder);
    grid.SetGroupColumn(3);
    grid.SetColumnHiddenByUser(2, true);
    grid.StoreLayout(section);
  }
  TDataGrid grid;
  grid.Options().AllowGrouping = true;
  AddGradeColumns(grid);
  TKursDataSource source(TGridFixture::Student(0));
  grid.SetDataSource(&source);
  grid.RestoreLayout(section);
  QCOMPARE(grid.ColumnWidth(0), 150);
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
  QCOMPARE(grid.ShownColumns(), (QList<int>{3, 0, 2}));

  // A column that may not move stays where it is.
  TDataGrid fixed;
  fixed.AddColumn({.Name = "a", .Caption = "a", .Movable = false});
  fixed.AddColumn({.Name = "b", .Caption = "b"});
  fixed.Header()->moveSection(0, 1);
  QCOMPARE(fixed.ShownColumns(), (QList<int>{0, 1}));

  // A layout of other columns is ignored.
  TDataGrid other;
  other.AddColumn({.Name = "x", .Caption = "x"});
  other.RestoreLayout(section);
  QCOMPARE(other.ColumnWidth(0), 64);
}

void GridTest::columnPropertiesUseTheirKeys() {
  const QString section = "SchuelerAuswahlfenster";
  {
    TDataGrid grid;
    grid.Options().AllowGrouping = true;
    grid.AddColumn({.Name = "grdSchuelerViewVorname",
                    .Caption = "Vorname",
                    .Width = 206,
                    .Persist = gpWidth | gpVisible | gpSortOrder | gpGroupIndex});
    grid.AddColumn({.Name = "grdSchuelerID", .Caption = "ID", .Persist = gpWidth | gpSortOrder});
    grid.SetSortColumn(1, Qt::DescendingOrder);
    grid.SetGroupColumn(0);
    grid.SaveColumnProperties(section);
  }
  TStorageModule& storage = StorageModule();
  QCOMPARE(storage.ReadInteger(section, "grdSchuelerViewVorname.Width"), 206);
  QCOMPARE(storage.ReadBool(section, "grdSchuelerViewVorname.Visible"), true);
  QCOMPARE(storage.ReadInteger(section, "grdSchuelerViewVorname.GroupIndex", -5), 0);
  QCOMPARE(storage.ReadInteger(section, "grdSchuelerID.SortOrder"), 2);
  QVERIFY(!storage.ValueExists(section, "grdSchuelerID.Visible"));
  storage.WriteInteger(section, "grdSchuelerViewVorname.Width", 99);
  storage.WriteBool(section, "grdSchuelerViewVorname.Visible", false);

  TDataGrid grid;
  grid.Options().AllowGrouping = true;
  grid.AddColumn({.Name = "grdSchuelerViewVorname",
                  .Caption = "Vorname",
                  .Persist = gpWidth | gpVisible | gpSortOrder | gpGroupIndex});
  grid.AddColumn({.Name = "grdSchuelerID", .Caption = "ID", .Persist = gpWidth | gpSortOrder});
  grid.LoadColumnProperties(section);
  QVERIFY(!grid.IsColumnVisible(0));
  QVERIFY(grid.Column(0).HiddenByUser);
  grid.SetColumnHiddenByUser(0, false);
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
  grid.SetFocusedRecordIndex(1);

  // A remark added outside the grid shows after NotifyChanged; the focus
  // stays on its record.
  auto* added = new TBemerkung;
  added->Text.assign(1, 'N');
  InsertWithUndo(CurrentHistory(), *TGridFixture::Student(0)->Bemerkungen, 2, added, "");
  source->NotifyChanged();
  QCOMPARE(ColumnTexts(grid, 2), QStringList({"A", "B", "N", "C"}));
  QCOMPARE(grid.FocusedRecordIndex(), 1);

  // An undo is shown by every grid without a word from its form.
  QVERIFY(EditHistoryNotifier().Undo());
  QCOMPARE(ColumnTexts(grid, 2), QStringList({"A", "B", "C"}));
  QVERIFY(EditHistoryNotifier().Redo());
  QCOMPARE(grid.RecordCount(), 4);

  // Sorted, a changed list is shown sorted again.
  grid.SetSortColumn(2, Qt::DescendingOrder);
  QCOMPARE(ColumnTexts(grid, 2), QStringList({"N", "C", "B", "A"}));
  TGridFixture::Student(0)->Bemerkungen->Items(0)->Text.assign(1, 'Z');
  RemoveWithUndo(CurrentHistory(), *TGridFixture::Student(0)->Bemerkungen, 1, "");
  source->NotifyChanged();
  QCOMPARE(ColumnTexts(grid, 2), QStringList({"Z", "N", "C"}));

  source.reset();
  QCOMPARE(grid.RecordCount(), 0);
  QCOMPARE(grid.DataSource(), nullptr);
  QCOMPARE(grid.FocusedRecordIndex(), -1);
}

void GridTest::listOnRequestKeepsTheTypedText() {
  TDataGrid grid;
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
  QVERIFY(grid.SetFocusedCell(1, 0));
  // No completion turns "s" into "SG": the grade rule decides about "s".
  QTest::keyClicks(grid.View(), "s");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTRY_VERIFY(!grid.IsEditing());
  QCOMPARE(TGridFixture::Course(0, 1)->IDNote1, -1);
  // A choice from the box's list posts at once.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  grid.View()->edit(grid.View()->currentIndex());
  auto* box = grid.View()->findChild<QComboBox*>();
  QVERIFY(box);
  box->setCurrentIndex(0);
  emit box->activated(0);
  QCOMPARE(TGridFixture::Course(0, 1)->IDNote1, int32_t(TGridFixture::GradeSgKind2));
}

void GridTest::incrementalSearch() {
  for (bool search : {false, true}) {
    TDataGrid grid;
    grid.Options().IncrementalSearch = search;
    grid.Options().RowSelect = true;
    grid.ApplyOptions();
    for (const char* caption : {"Vorname", "Nachname"})
      grid.AddColumn({.Name = caption, .Caption = caption});
    TSchuelerDataSource source(CurrentFile->SchuelerListe.get());
    grid.SetDataSource(&source);
    QVERIFY(ShowActive(grid));
    QVERIFY(grid.SetFocusedCell(0, 0));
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

void GridTest::tabLeavesTheGridUnlessAsked() {
  for (bool cellToCell : {false, true}) {
    QWidget window;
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
    QTest::keyClick(grid->View(), Qt::Key_Tab);
    if (!cellToCell) {
      QCOMPARE(QApplication::focusWidget(), after);
      continue;
    }
    QCOMPARE(grid->FocusedItem(), 15);
    QCOMPARE(QApplication::focusWidget(), grid->View());
    // Past the last cell the focus leaves the grid.
    QTest::keyClick(grid->View(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after);
  }
}

QTEST_MAIN(GridTest)
void GridTest::rowsGrowToTheirWholeText() {
  // A long list: a multi-line text shows whole at the top, far down once
  // scrolled to, and again after it changed.
  TListSource source;
  for (int i = 0; i < 500; ++i) source.Rows.push_back({QString("Zeile %1").arg(i), i});
  const QString threeLines = "eins\nzwei\ndrei";
  source.Rows[0].Text = threeLines;
  source.Rows[450].Text = threeLines;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* grid = new TDataGrid(&window);
  layout->addWidget(grid);
  grid->Options().CellAutoHeight = true;
  grid->ApplyOptions();
  grid->AddColumn({.Name = "Text", .Caption = "Text", .Editor = TGridEditor::Memo});
  grid->AddColumn({.Name = "Zahl", .Caption = "Zahl"});
  grid->SetDataSource(&source);
  window.resize(400, 300);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QTableView* view = grid->View();
  const int line = view->fontMetrics().lineSpacing();

  QTRY_VERIFY(view->rowHeight(0) >= 3 * line);
  QVERIFY(view->rowHeight(1) < 2 * line);
  view->scrollTo(view->model()->index(450, 0), QAbstractItemView::PositionAtCenter);
  QTRY_VERIFY(view->rowHeight(450) >= 3 * line);
  QVERIFY(view->rowHeight(451) < 2 * line);

  source.Rows[451].Text = threeLines + "\nvier";
  source.NotifyChanged();
  QTRY_VERIFY(view->rowHeight(451) >= 4 * line);
  source.Rows[450].Text = "kurz";
  source.NotifyChanged();
  QTRY_VERIFY(view->rowHeight(450) < 2 * line);
}

#include "GridTest.moc"
