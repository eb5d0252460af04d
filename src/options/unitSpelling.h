#pragma once

// The parts of spell checking that need no dictionary library: which parts of
// a text are words, which of them the options leave alone, repeated words, the
// user's own word list and its file, and the typing slips auto-correction
// mends. QtCore only; the Hunspell side and the widgets live with the checker
// component (spelling/fSpellChecker.h).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>

// What the checker leaves unchecked. The defaults are the spell checker's own
// (words in mixed case ignored, repeated words reported).
struct TSpellIgnoreOptions {
  bool UpperCase = true;       // "ZEUGNIS"
  bool WithDigits = true;      // "Klasse5b", "10er"
  bool EmailAddresses = true;  // "info@schule.de"
  bool WebAddresses = true;    // "www.schule.de", "https://..."
  bool MixedCase = true;       // "iPhone", "SCHÜLERn"
  bool RepeatedWords = false;  // true: "der der" is not reported

  bool operator==(const TSpellIgnoreOptions&) const = default;
};

enum class TSpellTokenKind { Word, EmailAddress, WebAddress };

// A checkable piece of a text, in UTF-16 positions of that text.
struct TSpellToken {
  qsizetype Start = 0;
  qsizetype Length = 0;
  TSpellTokenKind Kind = TSpellTokenKind::Word;
  // '.' or '-' right after a word, else a null character: "usw." and
  // "Schul-" (in "Schul- und Berufsleben") are looked up with it when the word
  // alone is unknown.
  QChar Follower;

  qsizetype End() const { return Start + Length; }
};

// Words are runs of letters and digits; '-' and '.' between two of them belong
// to the word ("Deutsch-Lehrer", "z.B"), apostrophes do not. E-mail and web
// addresses are one token each.
QList<TSpellToken> SpellTokens(QStringView text);

// Two letters or more, none of them lower case.
bool IsUpperCaseWord(QStringView word);
bool HasDigit(QStringView word);
// A part between hyphens or periods with a capital after its first letter as
// well as a lower-case letter ("iPhone", "McDonald", "SCHÜLERn").
bool IsMixedCaseWord(QStringView word);
bool IgnoredByOptions(QStringView text, const TSpellToken& token,
                      const TSpellIgnoreOptions& options);

enum class TSpellIssueKind { Unknown, Repeated };

struct TSpellIssue {
  qsizetype Start = 0;
  qsizetype Length = 0;
  TSpellIssueKind Kind = TSpellIssueKind::Unknown;
  QString Word;

  qsizetype End() const { return Start + Length; }
  bool operator==(const TSpellIssue&) const = default;
};

using TSpellWordTest = std::function<bool(const QString& word)>;

// The issues of the tokens that end after from and start before to (to < 0:
// the end of the text), at most maxIssues of them (< 0: all). A word is a
// repetition when the word before it is the same (ignoring case) with only
// blanks or tabs between them; an unknown word is reported as unknown.
QList<TSpellIssue> FindSpellIssues(QStringView text, const TSpellIgnoreOptions& options,
                                   const TSpellWordTest& isKnown, qsizetype from = 0,
                                   qsizetype to = -1, int maxIssues = -1);

// The token that contains position (or ends at it), if any.
bool SpellTokenAt(QStringView text, qsizetype position, TSpellToken* token);

// ---- User dictionary -------------------------------------------------------

// Windows code pages the user dictionary may have been written in by older
// versions; anything else reads as Latin-1.
QString DecodeSingleByteCodePage(const QByteArray& bytes, int codePage);

// A file's identity and state, to notice that it was replaced or changed.
struct TFileStamp {
  bool Exists = false;
  int64_t Size = 0;
  int64_t ModifiedNs = 0;
  uint64_t Inode = 0;
  uint64_t Device = 0;

  bool operator==(const TFileStamp&) const = default;
};
// Follows links, so a dictionary linked into the data folder is stamped by
// the file it names.
TFileStamp FileStampOf(const QString& path);

// The words the user added: one word per line. Written as UTF-8, because the
// code page the set-up names for it (1251, Cyrillic) holds neither umlauts nor
// "ß". A file that is not valid UTF-8 was written in that code page and is
// read with it. A first line that is only a number (a Hunspell word count) is
// skipped. Thread-safe: the checkers of all dialogs share one list per file.
class TUserWordList {
 public:
  TUserWordList(QString fileName, int legacyCodePage);

  const QString& FileName() const { return FileName_; }
  // Reads the file again if it changed since it was last read or written;
  // a missing file gives the empty list. False when the file does not exist.
  bool Refresh();
  // Case follows the dictionary's rule: "Müller" also accepts "MÜLLER", and a
  // word entered in lower case also accepts its capitalised form.
  bool Contains(const QString& word) const;
  // Adds the word (after taking over what another program added to the file
  // meanwhile) and replaces the file safely, creating it and its folder if
  // needed (the data folder is made by the first file written). On a
  // failure the word stays in the list for this run and EVelquinException
  // (from util/VelquinExceptions.h) is raised; the file stays as it was. A
  // word with a blank, a line break or "/" is refused (raised, not added).
  void Add(const QString& word);
  QStringList Words() const;
  // Words of the list close to word (case ignored), nearest first.
  QStringList Suggestions(const QString& word, int maxCount) const;

  static QStringList ParseWords(const QByteArray& bytes, int legacyCodePage);
  static QByteArray WordsToBytes(const QStringList& words);

 private:
  void SetWords(const QStringList& words);  // Mutex_ held
  bool RefreshLocked();

  const QString FileName_;
  const int LegacyCodePage_;
  mutable QMutex Mutex_;
  TFileStamp Stamp_;
  bool Read_ = false;
  QStringList Words_;
  QSet<QString> Exact_;
  QSet<QString> Folded_;  // lower case, for words written in capitals
};

// Optimal string alignment distance of the two texts, case ignored; gives up
// beyond limit (returning limit + 1).
int SpellEditDistance(QStringView a, QStringView b, int limit);

// ---- Auto-correction ---------------------------------------------------------

// The correction of a typed word that is a common slip ("nciht" -> "nicht",
// "SChüler" -> "Schüler"), or the empty text. The caller applies it only when
// the typed word is unknown and the correction is known.
QString AutoCorrection(const QString& typed);
// The slips of the list, for the documentation and the tests.
const QList<QPair<QString, QString>>& AutoCorrectionList();
