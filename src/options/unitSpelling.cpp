/*
 * Splits text into spell-check tokens (words, web addresses and e-mail addresses) and judges them
 * for the checker: which the ignore options skip, which a caller-supplied word test does not know,
 * and which repeat the word before. SpellTokens finds address spans by regular expression first,
 * then cuts the text between them into words. FindSpellIssues and SpellTokenAt both tokenize the
 * whole text again on every call. TUserWordList holds a user dictionary file in memory behind a
 * mutex; it rereads the file when its stat stamp changes and rewrites it in full on each Add.
 * SpellEditDistance ranks user-dictionary suggestions, and AutoCorrection fixes double capitals
 * and a fixed list of slips.
 */
#include "options/unitSpelling.h"

#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringDecoder>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "util/VelquinCodePage.h"
#include "util/VelquinExceptions.h"
#include "util/VelquinFileSystem.h"
#include "util/VelquinSafeWrite.h"

namespace {

// Marks count as word characters, so combining accents (a decomposed "ü") stay inside the word.
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c.isMark(); }
// A joiner only links two word parts when a word character follows it. So "z.B." becomes the token
// "z.B" with the follower ".", and a trailing "-" stays outside the word.
bool IsJoiner(QChar c) { return c == u'-' || c == u'.'; }

// "ß" has no capital in everyday writing ("GRÜßE"), so it says nothing about
// the case a word is written in.
bool IsCaseNeutral(QChar c) { return c == u'ß'; }

// Half-open range [Start, End) in UTF-16 code units of the text, together with the kind of address
// it covers.
struct TSpan {
  qsizetype Start;
  qsizetype End;
  TSpellTokenKind Kind;
};

// The lookbehind stops an address from starting right after a letter, digit, "@" or dot. The match
// then runs on until whitespace, an angle bracket or a double quote.
const QRegularExpression& WebAddressPattern() {
  static const QRegularExpression re(
      QStringLiteral(R"((?<![\p{L}\p{N}@.])(?:(?:https?|ftp)://|www\.)[^\s<>"]+)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  return re;
}

// A local part, "@", and at least one dot-separated domain part after the first domain label.
const QRegularExpression& EmailAddressPattern() {
  static const QRegularExpression re(
      QStringLiteral(R"([\p{L}\p{N}._%+-]+@[\p{L}\p{N}-]+(?:\.[\p{L}\p{N}-]+)+)"),
      QRegularExpression::UseUnicodePropertiesOption);
  return re;
}

// Addresses end before closing punctuation: "(siehe www.schule.de)."
qsizetype TrimAddressEnd(QStringView text, qsizetype start, qsizetype end) {
  static const QString trailing = QStringLiteral(".,;:!?)]}'\"»«");
  while (end > start && trailing.contains(text[end - 1])) --end;
  return end;
}

std::vector<TSpan> AddressSpans(QStringView text) {
  std::vector<TSpan> spans;
  // globalMatch needs a QString, so the view is copied once. The match positions still index the
  // view, because the copy holds the same code units.
  const QString owned = text.toString();
  for (auto it = WebAddressPattern().globalMatch(owned); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const qsizetype end = TrimAddressEnd(text, m.capturedStart(), m.capturedEnd());
    if (end > m.capturedStart())
      spans.push_back({m.capturedStart(), end, TSpellTokenKind::WebAddress});
  }
  for (auto it = EmailAddressPattern().globalMatch(owned); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const qsizetype start = m.capturedStart(), end = m.capturedEnd();
    const bool insideWebAddress = std::any_of(spans.begin(), spans.end(), [&](const TSpan& s) {
      return s.Kind == TSpellTokenKind::WebAddress && start < s.End && end > s.Start;
    });
    if (!insideWebAddress) spans.push_back({start, end, TSpellTokenKind::EmailAddress});
  }
  // Web matches were collected before e-mail matches, so only sorting puts the spans in text order
  // for SpellTokens.
  std::sort(spans.begin(), spans.end(),
            [](const TSpan& a, const TSpan& b) { return a.Start < b.Start; });
  return spans;
}

// Adds the word tokens in [from, to), skipping every character that cannot start a word. The scan
// never passes "to", so a word is cut off where an address begins.
void AddWords(QStringView text, qsizetype from, qsizetype to, QList<TSpellToken>& tokens) {
  qsizetype i = from;
  while (i < to) {
    if (!IsWordChar(text[i])) {
      ++i;
      continue;
    }
    const qsizetype start = i;
    while (i < to) {
      if (IsWordChar(text[i])) {
        ++i;
      } else if (IsJoiner(text[i]) && i + 1 < to && IsWordChar(text[i + 1])) {
        i += 2;
      } else {
        break;
      }
    }
    TSpellToken token;
    token.Start = start;
    token.Length = i - start;
    // The follower is kept so the word test can also try the word with its trailing dot or hyphen.
    if (i < to && IsJoiner(text[i])) token.Follower = text[i];
    tokens.append(token);
  }
}

}  // namespace

// pos marks how far the text is tokenized. Each address becomes one token, and the words before it
// come from AddWords.
QList<TSpellToken> SpellTokens(QStringView text) {
  QList<TSpellToken> tokens;
  qsizetype pos = 0;
  for (const TSpan& span : AddressSpans(text)) {
    if (span.Start < pos) continue;  // an e-mail match inside an earlier address
    AddWords(text, pos, span.Start, tokens);
    TSpellToken token;
    token.Start = span.Start;
    token.Length = span.End - span.Start;
    token.Kind = span.Kind;
    tokens.append(token);
    pos = span.End;
  }
  // Covers the tail after the last address, or the whole text when there is no address.
  AddWords(text, pos, text.size(), tokens);
  return tokens;
}

// Needs at least two cased letters. "ß" and non-letters are skipped, so "GRÜßE" counts, while "A"
// or "Aß" (one cased letter) does not.
bool IsUpperCaseWord(QStringView word) {
  int letters = 0;
  for (QChar c : word) {
    if (!c.isLetter() || IsCaseNeutral(c)) continue;
    if (c.isLower()) return false;
    ++letters;
  }
  return letters >= 2;
}

bool HasDigit(QStringView word) {
  return std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
}

// Each joiner-separated part is judged on its own: a part is mixed when it has a lower-case letter
// and a capital after its first letter. "eBay" is mixed; in "Baden-Württemberg" each part has its
// capital at index 0, so it is not.
bool IsMixedCaseWord(QStringView word) {
  bool lower = false, upperAfterFirst = false;
  int letterIndex = 0;
  for (QChar c : word) {
    if (IsJoiner(c)) {
      if (lower && upperAfterFirst) return true;
      lower = upperAfterFirst = false;
      letterIndex = 0;
      continue;
    }
    if (!c.isLetter() || IsCaseNeutral(c)) continue;
    if (c.isLower()) lower = true;
    if (c.isUpper() && letterIndex > 0) upperAfterFirst = true;
    ++letterIndex;
  }
  return lower && upperAfterFirst;
}

// Addresses depend only on their own switch. The word tests apply to Word tokens only, and any one
// enabled test is enough to ignore a word.
bool IgnoredByOptions(QStringView text, const TSpellToken& token,
                      const TSpellIgnoreOptions& options) {
  switch (token.Kind) {
    case TSpellTokenKind::EmailAddress:
      return options.EmailAddresses;
    case TSpellTokenKind::WebAddress:
      return options.WebAddresses;
    case TSpellTokenKind::Word:
      break;
  }
  const QStringView word = text.mid(token.Start, token.Length);
  return (options.WithDigits && HasDigit(word)) || (options.UpperCase && IsUpperCaseWord(word)) ||
         (options.MixedCase && IsMixedCaseWord(word));
}

// Reports tokens that overlap [from, to), where a negative "to" means the end of the text. A
// maxIssues of 0 returns at once, and a negative value means no limit. Repeated words are reported
// only while options.RepeatedWords is false.
QList<TSpellIssue> FindSpellIssues(QStringView text, const TSpellIgnoreOptions& options,
                                   const TSpellWordTest& isKnown, qsizetype from, qsizetype to,
                                   int maxIssues) {
  QList<TSpellIssue> issues;
  if (maxIssues == 0) return issues;
  // The whole text is tokenized, so the word just before "from" is still there for the repeat
  // check.
  const QList<TSpellToken> tokens = SpellTokens(text);
  const TSpellToken* previous = nullptr;
  for (const TSpellToken& token : tokens) {
    if (to >= 0 && token.Start >= to) break;
    // "before" is the token directly in front, even when that token was ignored or lies before
    // "from". So a repeat across the start of the range is still found.
    const TSpellToken* before = previous;
    previous = &token;
    if (token.End() <= from || IgnoredByOptions(text, token, options)) continue;
    const QString word = text.mid(token.Start, token.Length).toString();
    // A word also counts as known together with its follower, so "bzw." passes when the test knows
    // only the form with the dot.
    const bool known =
        isKnown(word) || (!token.Follower.isNull() && isKnown(word + token.Follower));
    TSpellIssueKind kind = TSpellIssueKind::Unknown;
    if (known) {
      // Only a known plain word directly after a plain word can be a repeat. Words holding digits
      // are never reported as repeats.
      if (options.RepeatedWords || token.Kind != TSpellTokenKind::Word || !before ||
          before->Kind != TSpellTokenKind::Word || HasDigit(word))
        continue;
      const QStringView gap = text.mid(before->End(), token.Start - before->End());
      const bool onlyBlanks =
          std::all_of(gap.begin(), gap.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
      // The two words may be separated only by blanks or tabs, and they are compared ignoring
      // case. "Die die" is reported; "die, die" and "die" on one line then "die" on the next are
      // not.
      if (gap.isEmpty() || !onlyBlanks ||
          text.mid(before->Start, before->Length).compare(word, Qt::CaseInsensitive) != 0)
        continue;
      kind = TSpellIssueKind::Repeated;
    }
    issues.append({token.Start, token.Length, kind, word});
    if (maxIssues > 0 && issues.size() >= maxIssues) break;
  }
  return issues;
}

// Finds the token containing position, or else the last token that ends exactly at position (the
// cursor just after a word). Example: in "ab cd", position 2 gives "ab" and position 3 gives "cd".
// A null token pointer only tests.
bool SpellTokenAt(QStringView text, qsizetype position, TSpellToken* token) {
  const QList<TSpellToken> tokens = SpellTokens(text);
  const TSpellToken* found = nullptr;
  for (const TSpellToken& t : tokens) {
    if (t.Start <= position && position < t.End()) {
      found = &t;
      break;
    }
    if (t.End() == position) found = &t;  // the word just left of the cursor
  }
  if (found && token) *token = *found;
  return found != nullptr;
}

// ---- User dictionary -------------------------------------------------------

QString DecodeSingleByteCodePage(const QByteArray& bytes, int codePage) {
  // 0x80 to 0xBF of code page 1251; 0xC0 to 0xFF are U+0410 to U+044F. The one
  // undefined byte (0x98) keeps its number, as in the 1252 conversion.
  static constexpr char16_t Cp1251High[64] = {
      0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
      0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
      0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
      0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
      0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
  QString out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // Bytes below 0x80 map to the same code point in every code page.
    if (b < 0x80) {
      out.append(QChar(b));
    } else if (codePage == 1251) {
      out.append(QChar(b >= 0xC0 ? char16_t(0x0410 + (b - 0xC0)) : Cp1251High[b - 0x80]));
    } else if (codePage == 1252) {
      out.append(QChar(static_cast<char16_t>(Cp1252ToUnicode(b))));
    } else {
      // Any other code page maps each byte to the code point with the same number.
      out.append(QChar(b));
    }
  }
  return out;
}

// A missing or empty path gives a default stamp with Exists false. Together, size, nanosecond
// modification time, inode and device reveal a file replaced by a rename even when its size and
// time match.
TFileStamp FileStampOf(const QString& path) {
  struct stat st {};
  if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
  TFileStamp stamp;
  stamp.Exists = true;
  stamp.Size = st.st_size;
  stamp.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.Inode = st.st_ino;
  stamp.Device = st.st_dev;
  return stamp;
}

TUserWordList::TUserWordList(QString fileName, int legacyCodePage)
    : FileName_(std::move(fileName)), LegacyCodePage_(legacyCodePage) {}

// Tries strict UTF-8 first and falls back to the legacy code page on any decoding error. It then
// drops a leading byte-order mark and cuts Hunspell flags. A first line of digits only is taken as
// a dictionary's word-count line. Blank lines and duplicates are skipped, and words stay in
// first-seen order. Example: "2\nHaus/S\nHaus\n" gives ["Haus"].
QStringList TUserWordList::ParseWords(const QByteArray& bytes, int legacyCodePage) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) text = DecodeSingleByteCodePage(bytes, legacyCodePage);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  QStringList words;
  QSet<QString> seen;
  bool first = true;
  for (QStringView line : QStringView(text).split(u'\n')) {
    // Hunspell's form: "word/FLAGS"; a word of ours never holds "/".
    const qsizetype slash = line.indexOf(u'/');
    if (slash >= 0) line = line.left(slash);
    // trimmed also strips the "\r" of CRLF lines.
    const QString word = line.trimmed().toString();
    if (word.isEmpty()) continue;
    const bool count = first && std::all_of(word.begin(), word.end(),
                                            [](QChar c) { return c >= u'0' && c <= u'9'; });
    first = false;
    if (count || seen.contains(word)) continue;
    seen.insert(word);
    words << word;
  }
  return words;
}

// UTF-8, one word per line, with no count line; ParseWords reads this back to the same list.
QByteArray TUserWordList::WordsToBytes(const QStringList& words) {
  QByteArray bytes;
  for (const QString& word : words) bytes += word.toUtf8() + '\n';
  return bytes;
}

// Rebuilds both lookup sets from the list. Folded_ holds the lower-case forms for the all-capitals
// case in Contains.
void TUserWordList::SetWords(const QStringList& words) {
  Words_ = words;
  Exact_.clear();
  Folded_.clear();
  for (const QString& w : Words_) {
    Exact_.insert(w);
    Folded_.insert(w.toLower());
  }
}

// Must run with Mutex_ held. The file is reread only when its stamp differs from the one recorded.
// Read_ forces the first read even if the initial Stamp_ equals the current stamp. A file that
// exists but cannot be opened leaves an empty list, and its stamp is still stored, so it is not
// tried again until the file changes.
bool TUserWordList::RefreshLocked() {
  const TFileStamp stamp = FileStampOf(FileName_);
  if (Read_ && stamp == Stamp_) return stamp.Exists;
  Read_ = true;
  Stamp_ = stamp;
  QFile file(FileName_);
  if (!stamp.Exists || !file.open(QIODevice::ReadOnly)) {
    SetWords({});
    return false;
  }
  SetWords(ParseWords(file.readAll(), LegacyCodePage_));
  return true;
}

bool TUserWordList::Refresh() {
  QMutexLocker lock(&Mutex_);
  return RefreshLocked();
}

// Works on the list as last read and does not look at the file. It accepts an exact entry, a
// capitalised form of an entry (entry "schulintern", text "Schulintern"), or an all-capitals word
// whose lower-case form is an entry in any case ("SCHULINTERN").
bool TUserWordList::Contains(const QString& word) const {
  if (word.isEmpty()) return false;
  QMutexLocker lock(&Mutex_);
  if (Exact_.contains(word)) return true;
  if (word[0].isUpper()) {
    QString lowerFirst = word;
    lowerFirst[0] = word[0].toLower();
    if (Exact_.contains(lowerFirst)) return true;
  }
  return IsUpperCaseWord(word) && Folded_.contains(word.toLower());
}

// Nothing here catches a failure of the folder creation or the write.
void TUserWordList::Add(const QString& word) {
  const QString w = word.trimmed();
  if (w.isEmpty()) return;
  // One line per word, "/" starts Hunspell's flags: such a word could not be
  // read back as it was added.
  if (std::any_of(w.begin(), w.end(), [](QChar c) { return c == u'/' || c.isSpace(); }))
    throw EVelquinException(
        VelquinFormat("Das Wort „%s“ kann nicht in das Benutzerwörterbuch aufgenommen werden.",
                      {w.toStdString()}));
  QMutexLocker lock(&Mutex_);
  // Rereading first keeps words another process has added since the last read.
  RefreshLocked();
  if (Exact_.contains(w)) return;
  Words_ << w;
  Exact_.insert(w);
  Folded_.insert(w.toLower());
  const QByteArray bytes = WordsToBytes(Words_);
  const std::string path = QFile::encodeName(FileName_).toStdString();
  // A relative path is not created in the working folder.
  if (TVelquinFilePath::HasRoot(path))
    TVelquinFileSystem::ForceDirectories(TVelquinFilePath::ExtractDirectory(path));
  WriteFileReplacing(
      path, std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
  // Records the stamp of this write, so the next Refresh does not reread the file just written.
  Stamp_ = FileStampOf(FileName_);
}

QStringList TUserWordList::Words() const {
  QMutexLocker lock(&Mutex_);
  return Words_;
}

// The allowed distance is 2 for words of five or more characters, otherwise 1. The exact word
// itself is skipped. The stable sort lists the closest first and keeps list order among equals. A
// maxCount of 0 or less gives an empty list.
QStringList TUserWordList::Suggestions(const QString& word, int maxCount) const {
  const int limit = word.size() >= 5 ? 2 : 1;
  std::vector<std::pair<int, QString>> found;
  {
    QMutexLocker lock(&Mutex_);
    for (const QString& w : Words_) {
      if (w == word) continue;
      const int d = SpellEditDistance(word, w, limit);
      if (d <= limit) found.emplace_back(d, w);
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  QStringList out;
  for (const auto& [d, w] : found) {
    if (out.size() >= maxCount) break;
    out << w;
  }
  return out;
}

// Optimal string alignment distance, where swapping two adjacent characters counts as one edit,
// compared case-folded. Any result above limit comes back as limit + 1. It returns early when the
// lengths differ by more than limit, or when a whole row exceeds limit. Example: "Shcule" against
// "Schule" gives 1.
int SpellEditDistance(QStringView a, QStringView b, int limit) {
  const qsizetype n = a.size(), m = b.size();
  if (std::abs(n - m) > limit) return limit + 1;
  auto same = [&](qsizetype i, qsizetype j) { return a[i].toCaseFolded() == b[j].toCaseFolded(); };
  // Three rows of the optimal string alignment table.
  std::vector<int> before(m + 1), previous(m + 1), current(m + 1);
  // The first row is the distance from the empty prefix of a to each prefix of b.
  for (qsizetype j = 0; j <= m; ++j) previous[j] = int(j);
  for (qsizetype i = 1; i <= n; ++i) {
    current[0] = int(i);
    int rowMin = current[0];
    for (qsizetype j = 1; j <= m; ++j) {
      const int cost = same(i - 1, j - 1) ? 0 : 1;
      int d = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      // An adjacent transposition costs one edit from the row two back.
      if (i > 1 && j > 1 && same(i - 1, j - 2) && same(i - 2, j - 1))
        d = std::min(d, before[j - 2] + 1);
      current[j] = d;
      rowMin = std::min(rowMin, d);
    }
    if (rowMin > limit) return limit + 1;
    // Rotates the rows; the old "before" row becomes "current" and is overwritten in the next
    // pass.
    std::swap(before, previous);
    std::swap(previous, current);
  }
  // After the last rotation, previous holds the final row. For an empty a the loop never runs, and
  // previous[m] is m.
  return std::min(previous[m], limit + 1);
}

// ---- Auto-correction ---------------------------------------------------------

const QList<QPair<QString, QString>>& AutoCorrectionList() {
  // Swapped letters in short everyday words and misspellings teachers'
  // texts are known for; the key is the slip in lower case.
  static const QList<QPair<QString, QString>> list = {
      {QStringLiteral("dei"), QStringLiteral("die")},
      {QStringLiteral("dsa"), QStringLiteral("das")},
      {QStringLiteral("udn"), QStringLiteral("und")},
      {QStringLiteral("nciht"), QStringLiteral("nicht")},
      {QStringLiteral("nicth"), QStringLiteral("nicht")},
      {QStringLiteral("ihc"), QStringLiteral("ich")},
      {QStringLiteral("auhc"), QStringLiteral("auch")},
      {QStringLiteral("acuh"), QStringLiteral("auch")},
      {QStringLiteral("eien"), QStringLiteral("eine")},
      {QStringLiteral("enie"), QStringLiteral("eine")},
      {QStringLiteral("shcon"), QStringLiteral("schon")},
      {QStringLiteral("snid"), QStringLiteral("sind")},
      {QStringLiteral("sidn"), QStringLiteral("sind")},
      {QStringLiteral("wrid"), QStringLiteral("wird")},
      {QStringLiteral("hta"), QStringLiteral("hat")},
      {QStringLiteral("ahben"), QStringLiteral("haben")},
      {QStringLiteral("habne"), QStringLiteral("haben")},
      {QStringLiteral("mti"), QStringLiteral("mit")},
      {QStringLiteral("vno"), QStringLiteral("von")},
      {QStringLiteral("fuer"), QStringLiteral("für")},
      {QStringLiteral("ueber"), QStringLiteral("über")},
      {QStringLiteral("waehrend"), QStringLiteral("während")},
      {QStringLiteral("wärend"), QStringLiteral("während")},
      {QStringLiteral("vieleicht"), QStringLiteral("vielleicht")},
      {QStringLiteral("wiederrum"), QStringLiteral("wiederum")},
      {QStringLiteral("ziehmlich"), QStringLiteral("ziemlich")},
      {QStringLiteral("nähmlich"), QStringLiteral("nämlich")},
      {QStringLiteral("entgültig"), QStringLiteral("endgültig")},
      {QStringLiteral("seperat"), QStringLiteral("separat")},
      {QStringLiteral("agressiv"), QStringLiteral("aggressiv")},
      {QStringLiteral("standart"), QStringLiteral("Standard")},
      {QStringLiteral("rythmus"), QStringLiteral("Rhythmus")},
      {QStringLiteral("addresse"), QStringLiteral("Adresse")},
      {QStringLiteral("ergebniss"), QStringLiteral("Ergebnis")},
      {QStringLiteral("zeugniss"), QStringLiteral("Zeugnis")},
      {QStringLiteral("verständniss"), QStringLiteral("Verständnis")},
      {QStringLiteral("vorraussetzung"), QStringLiteral("Voraussetzung")},
      {QStringLiteral("wiederspruch"), QStringLiteral("Widerspruch")},
      {QStringLiteral("schueler"), QStringLiteral("Schüler")},
      {QStringLiteral("schuelerin"), QStringLiteral("Schülerin")},
  };
  // Keys are lower case, so AutoCorrection looks them up with the typed word lower-cased.
  return list;
}

// Returns the replacement, or an empty string when nothing is to change. "SChüler" becomes
// "Schüler", while "PKWs" stays because only one lower-case letter follows its capitals.
QString AutoCorrection(const QString& typed) {
  // "SChüler": two capitals where only the first belongs, as long as at least
  // two lower-case letters follow ("CDs" and "PKWs" stay).
  if (typed.size() >= 4 && typed[0].isUpper() && typed[1].isUpper() &&
      std::all_of(typed.begin() + 2, typed.end(), [](QChar c) { return c.isLower(); })) {
    QString fixed = typed;
    fixed[1] = typed[1].toLower();
    return fixed;
  }
  // Built once, on the first call, from the list.
  static const QHash<QString, QString> slips = [] {
    QHash<QString, QString> map;
    for (const auto& [slip, fix] : AutoCorrectionList()) map.insert(slip, fix);
    return map;
  }();
  QString fix = slips.value(typed.toLower());
  // An empty result means no key matched. typed is not empty beyond this point, because no key is
  // empty.
  if (fix.isEmpty() || fix == typed) return {};
  // A capital first letter carries over to the fix: "Udn" becomes "Und". A fix that already starts
  // with a capital keeps it, so "standart" becomes "Standard".
  if (typed[0].isUpper() && fix[0].isLower()) fix[0] = fix[0].toUpper();
  return fix;
}
