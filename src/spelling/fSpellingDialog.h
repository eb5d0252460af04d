#pragma once

// The interactive spelling dialog, in the manner of a word processor's: it
// walks the unknown and repeated words of an editor from the cursor (a
// selection first, then the rest, wrapping round to the start), shows each in
// its sentence with suggestions, and writes the corrections into the editor.

#include <QDialog>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include "options/unitSpelling.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class ISpellCheck;

// Where the walk starts: at the cursor (else at the start of the text), and
// with a selection there, in the selection first.
struct TSpellWalkStart {
  bool FromCursor = true;
  bool SelectionFirst = true;
};

class TSpellingDlg : public QDialog {
  Q_OBJECT

 public:
  TSpellingDlg(ISpellCheck* checker, QPlainTextEdit* editor, TSpellWalkStart start = {},
               QWidget* parent = nullptr);
  ~TSpellingDlg() override;

  // Goes on to the next word to show; false when the walk has ended (the
  // dialog then closes with Accepted, if it is shown).
  bool FindNext();
  // True once the walk reached its end (not after Abbrechen).
  bool Complete() const { return Complete_; }
  const TSpellIssue& Current() const { return Current_; }

  QLabel* lblNotInDictionary;
  QTextEdit* edtSentence;
  QLabel* lblChangeTo;
  QLineEdit* edtChangeTo;
  QLabel* lblSuggestions;
  QListWidget* lstSuggestions;
  QPushButton* btnIgnore;
  QPushButton* btnIgnoreAll;
  QPushButton* btnAdd;
  QPushButton* btnChange;
  QPushButton* btnChangeAll;
  QPushButton* btnCancel;

 signals:
  // The suggestions of the current word have arrived (tests wait for it).
  void SuggestionsShown();

 private slots:
  void btnIgnoreClick();
  void btnIgnoreAllClick();
  void btnAddClick();
  void btnChangeClick();
  void btnChangeAllClick();

 private:
  // Positions in the document: [Begin, End).
  struct TSegment {
    int Begin = 0;
    int End = 0;
  };

  void ShowCurrent();
  void CancelSuggestions();
  void ShowSuggestions(const QStringList& suggestions);
  void Replace(int start, int length, const QString& text);
  void ChangeCurrent(const QString& text);
  void Continue();

  ISpellCheck* Checker_;
  QPointer<QPlainTextEdit> Editor_;
  QList<TSegment> Segments_;
  int Segment_ = 0;
  int Pos_ = 0;
  QHash<QString, QString> ChangeAll_;
  TSpellIssue Current_;
  bool Complete_ = false;
  bool ChangeToEdited_ = false;
  // The suggestions asked for the current word; answers for earlier words
  // are dropped.
  QPointer<QFutureWatcher<QStringList>> Pending_;
};
