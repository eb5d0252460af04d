#pragma once

// Check as you type: unknown and repeated words of a plain-text editor get a
// wavy red underline. The word being typed is left alone until the cursor
// leaves it, so a half-typed word does not flash red.

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class ISpellCheck;
class QPlainTextEdit;

class TSpellHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  // Belongs to the editor; the checker deletes it when checking while typing
  // is switched off or the checker goes.
  TSpellHighlighter(ISpellCheck* checker, QPlainTextEdit* editor);
  ~TSpellHighlighter() override;

  static QTextCharFormat MisspelledFormat();

 protected:
  void highlightBlock(const QString& text) override;

 private:
  void DocumentChanged(int position, int removed, int added);
  void CursorMoved();

  ISpellCheck* Checker_;
  QPlainTextEdit* Editor_;  // owns this highlighter
  // Document position right after the last typed character while the cursor
  // stays there; -1 otherwise.
  int TypingAt_ = -1;
  // The block whose word at the cursor was left without underline.
  int SkippedBlock_ = -1;
};
