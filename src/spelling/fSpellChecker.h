#pragma once

// The spell checker a text dialog owns: a German Hunspell dictionary, the
// user's word list, the ignore options, check as you type, auto-correction
// and the interactive check over a plain-text editor.
//
// The Hunspell dictionary is the expensive part (a few hundred milliseconds
// to load, as long again to free, tens of megabytes): it is loaded once per
// process and shared by every checker that names the same files, and loaded
// again only when one of the files changed. It is never freed at exit, and a
// copy that a reload replaced is freed on a thread of its own. Suggestions
// (up to a second for a long compound) are computed on a worker thread with a
// second Hunspell instance, so the window stays responsive; checking words is
// fast and stays in the calling thread.

#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextCursor>

#include <memory>

#include "options/unitSpelling.h"
#include "spelling/ISpellCheck.h"

class Hunspell;
class QAbstractButton;
class QMenu;
class QPlainTextEdit;
class QPoint;
class QWidget;
class TSpellHighlighter;

// One Hunspell dictionary (word list and affix rules). Thread-safe. Words
// travel to Hunspell in the dictionary's own encoding (ISO8859-1 for the
// German frami files, UTF-8 for many others); a word the encoding cannot hold
// is unknown.
class TSpellDictionary {
 public:
  // Loads in the calling thread. nullptr, with the reason in error, when a
  // file is missing or unreadable or its encoding is not supported.
  static std::unique_ptr<TSpellDictionary> Load(const QString& dicFileName,
                                                const QString& affFileName,
                                                QString* error = nullptr);
  ~TSpellDictionary();
  TSpellDictionary(const TSpellDictionary&) = delete;
  TSpellDictionary& operator=(const TSpellDictionary&) = delete;

  bool IsKnown(const QString& word);
  // Slow: call it on a worker thread. The first call loads the files a second
  // time for an instance of its own, so that checking never waits for it.
  QStringList Suggest(const QString& word);
  const QString& Encoding() const { return Encoding_; }
  const QString& DicFileName() const { return DicFileName_; }
  const QString& AffFileName() const { return AffFileName_; }
  // Forgets the cached answers (the benchmark measures cold checks with it).
  void ClearCaches();

 private:
  TSpellDictionary() = default;
  bool Encode(const QString& word, std::string* out) const;
  QString Decode(const std::string& text) const;

  QString DicFileName_, AffFileName_, Encoding_;
  bool Utf8_ = false;
  QMutex CheckMutex_;
  std::unique_ptr<Hunspell> Checker_;
  QHash<QString, bool> Known_;
  QMutex SuggestMutex_;
  std::unique_ptr<Hunspell> Suggester_;
  QHash<QString, QStringList> Suggested_;
};

// The process-wide dictionaries, one per file set.
namespace SpellDictionaries {
// The dictionary of these files: loaded by the first call (the caller waits),
// taken from the cache by later ones as long as neither file changed, loaded
// again when one did. A load already running (see Preload) is waited for.
// nullptr when the files cannot be loaded.
std::shared_ptr<TSpellDictionary> Acquire(const QString& dicFileName, const QString& affFileName,
                                          QString* error = nullptr);
// Starts loading on a thread of its own, so that the first text dialog finds
// the dictionary ready; does nothing when it is loaded or loading.
void Preload(const QString& dicFileName, const QString& affFileName);
// The user's word list of that file, shared; read again when the file changed.
std::shared_ptr<TUserWordList> AcquireUserWords(const QString& fileName, int legacyCodePage);
// Hunspell loads so far, for the tests and the benchmark.
int LoadCount();
// Forgets every dictionary, as a new process starts without them; those still
// in use stay with their users.
void Clear();
}  // namespace SpellDictionaries

// The component. Lives as long as the dialog that owns it; the editors it
// serves must belong to that dialog too.
class TSpellChecker : public QObject, public ISpellCheck {
  Q_OBJECT

 public:
  // Language numbers are Windows locale identifiers: 1031 is German (Germany).
  struct THunspellSettings {
    QString DicFileName;
    QString AffFileName;
    int Language = 1031;
    bool Enabled = false;
  };
  struct TUserDictionarySettings {
    QString DicFileName;
    int Language = 1031;
    // The code page of user dictionaries that are not UTF-8 (files older
    // versions wrote); new words are always written in UTF-8.
    int CodePage = 1251;
    bool Enabled = true;
  };

  explicit TSpellChecker(QObject* owner = nullptr);
  ~TSpellChecker() override;

  // Dictionary 1, the Hunspell dictionary; disabled until set up.
  THunspellSettings Dictionary1;
  // Dictionary 2, the user's word list.
  TUserDictionarySettings Dictionary2;
  // Where the interactive check starts: at the cursor, a selection first.
  bool CheckFromCursorPos = true;
  bool CheckSelectedTextFirst = true;

  // Load at once, in the calling thread (the process-wide copy when it is
  // current). A disabled or missing dictionary is not loaded: false.
  bool LoadDictionary1();
  bool LoadDictionary2();
  bool Dictionary1Loaded() const { return bool(Dictionary_); }
  bool Dictionary2Loaded() const { return bool(UserWords_); }
  // The reason the last LoadDictionary1 failed, or empty.
  const QString& Dictionary1Error() const { return Dictionary1Error_; }

  bool AutoCorrect() const { return AutoCorrect_; }
  void SetAutoCorrect(bool on) { AutoCorrect_ = on; }
  bool CheckAsYouType() const { return CheckAsYouType_; }
  void SetCheckAsYouType(bool on);
  // An enabled dictionary that is not loaded yet is loaded when it is first
  // needed.
  bool AutoLoadDictionaries() const { return AutoLoadDictionaries_; }
  void SetAutoLoadDictionaries(bool on) { AutoLoadDictionaries_ = on; }
  const TSpellIgnoreOptions& IgnoreOptions() const { return IgnoreOptions_; }
  void SetIgnoreOptions(const TSpellIgnoreOptions& options);

  // Serves the editor: underlines while typing (if on), mends typing slips
  // (if on) and extends its context menu. Idempotent.
  void AttachEditor(QPlainTextEdit* editor);
  TSpellHighlighter* HighlighterOf(QPlainTextEdit* editor) const;

  // True when a dictionary is there to check against.
  bool Active();
  // Known to a dictionary or ignored with "Alle ignorieren".
  bool IsKnown(const QString& word);
  QList<TSpellIssue> FindIssues(QStringView text, qsizetype from = 0, qsizetype to = -1,
                                int maxIssues = -1) override;
  // Computed on the worker thread: user words close to it, then Hunspell's.
  // Cancel the future when the answer is no longer wanted.
  QFuture<QStringList> Suggestions(const QString& word) override;
  void IgnoreAll(const QString& word) override;
  // Adds to the user dictionary, creating its file. On failure a box tells
  // why, the word counts as known for this checker, and false comes back.
  bool AddToUserDictionary(const QString& word, QWidget* parent) override;

  // The interactive check ("Rechtschreibung prüfen..."): the spelling dialog
  // walks the unknown words and writes corrections into the editor; a box
  // says when the check is complete.
  void Check(QPlainTextEdit* editor);
  // The editor's context menu at pos, with suggestions, "Ignorieren" and
  // "Zum Wörterbuch hinzufügen" on top when an underlined word is there. The
  // caller owns the menu.
  QMenu* CreateContextMenu(QPlainTextEdit* editor, const QPoint& pos);

 signals:
  // A word became known (added or ignored) or the options changed.
  void WordsChanged();

 private:
  bool EnsureDictionary();
  void EditorContentsChanged(QPlainTextEdit* editor, int position, int removed, int added);
  void ApplyAutoCorrection(QTextCursor word, const QString& typed);
  void UpdateHighlighters();

  std::shared_ptr<TSpellDictionary> Dictionary_;
  std::shared_ptr<TUserWordList> UserWords_;
  QString Dictionary1Error_;
  QSet<QString> Ignored_;
  bool AutoCorrect_ = true;
  bool CheckAsYouType_ = true;
  bool AutoLoadDictionaries_ = false;
  TSpellIgnoreOptions IgnoreOptions_;
  // Removed when they are destroyed (not through QPointer: an editor being
  // destroyed is no QPlainTextEdit any more).
  QList<QPlainTextEdit*> Editors_;
  QHash<QPlainTextEdit*, QPointer<TSpellHighlighter>> Highlighters_;
};

// The set-up a text dialog performs when it is created: dictionaries and
// options from GradeluxOptions and the installation paths; the button
// "Rechtschreibung prüfen..." is enabled only while checking is active.
void ApplySpellingOptions(TSpellChecker* checker, QAbstractButton* checkButton);
