// Writes files for the read-back test.
//
// "sheet IN.json OUT" writes OUT.xls, OUT.html and OUT.xlsx from a JSON
// sheet: {"name", "captions": [...], "rows": [[cell, ...], ...]} where a
// cell is null (empty), a string (text) or {"n": number, "shown": text}.
//
// "grid IN.json OUT" shows a grid of the program described by IN.json
// ({"columns": [{"caption", "editor": "text"|"spin"|"image"|"date",
// "images": [[code, caption], ...], "visible"}], "moves": [[from, to], ...]
// (visual positions), "sort": [column, "asc"|"desc"], "rows": [[value, ...]]}
// with a value null, a string or an integer, or {"date": days}), exports it
// through the export's entry point with each filter entry to OUT.xls,
// OUT.html and OUT.xlsx, and writes OUT.shown.json: what the grid shows,
// {"captions": [...], "rows": [[text, ...]]}.

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

#include "persistence/SheetWriters.h"
#include "widgets/DataGrid.h"
#include "widgets/DialogSeams.h"
#include "widgets/TextCodec.h"
#include "widgets/modulExport.h"

namespace {

// Builds the sheet from the JSON object. Strings become text cells and objects become number cells
// carrying their own shown text. Anything else (null, a bare number, a boolean, an array) becomes
// a default cell, so a plain JSON number is written as an empty cell. Missing "name", "captions"
// or "rows" keys give an empty name, no captions or no rows.
TSheet SheetFromJson(const QJsonObject& json) {
  TSheet sheet;
  sheet.Name = json.value(QStringLiteral("name")).toString();
  for (const QJsonValue& caption : json.value(QStringLiteral("captions")).toArray()) {
    sheet.Captions << caption.toString();
  }
  for (const QJsonValue& rowValue : json.value(QStringLiteral("rows")).toArray()) {
    std::vector<TSheetCell> row;
    for (const QJsonValue& cell : rowValue.toArray()) {
      if (cell.isString()) {
        row.push_back(TSheetCell::FromText(cell.toString()));
      } else if (cell.isObject()) {
        const QJsonObject number = cell.toObject();
        row.push_back(TSheetCell::FromNumber(number.value(QStringLiteral("n")).toDouble(),
                                             number.value(QStringLiteral("shown")).toString()));
      } else {
        row.push_back(TSheetCell{});
      }
    }
    sheet.Rows.push_back(std::move(row));
  }
  return sheet;
}

// Fails only when the input cannot be opened. Unparsable JSON gives an empty object, so an empty
// sheet is still written to all three files.
int WriteSheets(const char* input, const std::string& out) {
  QFile file(QString::fromLocal8Bit(input));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", input);
    return 1;
  }
  const TSheet sheet = SheetFromJson(QJsonDocument::fromJson(file.readAll()).object());
  WriteXls(sheet, out + ".xls");
  WriteHtml(sheet, out + ".html");
  WriteXlsx(sheet, out + ".xlsx");
  return 0;
}

// Read-only rows for the grid: writes from the grid are discarded. Rows may be ragged: an item
// past a row's end reads as an empty value. A row index out of range throws from at(), and main
// catches that.
class TJsonSource : public TGridDataSource {
 public:
  std::vector<std::vector<TCellValue>> Rows;
  int RowCount() const override { return int(Rows.size()); }
  TCellValue ReadCell(int row, int item) const override {
    const auto& cells = Rows.at(size_t(row));
    return size_t(item) < cells.size() ? cells[size_t(item)] : TCellValue();
  }
  void WriteCell(int, int, const TCellValue&) override {}
};

// Strings go through QStringToCp1252Lossy before becoming text. JSON numbers become Int32 and
// {"date": days} becomes a date, where a missing "date" reads as 0. Null, booleans and arrays give
// an empty value.
TCellValue ValueFromJson(const QJsonValue& value) {
  if (value.isString()) return TCellValue::Text(QStringToCp1252Lossy(value.toString()));
  if (value.isDouble()) return TCellValue::Int32(value.toInt());
  if (value.isObject()) return TCellValue::Date(value.toObject().value("date").toDouble());
  return {};
}

// Fills the source, defines the columns, attaches the source, then applies moves and sort, so all
// three exports and the shown dump see the same arranged grid.
int ExportGrid(const char* input, const QString& out) {
  QFile file(QString::fromLocal8Bit(input));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", input);
    return 1;
  }
  const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
  TJsonSource source;
  for (const QJsonValue& row : json.value("rows").toArray()) {
    std::vector<TCellValue> cells;
    for (const QJsonValue& value : row.toArray()) cells.push_back(ValueFromJson(value));
    source.Rows.push_back(std::move(cells));
  }
  TDataGrid grid;
  for (const QJsonValue& value : json.value("columns").toArray()) {
    const QJsonObject column = value.toObject();
    TGridColumn info;
    // Numbered from the count before this column is added, which gives grd0, grd1 and so on, one
    // per column.
    info.Name = QStringLiteral("grd%1").arg(grid.ColumnCount());
    info.Caption = column.value("caption").toString();
    const QString editor = column.value("editor").toString();
    // Editor names other than spin, date and image leave the editor as TGridColumn initialises it.
    if (editor == "spin") info.Editor = TGridEditor::Spin;
    if (editor == "date") info.Editor = TGridEditor::Date;
    if (editor == "image") {
      info.Editor = TGridEditor::ImagePickList;
      for (const QJsonValue& image : column.value("images").toArray()) {
        info.ImageItems.emplace_back(image.toArray().at(0).toInt(),
                                     image.toArray().at(1).toString());
      }
    }
    // An absent or non-boolean "visible" counts as visible.
    info.Visible = column.value("visible").toBool(true);
    grid.AddColumn(info);
  }
  // source is declared before grid, so it outlives the grid that reads through this pointer.
  grid.SetDataSource(&source);
  // Moves are applied in list order, and each one shifts the visual positions that later moves
  // refer to.
  for (const QJsonValue& move : json.value("moves").toArray()) {
    grid.Header()->moveSection(move.toArray().at(0).toInt(), move.toArray().at(1).toInt());
  }
  const QJsonArray sort = json.value("sort").toArray();
  // The sort is optional, and any direction other than "desc" sorts ascending.
  if (!sort.isEmpty()) {
    grid.SetSortColumn(sort.at(0).toInt(),
                       sort.at(1).toString() == "desc" ? Qt::DescendingOrder : Qt::AscendingOrder);
  }

  Seams::SetScripted(true);
  const std::pair<const char*, const char*> entries[] = {{"Excel-Format (*.xls)", ".xls"},
                                                         {"HTML-Format (*.html)", ".html"},
                                                         {"Excel-Arbeitsmappe (*.xlsx)", ".xlsx"}};
  for (const auto& [entry, extension] : entries) {
    // Each pass types the same OUT.txt with a different filter entry. The check below expects OUT
    // plus that entry's extension, so the extension must follow the chosen filter rather than the
    // typed name.
    Seams::SetNextFileName(out + ".txt", QString::fromLatin1(entry));
    ExportList(&grid);
    // QList::value returns an empty string for index -1, so an export that opened nothing fails
    // the comparison instead of crashing. The first failing format stops the run before
    // OUT.shown.json is written.
    if (Seams::DesktopOpened().value(Seams::DesktopOpened().size() - 1) != out + extension) {
      std::fprintf(stderr, "%s not written and opened\n", extension);
      return 1;
    }
  }

  QJsonObject shown;
  QJsonArray captions;
  // Captions and every row walk the same ShownColumns list, so each text lines up with its
  // caption.
  for (int column : grid.ShownColumns()) captions.append(grid.ColumnCaption(column));
  shown.insert("captions", captions);
  QJsonArray rows;
  for (int r = 0; r < grid.ShownRowCount(); ++r) {
    QJsonArray row;
    for (int column : grid.ShownColumns()) row.append(grid.ShownText(r, column));
    rows.append(row);
  }
  shown.insert("rows", rows);
  QFile result(out + ".shown.json");
  if (!result.open(QIODevice::WriteOnly)) return 1;
  result.write(QJsonDocument(shown).toJson());
  return 0;
}

}  // namespace

// Exit codes are 0 on success, 1 on a failed read, write or exception, and 2 for bad arguments.
int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::string(argv[1]) == "sheet") return WriteSheets(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "grid") {
      // The grid is a widget, so a QApplication must exist before it is built; sheet mode writes
      // files without one.
      QApplication app(argc, argv);
      return ExportGrid(argv[2], QString::fromLocal8Bit(argv[3]));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  std::fprintf(stderr, "usage: export_probe sheet|grid IN.json OUT\n");
  return 2;
}
