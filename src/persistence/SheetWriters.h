#pragma once

// A list as a spreadsheet sees it: one row of captions and rows of cells,
// each cell empty, a text or a number. The writers know nothing of grids;
// whoever fills a TSheet decides which columns and rows it holds.
//
// Every writer replaces its target only when the whole file has reached the
// disk (temporary file beside it, renamed over it), so a failed export
// leaves an existing file as it was and no partial file behind.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

#include "util/VelquinExceptions.h"

VELQUIN_EXCEPTION(ESheetExportError, EVelquinException)

struct TSheetCell {
  enum class TKind { Empty, Text, Number };
  TKind Kind = TKind::Empty;
  // The text as shown; for a number the shown form (the HTML page shows
  // it), while the spreadsheet formats store Number.
  QString Text;
  double Number = 0;

  static TSheetCell FromText(const QString& text);
  static TSheetCell FromNumber(double value, const QString& shown);
};

struct TSheet {
  // Name of the worksheet and title of the page; characters a sheet name
  // cannot hold are replaced when written.
  QString Name;
  QStringList Captions;
  // Each row holds at most Captions.size() cells; missing cells are empty.
  std::vector<std::vector<TSheetCell>> Rows;
};

enum class TSheetFormat { Xls, Html, Xlsx };

// Longest text a cell of either spreadsheet format holds.
inline constexpr int SheetMaxCellText = 32767;

// Excel 97-2003 workbook (BIFF8 in a compound file). Texts are never stored
// as formulas. Raises ESheetExportError when the sheet exceeds the format's
// 65,536 rows, 256 columns or a cell's text length.
std::vector<uint8_t> EncodeXls(const TSheet& sheet);
// One UTF-8 HTML page with the captions as header cells; every text escaped.
std::string EncodeHtml(const TSheet& sheet);

// Write the sheet to path, replacing a file that is there. Failures raise
// ESheetExportError with a German text that names the file and the reason.
void WriteXls(const TSheet& sheet, const std::string& path);
void WriteHtml(const TSheet& sheet, const std::string& path);
// Excel workbook (Office Open XML) through libxlsxwriter.
void WriteXlsx(const TSheet& sheet, const std::string& path);
void WriteSheet(const TSheet& sheet, TSheetFormat format, const std::string& path);

// The sheet name both spreadsheet formats accept: at most 31 characters,
// none of : \ / ? * [ ], not empty ("Tabelle1" then).
QString SheetNameFor(const QString& name);

// Shared by the writers.
namespace SheetDetail {
// Line breaks as spreadsheets keep them inside a cell: "\n" only.
QString SpreadsheetText(const QString& text);
// Width of each column in characters, from its longest line, within bounds.
std::vector<int> ColumnWidths(const TSheet& sheet);
// row and column of the sheet from 0 (row 0 holds the captions); the
// message counts from 1, as a spreadsheet does.
void CheckCellText(const QString& text, int row, int column);
void CheckSize(const TSheet& sheet, size_t maxRows, int maxColumns);
[[noreturn]] void RaiseWriteError(const std::string& path, const std::string& reason);
}  // namespace SheetDetail
