/*
 * Spell checking for plain-text editors, built on Hunspell. Dictionaries are loaded through a
 * process-wide cache keyed by absolute file paths and checked against file stamps. Each load is a
 * shared future, so callers asking for the same files share one load, and a failed load is dropped
 * so that it is tried again later. TSpellDictionary wraps one Hunspell for checking and a second
 * one, made when first needed, for suggestions; each has its own mutex and memo. TSpellChecker
 * holds each user's state (dictionary, user word list, ignored words, one highlighter per attached
 * editor). It drives underlining as you type, auto-correction when a word is ended, a context menu
 * whose suggestions arrive from a single worker thread, and the modal check; ApplySpellingOptions
 * maps GradeluxOptions onto a checker.
 */
#include "spelling/fSpellChecker.h"

#include <hunspell/hunspell.hxx>

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMenu>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QPromise>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "options/unitGradelux.h"
#include "options/unitOptions.h"
#include "spelling/fSpellHighlighter.h"
#include "spelling/fSpellingDialog.h"
#include "widgets/DialogSeams.h"

namespace {

// Caption of every message box shown by the checker.
const QString BoxCaption = QStringLiteral("Rechtschreibung");
// More suggestions than a menu can show usefully are dropped.
constexpr int MaxSuggestions = 10;
// Of up to MaxSuggestions results, only this many reach the context menu.
constexpr int MaxMenuSuggestions = 6;

// One thread computes every suggestion, in order of request; a request
// cancelled before its turn is skipped. The thread and its queue are never
// freed, so the program's exit never waits for a running suggestion.
class TSpellWorker {
 public:
  // Made at the first Post and deliberately leaked, together with its detached thread.
  static TSpellWorker& Instance() {
    static TSpellWorker* worker = new TSpellWorker;
    return *worker;
  }

  // The lock is released before notifying, so the woken thread does not block at once on the
  // mutex.
  void Post(std::function<void()> job) {
    {
      std::lock_guard lock(Mutex_);
      Jobs_.push_back(std::move(job));
    }
    Wake_.notify_one();
  }

 private:
  TSpellWorker() {
    // Detaching is possible because the instance is never destroyed, so this stays valid for the
    // thread's whole life.
    std::thread([this] { Run(); }).detach();
  }

  [[noreturn]] void Run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(Mutex_);
        // The predicate guards against spurious wake-ups; the job runs after the lock is released,
        // so Post never waits for a running suggestion.
        Wake_.wait(lock, [this] { return !Jobs_.empty(); });
        job = std::move(Jobs_.front());
        Jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex Mutex_;
  std::condition_variable Wake_;
  std::deque<std::function<void()>> Jobs_;
};

// Hunspell keeps process-wide tables with a use count it does not guard, so
// instances are made and freed one at a time, whatever thread does it.
std::mutex& HunspellLifetime() {
  static std::mutex* mutex = new std::mutex;  // never freed: threads may outlive exit
  return *mutex;
}

// Hunspell takes the .aff file first. encodeName gives the path in the file-system encoding, so
// names with umlauts still open.
std::unique_ptr<Hunspell> NewHunspell(const QString& affFileName, const QString& dicFileName) {
  std::lock_guard lock(HunspellLifetime());
  return std::make_unique<Hunspell>(QFile::encodeName(affFileName).constData(),
                                    QFile::encodeName(dicFileName).constData());
}

// Freeing a dictionary takes as long as loading it: a copy that is no longer
// used goes on a thread of its own.
void FreeDictionaryLater(TSpellDictionary* dictionary) {
  // Used as the shared_ptr deleter. It runs when the last holder lets go, and the destructor still
  // takes the lifetime lock, so the deletion waits for any load in progress.
  std::thread([dictionary] { delete dictionary; }).detach();
}

// Either a dictionary or an error message; Load clears the message on success.
struct TLoadResult {
  std::shared_ptr<TSpellDictionary> Dictionary;
  QString Error;
};

// The stamps are the ones read when the entry was made. Id lets a failed load remove only its own
// entry: if load 3 fails after load 4 has replaced it, the entry of load 4 stays.
struct TDictionaryEntry {
  TFileStamp DicStamp, AffStamp;
  std::shared_future<TLoadResult> Result;
  int Id = 0;  // tells one load from the next
};

struct TDictionaryCache {
  std::mutex Mutex;
  std::map<std::pair<QString, QString>, TDictionaryEntry> Entries;
  std::map<QString, std::shared_ptr<TUserWordList>> UserWords;
  // Atomic because LoadNow also runs on preload threads outside Mutex. It counts every load
  // attempt, failures included.
  std::atomic<int> LoadCount{0};
  // Guarded by Mutex, like the two maps.
  int NextId = 0;
};

// Never freed: the program ends without waiting for its dictionaries.
TDictionaryCache& Cache() {
  static TDictionaryCache* cache = new TDictionaryCache;
  return *cache;
}

TLoadResult LoadNow(const QString& dic, const QString& aff) {
  TLoadResult result;
  std::unique_ptr<TSpellDictionary> loaded = TSpellDictionary::Load(dic, aff, &result.Error);
  ++Cache().LoadCount;
  // With this deleter, releasing the last reference never blocks the releasing thread.
  if (loaded) result.Dictionary.reset(loaded.release(), FreeDictionaryLater);
  return result;
}

QString Absolute(const QString& path) {
  // An empty path stays empty, so Load rejects it through its isEmpty check.
  return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

// Finds the cache entry for the files as they are now, or makes one whose
// result the caller must provide through promise.
std::shared_future<TLoadResult> LookUp(const QString& dic, const QString& aff,
                                       std::promise<TLoadResult>* promise, bool* mine, int* id) {
  // The stamps are read before the lock, so file-system access does not hold up other cache users.
  const TFileStamp dicStamp = FileStampOf(dic), affStamp = FileStampOf(aff);
  TDictionaryCache& cache = Cache();
  std::lock_guard lock(cache.Mutex);
  auto it = cache.Entries.find({dic, aff});
  // A changed stamp on either file makes a new entry. Holders of the old future keep the
  // dictionary they got.
  if (it != cache.Entries.end() && it->second.DicStamp == dicStamp &&
      it->second.AffStamp == affStamp) {
    *mine = false;
    *id = it->second.Id;
    return it->second.Result;
  }
  *mine = true;
  *id = ++cache.NextId;
  // The caller must set a value whenever mine is true, or every waiter on this future gets a
  // broken promise; Acquire and Preload both do.
  std::shared_future<TLoadResult> result = promise->get_future().share();
  cache.Entries[{dic, aff}] = {dicStamp, affStamp, result, *id};
  return result;
}

void ForgetFailure(const QString& dic, const QString& aff, int id) {
  // A failed load is tried again next time: the files may be there by then.
  TDictionaryCache& cache = Cache();
  std::lock_guard lock(cache.Mutex);
  auto it = cache.Entries.find({dic, aff});
  if (it != cache.Entries.end() && it->second.Id == id) cache.Entries.erase(it);
}

bool IsTypedDelimiter(QChar c) {
  if (c.isSpace() || c == QChar::ParagraphSeparator) return true;
  // Hyphens and both apostrophes belong inside words such as "E-Mail", so typing them does not end
  // a word.
  return c.isPunct() && c != u'-' && c != u'\'' && c != u'\u2019';
}

}  // namespace

// ---- TSpellDictionary ------------------------------------------------------

std::unique_ptr<TSpellDictionary> TSpellDictionary::Load(const QString& dicFileName,
                                                         const QString& affFileName,
                                                         QString* error) {
  // The nullptr converts to the unique_ptr return type.
  auto fail = [&](const QString& message) {
    if (error) *error = message;
    return nullptr;
  };
  // Both files must exist as regular files and open for reading before Hunspell sees them; each
  // QFile closes at the end of its iteration.
  for (const QString& path : {dicFileName, affFileName}) {
    QFile file(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
      return fail(QStringLiteral("Die Wörterbuchdatei „%1“ fehlt oder kann nicht gelesen werden.")
                      .arg(path));
  }
  std::unique_ptr<TSpellDictionary> d(new TSpellDictionary);
  d->DicFileName_ = dicFileName;
  d->AffFileName_ = affFileName;
  d->Checker_ = NewHunspell(affFileName, dicFileName);
  d->Encoding_ = QString::fromStdString(d->Checker_->get_dict_encoding());
  // For example, "utf-8" becomes "UTF8" and "ISO8859-1" becomes "ISO88591"; other encodings are
  // refused.
  const QString normalized = d->Encoding_.toUpper().remove(u'-').remove(u'_');
  if (normalized == u"UTF8") {
    d->Utf8_ = true;
  } else if (normalized != u"ISO88591") {
    return fail(QStringLiteral("Die Kodierung „%1“ des Wörterbuchs „%2“ wird nicht unterstützt.")
                    .arg(d->Encoding_, dicFileName));
  }
  if (error) error->clear();
  return d;
}

// Hunspell's shared tables need each instance to be freed under the same lock that guards
// construction.
TSpellDictionary::~TSpellDictionary() {
  std::lock_guard lock(HunspellLifetime());
  Checker_.reset();
  Suggester_.reset();
}

// UTF-8 dictionaries take any word. Latin-1 ones cannot take a character above 0xFF, so Encode
// returns false; IsKnown then treats the word as unknown and Suggest returns nothing.
bool TSpellDictionary::Encode(const QString& word, std::string* out) const {
  if (Utf8_) {
    *out = word.toStdString();
    return true;
  }
  for (QChar c : word) {
    if (c.unicode() > 0xFF) return false;
  }
  *out = word.toLatin1().toStdString();
  return true;
}

QString TSpellDictionary::Decode(const std::string& text) const {
  return Utf8_ ? QString::fromStdString(text)
               : QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Results are memoised per word, hits and misses alike. CheckMutex_ serialises the Hunspell calls,
// and the whole memo is dropped once it exceeds 200000 words.
bool TSpellDictionary::IsKnown(const QString& word) {
  QMutexLocker lock(&CheckMutex_);
  auto it = Known_.constFind(word);
  if (it != Known_.constEnd()) return *it;
  std::string encoded;
  const bool known = Encode(word, &encoded) && Checker_->spell(encoded);
  if (Known_.size() > 200000) Known_.clear();
  Known_.insert(word, known);
  return known;
}

QStringList TSpellDictionary::Suggest(const QString& word) {
  // Suggestions use their own mutex and their own Hunspell instance. A slow suggestion on the
  // worker thread therefore never blocks IsKnown on the GUI thread.
  QMutexLocker lock(&SuggestMutex_);
  auto it = Suggested_.constFind(word);
  if (it != Suggested_.constEnd()) return *it;
  std::string encoded;
  QStringList out;
  if (Encode(word, &encoded)) {
    if (!Suggester_) {
      Suggester_ = NewHunspell(AffFileName_, DicFileName_);
    }
    for (const std::string& s : Suggester_->suggest(encoded)) out << Decode(s);
  }
  // Empty results are memoised too; past 2000 words the memo is emptied as a whole.
  if (Suggested_.size() > 2000) Suggested_.clear();
  Suggested_.insert(word, out);
  return out;
}

// The two locks are taken one after the other, never together.
void TSpellDictionary::ClearCaches() {
  {
    QMutexLocker lock(&CheckMutex_);
    Known_.clear();
  }
  QMutexLocker lock(&SuggestMutex_);
  Suggested_.clear();
}

// ---- SpellDictionaries -------------------------------------------------------

std::shared_ptr<TSpellDictionary> SpellDictionaries::Acquire(const QString& dicFileName,
                                                             const QString& affFileName,
                                                             QString* error) {
  // Absolute paths let relative and absolute spellings of the same file share one cache entry.
  const QString dic = Absolute(dicFileName), aff = Absolute(affFileName);
  std::promise<TLoadResult> promise;
  bool mine = false;
  int id = 0;
  std::shared_future<TLoadResult> result = LookUp(dic, aff, &promise, &mine, &id);
  // If this call made the entry, it loads on the calling thread. Otherwise get() waits for a load
  // running elsewhere, for example on a Preload thread.
  if (mine) promise.set_value(LoadNow(dic, aff));
  const TLoadResult& loaded = result.get();
  // Dropping the failed entry makes the next Acquire try again; the id keeps a newer entry from
  // being removed.
  if (!loaded.Dictionary) ForgetFailure(dic, aff, id);
  if (error) *error = loaded.Error;
  return loaded.Dictionary;
}

// Starts a load in the background and returns at once. A later Acquire for the same files waits
// for this load instead of starting a second one; already cached files start nothing.
void SpellDictionaries::Preload(const QString& dicFileName, const QString& affFileName) {
  const QString dic = Absolute(dicFileName), aff = Absolute(affFileName);
  std::promise<TLoadResult> promise;
  bool mine = false;
  int id = 0;
  LookUp(dic, aff, &promise, &mine, &id);
  if (!mine) return;
  // The promise is moved into the thread; LookUp has already stored its future in the cache.
  std::thread([promise = std::move(promise), dic, aff]() mutable {
    promise.set_value(LoadNow(dic, aff));
  }).detach();
}

// One list per absolute path is shared by all checkers, and legacyCodePage only matters when the
// list is first created. Refresh runs outside the cache mutex on every call.
std::shared_ptr<TUserWordList> SpellDictionaries::AcquireUserWords(const QString& fileName,
                                                                   int legacyCodePage) {
  const QString path = Absolute(fileName);
  std::shared_ptr<TUserWordList> list;
  {
    TDictionaryCache& cache = Cache();
    std::lock_guard lock(cache.Mutex);
    std::shared_ptr<TUserWordList>& slot = cache.UserWords[path];
    if (!slot) slot = std::make_shared<TUserWordList>(path, legacyCodePage);
    list = slot;
  }
  list->Refresh();
  return list;
}

int SpellDictionaries::LoadCount() { return Cache().LoadCount; }

// Only the cache forgets its entries; dictionaries and lists still held through shared_ptr stay
// alive.
void SpellDictionaries::Clear() {
  TDictionaryCache& cache = Cache();
  std::lock_guard lock(cache.Mutex);
  cache.Entries.clear();
  cache.UserWords.clear();
}

// ---- TSpellChecker -----------------------------------------------------------

TSpellChecker::TSpellChecker(QObject* owner) : QObject(owner) {
  setObjectName("SpellChecker");
  // After IgnoreAll or AddToUserDictionary, every editor is highlighted again.
  connect(this, &TSpellChecker::WordsChanged, this, &TSpellChecker::UpdateHighlighters);
}

TSpellChecker::~TSpellChecker() {
  // The highlighters belong to the editors; they must not outlive the
  // checker they ask.
  for (const QPointer<TSpellHighlighter>& h : Highlighters_) delete h.data();
}

// Always starts without a dictionary. Clearing the error lets EnsureDictionary try again if this
// load is skipped because the dictionary is disabled.
bool TSpellChecker::LoadDictionary1() {
  Dictionary_.reset();
  Dictionary1Error_.clear();
  if (Dictionary1.Enabled) {
    Dictionary_ = SpellDictionaries::Acquire(Dictionary1.DicFileName, Dictionary1.AffFileName,
                                             &Dictionary1Error_);
  }
  UpdateHighlighters();
  return bool(Dictionary_);
}

// The list is loaded only from a file that exists; AddToUserDictionary, by contrast, acquires it
// without that check.
bool TSpellChecker::LoadDictionary2() {
  UserWords_.reset();
  if (Dictionary2.Enabled && !Dictionary2.DicFileName.isEmpty() &&
      QFileInfo::exists(Dictionary2.DicFileName)) {
    UserWords_ = SpellDictionaries::AcquireUserWords(Dictionary2.DicFileName, Dictionary2.CodePage);
  }
  UpdateHighlighters();
  return bool(UserWords_);
}

bool TSpellChecker::EnsureDictionary() {
  if (Dictionary_) return true;
  // Tried once per checker: a missing file would otherwise be looked for at
  // every keystroke.
  if (AutoLoadDictionaries_ && Dictionary1.Enabled && Dictionary1Error_.isEmpty()) {
    Dictionary_ = SpellDictionaries::Acquire(Dictionary1.DicFileName, Dictionary1.AffFileName,
                                             &Dictionary1Error_);
    if (!Dictionary_ && Dictionary1Error_.isEmpty())
      Dictionary1Error_ = QStringLiteral("Das Wörterbuch konnte nicht geladen werden.");
  }
  return bool(Dictionary_);
}

void TSpellChecker::SetCheckAsYouType(bool on) {
  CheckAsYouType_ = on;
  UpdateHighlighters();
}

void TSpellChecker::SetIgnoreOptions(const TSpellIgnoreOptions& options) {
  // Equal options change nothing and skip re-highlighting every editor.
  if (options == IgnoreOptions_) return;
  IgnoreOptions_ = options;
  UpdateHighlighters();
}

void TSpellChecker::AttachEditor(QPlainTextEdit* editor) {
  // Attaching the same editor twice is ignored.
  if (!editor || Editors_.contains(editor)) return;
  Editors_ << editor;
  connect(editor->document(), &QTextDocument::contentsChange, this,
          [this, editor](int position, int removed, int added) {
            EditorContentsChanged(editor, position, removed, added);
          });
  // With this policy the editor emits customContextMenuRequested instead of showing its own menu.
  editor->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(editor, &QWidget::customContextMenuRequested, this, [this, editor](const QPoint& pos) {
    // exec blocks until the menu closes; the unique_ptr then frees the menu and its actions.
    std::unique_ptr<QMenu> menu(CreateContextMenu(editor, pos));
    menu->exec(editor->viewport()->mapToGlobal(pos));
  });
  // The editor pointer serves only as a key here and is never dereferenced.
  connect(editor, &QObject::destroyed, this, [this, editor] {
    Highlighters_.remove(editor);
    Editors_.removeAll(editor);
  });
  UpdateHighlighters();
}

TSpellHighlighter* TSpellChecker::HighlighterOf(QPlainTextEdit* editor) const {
  return Highlighters_.value(editor).data();
}

// operator[] creates the slot of a new editor. A deleted highlighter's QPointer becomes null, so
// turning checking on again makes a fresh one; a highlighter that stays is rehighlighted to show
// new words or options.
void TSpellChecker::UpdateHighlighters() {
  for (QPlainTextEdit* editor : Editors_) {
    QPointer<TSpellHighlighter>& h = Highlighters_[editor];
    if (CheckAsYouType_ && !h) {
      h = new TSpellHighlighter(this, editor);
    } else if (!CheckAsYouType_ && h) {
      delete h.data();
    } else if (h) {
      h->rehighlight();
    }
  }
}

// Being active means having a dictionary, loaded on demand if needed.
bool TSpellChecker::Active() { return EnsureDictionary(); }

bool TSpellChecker::IsKnown(const QString& word) {
  // The session's ignored words are checked first, then the user list, then the main dictionary.
  return Ignored_.contains(word) || (UserWords_ && UserWords_->Contains(word)) ||
         (Dictionary_ && Dictionary_->IsKnown(word));
}

QList<TSpellIssue> TSpellChecker::FindIssues(QStringView text, qsizetype from, qsizetype to,
                                             int maxIssues) {
  // Without a dictionary no issue is reported at all, rather than every word being flagged.
  if (!Active()) return {};
  return FindSpellIssues(
      text, IgnoreOptions_, [this](const QString& w) { return IsKnown(w); }, from, to, maxIssues);
}

QFuture<QStringList> TSpellChecker::Suggestions(const QString& word) {
  // The shared_ptr lets the promise outlive this call inside the queued job; start() makes the
  // future report running at once.
  auto promise = std::make_shared<QPromise<QStringList>>();
  QFuture<QStringList> future = promise->future();
  promise->start();
  // The job holds the dictionaries, so closing the dialog meanwhile is safe.
  TSpellWorker::Instance().Post([promise, word, dictionary = Dictionary_, user = UserWords_] {
    if (!promise->isCanceled()) {
      QStringList out;
      // Up to 3 user-list suggestions come first, then dictionary ones not yet present. For
      // example, 2 from the user list and 12 new ones from the dictionary give 10 in total.
      if (user) out << user->Suggestions(word, 3);
      if (dictionary) {
        for (const QString& s : dictionary->Suggest(word)) {
          if (!out.contains(s)) out << s;
        }
      }
      promise->addResult(out.mid(0, MaxSuggestions));
    }
    // finish() runs even after cancelling, so a watcher still gets its finished signal.
    promise->finish();
  });
  return future;
}

void TSpellChecker::IgnoreAll(const QString& word) {
  Ignored_.insert(word);
  emit WordsChanged();
}

bool TSpellChecker::AddToUserDictionary(const QString& word, QWidget* parent) {
  // The list is acquired on demand even when its file is absent, unlike LoadDictionary2.
  if (!UserWords_ && !Dictionary2.DicFileName.isEmpty()) {
    UserWords_ = SpellDictionaries::AcquireUserWords(Dictionary2.DicFileName, Dictionary2.CodePage);
  }
  bool saved = false;
  QString reason = QStringLiteral("Es ist kein Benutzerwörterbuch festgelegt.");
  if (UserWords_) {
    try {
      UserWords_->Add(word);
      saved = true;
    } catch (const std::exception& e) {
      // Windows line ends are turned into single newlines for the message box.
      reason = QString::fromUtf8(e.what()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
  }
  // If saving fails, the word still counts as known for this checker through Ignored_, as the
  // message says.
  if (!saved) {
    Ignored_.insert(word);
    Seams::ShowMessageBox(
        parent, BoxCaption,
        QStringLiteral("Das Wort „%1“ konnte nicht in das Benutzerwörterbuch „%2“ aufgenommen "
                       "werden. Es gilt nur, bis dieses Fenster geschlossen wird.\n%3")
            .arg(word, Dictionary2.DicFileName, reason),
        QMessageBox::Warning, QMessageBox::Ok);
  }
  // Emitted either way, since the word is known now whether it was saved or only ignored.
  emit WordsChanged();
  return saved;
}

void TSpellChecker::Check(QPlainTextEdit* editor) {
  if (!editor) return;
  if (!Active()) {
    // Reporting "complete" here would claim a check that never happened.
    const QString text = Dictionary1.Enabled
                             ? QStringLiteral(
                                   "Das Wörterbuch Deutsch (Deutschland) ist nicht verfügbar; die "
                                   "Rechtschreibung kann nicht geprüft werden.\n%1")
                                   .arg(Dictionary1Error_)
                             : QStringLiteral("Die Rechtschreibprüfung ist nicht aktiv.");
    // trimmed() removes the trailing newline when Dictionary1Error_ is empty.
    Seams::ShowMessageBox(editor->window(), BoxCaption, text.trimmed(), QMessageBox::Warning,
                          QMessageBox::Ok);
    return;
  }
  TSpellingDlg dlg(this, editor, {CheckFromCursorPos, CheckSelectedTextFirst}, editor->window());
  bool complete = true;
  // If FindNext finds nothing, the dialog is never shown and the check is reported complete at
  // once.
  if (dlg.FindNext()) {
    Seams::ExecDialog(&dlg);
    complete = dlg.Complete();
  }
  if (complete) {
    Seams::ShowMessageBox(editor->window(), BoxCaption,
                          QStringLiteral("Die Rechtschreibprüfung ist abgeschlossen."),
                          QMessageBox::Information, QMessageBox::Ok);
  }
  editor->setFocus();
}

void TSpellChecker::EditorContentsChanged(QPlainTextEdit* editor, int position, int removed,
                                          int added) {
  // Auto-correction acts when a word has just been ended by a typed blank or
  // punctuation mark, as in a word processor.
  if (!AutoCorrect_ || added != 1 || removed != 0 || !Active()) return;
  QTextDocument* doc = editor->document();
  // position is where that one character was inserted.
  if (!IsTypedDelimiter(doc->characterAt(position))) return;
  const QTextBlock block = doc->findBlock(position);
  const QString text = block.text();
  // This is the delimiter's offset in its block, which is also the end of the word before it. In
  // "ein dsa " the blank at 7 ends "dsa", which spans 4 to 7.
  const qsizetype end = position - block.position();
  TSpellToken token;
  // The token must be a word that ends exactly at the typed delimiter.
  if (!SpellTokenAt(text, end, &token) || token.End() != end || token.Kind != TSpellTokenKind::Word)
    return;
  const QString typed = text.mid(token.Start, token.Length);
  const QString fix = AutoCorrection(typed);
  // A correction is made only when the typed word is unknown and its replacement is known.
  if (fix.isEmpty() || IsKnown(typed) || !IsKnown(fix)) return;
  // Not while the document is still announcing this change. The cursor
  // follows edits made meanwhile.
  QTextCursor word(doc);
  word.setPosition(block.position() + int(token.Start));
  word.setPosition(block.position() + int(token.End()), QTextCursor::KeepAnchor);
  QMetaObject::invokeMethod(
      this, [this, word, typed] { ApplyAutoCorrection(word, typed); }, Qt::QueuedConnection);
}

void TSpellChecker::ApplyAutoCorrection(QTextCursor word, const QString& typed) {
  // The cursor follows edits made in the meantime; if its selection no longer matches the typed
  // word, the user has changed it.
  if (word.isNull() || word.selectedText() != typed) return;  // typed on meanwhile
  word.insertText(AutoCorrection(typed));
}

QMenu* TSpellChecker::CreateContextMenu(QPlainTextEdit* editor, const QPoint& pos) {
  QMenu* menu = editor->createStandardContextMenu(pos);
  // Without underlining or a dictionary, the editor's standard menu is shown unchanged.
  if (!CheckAsYouType_ || !Active()) return menu;
  const QTextCursor at = editor->cursorForPosition(pos);
  const QTextBlock block = at.block();
  const qsizetype inBlock = at.positionInBlock();
  TSpellIssue issue;
  bool found = false;
  for (const TSpellIssue& i : FindIssues(block.text())) {
    // The test is inclusive at the end, so a click just after a word's last letter still finds it.
    if (i.Start <= inBlock && inBlock <= i.End()) {
      issue = i;
      found = true;
      break;
    }
  }
  if (!found) return menu;

  QAction* first = menu->actions().value(0);
  QTextDocument* doc = editor->document();
  const int start = block.position() + int(issue.Start);
  // Replaces the word if it is still there when the user picks an entry.
  auto replace = [doc = QPointer<QTextDocument>(doc), start, issue](int from, const QString& text) {
    if (!doc) return;
    QTextCursor c(doc);
    c.setPosition(start);
    c.setPosition(start + int(issue.Length), QTextCursor::KeepAnchor);
    // If the word has moved or changed since the menu opened, nothing is replaced.
    if (c.selectedText() != issue.Word) return;
    // The replacement can begin before the word, so that it can take the blanks in front of it as
    // well.
    c.setPosition(from);
    c.setPosition(start + int(issue.Length), QTextCursor::KeepAnchor);
    c.insertText(text);
  };

  if (issue.Kind == TSpellIssueKind::Repeated) {
    // The repetition goes with the blanks before it.
    int from = start;
    // In "das das" the repeat starts at 4; from walks back to 3, so " das" is removed.
    while (from > block.position() &&
           (doc->characterAt(from - 1) == u' ' || doc->characterAt(from - 1) == u'\t'))
      --from;
    QAction* remove = new QAction(QStringLiteral("Wiederholtes Wort löschen"), menu);
    remove->setObjectName("actSpellDeleteRepeated");
    connect(remove, &QAction::triggered, menu, [replace, from] { replace(from, QString()); });
    menu->insertAction(first, remove);
    menu->insertSeparator(first);
    return menu;
  }

  QAction* searching = new QAction(QStringLiteral("(Vorschläge werden gesucht …)"), menu);
  searching->setObjectName("actSpellSearching");
  searching->setEnabled(false);
  menu->insertAction(first, searching);
  menu->insertSeparator(first);
  QAction* ignore = new QAction(QStringLiteral("Ignorieren"), menu);
  ignore->setObjectName("actSpellIgnore");
  connect(ignore, &QAction::triggered, this, [this, word = issue.Word] { IgnoreAll(word); });
  menu->insertAction(first, ignore);
  QAction* add = new QAction(QStringLiteral("Zum Wörterbuch hinzufügen"), menu);
  add->setObjectName("actSpellAdd");
  connect(add, &QAction::triggered, this,
          [this, editor = QPointer<QPlainTextEdit>(editor), word = issue.Word] {
            AddToUserDictionary(word, editor ? editor->window() : nullptr);
          });
  menu->insertAction(first, add);
  menu->insertSeparator(first);

  // The menu opens at once; the suggestions take their place when they come.
  QFuture<QStringList> future = Suggestions(issue.Word);
  auto* watcher = new QFutureWatcher<QStringList>(menu);
  // The found suggestions go in bold before the placeholder, in their own order, and the
  // placeholder is then removed. An empty or cancelled result leaves it showing "(Keine
  // Vorschläge)".
  connect(watcher, &QFutureWatcherBase::finished, menu, [=] {
    const QStringList found = watcher->isCanceled() ? QStringList() : watcher->result();
    if (found.isEmpty()) {
      searching->setText(QStringLiteral("(Keine Vorschläge)"));
      return;
    }
    QFont bold = menu->font();
    bold.setBold(true);
    for (const QString& s : found.mid(0, MaxMenuSuggestions)) {
      QAction* a = new QAction(s, menu);
      a->setObjectName("actSpellSuggestion");
      a->setFont(bold);
      connect(a, &QAction::triggered, menu, [replace, start, s] { replace(start, s); });
      menu->insertAction(searching, a);
    }
    menu->removeAction(searching);
  });
  // Closing the menu cancels the future, so the worker skips the request if it has not started it
  // yet.
  connect(menu, &QObject::destroyed, [future]() mutable { future.cancel(); });
  watcher->setFuture(future);
  return menu;
}

// ---- Set-up --------------------------------------------------------------------

void ApplySpellingOptions(TSpellChecker* checker, QAbstractButton* checkButton) {
  if (!checker) return;
  // Outside the program's run (no options object) the defaults apply.
  struct {
    bool Aktiv = true, Eingabe = true, Gross = true, Zahl = true, Email = true, URL = true,
         Mischfaelle = true, Wiederholt = false;
  } o;
  if (const TGradeluxOptions* g = GradeluxOptions) {
    // The values are given in the order of the struct's fields.
    o = {g->RechtschreibungAktiv,       g->RechtschreibungEingabe,   g->RechtschreibungGross,
         g->RechtschreibungZahl,        g->RechtschreibungEmail,     g->RechtschreibungURL,
         g->RechtschreibungMischfaelle, g->RechtschreibungWiederholt};
  }
  // decodeName reverses encodeName, so the names come back exactly as the file system gives them.
  auto path = [](const std::string& p) { return QFile::decodeName(QByteArray::fromStdString(p)); };

  if (o.Aktiv) {
    if (checkButton) checkButton->setEnabled(true);
    checker->Dictionary1.DicFileName = path(SpellDeDeDictFileName());
    checker->Dictionary1.AffFileName = path(SpellDeDeGramFileName());
    checker->Dictionary1.Language = 1031;
    checker->Dictionary1.Enabled = true;
    checker->LoadDictionary1();
    checker->Dictionary2.DicFileName = path(SpellUserDictFileName());
    checker->Dictionary2.Language = 1031;
    checker->Dictionary2.CodePage = 1251;
    // The path is set even when the file is absent, so that AddToUserDictionary can acquire it
    // later.
    if (QFileInfo::exists(checker->Dictionary2.DicFileName)) checker->LoadDictionary2();
    checker->SetAutoCorrect(true);
    checker->SetAutoLoadDictionaries(true);
  } else {
    if (checkButton) checkButton->setEnabled(false);
    // A dictionary loaded earlier stays in place; only automatic loading and correction stop.
    checker->SetAutoCorrect(false);
    checker->SetAutoLoadDictionaries(false);
  }
  // Without a dictionary there is nothing to underline.
  checker->SetCheckAsYouType(o.Eingabe && o.Aktiv);
  TSpellIgnoreOptions ignore;
  ignore.UpperCase = o.Gross;
  ignore.WithDigits = o.Zahl;
  ignore.EmailAddresses = o.Email;
  ignore.WebAddresses = o.URL;
  // Passed on as well, so that the two boxes do what they say; their defaults
  // are the checker's own settings.
  ignore.MixedCase = o.Mischfaelle;
  ignore.RepeatedWords = o.Wiederholt;
  checker->SetIgnoreOptions(ignore);
}
