#pragma once

// The remark pick dialog: the file's remark table, sorted by abbreviation,
// with incremental search; the teacher picks one entry.

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class TBemerkungenDataSource;
class TDataGrid;

class TAssignZeugnisbemerkungenDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TAssignZeugnisbemerkungenDlg(QWidget* parent = nullptr);
  ~TAssignZeugnisbemerkungenDlg() override;

  // The index in the remark table of the entry chosen with OK, or -1.
  int RecordIndex() const { return RecordIndex_; }

  void done(int result) override;

  QGroupBox* GroupBox1;
  QLabel* DBGridLabel;
  TDataGrid* grdBemerkungen;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 private slots:
  void grdBemerkungenViewDblClick();
  void grdBemerkungenViewFocusedRecordChanged();

 private:
  TBemerkungenDataSource* DataSource_ = nullptr;  // owned
  int RecordIndex_ = -1;
};

// Shows the pick dialog; the index of the chosen entry of the file's remark
// table, or -1 when the teacher cancelled.
int SelectZeugnisbemerkung(QWidget* parent = nullptr);
