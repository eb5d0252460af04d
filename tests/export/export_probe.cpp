// Writes sheets for the read-back test: "sheet IN.json OUT" writes OUT.xls,
// OUT.html and OUT.xlsx from a JSON sheet: {"name", "captions": [...],
// "rows": [[cell, ...], ...]} where a cell is null (empty), a string (text)
// or {"n": number, "shown": text}.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

#include "persistence/SheetWriters.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::string(argv[1]) == "sheet") return WriteSheets(argv[2], argv[3]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  std::fprintf(stderr, "usage: export_probe sheet IN.json OUT\n");
  return 2;
}
