#pragma once

// What the check-as-you-type highlighter and the spelling dialog need of a
// spell checker. The checker component (spelling/fSpellChecker.h) implements
// it and makes both; they know it only through this and the word rules, so
// neither depends on the component that owns it.

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "options/unitSpelling.h"

class QWidget;

class ISpellCheck {
 public:
  virtual ~ISpellCheck() = default;

  // The issues of the words that end after from and start before to (to < 0:
  // the end of the text), at most maxIssues of them (< 0: all).
  virtual QList<TSpellIssue> FindIssues(QStringView text, qsizetype from = 0, qsizetype to = -1,
                                        int maxIssues = -1) = 0;
  // Computed away from the calling thread; cancel the future when the answer
  // is no longer wanted.
  virtual QFuture<QStringList> Suggestions(const QString& word) = 0;
  // The word counts as known from now on.
  virtual void IgnoreAll(const QString& word) = 0;
  // Adds the word to the user's dictionary; on failure a box owned by parent
  // tells why, and false comes back.
  virtual bool AddToUserDictionary(const QString& word, QWidget* parent) = 0;

 protected:
  ISpellCheck() = default;
  ISpellCheck(const ISpellCheck&) = default;
  ISpellCheck& operator=(const ISpellCheck&) = default;
};
