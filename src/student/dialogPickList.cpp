/*
 * Builds the shared pick dialog. The constructor lays out the hint, an empty grid and the buttons;
 * the subclass then adds columns and calls Bind. Bind attaches the data source, sizes the grid,
 * ties focus changes to the OK button and row activation to accepting. done records the focused
 * entry when OK closes the dialog.
 */
#include "student/dialogPickList.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "student/unitReportTexts.h"
#include "widgets/DataGrid.h"

TPickListDlg::TPickListDlg(const QString& caption, const QString& hint, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle(caption);

  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");
  DBGridLabel = new QLabel(hint, GroupBox1);
  DBGridLabel->setObjectName("DBGridLabel");
  Grid_ = new TDataGrid(GroupBox1);
  Grid_->setMinimumSize(517, 267);
  Grid_->Options().CellAutoHeight = true;
  Grid_->Options().RowSelect = true;
  auto* inner = new QVBoxLayout(GroupBox1);
  inner->setContentsMargins(12, 16, 12, 14);
  inner->setSpacing(4);
  inner->addWidget(DBGridLabel);
  inner->addWidget(Grid_, 1);

  LayOutDialog(this, GroupBox1, QMargins(8, 4, 9, 7), 77, btnOK, btnCancel);
  btnOK->setDefault(true);

  setTabOrder(Grid_, btnOK);
  setTabOrder(btnOK, btnCancel);
}

void TPickListDlg::Bind(TGridDataSource* source) {
  source->setParent(this);
  // Applied before WidthForColumns measures the columns the subclass added.
  Grid_->ApplyOptions();
  // Every column shows whole, however wide the captions made the narrow
  // ones; the text column takes what is left.
  Grid_->setMinimumWidth(std::max(517, Grid_->WidthForColumns()));
  Grid_->SetLastColumnStretches(true);
  Grid_->SetDataSource(source);
  // The first row gets focus before the signals are connected, so GridFocusedRecordChanged is
  // called by hand below to set OK's state.
  Grid_->FocusFirst();
  connect(Grid_, &TDataGrid::FocusedRecordChanged, this, &TPickListDlg::GridFocusedRecordChanged);
  // Enter or a double click on a row picks it.
  connect(Grid_, &TDataGrid::RecordActivated, this, &TPickListDlg::GridDblClick);
  GridFocusedRecordChanged();
  Grid_->setFocus();
  CentreOnScreen(this);
}

void TPickListDlg::GridFocusedRecordChanged() {
  btnOK->setEnabled(Grid_->FocusedRecordIndex() >= 0);
}

void TPickListDlg::GridDblClick() {
  // Activation accepts only while OK is enabled, that is, while a row is focused.
  if (btnOK->isEnabled()) accept();
}

void TPickListDlg::done(int result) {
  if (result == QDialog::Accepted) {
    // Read at closing time, so the row focused when OK is pressed decides. With no focused row the
    // dialog stays open rather than accepting with no entry.
    RecordIndex_ = Grid_->FocusedRecordIndex();
    if (RecordIndex_ < 0) return;
  }
  // Any result other than Accepted closes without touching RecordIndex_.
  QDialog::done(result);
}
