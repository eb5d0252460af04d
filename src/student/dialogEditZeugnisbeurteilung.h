#pragma once

// The evaluation dialog: the evaluation text of one course (the student and
// the subject stand above it), with text modules from the file's evaluation table inserted at the
// caret and a spell check of the text.

#include <QDialog>

#include <string>

class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TSpellChecker;

class TEditZeugnisbeurteilungDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TEditZeugnisbeurteilungDlg(QWidget* parent = nullptr);

  // Inserts the text so that it begins at the caret (at the start of a
  // selection, which stays); the caret then stands after it.
  void InsertAtCaret(const QString& text);

  QGroupBox* GroupBox1;
  QLabel* lblSchueler;
  QFrame* pnlSchueler;
  QLabel* txtSchueler;
  QLabel* lblFach;
  QFrame* pnlFach;
  QLabel* txtFach;
  QLabel* lblText;
  QPlainTextEdit* edtText;
  QPushButton* btnSelect;
  QPushButton* btnRechtschreibung;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  TSpellChecker* dxSpellChecker;

 private slots:
  void btnSelectClick();
  void btnRechtschreibungClick();
};

// Shows the evaluation dialog for the course of that student ("Vorname
// Nachname") and subject (the course's abbreviation); on OK the text is
// replaced by the dialog's and true is returned, also when nothing was
// changed.
bool EditZeugnisbeurteilung(const std::string& student, const std::string& subject,
                            std::string& text, QWidget* parent = nullptr);

class TSchueler;
// "Vorname Nachname" of the student, as the dialog names him.
std::string SchuelerName(const TSchueler& schueler);
