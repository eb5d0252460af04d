/*
 * Turns a TSheet into a file: EncodeHtml builds a whole HTML page in memory, and WriteXls and
 * WriteHtml hand their encoded bytes to ReplaceFile, which turns a platform write error into an
 * ESheetExportError naming the path. WriteSheet only dispatches on the format. SheetDetail holds
 * the helpers the binary writers share: line-break normalising, column widths, the cell-text and
 * size limits, and the German write-failure message. TSheetCell's factories settle each cell's
 * kind before any writer sees it.
 */
#include "persistence/SheetWriters.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "util/VelquinSafeWrite.h"

TSheetCell TSheetCell::FromText(const QString& text) {
  TSheetCell cell;
  // An empty text becomes an Empty cell, so every writer treats it like a missing cell.
  cell.Kind = text.isEmpty() ? TKind::Empty : TKind::Text;
  cell.Text = text;
  return cell;
}

TSheetCell TSheetCell::FromNumber(double value, const QString& shown) {
  // A spreadsheet cannot hold NaN or infinity; such a value stays what the
  // grid shows.
  if (!std::isfinite(value)) return FromText(shown);
  TSheetCell cell;
  cell.Kind = TKind::Number;
  cell.Number = value;
  // Text keeps the grid's shown form for the HTML page, while Number holds the value the
  // spreadsheet formats store.
  cell.Text = shown;
  return cell;
}

QString SheetNameFor(const QString& name) {
  QString result;
  for (QChar c : name) {
    // Each control character or forbidden character becomes '_' rather than being dropped, so the
    // name keeps its length until it is cut.
    if (c < QLatin1Char(' ') || QStringLiteral(":\\/?*[]").contains(c)) c = QLatin1Char('_');
    result += c;
  }
  // The cut comes before the apostrophe checks, so an apostrophe that only becomes the last
  // character through cutting is replaced too; for example, a 40-character name whose 31st
  // character is an apostrophe ends in '_'.
  result = result.left(31);
  // Excel refuses an apostrophe at either end of a sheet name.
  if (result.startsWith(QLatin1Char('\''))) result[0] = QLatin1Char('_');
  if (result.endsWith(QLatin1Char('\''))) result[result.size() - 1] = QLatin1Char('_');
  // Only an empty or all-whitespace name falls back; a name of underscores is kept.
  if (result.trimmed().isEmpty()) return QStringLiteral("Tabelle1");
  return result;
}

namespace SheetDetail {

QString SpreadsheetText(const QString& text) {
  // A text with no carriage return is returned as it is.
  if (!text.contains(QLatin1Char('\r'))) return text;
  QString result = text;
  // Pairs go first, so "a\r\nb" becomes "a\nb" and not "a\n\nb"; a lone '\r' is then converted by
  // the next line.
  result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return result;
}

std::vector<int> ColumnWidths(const TSheet& sheet) {
  const int columns = int(sheet.Captions.size());
  std::vector<int> widths(size_t(columns), 0);
  // Measures the longest line in UTF-16 units, restarting at each line break: "ab\ncde" gives 3.
  auto widen = [&](int column, const QString& text) {
    int longest = 0;
    int current = 0;
    for (QChar c : text) {
      if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
        current = 0;
      } else if (++current > longest) {
        longest = current;
      }
    }
    widths[size_t(column)] = std::max(widths[size_t(column)], longest);
  };
  for (int c = 0; c < columns; ++c) widen(c, sheet.Captions[c]);
  for (const auto& row : sheet.Rows) {
    // Cells beyond the caption count are ignored.
    for (int c = 0; c < columns && c < int(row.size()); ++c) widen(c, row[size_t(c)].Text);
  }
  // Two characters of padding, then bounded: an empty column gets 6 and a 100-character line gets
  // 60.
  for (int& width : widths) width = std::clamp(width + 2, 6, 60);
  return widths;
}

void CheckCellText(const QString& text, int row, int column) {
  if (text.size() <= SheetMaxCellText) return;
  throw ESheetExportError(VelquinFormat(
      "Der Text in Zeile %d, Spalte %d ist länger als die %d Zeichen, die eine Excel-Zelle "
      "fassen kann.",
      {std::to_string(row + 1), std::to_string(column + 1), std::to_string(SheetMaxCellText)}));
}

void CheckSize(const TSheet& sheet, size_t maxRows, int maxColumns) {
  if (sheet.Captions.size() > maxColumns) {
    throw ESheetExportError(
        VelquinFormat("Die Liste hat %d Spalten; das gewählte Format fasst höchstens %d.",
                      {std::to_string(sheet.Captions.size()), std::to_string(maxColumns)}));
  }
  // The caption row counts as a row of the sheet.
  if (sheet.Rows.size() + 1 > maxRows) {
    throw ESheetExportError(VelquinFormat(
        "Die Liste hat %d Zeilen; das gewählte Format fasst höchstens %d (mit der Kopfzeile).",
        {std::to_string(sheet.Rows.size()), std::to_string(maxRows)}));
  }
}

[[noreturn]] void RaiseWriteError(const std::string& path, const std::string& reason) {
  throw ESheetExportError(
      VelquinFormat("Die Liste konnte nicht in die Datei \"%s\" geschrieben "
                    "werden.\r\n%s",
                    {path, reason}));
}

}  // namespace SheetDetail

namespace {

// Only EVelquinWin32Error is converted; any other exception passes through unchanged.
void ReplaceFile(const std::string& path, std::span<const uint8_t> bytes) {
  try {
    WriteFileReplacing(path, bytes);
  } catch (const EVelquinWin32Error& error) {
    SheetDetail::RaiseWriteError(path, error.what());
  }
}

QString Escaped(const QString& text) {
  QString result = text.toHtmlEscaped();
  // toHtmlEscaped leaves apostrophes alone, so they are written as a numeric reference.
  result.replace(QLatin1Char('\''), QLatin1String("&#39;"));
  return result;
}

// A cell's text with its line breaks as <br>, which spreadsheets importing
// the page keep as well as browsers do.
QString CellHtml(const QString& text) {
  return Escaped(SheetDetail::SpreadsheetText(text))
      .replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

}  // namespace

std::string EncodeHtml(const TSheet& sheet) {
  const int columns = int(sheet.Captions.size());
  QString page;
  // The 24 characters per cell plus 1024 is only an allocation estimate; the page grows beyond it
  // as needed.
  page.reserve(int(sheet.Rows.size()) * columns * 24 + 1024);
  page += QStringLiteral(
      "<!DOCTYPE html>\n"
      "<html lang=\"de\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<title>");
  page += Escaped(sheet.Name);
  // pre-wrap keeps runs of blanks as typed. A spreadsheet that imports the
  // page would take a text such as "=1+2" or "2" for a formula or a number;
  // mso-number-format (Excel) and sdnum (LibreOffice) keep it text, and
  // sdval gives a number's exact value.
  page += QStringLiteral(
      "</title>\n"
      "<style>\n"
      "table { border-collapse: collapse; font-family: sans-serif; font-size: 10pt; }\n"
      "th, td { border: 1px solid #a0a0a0; padding: 2px 6px; vertical-align: top; "
      "white-space: pre-wrap; }\n"
      "th { background: #e8e8e8; text-align: left; }\n"
      "td { mso-number-format: \"\\@\"; }\n"
      "td.n { text-align: right; mso-number-format: General; }\n"
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<table>\n"
      "<thead>\n<tr>");
  for (const QString& caption : sheet.Captions) {
    page += QStringLiteral("<th>");
    page += CellHtml(caption);
    page += QStringLiteral("</th>");
  }
  page += QStringLiteral("</tr>\n</thead>\n<tbody>\n");
  for (const auto& row : sheet.Rows) {
    page += QStringLiteral("<tr>");
    for (int c = 0; c < columns; ++c) {
      // Short rows are padded with empty cells, so every table row has exactly one cell per
      // caption.
      const TSheetCell* cell = c < int(row.size()) ? &row[size_t(c)] : nullptr;
      if (!cell || cell->Kind == TSheetCell::TKind::Empty) {
        page += QStringLiteral("<td>");
      } else if (cell->Kind == TSheetCell::TKind::Number) {
        page += QStringLiteral("<td class=\"n\" sdval=\"");
        // With 17 significant digits, sdval reproduces the double exactly, while the cell content
        // stays the shown text.
        page += QString::number(cell->Number, 'g', 17);
        page += QStringLiteral("\" sdnum=\"1033;0;General\">");
        page += CellHtml(cell->Text);
      } else {
        page += QStringLiteral("<td sdnum=\"1033;0;@\">");
        page += CellHtml(cell->Text);
      }
      page += QStringLiteral("</td>");
    }
    page += QStringLiteral("</tr>\n");
  }
  page += QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n");
  // Encoded as UTF-8 to match the page's meta charset.
  return page.toUtf8().toStdString();
}

void WriteXls(const TSheet& sheet, const std::string& path) {
  const std::vector<uint8_t> bytes = EncodeXls(sheet);
  ReplaceFile(path, bytes);
}

void WriteHtml(const TSheet& sheet, const std::string& path) {
  const std::string page = EncodeHtml(sheet);
  // Views the page's bytes as a byte span without building another buffer.
  ReplaceFile(path, {reinterpret_cast<const uint8_t*>(page.data()), page.size()});
}

void WriteSheet(const TSheet& sheet, TSheetFormat format, const std::string& path) {
  switch (format) {
    case TSheetFormat::Xls:
      WriteXls(sheet, path);
      return;
    case TSheetFormat::Html:
      WriteHtml(sheet, path);
      return;
    case TSheetFormat::Xlsx:
      WriteXlsx(sheet, path);
      return;
  }
}
