#pragma once

// The spelling options dialog of the menu "Extras": the eight spelling
// options, taken over only when the dialog is closed with OK.

#include <QDialog>
#include <QPixmap>

class QCheckBox;
class QLabel;
class QPushButton;

class TRechtschreibungDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TRechtschreibungDlg(QWidget* parent = nullptr);

  // Closing with OK copies the eight boxes into GradeluxOptions, the greyed
  // ones included; every other close changes nothing.
  void done(int result) override;

  QLabel* Image9;
  QLabel* Label17;
  QCheckBox* cbnRechtschreibungAktiv;
  QCheckBox* cbnRechtschreibungEingabe;
  QCheckBox* cbnRechtschreibungGross;
  QCheckBox* cbnRechtschreibungMischfaelle;
  QCheckBox* cbnRechtschreibungZahl;
  QCheckBox* cbnRechtschreibungWiederholt;
  QCheckBox* cbnRechtschreibungEmail;
  QCheckBox* cbnRechtschreibungURL;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 private slots:
  void cbnRechtschreibungAktivClick();
};

// The main window's command "Rechtschreibung": shows the dialog modally over
// parent (centred on it) and frees it again.
void ShowSpellingOptions(QWidget* parent);

// "ABC" over a green tick, side pixels square: the picture of spelling on the
// options dialog and on the spell-check buttons of the text dialogs.
QPixmap SpellingPicture(int side);
