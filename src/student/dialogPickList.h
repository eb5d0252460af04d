#pragma once

// The common form of the two pick dialogs (remark table, evaluation table):
// a hint, a read-only grid over one table of the data file, OK and
// Abbrechen. OK is enabled exactly while a row is focused; a double click or
// Enter on a row confirms like OK; the index of the chosen entry (in the
// table, whatever the sorting) is kept when the dialog closes with OK.

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class TDataGrid;
class TGridDataSource;

class TPickListDlg : public QDialog {
  Q_OBJECT

 public:
  // The entry chosen with OK, or -1.
  int RecordIndex() const { return RecordIndex_; }

  // Closing with OK keeps the focused entry; without one it does not close.
  void done(int result) override;

  QGroupBox* GroupBox1;
  QLabel* DBGridLabel;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 protected:
  // hint: the text above the grid; the subclass adds the grid's columns and
  // then calls Bind.
  TPickListDlg(const QString& caption, const QString& hint, QWidget* parent);
  TDataGrid* Grid() const { return Grid_; }
  // Binds the source (which the dialog then owns), focuses the first row
  // shown and centres the dialog.
  void Bind(TGridDataSource* source);
  void GridDblClick();
  void GridFocusedRecordChanged();

 private:
  TDataGrid* Grid_;
  int RecordIndex_ = -1;
};
