// Excel workbook (Office Open XML) through libxlsxwriter. The library opens
// its output by name, so it writes into our replacement file, which is then
// flushed and renamed like every other export.

#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>

#include "persistence/SheetWriters.h"
#include "util/VelquinSafeWrite.h"

namespace {

constexpr size_t XlsxMaxRows = 1048576;
constexpr int XlsxMaxColumns = 16384;

// Fills the workbook; the first failure of the library, or LXW_NO_ERROR.
lxw_error FillWorkbook(lxw_workbook* book, const TSheet& sheet) {
  const QByteArray name = SheetNameFor(sheet.Name).toUtf8();
  if (lxw_error e = workbook_validate_sheet_name(book, name.constData())) return e;
  lxw_worksheet* page = workbook_add_worksheet(book, name.constData());
  if (!page) return LXW_ERROR_MEMORY_MALLOC_FAILED;
  lxw_format* caption = workbook_add_format(book);
  format_set_bold(caption);
  lxw_format* multiLine = workbook_add_format(book);
  format_set_text_wrap(multiLine);
  format_set_align(multiLine, LXW_ALIGN_VERTICAL_TOP);

  const int columns = int(sheet.Captions.size());
  const std::vector<int> widths = SheetDetail::ColumnWidths(sheet);
  for (int c = 0; c < columns; ++c) {
    if (lxw_error e =
            worksheet_set_column(page, lxw_col_t(c), lxw_col_t(c), widths[size_t(c)], nullptr)) {
      return e;
    }
  }
  for (int c = 0; c < columns; ++c) {
    const QString& text = sheet.Captions[c];
    if (text.isEmpty()) continue;
    if (lxw_error e = worksheet_write_string(
            page, 0, lxw_col_t(c), SheetDetail::SpreadsheetText(text).toUtf8().constData(),
            caption)) {
      return e;
    }
  }
  for (size_t r = 0; r < sheet.Rows.size(); ++r) {
    const auto& row = sheet.Rows[r];
    const lxw_row_t at = lxw_row_t(r + 1);
    for (int c = 0; c < columns && c < int(row.size()); ++c) {
      const TSheetCell& cell = row[size_t(c)];
      lxw_error e = LXW_NO_ERROR;
      if (cell.Kind == TSheetCell::TKind::Number) {
        e = worksheet_write_number(page, at, lxw_col_t(c), cell.Number, nullptr);
      } else if (cell.Kind == TSheetCell::TKind::Text && !cell.Text.isEmpty()) {
        // Written as a string, never as a formula, whatever it starts with.
        const QString text = SheetDetail::SpreadsheetText(cell.Text);
        e = worksheet_write_string(page, at, lxw_col_t(c), text.toUtf8().constData(),
                                   text.contains(QLatin1Char('\n')) ? multiLine : nullptr);
      }
      if (e) return e;
    }
  }
  worksheet_freeze_panes(page, 1, 0);
  return LXW_NO_ERROR;
}

}  // namespace

void WriteXlsx(const TSheet& sheet, const std::string& path) {
  SheetDetail::CheckSize(sheet, XlsxMaxRows, XlsxMaxColumns);
  // The library would refuse these only halfway through.
  for (int c = 0; c < sheet.Captions.size(); ++c) {
    SheetDetail::CheckCellText(sheet.Captions[c], 0, c);
  }
  for (size_t r = 0; r < sheet.Rows.size(); ++r) {
    for (size_t c = 0; c < sheet.Rows[r].size(); ++c) {
      SheetDetail::CheckCellText(sheet.Rows[r][c].Text, int(r) + 1, int(c));
    }
  }
  try {
    if (path.empty()) throw EVelquinFileHandleError(ENOENT);
    const std::string target = VelquinResolveTarget(path);
    struct stat old {};
    if (stat(target.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) {
      throw EVelquinFileHandleError(EISDIR);
    }
    TVelquinReplacementFile temp(target);
    lxw_workbook* book = workbook_new(temp.Path().c_str());
    if (!book) SheetDetail::RaiseWriteError(path, lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
    const lxw_error filled = FillWorkbook(book, sheet);
    // Close frees the workbook even when filling failed; the half-written
    // replacement file goes with temp.
    errno = 0;
    const lxw_error closed = workbook_close(book);
    const int closeErrno = errno;
    if (filled) SheetDetail::RaiseWriteError(path, lxw_strerror(filled));
    // A full disk shows only in errno; the library's own text is vague.
    if (closed && closeErrno) throw EVelquinFileHandleError(closeErrno);
    if (closed) SheetDetail::RaiseWriteError(path, lxw_strerror(closed));
    // The library wrote through its own descriptor into the same file.
    if (fsync(temp.Handle()) != 0) throw EVelquinFileHandleError();
    temp.Close();
    temp.RenameOverTarget();
  } catch (const EVelquinWin32Error& error) {
    SheetDetail::RaiseWriteError(path, error.what());
  }
}
