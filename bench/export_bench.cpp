// The list export of a large grade grid: a sheet of 2,000 rows and 32
// columns (names, grade abbreviations, course data, counts and an evaluation
// text of a few hundred characters) encoded and written, with the flush to
// the disk, in each format; and the whole export of the program's grid
// holding those rows (reading what it shows, writing the file), without the
// dialog.
//
//   export_bench [--benchmark_filter=...]   (runs offscreen)

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "persistence/SheetWriters.h"
#include "widgets/DataGrid.h"
#include "widgets/TextCodec.h"
#include "widgets/modulExport.h"

namespace {

TSheet GradeSheet(int rows) {
  static const char* const grades[] = {"1", "1-", "2+", "2", "2-", "3+", "3", "4", "5", "6"};
  static const char* const names[] = {"Müller", "Weiß", "Schäfer", "Köhler", "Groß", "Becker"};
  TSheet sheet;
  sheet.Name = QStringLiteral("Noten");
  sheet.Captions << QStringLiteral("Name") << QStringLiteral("Position")
                 << QStringLiteral("Unterrichtsart") << QStringLiteral("Fachstatus")
                 << QStringLiteral("Schwerpunkt") << QStringLiteral("Niveau");
  for (int i = 1; i <= 5; ++i) sheet.Captions << QStringLiteral("Schriftl. Note %1").arg(i);
  sheet.Captions << QStringLiteral("Endnote") << QStringLiteral("Endnote (Gesamt)")
                 << QStringLiteral("Beurteilung") << QStringLiteral("Merkmal")
                 << QStringLiteral("Mahnung") << QStringLiteral("Tutor")
                 << QStringLiteral("Lehrer");
  for (int i = 1; i <= 9; ++i) sheet.Captions << QStringLiteral("Zusatz Note %1").arg(i);
  sheet.Captions << QStringLiteral("Vornote") << QStringLiteral("Vergessene Hausaufgaben")
                 << QStringLiteral("Vergessene Arbeitsmittel") << QStringLiteral("Klasse")
                 << QStringLiteral("Fach");
  const QString evaluation = QStringLiteral(
      "%1 arbeitet im Unterricht aufmerksam und zuverlässig mit. Die Hausaufgaben werden "
      "sorgfältig erledigt, und in Gruppenarbeiten übernimmt %1 gern Verantwortung. Im "
      "nächsten Halbjahr sollte %1 die schriftlichen Leistungen weiter festigen.\r\n"
      "Bemerkung Nr. %2");
  for (int r = 0; r < rows; ++r) {
    const QString name = QStringLiteral("%1, Schüler %2").arg(names[r % 6]).arg(r);
    auto grade = [&](int k) { return TSheetCell::FromText(grades[(r * 7 + k * 3) % 10]); };
    std::vector<TSheetCell> row;
    row.push_back(TSheetCell::FromText(name));
    row.push_back(TSheetCell::FromNumber(r % 12 + 1, QString::number(r % 12 + 1)));
    row.push_back(TSheetCell::FromText(QStringLiteral("Pflichtunterricht")));
    row.push_back(TSheetCell::FromText(QStringLiteral("regulär")));
    row.push_back(TSheetCell::FromText(QStringLiteral("Sprachen")));
    row.push_back(TSheetCell::FromText(QStringLiteral("E-Kurs")));
    for (int k = 0; k < 7; ++k) row.push_back(grade(k));
    row.push_back(TSheetCell::FromText(evaluation.arg(name).arg(r)));
    row.push_back(TSheetCell::FromText(QStringLiteral("M%1").arg(r % 4)));
    row.push_back(TSheetCell::FromText(r % 9 == 0 ? QStringLiteral("Mahnung") : QString()));
    row.push_back(TSheetCell::FromText(QStringLiteral("Frau Groß")));
    row.push_back(TSheetCell::FromText(QStringLiteral("Herr Weiß")));
    for (int k = 0; k < 10; ++k) row.push_back(grade(k + 7));
    row.push_back(TSheetCell::FromNumber(r % 5, QString::number(r % 5)));
    row.push_back(TSheetCell::FromNumber(r % 3, QString::number(r % 3)));
    row.push_back(TSheetCell::FromText(QStringLiteral("7b")));
    row.push_back(TSheetCell::FromText(QStringLiteral("Deutsch")));
    sheet.Rows.push_back(std::move(row));
  }
  return sheet;
}

void BM_Write(benchmark::State& state, TSheetFormat format, const char* name) {
  const TSheet sheet = GradeSheet(int(state.range(0)));
  QTemporaryDir dir;
  const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
  for (auto _ : state) WriteSheet(sheet, format, path);
  state.counters["columns"] = double(sheet.Captions.size());
}

void BM_EncodeXls(benchmark::State& state) {
  const TSheet sheet = GradeSheet(int(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) bytes = EncodeXls(sheet).size();
  state.counters["bytes"] = double(bytes);
}

// The sheet's cells as a data source delivers them: texts and integers.
class TSheetSource : public TGridDataSource {
 public:
  explicit TSheetSource(const TSheet& sheet) {
    for (const auto& row : sheet.Rows) {
      std::vector<TCellValue> cells;
      for (const TSheetCell& cell : row) {
        cells.push_back(cell.Kind == TSheetCell::TKind::Number
                            ? TCellValue::Int32(int32_t(cell.Number))
                            : TCellValue::Text(QStringToCp1252Lossy(cell.Text)));
      }
      Rows_.push_back(std::move(cells));
    }
  }
  int RowCount() const override { return int(Rows_.size()); }
  TCellValue ReadCell(int row, int item) const override { return Rows_[size_t(row)][size_t(item)]; }
  void WriteCell(int, int, const TCellValue&) override {}

 private:
  std::vector<std::vector<TCellValue>> Rows_;
};

void BM_ExportGrid(benchmark::State& state, TSheetFormat format, const char* name) {
  const TSheet sheet = GradeSheet(int(state.range(0)));
  TSheetSource source(sheet);
  TDataGrid grid;
  for (int c = 0; c < sheet.Captions.size(); ++c) {
    grid.AddColumn({.Name = QStringLiteral("grd%1").arg(c), .Caption = sheet.Captions[c]});
  }
  grid.SetDataSource(&source);
  grid.SetSortColumn(0);
  QTemporaryDir dir;
  const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
  for (auto _ : state) WriteSheet(SheetFromGrid(grid), format, path);
}

BENCHMARK_CAPTURE(BM_Write, xls, TSheetFormat::Xls, "liste.xls")
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, html, TSheetFormat::Html, "liste.html")
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, xlsx, TSheetFormat::Xlsx, "liste.xlsx")
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeXls)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportGrid, xls, TSheetFormat::Xls, "liste.xls")
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportGrid, html, TSheetFormat::Html, "liste.html")
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportGrid, xlsx, TSheetFormat::Xlsx, "liste.xlsx")
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
