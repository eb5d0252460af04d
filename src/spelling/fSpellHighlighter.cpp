#include "spelling/fSpellHighlighter.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include "spelling/ISpellCheck.h"

TSpellHighlighter::TSpellHighlighter(ISpellCheck* checker, QPlainTextEdit* editor)
    : QSyntaxHighlighter(static_cast<QObject*>(editor)), Checker_(checker), Editor_(editor) {
  setObjectName("SpellHighlighter");
  // Connected before the document is set, so that this runs before the
  // highlighter formats the changed block.
  connect(editor->document(), &QTextDocument::contentsChange, this,
          &TSpellHighlighter::DocumentChanged);
  connect(editor, &QPlainTextEdit::cursorPositionChanged, this, &TSpellHighlighter::CursorMoved);
  setDocument(editor->document());
}

TSpellHighlighter::~TSpellHighlighter() {
  // Taking the underlines away changes the document, and the base class does
  // that after this part of the object is gone.
  if (QTextDocument* doc = document()) disconnect(doc, nullptr, this, nullptr);
}

QTextCharFormat TSpellHighlighter::MisspelledFormat() {
  QTextCharFormat format;
  format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
  format.setUnderlineColor(Qt::red);
  return format;
}

void TSpellHighlighter::DocumentChanged(int position, int removed, int added) {
  // A character typed or deleted at the editor's cursor; pasting, loading a
  // text or a correction made elsewhere is not typing. (The editor's cursor
  // has already moved when the document announces the change.)
  const int cursor = Editor_->textCursor().position();
  const bool typed = added <= 2 && removed <= 2 && cursor >= position && cursor <= position + added;
  TypingAt_ = typed ? cursor : -1;
}

void TSpellHighlighter::CursorMoved() {
  if (TypingAt_ < 0 || Editor_->textCursor().position() == TypingAt_) return;
  TypingAt_ = -1;
  const QTextBlock block = document()->findBlockByNumber(SkippedBlock_);
  SkippedBlock_ = -1;
  if (block.isValid()) rehighlightBlock(block);
}

void TSpellHighlighter::highlightBlock(const QString& text) {
  const int blockStart = currentBlock().position();
  const int typing = TypingAt_ >= 0 ? TypingAt_ - blockStart : -1;
  const QTextCharFormat format = MisspelledFormat();
  for (const TSpellIssue& issue : Checker_->FindIssues(text)) {
    if (issue.Kind == TSpellIssueKind::Unknown && issue.Start <= typing && typing <= issue.End()) {
      SkippedBlock_ = currentBlock().blockNumber();
      continue;
    }
    setFormat(int(issue.Start), int(issue.Length), format);
  }
}
