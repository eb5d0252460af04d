#include "student/dialogAssignZeugnisbemerkungen.h"

// Interim: the pick list comes with the shared grid.

TAssignZeugnisbemerkungenDlg::TAssignZeugnisbemerkungenDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Zeugnisbemerkung einfügen"));
}

TAssignZeugnisbemerkungenDlg::~TAssignZeugnisbemerkungenDlg() = default;

void TAssignZeugnisbemerkungenDlg::done(int result) { QDialog::done(result); }
void TAssignZeugnisbemerkungenDlg::grdBemerkungenViewDblClick() {}
void TAssignZeugnisbemerkungenDlg::grdBemerkungenViewFocusedRecordChanged() {}

int SelectZeugnisbemerkung(QWidget*) { return -1; }
