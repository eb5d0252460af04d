/*
 * Builds the evaluation pick dialog on the shared pick-list form. It has two columns and no sort
 * column, so the grid keeps the table's own order, plus a data source over the current file's
 * evaluation table. SelectZeugnisbeurteilung runs it modally and returns the chosen index or -1.
 */
#include "student/dialogAssignZeugnisbeurteilungen.h"

#include "datafile/unitData.h"
#include "grading/GridDataSources.h"
#include "widgets/DataGrid.h"
#include "widgets/DialogSeams.h"

TAssignZeugnisbeurteilungenDlg::TAssignZeugnisbeurteilungenDlg(QWidget* parent)
    : TPickListDlg(
          QStringLiteral("Zeugnisbeurteilung einfügen"),
          QStringLiteral("Markieren Sie die gewünschte Beurteilung und bestätigen Sie mit OK."),
          parent) {
  setObjectName("AssignZeugnisbeurteilungenDlg");
  grdBeurteilungen = Grid();
  grdBeurteilungen->setObjectName("grdBeurteilungen");
  grdBeurteilungen->AddColumn(
      {.Name = "grdBemerkungenKuerzel", .Caption = QStringLiteral("Kürzel"), .Groupable = false});
  grdBeurteilungen->AddColumn({.Name = "grdBemerkungenText",
                               .Caption = "Text",
                               .Editor = TGridEditor::Memo,
                               .Width = 361,
                               .Groupable = false});
  // When no file is open, the source is given a null table.
  DataSource_ = new TBeurteilungenDataSource(
      CurrentFile ? CurrentFile->Zeugnisbeurteilungen.get() : nullptr, this);
  Bind(DataSource_);
}

// The index is one into the file's evaluation table, the same table the data source shows.
int SelectZeugnisbeurteilung(QWidget* parent) {
  TAssignZeugnisbeurteilungenDlg dlg(parent);
  if (Seams::ExecDialog(&dlg) != QDialog::Accepted) return -1;
  return dlg.RecordIndex();
}
