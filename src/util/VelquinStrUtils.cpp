/*
 * Byte-level string helpers for Windows-1252 text: case mapping and case-blind comparison, 1-based
 * delimiter search and splitting, trimming, and the text forms of fonts, font styles and version
 * numbers. The font parsers are built on SplitAtDelimiter, TrimBlanks and ParseInteger, and they
 * leave a field untouched when its part is missing or does not parse.
 */
#include "util/VelquinStrUtils.h"

#include <algorithm>
#include <limits>
#include <optional>

char LowerCase1252(char byte) {
  const auto c = static_cast<unsigned char>(byte);
  // Letters move by 0x20 in both ASCII and the Latin-1 range, e.g. 0xC4 becomes 0xE4; 0xD7 is
  // skipped because it is no letter, and 0xDF lies outside the range.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
    return static_cast<char>(c + 0x20);
  // These three capitals sit 0x10 below their small forms, e.g. 0x8A becomes 0x9A.
  if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<char>(c + 0x10);  // Š Œ Ž
  if (c == 0x9F) return static_cast<char>(0xFF);                                // Ÿ
  return byte;
}

char UpperCase1252(char byte) {
  const auto c = static_cast<unsigned char>(byte);
  // 0xDF is below 0xE0, so it is returned unchanged, as is 0xF7, the counterpart of 0xD7.
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
    return static_cast<char>(c - 0x20);
  if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<char>(c - 0x10);  // š œ ž
  if (c == 0xFF) return static_cast<char>(0x9F);                                // ÿ
  return byte;
}

bool SameText1252(std::string_view a, std::string_view b) {
  // Checking the sizes first is required, since std::equal with three iterators reads as many
  // bytes of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerCase1252(x) == LowerCase1252(y);
         });
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  // Only A to Z are folded; every byte from 0x80 up must match exactly.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

namespace {

// Blanks are every control character and the space, as the text forms use them.
std::string TrimBlanks(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  // When every byte is blank, first meets last and the result is empty.
  return std::string(text.substr(first, last - first));
}

// Optional sign, then decimal digits or hexadecimal after "$" or "0x"; the
// whole text must be the number.
std::optional<int64_t> ParseInteger(std::string_view text, int64_t min, int64_t max) {
  size_t i = 0;
  bool negative = false;
  // A sign may be followed by a hexadecimal prefix, so "-$FF" gives -255.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A sign or prefix with no digits after it, or an empty text, is no number.
  if (i == text.size()) return std::nullopt;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // Checking after each digit keeps value at or below 2^40 before the next multiplication, so
    // uint64_t can never overflow and the negation on the next line stays in range.
    if (value > uint64_t{1} << 40) return std::nullopt;  // far beyond every caller's range
  }
  int64_t result = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  if (result < min || result > max) return std::nullopt;
  return result;
}

// One part of a version: optional sign and digits, else 0; out of range gives 0.
int VersionPart(std::string_view part) {
  size_t i = 0;
  // The digit check below rejects the "$" and "0x" forms that ParseInteger would accept, so a
  // version part is always decimal.
  if (i < part.size() && (part[i] == '+' || part[i] == '-')) ++i;
  // A bare sign counts as 0.
  if (i == part.size()) return 0;
  for (size_t j = i; j < part.size(); ++j)
    if (part[j] < '0' || part[j] > '9') return 0;
  auto value = ParseInteger(part, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  return value ? static_cast<int>(*value) : 0;
}

struct TStyleName {
  TFontStyle Style;
  std::string_view Name;
};
constexpr TStyleName StyleNames[] = {
    {fsBold, "Bold"}, {fsItalic, "Italic"}, {fsUnderline, "Underline"}, {fsStrikeOut, "StrikeOut"}};

}  // namespace

size_t FirstDelimiter(std::string_view text, std::string_view chars) {
  size_t pos = text.find_first_of(chars);
  // Adding one turns the 0-based find position into the 1-based one, so that 0 can mean none;
  // "a,b" with "," gives 2.
  return pos == std::string_view::npos ? 0 : pos + 1;
}

size_t LastDelimiter(std::string_view text, std::string_view chars) {
  size_t pos = text.find_last_of(chars);
  return pos == std::string_view::npos ? 0 : pos + 1;
}

std::string SplitAtDelimiter(std::string_view text, std::string_view chars, std::string& rest) {
  size_t pos = text.find_first_of(chars);
  if (pos == std::string_view::npos) {
    // head is copied before rest is cleared, because text may view rest itself.
    std::string head(text);
    rest.clear();
    return head;
  }
  std::string head(text.substr(0, pos));
  // Copy before assigning: text may view rest itself.
  std::string tail(text.substr(pos + 1));
  rest = std::move(tail);
  return head;
}

std::string JoinWithSeparator(std::string_view a, std::string_view b, std::string_view separator) {
  std::string out(a);
  if (!a.empty() && !b.empty()) out.append(separator);
  out.append(b);
  return out;
}

std::string DeleteCopy(std::string_view text, size_t index, size_t count) {
  std::string out(text);
  // erase clamps count to the end, so DeleteCopy("abc", 2, 10) gives "a".
  if (index >= 1 && index <= out.size()) out.erase(index - 1, count);
  return out;
}

bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> list) {
  return std::any_of(list.begin(), list.end(),
                     [&](std::string_view item) { return SameText1252(text, item); });
}

bool IsOneOf(std::string_view text, const std::vector<std::string>& list) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& item) { return SameText1252(text, item); });
}

std::string TrimLeftChars(std::string_view text, std::string_view chars) {
  size_t first = text.find_first_not_of(chars);
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string TrimRightChars(std::string_view text, std::string_view chars) {
  size_t last = text.find_last_not_of(chars);
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string TrimChars(std::string_view text, std::string_view chars) {
  // Trimming the right side first leaves a shorter text for the left pass; the result is the same
  // in either order.
  return TrimLeftChars(TrimRightChars(text, chars), chars);
}

std::string FontStyleToText(TFontStyles style) {
  std::string names;
  for (const auto& entry : StyleNames)
    if (style.Contains(entry.Style)) names = JoinWithSeparator(names, entry.Name, ",");
  return "[" + names + "]";
}

TFontStyles TextToFontStyle(std::string_view text) {
  TFontStyles style;
  // Brackets and parentheses are stripped only at the two ends.
  std::string rest = TrimBlanks(TrimChars(text, "[()]"));
  while (true) {
    std::string entry = TrimBlanks(SplitAtDelimiter(rest, ",;", rest));
    // The loop stops at the first empty entry, either at the end of the list or at two delimiters
    // in a row, so in "Bold,,Italic" only Bold is read.
    if (entry.empty()) break;
    for (const auto& known : StyleNames)
      if (SameText1252(entry, known.Name)) style.Include(known.Style);
  }
  return style;
}

std::string FontToText(const TVelquinFont& font) {
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  uint32_t color = font.Color;
  // The do loop writes at least one digit: colour 0 gives "$0", and 0xFF00 gives "$FF00" in
  // capitals without leading zeros.
  do {
    hex.insert(hex.begin(), digits[color & 15]);
    color >>= 4;
  } while (color != 0);
  return font.Name + ", " + std::to_string(font.Size) + ", $" + hex + ", " +
         FontStyleToText(font.Style);
}

void TextToFont(std::string_view text, TVelquinFont& font) {
  std::string rest;
  std::string name = TrimBlanks(SplitAtDelimiter(text, ",;", rest));
  std::string size = TrimBlanks(SplitAtDelimiter(rest, ",;", rest));
  // When there are fewer parts, rest is already empty here and the later parts come out empty.
  std::string color = TrimBlanks(SplitAtDelimiter(rest, ",;", rest));
  // The style is the remainder: its own list is separated by commas too.
  std::string style = TrimBlanks(rest);

  // A missing part keeps the font's old value, so "Arial" alone changes only the name.
  if (!name.empty()) font.Name = name;
  if (!size.empty()) {
    if (auto value =
            ParseInteger(size, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
      font.Size = static_cast<int>(*value);
  }
  if (!color.empty()) {
    // Colours may be written signed (system colours) or as unsigned hexadecimal.
    if (auto value = ParseInteger(color, std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<uint32_t>::max()))
      font.Color = static_cast<uint32_t>(*value);
  }
  if (!style.empty()) font.Style = TextToFontStyle(style);
}

int CompareVersions(std::string_view a, std::string_view b) {
  std::string restA(a);
  std::string restB(b);
  for (int part = 0; part < 4; ++part) {
    int valueA = VersionPart(SplitAtDelimiter(restA, ".", restA));
    int valueB = VersionPart(SplitAtDelimiter(restB, ".", restB));
    if (valueA != valueB) {
      // The difference of two ints may not fit into an int.
      int64_t diff = int64_t{valueA} - int64_t{valueB};
      // For INT_MAX against INT_MIN the difference of 2^32 - 1 would not fit into int, so it is
      // clamped to INT_MAX.
      return static_cast<int>(std::clamp<int64_t>(diff, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
    }
  }
  return 0;
}

std::string InvertText(std::string_view text) {
  std::string out(text);
  // Example: 0x41 becomes 0xBE, and 0xBE turns back into 0x41.
  for (char& c : out) c = static_cast<char>(255 - static_cast<unsigned char>(c));
  return out;
}
