#include "student/dialogAssignZeugnisbeurteilungen.h"

// Interim: the pick list comes with the shared grid.

TAssignZeugnisbeurteilungenDlg::TAssignZeugnisbeurteilungenDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Zeugnisbeurteilung einfügen"));
}

TAssignZeugnisbeurteilungenDlg::~TAssignZeugnisbeurteilungenDlg() = default;

void TAssignZeugnisbeurteilungenDlg::done(int result) { QDialog::done(result); }
void TAssignZeugnisbeurteilungenDlg::grdBeurteilungenViewDblClick() {}
void TAssignZeugnisbeurteilungenDlg::grdBeurteilungenViewFocusedRecordChanged() {}

int SelectZeugnisbeurteilung(QWidget*) { return -1; }
