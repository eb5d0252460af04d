// Words, options, repeated words, the user's word list and auto-correction,
// without a dictionary library: a small word set stands in for Hunspell.

#include <gtest/gtest.h>
#include <iconv.h>

#include <QFile>
#include <QSet>

#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "options/unitSpelling.h"
#include "util/VelquinExceptions.h"

namespace {

// Renders each token as one string so a whole tokenization compares as a single list. The text is
// the slice at Start/Length, prefixed "mail:" or "web:" by kind, and "+follower" is appended when
// Follower is not null. For example, "lernt." becomes "lernt+.".
QStringList TokenTexts(const QString& text) {
  QStringList out;
  for (const TSpellToken& t : SpellTokens(text)) {
    QString s = text.mid(t.Start, t.Length);
    if (t.Kind == TSpellTokenKind::EmailAddress) s.prepend("mail:");
    if (t.Kind == TSpellTokenKind::WebAddress) s.prepend("web:");
    if (!t.Follower.isNull()) s.append(QStringLiteral("+") + t.Follower);
    out << s;
  }
  return out;
}

// The expectations show several rules. A period or a trailing hyphen is kept as a follower, while
// "--" and apostrophes only separate words. Addresses stay one token and lose a final period. A
// comma with no blank still splits "Grüße,Straße", and empty text gives no tokens.
TEST(SpellTokens, WordsAddressesAndFollowers) {
  struct TCase {
    QString Text;
    QStringList Tokens;
  };
  const TCase cases[] = {
      {"Der Schüler lernt.", {"Der", "Schüler", "lernt+."}},
      {"Deutsch-Lehrer, z.B. usw.", {"Deutsch-Lehrer", "z.B+.", "usw+."}},
      {"Schul- und Berufsleben", {"Schul+-", "und", "Berufsleben"}},
      {"geht's -- gut", {"geht", "s", "gut"}},
      {"Klasse 5b, 10er-Gruppe", {"Klasse", "5b", "10er-Gruppe"}},
      {"Mail: info@schule.de.", {"Mail", "mail:info@schule.de"}},
      {"(siehe www.schule.de/plan?x=1).", {"siehe", "web:www.schule.de/plan?x=1"}},
      {"https://a.de/x@y.de ok", {"web:https://a.de/x@y.de", "ok"}},
      {"Grüße,Straße", {"Grüße", "Straße"}},
      {"", {}},
  };
  // Streaming the text names the failing input, since all cases share one loop.
  for (const TCase& c : cases) EXPECT_EQ(TokenTexts(c.Text), c.Tokens) << c.Text.toStdString();
}

// All capitals count as upper case even with ß, but a single letter does not. A capital after a
// lower-case letter makes a word mixed. A hyphenated compound is neither, and any digit counts.
TEST(SpellTokens, WordShapes) {
  struct TCase {
    const char* Word;
    bool Upper, Mixed, Digit;
  };
  const TCase cases[] = {
      {"ZEUGNIS", true, false, false},     {"GRÜßE", true, false, false},
      {"A", false, false, false},          {"Schüler", false, false, false},
      {"iPhone", false, true, false},      {"McDonald", false, true, false},
      {"SCHÜLERn", false, true, false},    {"Deutsch-Lehrer", false, false, false},
      {"Deutsch-LK", false, false, false}, {"Klasse5b", false, false, true},
      {"3D", false, false, true},
  };
  for (const TCase& c : cases) {
    const QString w = QString::fromUtf8(c.Word);
    EXPECT_EQ(IsUpperCaseWord(w), c.Upper) << c.Word;
    EXPECT_EQ(IsMixedCaseWord(w), c.Mixed) << c.Word;
    EXPECT_EQ(HasDigit(w), c.Digit) << c.Word;
  }
}

// The stand-in dictionary: what Hunspell would accept of these words.
bool Known(const QString& w) {
  // Lookup is exact and case-sensitive, so "Der" and "der" are both listed. "usw.", "z.B." and
  // "Schul-" carry their follower, so those words pass only when written with it.
  static const QSet<QString> words = {"Der",  "der",  "die",    "Schüler", "lernt",
                                      "gut",  "usw.", "und",    "Schul-",  "Lehrer",
                                      "sehr", "Die",  "Kinder", "Schule",  "z.B."};
  return words.contains(w);
}

// Each issue's Word must equal the text slice it points at, and repeated-word issues get a "rep:"
// prefix. With from = 0 and to = -1, the whole text is checked.
QStringList IssueTexts(const QString& text, const TSpellIgnoreOptions& options, qsizetype from = 0,
                       qsizetype to = -1) {
  QStringList out;
  for (const TSpellIssue& i : FindSpellIssues(text, options, Known, from, to)) {
    EXPECT_EQ(text.mid(i.Start, i.Length), i.Word);
    out << (i.Kind == TSpellIssueKind::Repeated ? "rep:" : "") + i.Word;
  }
  return out;
}

// Each case stops ignoring exactly one word shape, so only that word joins the misspelled
// "Schühler", and issues keep text order.
TEST(FindSpellIssues, OptionsDecideWhatIsChecked) {
  const QString text = "ZEUGNIS Klasse5b iPhone info@x.de www.x.de Schühler";
  struct TCase {
    const char* Name;
    TSpellIgnoreOptions Options;
    QStringList Issues;
  };
  TSpellIgnoreOptions none;
  // Unlike the defaults, this turns off all five ignore options; RepeatedWords is left as it is.
  none.UpperCase = none.WithDigits = none.EmailAddresses = none.WebAddresses = none.MixedCase =
      false;
  // Starts from default options and applies one change, so each case differs from the defaults in
  // a single field.
  auto with = [](auto change) {
    TSpellIgnoreOptions o;
    change(o);
    return o;
  };
  const TCase cases[] = {
      {"defaults", {}, {"Schühler"}},
      {"capitals checked", with([](auto& o) { o.UpperCase = false; }), {"ZEUGNIS", "Schühler"}},
      {"digits checked", with([](auto& o) { o.WithDigits = false; }), {"Klasse5b", "Schühler"}},
      {"mixed case checked", with([](auto& o) { o.MixedCase = false; }), {"iPhone", "Schühler"}},
      {"e-mail checked",
       with([](auto& o) { o.EmailAddresses = false; }),
       {"info@x.de", "Schühler"}},
      {"web checked", with([](auto& o) { o.WebAddresses = false; }), {"www.x.de", "Schühler"}},
      {"nothing ignored",
       none,
       {"ZEUGNIS", "Klasse5b", "iPhone", "info@x.de", "www.x.de", "Schühler"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(IssueTexts(text, c.Options), c.Issues) << c.Name;
}

TEST(FindSpellIssues, FollowersAndRepeatedWords) {
  const TSpellIgnoreOptions reported;  // repeated words are reported by default
  TSpellIgnoreOptions ignored;
  // Turning RepeatedWords on drops the "rep:" issues but still reports unknown words.
  ignored.RepeatedWords = true;
  struct TCase {
    const char* Text;
    QStringList Reported, Ignored;
  };
  // "usw" without its period is unknown in both modes. "Der der" is a repeat despite the capital.
  // A misspelled word typed twice is reported twice as misspelled, not as a repeat. In "die
  // Kinder, die die Schule" only the pair with nothing between them counts.
  const TCase cases[] = {
      {"usw. und z.B. Schul- und", {}, {}},
      {"usw", {"usw"}, {"usw"}},
      {"der der Schüler", {"rep:der"}, {}},
      {"Der der Schüler", {"rep:der"}, {}},
      {"der, der Schüler", {}, {}},  // punctuation between: a sentence, not a slip
      {"der\nder", {}, {}},          // not across lines
      {"Schühler Schühler", {"Schühler", "Schühler"}, {"Schühler", "Schühler"}},
      {"die Kinder, die die Schule", {"rep:die"}, {}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(IssueTexts(QString::fromUtf8(c.Text), reported), c.Reported) << c.Text;
    EXPECT_EQ(IssueTexts(QString::fromUtf8(c.Text), ignored), c.Ignored) << c.Text;
  }
}

TEST(FindSpellIssues, RangeAndLimit) {
  const QString text = "Aaa Bbb Ccc Ddd";
  const TSpellIgnoreOptions o;
  // The range 5..9 starts inside "Bbb" (4..7) and ends inside "Ccc" (8..11), so both are reported.
  EXPECT_EQ(IssueTexts(text, o, 5, 9), QStringList({"Bbb", "Ccc"}));  // tokens touching the range
  EXPECT_EQ(IssueTexts(text, o, 7), QStringList({"Ccc", "Ddd"}));     // "Bbb" ends at 7
  // The last argument caps the result at one issue, which is the first in text order.
  const QList<TSpellIssue> first = FindSpellIssues(text, o, Known, 0, -1, 1);
  ASSERT_EQ(first.size(), 1);
  EXPECT_EQ(first[0].Word, "Aaa");
  // A repeated word at the start of the range still sees the word before it.
  EXPECT_EQ(IssueTexts("der der", o, 4), QStringList({"rep:der"}));

  TSpellToken token;
  // Position 5 lies inside "Bbb", so the token found starts at 4.
  ASSERT_TRUE(SpellTokenAt(text, 5, &token));
  EXPECT_EQ(token.Start, 4);
  ASSERT_TRUE(SpellTokenAt(text, 7, &token));  // just after a word
  EXPECT_EQ(token.Start, 4);
  // Position 2 sits between two blanks, touching no word, so no token is returned.
  EXPECT_FALSE(SpellTokenAt(u"a  b", 2, &token));
}

// ---- User dictionary ---------------------------------------------------------

QByteArray ViaIconv(const QByteArray& bytes, const char* from) {
  // iconv serves here as the reference converter. Four output bytes per input byte is enough room,
  // since one UTF-8 character takes at most four bytes.
  iconv_t cd = iconv_open("UTF-8", from);
  QByteArray out(bytes.size() * 4, '\0');
  char* in = const_cast<char*>(bytes.constData());
  size_t inLeft = bytes.size(), outLeft = out.size();
  char* o = out.data();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  // outLeft is the unused tail of the buffer, so cutting it off leaves only the converted bytes.
  out.truncate(out.size() - qsizetype(outLeft));
  return out;
}

TEST(UserWordList, LegacyCodePagesDecodeLikeTheSystemConverter) {
  for (int cp : {1251, 1252}) {
    QByteArray all;
    // Builds one string of every high byte 0x80..0xFF for the code page, so a single comparison
    // covers the whole upper half.
    for (int b = 0x80; b <= 0xFF; ++b) {
      // Bytes the code page leaves undefined have no counterpart in iconv.
      if ((cp == 1251 && b == 0x98) ||
          (cp == 1252 && (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)))
        continue;
      all += char(b);
    }
    EXPECT_EQ(DecodeSingleByteCodePage(all, cp).toUtf8(),
              ViaIconv(all, cp == 1251 ? "CP1251" : "CP1252"))
        << cp;
  }
}

TEST(UserWordList, FileForms) {
  struct TCase {
    const char* Name;
    QByteArray Bytes;
    QStringList Words;
  };
  // The parser drops a BOM, CR, surrounding blanks, blank lines, a leading count line and
  // "/flags", and keeps each word once. Bytes that are not valid UTF-8 are decoded with the code
  // page passed in, 1251 here.
  const TCase cases[] = {
      {"UTF-8 with umlauts", "Müller\nGroß\n", {"Müller", "Groß"}},
      {"BOM, CR LF, blanks and blank lines",
       "\xEF\xBB\xBFMüller\r\n\r\n  Kühn \r\n",
       {"Müller", "Kühn"}},
      {"Hunspell count and flags", "2\nMüller/A\nLehrerin\n", {"Müller", "Lehrerin"}},
      {"duplicates once", "Anna\nAnna\n", {"Anna"}},
      {"older file in code page 1251", "\xC8\xE2\xE0\xED\nAnna\n", {"Иван", "Anna"}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TUserWordList::ParseWords(c.Bytes, 1251), c.Words) << c.Name;
  // Writing uses plain UTF-8 with one word per line and a final newline, with no BOM and no count
  // line.
  EXPECT_EQ(TUserWordList::WordsToBytes({"Müller", "Groß"}), QByteArray("Müller\nGroß\n"));
}

TEST(UserWordList, AddCreatesTheFileAndMergesWhatOthersWrote) {
  TempDir dir;
  const QString path = QString::fromStdString(dir.file("User.dic"));
  TUserWordList list(path, 1251);
  // A missing file is no error: Refresh returns false and creates nothing.
  EXPECT_FALSE(list.Refresh());  // no file: no error, no words
  EXPECT_FALSE(QFile::exists(path));

  list.Add("Müller");
  // Adding a word already in the list does not write it a second time.
  list.Add("Müller");  // once only
  EXPECT_EQ(ReadAll(dir.file("User.dic")), Hex("4D C3 BC 6C 6C 65 72 0A"));

  // Another program adds a word meanwhile; adding here keeps it.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  WriteAll(dir.file("User.dic"), std::vector<uint8_t>{'M', 0xC3, 0xBC, 'l', 'l', 'e', 'r', '\n',
                                                      'A', 'y', 's', 'e', '\n'});
  // Add merges the file's current content before writing, so "Ayse" survives. The order is file
  // order followed by the new word.
  list.Add("Özdemir");
  EXPECT_EQ(list.Words(), QStringList({"Müller", "Ayse", "Özdemir"}));
  TUserWordList reread(path, 1251);
  EXPECT_TRUE(reread.Refresh());
  EXPECT_EQ(reread.Words(), QStringList({"Müller", "Ayse", "Özdemir"}));

  struct TCase {
    const char* Word;
    bool Known;
  };
  reread.Add("schulintern");
  // A capitalized entry matches itself and all capitals but not lower case. A lower-case entry
  // also matches its capitalized and all-capitals forms. The empty word never matches.
  const TCase cases[] = {
      {"Müller", true},      {"MÜLLER", true},      {"müller", false},  {"schulintern", true},
      {"Schulintern", true}, {"SCHULINTERN", true}, {"Mueller", false}, {"", false}};
  for (const TCase& c : cases)
    EXPECT_EQ(reread.Contains(QString::fromUtf8(c.Word)), c.Known) << c.Word;
  // "Mülelr" is one adjacent swap from "Müller", so it comes within the distance used for
  // suggestions.
  EXPECT_EQ(reread.Suggestions("Mülelr", 3), QStringList({"Müller"}));
  EXPECT_EQ(reread.Suggestions("Özdemyr", 3), QStringList({"Özdemir"}));
}

TEST(UserWordList, FirstWordMakesTheMissingFolder) {
  TempDir dir;
  // Add creates every missing folder on the path, including one with a blank in its name.
  TUserWordList list(QString::fromStdString(dir.file("data/Gradelux 6/User.dic")), 1251);
  list.Add("Müller");
  EXPECT_EQ(ReadAll(dir.file("data/Gradelux 6/User.dic")),
            std::vector<uint8_t>({'M', 0xC3, 0xBC, 'l', 'l', 'e', 'r', '\n'}));
}

TEST(UserWordList, FailedWriteKeepsTheWordForThisRun) {
  TempDir dir;
  // A file stands where the folder would have to be made.
  WriteAll(dir.file("blocked"), {'x'});
  TUserWordList list(QString::fromStdString(dir.file("blocked/User.dic")), 1251);
  // Add throws because the folder cannot be made, yet the word stays in memory for this run.
  EXPECT_THROW(list.Add("Müller"), Exception);
  EXPECT_TRUE(list.Contains("Müller"));
  EXPECT_FALSE(std::filesystem::is_directory(dir.file("blocked")));

  // Words the file could not give back as they were: refused, not kept.
  TUserWordList other(QString::fromStdString(dir.file("User.dic")), 1251);
  // A blank, a "/" or a newline would split or cut the word in the one-word-per-line format, where
  // "/" starts flags, so such words are refused outright.
  for (const char* word : {"zwei Wörter", "a/b", "Zeile\nZwei"}) {
    EXPECT_THROW(other.Add(QString::fromUtf8(word)), Exception) << word;
    EXPECT_FALSE(other.Contains(QString::fromUtf8(word))) << word;
  }
  // Refused words write nothing, not even an empty file.
  EXPECT_FALSE(std::filesystem::exists(dir.file("User.dic")));
}

// Comparison ignores case, and an adjacent swap costs one edit. The last two pairs both come out
// at 3, one past the limit of 2.
TEST(SpellEditDistance, CountsSwapsAsOneAndStopsAtTheLimit) {
  EXPECT_EQ(SpellEditDistance(u"Schüler", u"Schüler", 2), 0);
  EXPECT_EQ(SpellEditDistance(u"Schühler", u"Schüler", 2), 1);
  EXPECT_EQ(SpellEditDistance(u"Schlüer", u"Schüler", 2), 1);
  EXPECT_EQ(SpellEditDistance(u"SCHÜLER", u"schüler", 2), 0);
  EXPECT_EQ(SpellEditDistance(u"abc", u"xyzabc", 2), 3);
  EXPECT_EQ(SpellEditDistance(u"abcdef", u"badcfe", 2), 3);
}

TEST(AutoCorrection, SlipsAndCapitals) {
  struct TCase {
    const char* Typed;
    const char* Fix;
  };
  // A slip is matched in lower case and a typed leading capital carries over ("Nciht"). A fix may
  // bring its own capital ("standart"), and two leading capitals are corrected. Plural
  // abbreviations, all-capitals words, correct words and the empty word give "".
  const TCase cases[] = {
      {"nciht", "nicht"},      {"Nciht", "Nicht"},     {"dei", "die"}, {"standart", "Standard"},
      {"Zeugniss", "Zeugnis"}, {"SChüler", "Schüler"}, {"CDs", ""},    {"PKWs", ""},
      {"SCHÜLER", ""},         {"nicht", ""},          {"", ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(AutoCorrection(QString::fromUtf8(c.Typed)), QString::fromUtf8(c.Fix)) << c.Typed;
  // Each slip is stored in lower case and differs from its fix by more than case, so no entry only
  // changes capitals.
  for (const auto& [slip, fix] : AutoCorrectionList()) {
    EXPECT_EQ(slip, slip.toLower());
    EXPECT_NE(slip.toLower(), fix.toLower());
  }
}

}  // namespace
