#pragma once

// The list export behind every "Export nach Excel..." button: asks for a
// target file, writes what the grid shows (the columns shown, in their
// order, with their captions, and all rows in the order shown) as an Excel
// 97-2003 workbook, an HTML page, an Excel workbook or a PDF document (the
// printed pages, widgets/modulPrint.h), and hands the file to the desktop's
// default program.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#include "persistence/SheetWriters.h"

class QTableView;
class QWidget;
class TDataGrid;

// The module that holds the save dialog of the export; made for each export
// and freed afterwards.
class TExport2Modul : public QObject {
  Q_OBJECT

 public:
  // The entries of the dialog's filter, from 1; the first is preselected.
  enum TFilterEntry { feXls = 1, feHtml = 2, feXlsx = 3, fePdf = 4 };

  struct TSaveDialog {
    QString Title;
    // One text per entry, "Name (*.ext)".
    QStringList Filter;
    QString DefaultExt;
    int FilterIndex = feXls;
  };

  explicit TExport2Modul(QObject* owner);

  // Where the per-user store keeps the folder last written to.
  static constexpr const char* StorageSection = "Export2Modul";
  static constexpr const char* InitialDirProperty = "SaveDialog.InitialDir";

  TSaveDialog SaveDialog;

  // Shows the save dialog (parent: its owner window) and exports the sheet
  // that sheetOfGrid makes: nothing is written or opened when the dialog is
  // cancelled; a failed write is shown in an error box and nothing is
  // opened. list is the grid the sheet comes from: the PDF's pages take
  // their title from it. Returns the file written, "" when none.
  QString Execute(QWidget* parent, const std::function<TSheet()>& sheetOfGrid,
                  const QWidget* list = nullptr);

  // The file actually written for the name chosen with a filter entry: the
  // name's extension replaced by the entry's own (added when it has none).
  static QString TargetFileName(const QString& chosen, int filterIndex);
  // The sheet format of a spreadsheet or HTML entry (not of the PDF entry).
  static TSheetFormat FormatOf(int filterIndex);

 private:
  // The chosen file after the questions of the dialog, "" when cancelled.
  QString AskTarget(QWidget* parent);
};

// The folder the dialogs that ask where to write a list or a PDF start in:
// the folder last written to (remembered per user) while it exists, else the
// open data file's folder, else the home folder; never the program's working
// folder, which a teacher neither chose nor knows.
QString ExportStartFolder();
// Remembers the folder of a list or PDF just written for the next dialog. A
// store that cannot be written only costs the remembering.
void RememberExportFolder(const QString& writtenFile);

// Hands a written list or PDF to the desktop's program for it; when none
// can show it, the status bar says where the file is.
void ShowWrittenFile(const QString& file);

// What a table view shows, as a sheet: the columns not hidden in their
// visual order with the header's captions, and every row of the view's model
// in its order, each cell as the view's delegate shows it; a number shown as
// a number stays one.
TSheet SheetFromView(const QTableView& view);

// What the program's grid shows, as a sheet: its visible columns in the
// order shown with their captions, and every record in the order shown with
// all groups open (group rows are left out; the grouping column keeps its
// values). Integers stay numbers; texts, pick-list captions and dates are
// the texts shown.
TSheet SheetFromGrid(const TDataGrid& grid);

// The one entry point: exports what the grid shows. Posting a pending cell
// edit first is the caller's business.
void ExportList(TDataGrid* grid);
// The same for a plain table view.
void ExportList(QTableView* grid);
