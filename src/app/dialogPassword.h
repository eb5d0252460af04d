#pragma once

// The password prompt of a protected data file.

#include <QDialog>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TPasswordDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TPasswordDlg(QWidget* parent = nullptr);

  QGroupBox* GroupBox1;
  QLabel* Image1;
  QLabel* Label1;
  QLineEdit* edtPassword;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 private slots:
  void edtPasswordChange();
};

// Shows the dialog modally: the text typed when it was closed with OK, else
// the empty text.
QString ExecutePasswordDlg(QWidget* parent = nullptr);

// The same as Windows-1252 bytes, as the data file keeps its password. Text
// that the code page cannot hold cannot match a stored password, so it comes
// back empty, as a cancel does.
std::string AskDataFilePassword(QWidget* parent = nullptr);
