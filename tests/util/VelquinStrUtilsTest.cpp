/*
 * Checks the string helpers: delimiter search with 1-based positions, splitting, joining and
 * deleting, Windows-1252 and ASCII case comparison, trimming, text forms for font styles and whole
 * fonts, dotted version comparison, and byte inversion. Each test runs a table of inputs, with
 * SCOPED_TRACE naming the failing case.
 */
#include "util/VelquinStrUtils.h"

#include <gtest/gtest.h>

#include <string>

// Positions count from 1, and 0 means none was found. In "a.b/c" the first delimiter, ".", sits at
// index 1, giving 2, and the last, "/", at index 3, giving 4. Empty text or an empty delimiter set
// finds nothing.
TEST(VelquinStrUtils, DelimiterPositionsAreOneBased) {
  struct Case {
    std::string Text, Chars;
    size_t First, Last;
  };
  const Case cases[] = {
      {"a.b/c", "./", 2, 4}, {".x.", ".", 1, 3}, {"abc", ".", 0, 0},
      {"", ".", 0, 0},       {"abc", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text + " / " + c.Chars);
    EXPECT_EQ(FirstDelimiter(c.Text, c.Chars), c.First);
    EXPECT_EQ(LastDelimiter(c.Text, c.Chars), c.Last);
  }
}

// The head before the first delimiter of either kind is returned, and everything after that
// delimiter goes to rest. With no delimiter, the whole text is the head and rest becomes empty.
TEST(VelquinStrUtils, SplitAtDelimiter) {
  struct Case {
    std::string Text, Head, Rest;
  };
  const Case cases[] = {
      {"a,b;c", "a", "b;c"}, {"a;b,c", "a", "b,c"}, {",x", "", "x"},
      {"x,", "x", ""},       {"abc", "abc", ""},    {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // rest starts non-empty to prove it is always overwritten, never appended to.
    std::string rest = "stale";
    EXPECT_EQ(SplitAtDelimiter(c.Text, ",;", rest), c.Head);
    EXPECT_EQ(rest, c.Rest);
  }

  // Walking a list in place: text and rest are the same string.
  std::string list = "one,two;three";
  std::vector<std::string> items;
  while (!list.empty()) items.push_back(SplitAtDelimiter(list, ",;", list));
  EXPECT_EQ(items, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(VelquinStrUtils, JoinAndDelete) {
  // The separator appears only when both sides are non-empty.
  EXPECT_EQ(JoinWithSeparator("", "b", ", "), "b");
  EXPECT_EQ(JoinWithSeparator("a", "", ", "), "a");
  EXPECT_EQ(JoinWithSeparator("a", "b", ", "), "a, b");

  struct Case {
    size_t Index, Count;
    std::string Expected;
  };
  // The index is 1-based. {2,3} removes "bcd", giving "aef". A count past the end is clipped, so
  // {5,100} drops "ef". Index 0, an index beyond the text, or a count of 0 changes nothing.
  const Case cases[] = {
      {2, 3, "aef"},    {1, 1, "bcdef"},  {5, 100, "abcd"},
      {0, 1, "abcdef"}, {7, 1, "abcdef"}, {3, 0, "abcdef"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Index) + "," + std::to_string(c.Count));
    EXPECT_EQ(DeleteCopy("abcdef", c.Index, c.Count), c.Expected);
  }
}

TEST(VelquinStrUtils, IsOneOfIgnoresWindows1252Case) {
  // The match is whole-string and case-insensitive, and an empty list never matches.
  EXPECT_TRUE(IsOneOf("BOLD", {"italic", "bold"}));
  EXPECT_TRUE(IsOneOf("\xC4rger", {"\xE4rger"}));  // Ä / ä
  EXPECT_TRUE(IsOneOf("\x8A", {"\x9A"}));          // Š / š
  EXPECT_FALSE(IsOneOf("bol", {"bold"}));
  EXPECT_FALSE(IsOneOf("\xD7", {"\xF7"}));  // × and ÷ are not a case pair
  EXPECT_FALSE(IsOneOf("x", std::vector<std::string>{}));
  EXPECT_TRUE(IsOneOf("Ftp", std::vector<std::string>{"http", "ftp"}));
}

// Windows-1252 case for texts, ASCII case alone for names: an "Ä" in a name
// must match exactly.
TEST(VelquinStrUtils, LetterCase) {
  struct Case {
    std::string A, B;
    bool Same1252, SameAscii;
  };
  // Windows-1252 comparison folds accented letters as well as A–Z. ASCII comparison folds only
  // A–Z, so the accented pairs differ under it. Texts of different length are never the same.
  const Case cases[] = {
      {"Entry", "ENTRY", true, true},        {"\xC4rger", "\xE4rger", true, false},
      {"\x8A\x9F", "\x9A\xFF", true, false}, {"\xD7", "\xF7", false, false},
      {"ab", "abc", false, false},           {"", "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.A + " / " + c.B);
    EXPECT_EQ(SameText1252(c.A, c.B), c.Same1252);
    EXPECT_EQ(SameTextAscii(c.A, c.B), c.SameAscii);
  }
  std::string upper, lower;
  // Each byte is converted on its own, and bytes without a case partner come back unchanged.
  for (char c : std::string("a\xE4\x9A\xFF\xDF\xF7")) upper += UpperCase1252(c);
  for (char c : std::string("A\xC4\x8A\x9F\xDF\xD7")) lower += LowerCase1252(c);
  EXPECT_EQ(upper, "A\xC4\x8A\x9F\xDF\xF7");  // ß has no capital, ÷ no case
  EXPECT_EQ(lower, "a\xE4\x9A\xFF\xDF\xD7");
}

TEST(VelquinStrUtils, TrimChars) {
  // Only characters at the ends are removed, any number of them and in any mix. Characters inside
  // stay.
  EXPECT_EQ(TrimLeftChars("[[a]]", "[]"), "a]]");
  EXPECT_EQ(TrimRightChars("[[a]]", "[]"), "[[a");
  EXPECT_EQ(TrimChars("([a b])", "[()]"), "a b");
  // Text made only of trim characters becomes empty.
  EXPECT_EQ(TrimChars("[]()", "[()]"), "");
  EXPECT_EQ(TrimChars("", "x"), "");
}

TEST(VelquinStrUtils, FontStyleText) {
  EXPECT_EQ(FontStyleToText({}), "[]");
  // Styles are always written in the fixed order Bold, Italic, Underline, StrikeOut, whatever
  // order the set was built in, and always inside brackets.
  EXPECT_EQ(FontStyleToText({fsStrikeOut, fsBold}), "[Bold,StrikeOut]");
  EXPECT_EQ(FontStyleToText({fsBold, fsItalic, fsUnderline, fsStrikeOut}),
            "[Bold,Italic,Underline,StrikeOut]");

  struct Case {
    std::string Text;
    TFontStyles Expected;
  };
  // The parser accepts brackets or parentheses, commas or semicolons, any letter case and padded
  // names. It skips unknown names and stops at the first empty entry.
  const Case cases[] = {
      {"[Bold,Italic,Underline,StrikeOut]", {fsBold, fsItalic, fsUnderline, fsStrikeOut}},
      {"(italic; UNDERLINE)", {fsItalic, fsUnderline}},
      {"[ Bold , Heavy , StrikeOut ]", {fsBold, fsStrikeOut}},  // unknown names skipped
      {"[Bold,,Italic]", {fsBold}},                             // empty entry ends parsing
      {"[]", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(TextToFontStyle(c.Text), c.Expected);
  }
}

TEST(VelquinStrUtils, FontText) {
  TVelquinFont font{"Arial", 10, 0xFF0000, {fsBold, fsItalic}};
  // The form is name, size, "$" and the color in hex, then the style list. TextToFont reads it
  // back into every field.
  EXPECT_EQ(FontToText(font), "Arial, 10, $FF0000, [Bold,Italic]");

  TVelquinFont back{"Other", 1, 2, {}};
  TextToFont(FontToText(font), back);
  EXPECT_EQ(back, font);

  // Only present, valid parts change the font.
  struct Case {
    std::string Text;
    TVelquinFont Expected;
  };
  // Each case starts from this base, so a field the text omits or gets wrong keeps its old value.
  const TVelquinFont base{"Tahoma", 8, 0x10, {fsUnderline}};
  // The color takes "$" hex or signed decimal. For example, -16777201 read as a 32-bit two's
  // complement gives 4294967296 − 16777201 = 0xFF00000F. A size of "x12", or one outside int, is
  // ignored.
  const Case cases[] = {
      {"Verdana", {"Verdana", 8, 0x10, {fsUnderline}}},
      {"; 12", {"Tahoma", 12, 0x10, {fsUnderline}}},
      {" , x12 , zz , ", {"Tahoma", 8, 0x10, {fsUnderline}}},
      {",,$80000005", {"Tahoma", 8, 0x80000005u, {fsUnderline}}},
      {",,-16777201", {"Tahoma", 8, 0xFF00000Fu, {fsUnderline}}},
      {",,255,[]", {"Tahoma", 8, 255, {}}},
      {",99999999999", {"Tahoma", 8, 0x10, {fsUnderline}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TVelquinFont f = base;
    TextToFont(c.Text, f);
    EXPECT_EQ(f, c.Expected);
  }
}

TEST(VelquinStrUtils, CompareVersions) {
  struct Case {
    std::string A, B;
    int Sign;
  };
  // Up to four dot-separated integer parts are compared, and missing parts count as 0. Parts that
  // are non-numeric, or out of int range, count as 0 too.
  const Case cases[] = {
      {"6.0.5.0", "6.0.4.12", 1},
      {"6.0.4.12", "6.0.4", 1},
      {"6.1", "6.1.0.0", 0},
      {"6.10", "6.9", 1},
      {"6.9", "6.10", -1},
      {"", "0.0.1", -1},
      {"0.0.1", "", 1},
      {"", "0.0.0.0", 0},
      {"1.2.3.4.9", "1.2.3.4", 0},  // a fifth part is ignored
      {"x.1", "0.1", 0},            // non-numeric parts count as 0
      {"1.2b", "1.0", 0},
      {"+2", "2", 0},
      {"-1", "0", -1},
      {"99999999999", "0", 0},  // out of range counts as 0
      {"2147483647", "-2147483648", 1},
      {"-2147483648", "2147483647", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.A + " vs " + c.B);
    int result = CompareVersions(c.A, c.B);
    EXPECT_EQ((result > 0) - (result < 0), c.Sign);
  }
  // The result is the difference of the first differing parts.
  EXPECT_EQ(CompareVersions("6.0.7", "6.0.4"), 3);
}

// Every byte is flipped bitwise: 0x00 becomes 0xFF, "A" (0x41) becomes 0xBE and a space (0x20)
// becomes 0xDF. The explicit length keeps the leading NUL in the test string.
TEST(VelquinStrUtils, InvertText) {
  EXPECT_EQ(InvertText(std::string("\x00\xFF"
                                   "A ",
                                   4)),
            std::string("\xFF\x00\xBE\xDF", 4));
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // Inverting twice restores all 256 byte values.
  EXPECT_EQ(InvertText(InvertText(all)), all);
  EXPECT_EQ(InvertText(""), "");
}
