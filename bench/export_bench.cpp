// The list export of a large grade grid: a sheet of 2,000 rows and 32
// columns (names, grade abbreviations, course data, counts and an evaluation
// text of a few hundred characters) encoded and written, with the flush to
// the disk, in each format.
//
//   export_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "persistence/SheetWriters.h"

namespace {

// Builds a sheet with 32 captions (6 course fields, 5 written grades, 7 evaluation fields, 9 extra
// grades and 5 closing fields) and a row of exactly 32 cells for each of the rows requested, in
// the same order as the captions.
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
    // Names cycle through six surnames that contain umlauts or ß; for example, r = 7 gives "Weiß,
    // Schüler 7".
    const QString name = QStringLiteral("%1, Schüler %2").arg(names[r % 6]).arg(r);
    // Picks a grade from the ten abbreviations by (r*7 + k*3) % 10; for example, r = 1 and k = 2
    // give index 3, which is "2".
    auto grade = [&](int k) { return TSheetCell::FromText(grades[(r * 7 + k * 3) % 10]); };
    std::vector<TSheetCell> row;
    row.push_back(TSheetCell::FromText(name));
    row.push_back(TSheetCell::FromNumber(r % 12 + 1, QString::number(r % 12 + 1)));
    row.push_back(TSheetCell::FromText(QStringLiteral("Pflichtunterricht")));
    row.push_back(TSheetCell::FromText(QStringLiteral("regulär")));
    row.push_back(TSheetCell::FromText(QStringLiteral("Sprachen")));
    row.push_back(TSheetCell::FromText(QStringLiteral("E-Kurs")));
    for (int k = 0; k < 7; ++k) row.push_back(grade(k));
    // All three %1 placeholders take the name and %2 takes the row number, so each evaluation cell
    // is a distinct text of a few hundred characters with a CRLF line break inside.
    row.push_back(TSheetCell::FromText(evaluation.arg(name).arg(r)));
    row.push_back(TSheetCell::FromText(QStringLiteral("M%1").arg(r % 4)));
    // Only every ninth row (r = 0, 9, 18, …) carries a warning; the other rows get an empty text
    // cell.
    row.push_back(TSheetCell::FromText(r % 9 == 0 ? QStringLiteral("Mahnung") : QString()));
    row.push_back(TSheetCell::FromText(QStringLiteral("Frau Groß")));
    row.push_back(TSheetCell::FromText(QStringLiteral("Herr Weiß")));
    // Continues with k = 7 to 16, which covers the nine extra grades and the Vornote column with
    // the same grade pattern.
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
  // The sheet is built before the loop and each iteration overwrites the same file, so only the
  // time spent in WriteSheet is measured.
  for (auto _ : state) WriteSheet(sheet, format, path);
  state.counters["columns"] = double(sheet.Captions.size());
}

void BM_EncodeXls(benchmark::State& state) {
  const TSheet sheet = GradeSheet(int(state.range(0)));
  size_t bytes = 0;
  // Measures encoding alone, with no file written; the bytes counter records the size from the
  // last iteration.
  for (auto _ : state) bytes = EncodeXls(sheet).size();
  state.counters["bytes"] = double(bytes);
}

// BENCHMARK_CAPTURE passes the format and file name as the extra arguments, and Arg(2000) reaches
// GradeSheet as state.range(0).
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

}  // namespace

BENCHMARK_MAIN();
