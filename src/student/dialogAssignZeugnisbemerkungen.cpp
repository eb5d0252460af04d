/*
 * Builds the remark pick dialog on the shared pick-list form. The constructor adds four columns to
 * the form's grid, sorts them by the first, binds a data source over the current file's remark
 * table, and then widens the Merkmal column to fit its texts. SelectZeugnisbemerkung runs the
 * dialog modally and turns the outcome into a table index or -1.
 */
#include "student/dialogAssignZeugnisbemerkungen.h"

#include "datafile/unitData.h"
#include "grading/GridDataSources.h"
#include "student/StudentFrameParts.h"
#include "widgets/DataGrid.h"
#include "widgets/DialogSeams.h"

TAssignZeugnisbemerkungenDlg::TAssignZeugnisbemerkungenDlg(QWidget* parent)
    : TPickListDlg(
          QStringLiteral("Zeugnisbemerkung einfügen"),
          QStringLiteral("Markieren Sie die gewünschte Bemerkung und bestätigen Sie mit OK."),
          parent) {
  setObjectName("AssignZeugnisbemerkungenDlg");
  grdBemerkungen = Grid();
  grdBemerkungen->setObjectName("grdBemerkungen");
  grdBemerkungen->Options().IncrementalSearch = true;
  grdBemerkungen->AddColumn(
      {.Name = "grdBemerkungenKuerzel", .Caption = QStringLiteral("Kürzel"), .Groupable = false});
  grdBemerkungen->AddColumn({.Name = "grdBemerkungenPosition",
                             .Caption = "Position",
                             .Alignment = Qt::AlignCenter,
                             .Width = 50,
                             .Groupable = false});
  grdBemerkungen->AddColumn(
      {.Name = "grdBemerkungenMerkmal", .Caption = "Merkmal", .Width = 50, .Groupable = false});
  grdBemerkungen->AddColumn({.Name = "grdBemerkungenText",
                             .Caption = "Text",
                             .Editor = TGridEditor::Memo,
                             .Width = 340,
                             .Groupable = false});
  // Sorting by the abbreviation column only changes the order shown; RecordIndex still reports the
  // entry's place in the table.
  grdBemerkungen->SetSortColumn(0, Qt::AscendingOrder);
  // When no file is open, the source is given a null table.
  DataSource_ = new TZeugnisBemerkungenDataSource(
      CurrentFile ? CurrentFile->ZeugnisBemerkungen.get() : nullptr, this);
  Bind(DataSource_);
  // Runs after Bind so that the grid already holds its rows to measure. Column 2 is Merkmal, whose
  // 50-pixel default would cut longer entries.
  StudentFrameParts::FitColumnToTexts(grdBemerkungen, 2);
}

int SelectZeugnisbemerkung(QWidget* parent) {
  TAssignZeugnisbemerkungenDlg dlg(parent);
  // Any result other than Accepted gives -1, so the caller cannot tell a cancel from a closed
  // window.
  if (Seams::ExecDialog(&dlg) != QDialog::Accepted) return -1;
  return dlg.RecordIndex();
}
