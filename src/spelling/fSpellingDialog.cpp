/*
 * Runs the interactive check over one editor. The constructor builds the widgets and splits the
 * text into walk segments. FindNext asks the checker for the first issue from Pos_ to the current
 * segment's end, and ShowCurrent shows that issue and asks for suggestions on the worker thread.
 * The button slots either move Pos_ past the word or replace it through Replace, which shifts the
 * remaining segment bounds to match the edited text. Continue closes the dialog with Accepted once
 * FindNext finds nothing more.
 */
#include "spelling/fSpellingDialog.h"

#include <QFutureWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "spelling/ISpellCheck.h"
#include "widgets/FormFit.h"

namespace {
// The sentence shown around the word is cut to this many characters on each
// side, so a long paragraph without full stops stays readable.
constexpr int SentenceContext = 120;

// Only these three characters end a sentence for the context shown, so a full stop after an
// abbreviation cuts the context there too.
bool EndsSentence(QChar c) { return c == u'.' || c == u'!' || c == u'?'; }
}  // namespace

TSpellingDlg::TSpellingDlg(ISpellCheck* checker, QPlainTextEdit* editor, TSpellWalkStart start,
                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      Checker_(checker),
      Editor_(editor) {
  setObjectName("SpellingDlg");
  setWindowTitle(QStringLiteral("Rechtschreibung: Deutsch (Deutschland)"));

  lblNotInDictionary = new QLabel(QStringLiteral("Nicht im Wörterbuch:"), this);
  lblNotInDictionary->setObjectName("lblNotInDictionary");

  edtSentence = new QTextEdit(this);
  edtSentence->setObjectName("edtSentence");
  edtSentence->setReadOnly(true);
  edtSentence->setFocusPolicy(Qt::NoFocus);
  // Room for four lines of the sentence; a longer one scrolls.
  edtSentence->setMinimumWidth(340);
  // Four line spacings plus both frames and both document margins, never below 74: with a spacing
  // of 16, a frame of 1 and a margin of 4 that is 64 + 2 + 8 = 74.
  edtSentence->setFixedHeight(std::max(74, 4 * edtSentence->fontMetrics().lineSpacing() +
                                               2 * edtSentence->frameWidth() +
                                               2 * int(edtSentence->document()->documentMargin())));

  lblChangeTo = new QLabel(QStringLiteral("Ändern in:"), this);
  lblChangeTo->setObjectName("lblChangeTo");
  edtChangeTo = new QLineEdit(this);
  edtChangeTo->setObjectName("edtChangeTo");
  lblChangeTo->setBuddy(edtChangeTo);

  lblSuggestions = new QLabel(QStringLiteral("Vorschläge:"), this);
  lblSuggestions->setObjectName("lblSuggestions");
  lstSuggestions = new QListWidget(this);
  lstSuggestions->setObjectName("lstSuggestions");
  lstSuggestions->setMinimumSize(340, 112);
  lblSuggestions->setBuddy(lstSuggestions);

  // Auto-default is off on every button, so Enter always triggers btnChange, the default,
  // whichever button has focus.
  auto button = [this](QPushButton*& b, const char* name, const char* text) {
    b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(name);
    b->setAutoDefault(false);
  };
  button(btnIgnore, "btnIgnore", "Ignorieren");
  button(btnIgnoreAll, "btnIgnoreAll", "Alle ignorieren");
  button(btnAdd, "btnAdd", "Hinzufügen");
  button(btnChange, "btnChange", "Ändern");
  button(btnChangeAll, "btnChangeAll", "Alle ändern");
  button(btnCancel, "btnCancel", "Abbrechen");
  btnChange->setDefault(true);

  // The word's sentence, the replacement and the suggestions one below the
  // other at the left, each under its caption; the buttons in a column at
  // the right: the ignore buttons beside the sentence, the change buttons
  // beside the replacement, "Abbrechen" level with the list's bottom.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 8, 8, 10);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(2);
  const QSize buttonSize(102, 24);
  auto buttons = [&](std::initializer_list<QPushButton*> list) {
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    for (QPushButton* b : list) column->addLayout(AtLeast(b, buttonSize));
    return column;
  };
  // A caption stands 8 below the field above it and right over its own.
  for (QLabel* caption : {lblChangeTo, lblSuggestions}) caption->setContentsMargins(0, 6, 0, 0);
  for (QLabel* caption : {lblNotInDictionary, lblChangeTo, lblSuggestions})
    caption->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  grid->addWidget(lblNotInDictionary, 0, 0);
  grid->addWidget(edtSentence, 1, 0, Qt::AlignTop);
  grid->addLayout(buttons({btnIgnore, btnIgnoreAll, btnAdd}), 1, 1, Qt::AlignTop);
  grid->addWidget(lblChangeTo, 2, 0);
  grid->addWidget(edtChangeTo, 3, 0);
  grid->addLayout(buttons({btnChange, btnChangeAll}), 3, 1, 2, 1, Qt::AlignTop);
  grid->addWidget(lblSuggestions, 4, 0);
  grid->addWidget(lstSuggestions, 5, 0);
  grid->addLayout(buttons({btnCancel}), 5, 1, Qt::AlignBottom);
  grid->setColumnStretch(0, 1);
  grid->setRowStretch(5, 1);
  FitFixedSize(this, QSize(468, 296));

  connect(btnIgnore, &QPushButton::clicked, this, &TSpellingDlg::btnIgnoreClick);
  connect(btnIgnoreAll, &QPushButton::clicked, this, &TSpellingDlg::btnIgnoreAllClick);
  connect(btnAdd, &QPushButton::clicked, this, &TSpellingDlg::btnAddClick);
  connect(btnChange, &QPushButton::clicked, this, &TSpellingDlg::btnChangeClick);
  connect(btnChangeAll, &QPushButton::clicked, this, &TSpellingDlg::btnChangeAllClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // textEdited fires only for user input, not for setText, so ShowSuggestions can tell what the
  // user typed from what the dialog filled in.
  connect(edtChangeTo, &QLineEdit::textEdited, this, [this] { ChangeToEdited_ = true; });
  // The placeholder items carry no flags, so their text never reaches edtChangeTo.
  connect(lstSuggestions, &QListWidget::currentTextChanged, this, [this](const QString& s) {
    if (lstSuggestions->currentItem() &&
        (lstSuggestions->currentItem()->flags() & Qt::ItemIsEnabled))
      edtChangeTo->setText(s);
  });
  // The click has already made the item current, so edtChangeTo holds its text when btnChangeClick
  // reads it.
  connect(lstSuggestions, &QListWidget::itemDoubleClicked, this, &TSpellingDlg::btnChangeClick);

  setTabOrder(edtChangeTo, lstSuggestions);
  setTabOrder(lstSuggestions, btnIgnore);
  setTabOrder(btnIgnore, btnIgnoreAll);
  setTabOrder(btnIgnoreAll, btnAdd);
  setTabOrder(btnAdd, btnChange);
  setTabOrder(btnChange, btnChangeAll);
  setTabOrder(btnChangeAll, btnCancel);

  // The walk: from the cursor to the end and round from the start; with a
  // selection, the selection first. Bounds never split a word, so every word
  // is visited once.
  QTextDocument* doc = editor->document();
  const QString text = doc->toPlainText();
  const int length = int(text.size());
  // Moves p back to the start of a token only when p lies strictly inside it, otherwise p stays:
  // in "Hallo Welt" position 8 becomes 6, while position 6 stays 6.
  auto wordStart = [&](int p) {
    TSpellToken t;
    return SpellTokenAt(text, p, &t) && t.Start < p && p < t.End() ? int(t.Start) : p;
  };
  auto wordEnd = [&](int p) {
    TSpellToken t;
    return SpellTokenAt(text, p, &t) && t.Start < p && p < t.End() ? int(t.End()) : p;
  };
  const QTextCursor cursor = editor->textCursor();
  if (start.SelectionFirst && cursor.hasSelection()) {
    const int a = wordStart(cursor.selectionStart()), b = wordEnd(cursor.selectionEnd());
    // For a selection from 10 to 20 in a text of 50 characters this gives [10,20), [20,50),
    // [0,10), so every position lies in exactly one segment.
    Segments_ = {{a, b}, {b, length}, {0, a}};
  } else if (start.FromCursor) {
    const int p = wordStart(cursor.position());
    Segments_ = {{p, length}, {0, p}};
  } else {
    Segments_ = {{0, length}};
  }
  Pos_ = Segments_[0].Begin;
}

TSpellingDlg::~TSpellingDlg() { CancelSuggestions(); }

void TSpellingDlg::CancelSuggestions() {
  // An answer no longer wanted is not computed, if its turn has not come.
  if (Pending_) Pending_->future().cancel();
  Pending_ = nullptr;
}

bool TSpellingDlg::FindNext() {
  CancelSuggestions();
  // Editor_ is a QPointer: if the editor is destroyed, the walk ends as complete. The text is read
  // again on each pass because replacements change it.
  while (Editor_ && Segment_ < Segments_.size()) {
    const TSegment segment = Segments_[Segment_];
    const QString text = Editor_->document()->toPlainText();
    // A maximum of 1 asks only for the first issue between Pos_ and the segment's end.
    const QList<TSpellIssue> issues = Checker_->FindIssues(text, Pos_, segment.End, 1);
    if (issues.isEmpty()) {
      // Moving on to the next segment restarts Pos_ at its begin; after the last segment the loop
      // ends and the walk is complete.
      if (++Segment_ < Segments_.size()) Pos_ = Segments_[Segment_].Begin;
      continue;
    }
    const TSpellIssue& issue = issues.first();
    // "Alle ändern" applies to later occurrences without asking; a word that
    // begins before the position (grown by a replacement) is shown instead.
    auto change = ChangeAll_.constFind(issue.Word);
    if (issue.Kind == TSpellIssueKind::Unknown && change != ChangeAll_.constEnd() &&
        issue.Start >= Pos_) {
      Replace(int(issue.Start), int(issue.Length), *change);
      // Pos_ moves past the replacement, so the inserted text is not checked again in this walk.
      Pos_ = int(issue.Start) + int(change->size());
      continue;
    }
    Current_ = issue;
    ShowCurrent();
    return true;
  }
  Complete_ = true;
  return false;
}

void TSpellingDlg::ShowCurrent() {
  const bool repeated = Current_.Kind == TSpellIssueKind::Repeated;
  lblNotInDictionary->setText(repeated ? QStringLiteral("Wiederholtes Wort:")
                                       : QStringLiteral("Nicht im Wörterbuch:"));

  // The sentence around the word, the word in red.
  QTextDocument* doc = Editor_->document();
  // Offsets are relative to the word's block, so the context never reaches into another paragraph.
  const QTextBlock block = doc->findBlock(int(Current_.Start));
  const QString text = block.text();
  const int begin = int(Current_.Start) - block.position(), end = begin + int(Current_.Length);
  int from = begin;
  while (from > 0 && begin - from < SentenceContext && !EndsSentence(text[from - 1])) --from;
  while (from < begin && text[from].isSpace()) ++from;
  int to = end;
  while (to < text.size() && to - end < SentenceContext && !EndsSentence(text[to])) ++to;
  if (to < text.size()) ++to;
  // Every part is HTML-escaped, so characters such as < or & in the text appear literally.
  edtSentence->setHtml(text.mid(from, begin - from).toHtmlEscaped() +
                       QStringLiteral("<span style=\"color:#d00000; font-weight:bold\">") +
                       Current_.Word.toHtmlEscaped() + QStringLiteral("</span>") +
                       text.mid(end, to - end).toHtmlEscaped());

  // The word stays visible, selected, in the editor behind the dialog.
  QTextCursor selection(doc);
  selection.setPosition(int(Current_.Start));
  selection.setPosition(int(Current_.End()), QTextCursor::KeepAnchor);
  Editor_->setTextCursor(selection);
  Editor_->ensureCursorVisible();

  // The request for the previous word is dropped before a new watcher takes Pending_'s place.
  CancelSuggestions();
  lstSuggestions->clear();
  ChangeToEdited_ = false;
  btnIgnoreAll->setEnabled(!repeated);
  btnAdd->setEnabled(!repeated);
  btnChangeAll->setEnabled(!repeated);
  edtChangeTo->setEnabled(!repeated);
  btnChange->setText(repeated ? QStringLiteral("Löschen") : QStringLiteral("Ändern"));
  // A repeated word has no replacement and no suggestions: btnChange, now labelled "Löschen",
  // removes it.
  if (repeated) {
    edtChangeTo->clear();
    btnChange->setFocus();
    return;
  }
  edtChangeTo->setText(Current_.Word);
  auto* waiting = new QListWidgetItem(QStringLiteral("(Vorschläge werden gesucht …)"));
  waiting->setFlags(Qt::NoItemFlags);
  lstSuggestions->addItem(waiting);

  // Suggestions may take a while for long compounds: the dialog stays usable
  // and shows them when they come.
  Pending_ = new QFutureWatcher<QStringList>(this);
  QFutureWatcher<QStringList>* watcher = Pending_;
  // The watcher deletes itself in every case. A result counts only while the watcher is still
  // Pending_ and was not cancelled, so a late answer for an earlier word never fills the list.
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    watcher->deleteLater();
    if (watcher != Pending_ || watcher->isCanceled()) return;
    ShowSuggestions(watcher->result());
  });
  // The handler is connected before setFuture, so a future that has already finished still reports
  // through it.
  watcher->setFuture(Checker_->Suggestions(Current_.Word));
  edtChangeTo->setFocus();
  edtChangeTo->selectAll();
}

// setCurrentRow(0) triggers currentTextChanged, which overwrites edtChangeTo. That is why the
// typed text is saved first and put back when the user had edited it.
void TSpellingDlg::ShowSuggestions(const QStringList& suggestions) {
  lstSuggestions->clear();
  if (suggestions.isEmpty()) {
    auto* none = new QListWidgetItem(QStringLiteral("(Keine Vorschläge)"));
    none->setFlags(Qt::NoItemFlags);
    lstSuggestions->addItem(none);
  } else {
    const bool keep = ChangeToEdited_;
    const QString typed = edtChangeTo->text();
    lstSuggestions->addItems(suggestions);
    lstSuggestions->setCurrentRow(0);
    // What the user typed meanwhile wins over the first suggestion.
    if (keep) edtChangeTo->setText(typed);
  }
  emit SuggestionsShown();
}

// Replace shifts the segment bounds to match the new text. For start 10, length 5 and 8 new
// characters (delta 3), bounds up to 10 stay, bounds from 15 move by 3, and bounds at 11 to 14
// move to 18. Pos_ is not shifted here: the callers set it.
void TSpellingDlg::Replace(int start, int length, const QString& text) {
  QTextCursor c(Editor_->document());
  c.setPosition(start);
  c.setPosition(start + length, QTextCursor::KeepAnchor);
  c.insertText(text);
  const int delta = int(text.size()) - length;
  auto shift = [&](int p) {
    if (p <= start) return p;
    return p >= start + length ? p + delta : start + int(text.size());
  };
  for (TSegment& s : Segments_) {
    s.Begin = shift(s.Begin);
    s.End = shift(s.End);
  }
}

// Only spaces and tabs before the repetition are removed, not line breaks. In "das das" with the
// repeat at 4 to 7, from becomes 3 and " das" goes.
void TSpellingDlg::ChangeCurrent(const QString& text) {
  if (Current_.Kind == TSpellIssueKind::Repeated) {
    // The repetition goes with the blanks before it.
    const QString all = Editor_->document()->toPlainText();
    int from = int(Current_.Start);
    while (from > 0 && (all[from - 1] == u' ' || all[from - 1] == u'\t')) --from;
    Replace(from, int(Current_.End()) - from, QString());
    Pos_ = from;
  } else {
    Replace(int(Current_.Start), int(Current_.Length), text);
    Pos_ = int(Current_.Start) + int(text.size());
  }
}

// accept closes the dialog with Accepted; FindNext has already set Complete_ by then.
void TSpellingDlg::Continue() {
  if (!FindNext()) accept();
}

// The word stays unknown, so a later occurrence of it is shown again.
void TSpellingDlg::btnIgnoreClick() {
  Pos_ = int(Current_.End());
  Continue();
}

// After IgnoreAll, FindIssues no longer reports this word, so later occurrences are passed over.
void TSpellingDlg::btnIgnoreAllClick() {
  Checker_->IgnoreAll(Current_.Word);
  Pos_ = int(Current_.End());
  Continue();
}

// The walk moves on whether or not the word could be saved.
void TSpellingDlg::btnAddClick() {
  Checker_->AddToUserDictionary(Current_.Word, this);
  Pos_ = int(Current_.End());
  Continue();
}

void TSpellingDlg::btnChangeClick() {
  ChangeCurrent(edtChangeTo->text());
  Continue();
}

// The mapping is stored before the change, keyed on the exact word. From then on FindNext replaces
// later occurrences of that word at or after Pos_ without showing them.
void TSpellingDlg::btnChangeAllClick() {
  ChangeAll_.insert(Current_.Word, edtChangeTo->text());
  ChangeCurrent(edtChangeTo->text());
  Continue();
}
