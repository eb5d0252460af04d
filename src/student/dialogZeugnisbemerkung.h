#pragma once

// The remark dialog: position, characteristic and text of one report-card
// remark, with a choice from the file's remark table and a spell check of
// the text.

#include <QDialog>

#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TSpellChecker;
class TcxSpinEditExt;

class TBemerkungDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TBemerkungDlg(QWidget* parent = nullptr);

  // The characteristic is limited to 8 characters as the teacher types; a
  // longer one given here (from the office) is shown whole and may be
  // shortened, never cut silently.
  void SetMerkmal(const QString& merkmal);

  QGroupBox* GroupBox1;
  QLabel* Label1;
  TcxSpinEditExt* edtPosition;
  QLabel* Label2;
  QLineEdit* edtMerkmal;
  QLabel* Label3;
  QPlainTextEdit* edtText;
  QPushButton* btnAuswahl;
  QPushButton* btnRechtschreibung;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  TSpellChecker* dxSpellChecker;

  static constexpr int MerkmalMaxLength = 8;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void btnAuswahlClick();
  void btnRechtschreibungClick();
};

// Shows the remark dialog with the three values; on OK they are replaced by
// what the dialog holds (an emptied position gives 0) and true is returned.
bool EditZeugnisbemerkung(int& position, std::string& merkmal, std::string& text,
                          QWidget* parent = nullptr);
