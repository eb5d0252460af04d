#pragma once

// The remark pick dialog: the file's remark table, sorted by abbreviation,
// with incremental search; the teacher picks one entry.

#include "student/dialogPickList.h"

class TZeugnisBemerkungenDataSource;

class TAssignZeugnisbemerkungenDlg : public TPickListDlg {
  Q_OBJECT

 public:
  explicit TAssignZeugnisbemerkungenDlg(QWidget* parent = nullptr);

  TDataGrid* grdBemerkungen;

 private slots:
  void grdBemerkungenViewDblClick() { GridDblClick(); }
  void grdBemerkungenViewFocusedRecordChanged() { GridFocusedRecordChanged(); }

 private:
  TZeugnisBemerkungenDataSource* DataSource_;  // owned by the dialog
};

// Shows the pick dialog; the index of the chosen entry of the file's remark
// table, or -1 when the teacher cancelled.
int SelectZeugnisbemerkung(QWidget* parent = nullptr);
