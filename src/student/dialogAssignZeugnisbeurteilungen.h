#pragma once

// The evaluation pick dialog: the file's evaluation table in its own order;
// the teacher picks one text module.

#include "student/dialogPickList.h"

class TBeurteilungenDataSource;

class TAssignZeugnisbeurteilungenDlg : public TPickListDlg {
  Q_OBJECT

 public:
  explicit TAssignZeugnisbeurteilungenDlg(QWidget* parent = nullptr);

  TDataGrid* grdBeurteilungen;

 private slots:
  void grdBeurteilungenViewDblClick() { GridDblClick(); }
  void grdBeurteilungenViewFocusedRecordChanged() { GridFocusedRecordChanged(); }

 private:
  TBeurteilungenDataSource* DataSource_;  // owned by the dialog
};

// Shows the pick dialog; the index of the chosen entry of the file's
// evaluation table, or -1 when the teacher cancelled.
int SelectZeugnisbeurteilung(QWidget* parent = nullptr);
