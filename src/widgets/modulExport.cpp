/*
 * Exports a grid's rows to an xls, html, xlsx or pdf file. Execute gets the target from AskTarget,
 * which loops over the save dialog, forces the extension of the chosen filter and asks about
 * missing folders and existing files; it then builds the sheet through a callback, writes it with
 * WriteSheet or WritePdf, remembers the folder in storage and opens the file. SheetFromView and
 * SheetFromGrid turn a QTableView or a TDataGrid into captions and rows of cells, keeping a number
 * only where the cell shows one. ExportList ties these together with a module object that lives
 * for one export.
 */
#include "widgets/modulExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cmath>
#include <memory>
#include <optional>

#include "datafile/unitData.h"
#include "widgets/DataGrid.h"
#include "widgets/DialogSeams.h"
#include "widgets/StatusNotices.h"
#include "widgets/Toolbox.h"
#include "widgets/modulPrint.h"
#include "widgets/moduleStorage.h"

TExport2Modul::TExport2Modul(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("Export2Modul"));
  SaveDialog.Title = QStringLiteral("Liste exportieren nach");
  // The order of the entries gives the 1-based filter indices that FormatOf, TargetFileName and
  // Execute compare with the fe constants.
  SaveDialog.Filter = {
      QStringLiteral("Excel-Format (*.xls)"), QStringLiteral("HTML-Format (*.html)"),
      QStringLiteral("Excel-Arbeitsmappe (*.xlsx)"), QStringLiteral("PDF-Dokument (*.pdf)")};
  SaveDialog.DefaultExt = QStringLiteral("xls");
}

// First the remembered folder if it still exists, then the folder of the open data file, then the
// home folder.
QString ExportStartFolder() {
  const QString remembered =
      StorageModule().ReadString(QString::fromLatin1(TExport2Modul::StorageSection),
                                 QString::fromLatin1(TExport2Modul::InitialDirProperty));
  if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) return remembered;
  if (CurrentFile && !CurrentFile->FilePath.empty()) {
    // The stored path is a byte string in the file system's encoding, hence decodeName.
    const QFileInfo data(QFile::decodeName(QByteArray::fromStdString(CurrentFile->FilePath)));
    if (data.absoluteDir().exists()) return data.absolutePath();
  }
  return QDir::homePath();
}

void RememberExportFolder(const QString& writtenFile) {
  try {
    StorageModule().WriteString(QString::fromLatin1(TExport2Modul::StorageSection),
                                QString::fromLatin1(TExport2Modul::InitialDirProperty),
                                QFileInfo(writtenFile).absolutePath());
  } catch (const std::exception& e) {
    // A failed write to storage only costs the remembered folder; the export itself has already
    // succeeded.
    qWarning("%s", e.what());
  }
}

void ShowWrittenFile(const QString& file) {
  // When no program opens the file, a status notice gives its native path instead.
  if (ShellOpen(file, {}, {}, TShowMode::smNormal)) return;
  ShowStatusNotice(QStringLiteral("Die Datei wurde als „%1“ gespeichert; kein Programm konnte "
                                  "sie anzeigen.")
                       .arg(QDir::toNativeSeparators(file)));
}

// Any index other than html or xlsx yields Xls; Execute sends PDF to WritePdf and never asks here
// for it.
TSheetFormat TExport2Modul::FormatOf(int filterIndex) {
  switch (filterIndex) {
    case feHtml:
      return TSheetFormat::Html;
    case feXlsx:
      return TSheetFormat::Xlsx;
    default:
      return TSheetFormat::Xls;
  }
}

QString TExport2Modul::TargetFileName(const QString& chosen, int filterIndex) {
  const QString extension = filterIndex == feHtml   ? QStringLiteral(".html")
                            : filterIndex == feXlsx ? QStringLiteral(".xlsx")
                            : filterIndex == fePdf  ? QStringLiteral(".pdf")
                                                    : QStringLiteral(".xls");
  const qsizetype slash = chosen.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = chosen.lastIndexOf(QLatin1Char('.'));
  // A dot that starts the name marks a hidden file, not an extension.
  if (dot > slash + 1) return chosen.left(dot) + extension;
  return chosen + extension;
}

QString TExport2Modul::AskTarget(QWidget* parent) {
  QString start = ExportStartFolder();
  // The dialog receives the entry of the current filter index (an empty string if the index is out
  // of range) and reports the chosen filter back through the same string.
  QString entry = SaveDialog.Filter.value(SaveDialog.FilterIndex - 1);
  for (;;) {
    // The dialog cannot know the extension that replaces the chosen one, so
    // the questions about the file are asked here, about the real target.
    const QString chosen = Seams::GetSaveFileName(
        parent, SaveDialog.Title, start, SaveDialog.Filter.join(QStringLiteral(";;")),
        SaveDialog.DefaultExt, &entry, QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty()) return {};
    const qsizetype index = SaveDialog.Filter.indexOf(entry);
    // A filter text not in the list counts as the xls entry.
    SaveDialog.FilterIndex = index >= 0 ? int(index) + 1 : feXls;
    const QString target = TargetFileName(chosen, SaveDialog.FilterIndex);
    // Reopening the dialog after a question starts it on the last target.
    start = target;
    const QFileInfo info(target);
    if (!info.dir().exists()) {
      Seams::ShowMessageBox(
          parent, SaveDialog.Title,
          QStringLiteral("Der Ordner \"%1\" existiert nicht.\r\nBitte wählen Sie einen vorhandenen "
                         "Ordner.")
              .arg(QDir::toNativeSeparators(info.absolutePath())),
          QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok);
      continue;
    }
    if (info.exists() && !info.isDir()) {
      const QMessageBox::StandardButton answer = Seams::ShowMessageBox(
          parent, SaveDialog.Title,
          QStringLiteral("Die Datei \"%1\" ist bereits vorhanden.\r\nMöchten Sie sie ersetzen?")
              .arg(QDir::toNativeSeparators(target)),
          QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
      // Answering No brings the dialog back rather than cancelling the export.
      if (answer != QMessageBox::Yes) continue;
    }
    return target;
  }
}

QString TExport2Modul::Execute(QWidget* parent, const std::function<TSheet()>& sheetOfGrid,
                               const QWidget* list) {
  // Every export starts on the spreadsheet entry, whatever was chosen last.
  SaveDialog.FilterIndex = feXls;
  const QString target = AskTarget(parent);
  if (target.isEmpty()) return {};
  try {
    TWaitCursor wait;
    TSheet sheet = sheetOfGrid();
    // completeBaseName drops only the last suffix, so "a.b.xls" names the sheet "a.b".
    if (sheet.Name.isEmpty()) sheet.Name = QFileInfo(target).completeBaseName();
    // encodeName turns the path into the file system's byte encoding for the writers.
    const std::string path = QFile::encodeName(target).toStdString();
    if (SaveDialog.FilterIndex == fePdf) {
      WritePdf(ListDocument(std::move(sheet), list), path);
    } else {
      WriteSheet(sheet, FormatOf(SaveDialog.FilterIndex), path);
    }
  } catch (const std::exception& error) {
    // Reported as the program reports a failed command; the hourglass is
    // gone before the box shows, and nothing is opened.
    Seams::ShowMessageBox(parent, QStringLiteral("Gradelux"), QString::fromUtf8(error.what()),
                          QMessageBox::Critical, QMessageBox::Ok);
    return {};
  }
  // The folder is remembered and the file opened only after a successful write.
  RememberExportFolder(target);
  ShowWrittenFile(target);
  return target;
}

namespace {

// Only these integer and floating types count as numbers; text, bool and date values do not.
bool IsNumeric(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

// The number a cell shows when it shows its numeric value as a number,
// perhaps rounded to the decimals shown; a code shown as a word (a pick
// list) is no number.
std::optional<double> ShownNumber(double value, const QString& shown, const QLocale& locale) {
  const QString text = shown.trimmed();
  if (text.isEmpty()) return std::nullopt;
  int decimals = 0;
  // Digits after the last comma or dot give the shown decimals; for "2,35" that is 2.
  const qsizetype separator =
      std::max(text.lastIndexOf(QLatin1Char(',')), text.lastIndexOf(QLatin1Char('.')));
  if (separator >= 0) {
    for (qsizetype i = separator + 1; i < text.size() && text[i].isDigit(); ++i) ++decimals;
  }
  // Half a unit of the last shown decimal plus a small relative slack; for example a value of
  // 2.345 shown as "2,35" gives 0.005 plus 2.345e-9, so a read 2.35 passes and the shown 2.35 is
  // exported.
  const double tolerance = 0.5 * std::pow(10.0, -decimals) + 1e-9 * std::max(1.0, std::fabs(value));
  // The view's locale first, then the C locale for texts shown with a dot; a word such as a pick
  // list entry fails both reads and stays text.
  for (const QLocale& reading : {locale, QLocale::c()}) {
    bool ok = false;
    const double number = reading.toDouble(text, &ok);
    if (ok && std::fabs(number - value) <= tolerance) return number;
  }
  return std::nullopt;
}

}  // namespace

TSheet SheetFromView(const QTableView& view) {
  TSheet sheet;
  const QAbstractItemModel* model = view.model();
  if (!model) return sheet;
  const QHeaderView* header = view.horizontalHeader();
  std::vector<int> columns;
  // Columns go in visual order, as on screen; hidden sections and invalid logical indices are
  // skipped.
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (logical < 0 || header->isSectionHidden(logical)) continue;
    columns.push_back(logical);
    sheet.Captions << model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
  }
  const QLocale locale = view.locale();
  const int rows = model->rowCount();
  sheet.Rows.reserve(size_t(rows));
  for (int r = 0; r < rows; ++r) {
    std::vector<TSheetCell> row;
    row.reserve(columns.size());
    for (int column : columns) {
      const QModelIndex index = model->index(r, column);
      const QVariant display = index.data(Qt::DisplayRole);
      QString shown;
      if (display.isValid()) {
        // The delegate's text keeps the export as the view shows it; without a styled delegate the
        // variant's own conversion is used.
        auto* delegate = qobject_cast<QStyledItemDelegate*>(view.itemDelegateForIndex(index));
        shown = delegate ? delegate->displayText(display, locale) : display.toString();
        // The delegate draws line breaks as line separators.
        shown.replace(QChar::LineSeparator, QLatin1Char('\n'));
      }
      QVariant numeric = display;
      // A display value that is already text falls back to the edit role for the underlying
      // number.
      if (!IsNumeric(numeric)) numeric = index.data(Qt::EditRole);
      std::optional<double> number;
      if (IsNumeric(numeric)) number = ShownNumber(numeric.toDouble(), shown, locale);
      // A number keeps its shown text beside it.
      row.push_back(number ? TSheetCell::FromNumber(*number, shown) : TSheetCell::FromText(shown));
    }
    sheet.Rows.push_back(std::move(row));
  }
  return sheet;
}

TSheet SheetFromGrid(const TDataGrid& grid) {
  TSheet sheet;
  const QList<int> columns = grid.ShownColumns();
  for (int column : columns) sheet.Captions << grid.ColumnCaption(column);
  // Without a data source the sheet has captions only.
  if (!grid.DataSource()) return sheet;
  const QList<int> records = grid.RecordsInShownOrder();
  sheet.Rows.reserve(size_t(records.size()));
  for (int record : records) {
    std::vector<TSheetCell> row;
    row.reserve(size_t(columns.size()));
    for (int column : columns) {
      const TCellValue value = grid.RecordValue(record, column);
      const QString shown = grid.RecordText(record, column);
      // A pick list of codes shows words; other integers show themselves.
      if (value.IsInteger() && grid.Column(column).Editor != TGridEditor::ImagePickList) {
        // The integer is stored as a number together with its shown text.
        row.push_back(TSheetCell::FromNumber(value.AsInteger(), shown));
      } else {
        row.push_back(TSheetCell::FromText(shown));
      }
    }
    sheet.Rows.push_back(std::move(row));
  }
  return sheet;
}

namespace {

// Owned by the application while it runs, freed afterwards whatever
// happens.
void RunExport(QWidget* list, const std::function<TSheet()>& sheetOfGrid) {
  // The list's window parents the dialogs, and the list itself is passed on for the PDF document.
  std::unique_ptr<TExport2Modul> modul(new TExport2Modul(QCoreApplication::instance()));
  modul->Execute(list->window(), sheetOfGrid, list);
}

}  // namespace

void ExportList(TDataGrid* grid) {
  if (!grid) return;
  // The callback runs inside Execute after the dialog has closed, so the sheet reflects the grid
  // at that moment.
  RunExport(grid, [grid] { return SheetFromGrid(*grid); });
}

void ExportList(QTableView* grid) {
  if (!grid) return;
  RunExport(grid, [grid] { return SheetFromView(*grid); });
}
