#pragma once

// The evaluation pick dialog: the file's evaluation table; the teacher picks
// one text module.

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class TBeurteilungenDataSource;
class TDataGrid;

class TAssignZeugnisbeurteilungenDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TAssignZeugnisbeurteilungenDlg(QWidget* parent = nullptr);
  ~TAssignZeugnisbeurteilungenDlg() override;

  // The index in the evaluation table of the entry chosen with OK, or -1.
  int RecordIndex() const { return RecordIndex_; }

  void done(int result) override;

  QGroupBox* GroupBox1;
  QLabel* DBGridLabel;
  TDataGrid* grdBeurteilungen;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 private slots:
  void grdBeurteilungenViewDblClick();
  void grdBeurteilungenViewFocusedRecordChanged();

 private:
  TBeurteilungenDataSource* DataSource_ = nullptr;  // owned
  int RecordIndex_ = -1;
};

// Shows the pick dialog; the index of the chosen entry of the file's
// evaluation table, or -1 when the teacher cancelled.
int SelectZeugnisbeurteilung(QWidget* parent = nullptr);
