#pragma once

// The widget boundary of the domain's Windows-1252 texts: conversion to and
// from QString, and editors that refuse, with a beep and a tool tip, any
// character the code page cannot hold, so that nothing typed or pasted is
// lost silently when it is stored.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QValidator>

#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QTextEdit;

// Every byte string converts losslessly (the five undefined bytes become the
// control characters of the same number and back).
QString Cp1252ToQString(const std::string& text);
QStringList Cp1252ToQStringList(const std::vector<std::string>& texts);
// Nothing when the text holds a character outside the code page; the index
// (in UTF-16 units) of the first such character goes to badIndex.
std::optional<std::string> QStringToCp1252(const QString& text, qsizetype* badIndex = nullptr);
// For texts an editor guarded below has produced: outside characters cannot
// occur there; should one slip through it becomes "?" rather than vanishing.
std::string QStringToCp1252Lossy(const QString& text);
bool IsCp1252Text(const QString& text, qsizetype* badIndex = nullptr);

// The message shown when a character is refused.
QString RefusedCharacterMessage(const QString& character);

// Accepts what an inner validator accepts (if one is given) as long as every
// character fits the code page; refuses the rest with a beep.
class TCp1252Validator : public QValidator {
  Q_OBJECT

 public:
  explicit TCp1252Validator(QObject* parent = nullptr, const QValidator* inner = nullptr);
  State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;

 private:
  const QValidator* Inner_;
};

// Gives a line edit the validator (wrapping a validator it already has).
void GuardCp1252(QLineEdit* edit);

// The one length rule of the program's short text fields (Merkmal,
// Personalnr): typing never makes the text longer than limit characters, but
// a longer stored text is shown whole, kept as it is unless the teacher
// changes it, and may be shortened. Also guards the code page. Use it instead
// of QLineEdit::setMaxLength, which cuts a longer stored text when it is set.
void LimitTypedLength(QLineEdit* edit, int limit);
// Multi-line editors have no validator: characters that do not fit are taken
// out again at once, with a beep and a tool tip naming the first of them.
void GuardCp1252(QPlainTextEdit* edit);
void GuardCp1252(QTextEdit* edit);
