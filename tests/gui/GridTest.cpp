// The shared grid: models, sorting, grouping, editors and keys, layouts.

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include <memory>

#include "GridFixture.h"
#include "GuiTestSupport.h"
#include "app/ModuleStartup.h"
#include "student/GridDataSources.h"
#include "widgets/DataGrid.h"
#include "widgets/DataGridModels.h"
#include "widgets/VelquinDXEditors.h"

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
                  .Compare = [](const TCellValue& a, const TCellValue& b) {
                    int64_t x = 0, y = 0;
                    a.ToInteger(x);
                    b.ToInteger(y);
                    return (x > y) - (x < y);
                  }});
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
  source.NotifyChanged();
  grid.SetGroupColumn(-1);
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
  grid.show();
  QVERIFY(QTest::qWaitForWindowExposed(&grid));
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

QTEST_MAIN(GridTest)
#include "GridTest.moc"
