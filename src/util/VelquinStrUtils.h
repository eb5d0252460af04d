#pragma once

// String helpers shared by several units. Texts are 8-bit Windows-1252 bytes;
// positions are 1-based and 0 means "none".

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// A small set over an enumeration whose values are bit numbers below 32.
template <typename E>
class TVelquinFlagSet {
 public:
  constexpr TVelquinFlagSet() = default;
  constexpr TVelquinFlagSet(std::initializer_list<E> items) {
    for (E item : items) Include(item);
  }
  static constexpr TVelquinFlagSet FromBits(uint32_t bits) {
    TVelquinFlagSet set;
    set.Bits_ = bits;
    return set;
  }

  constexpr bool Contains(E item) const { return (Bits_ & Mask(item)) != 0; }
  constexpr void Include(E item) { Bits_ |= Mask(item); }
  constexpr void Exclude(E item) { Bits_ &= ~Mask(item); }
  constexpr bool Empty() const { return Bits_ == 0; }
  constexpr uint32_t Bits() const { return Bits_; }

  friend constexpr bool operator==(TVelquinFlagSet a, TVelquinFlagSet b) = default;

 private:
  static constexpr uint32_t Mask(E item) { return uint32_t{1} << static_cast<unsigned>(item); }
  uint32_t Bits_ = 0;
};

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TVelquinFlagSet<TFontStyle>;

// The font description the core keeps; the widgets map it to their own font.
struct TVelquinFont {
  std::string Name;
  int Size = 0;
  uint32_t Color = 0;
  TFontStyles Style;

  friend bool operator==(const TVelquinFont&, const TVelquinFont&) = default;
};

// Position of the first (last) byte of text that occurs in chars; 0 if none.
size_t FirstDelimiter(std::string_view text, std::string_view chars);
size_t LastDelimiter(std::string_view text, std::string_view chars);

// Returns the text before the first delimiter and stores the text after it in
// rest; without a delimiter the whole text is returned and rest is empty.
// text and rest may be the same object.
std::string SplitAtDelimiter(std::string_view text, std::string_view chars, std::string& rest);

// a + separator + b when both are non-empty, else a + b.
std::string JoinWithSeparator(std::string_view a, std::string_view b, std::string_view separator);

// A copy of text without count bytes from the 1-based index on; an index
// outside the text leaves it unchanged.
std::string DeleteCopy(std::string_view text, size_t index, size_t count);

// Letter case of a Windows-1252 byte as the German locale sees it: ASCII,
// the accented letters of the Latin-1 range and the four letters Windows-1252
// places in 0x80..0x9F ("ß" has no single-byte capital).
char LowerCase1252(char c);
char UpperCase1252(char c);
// Equal ignoring Windows-1252 letter case.
bool SameText1252(std::string_view a, std::string_view b);
// Equal ignoring the letter case of A to Z only: names of properties, XML
// elements and URL schemes, where other bytes must match exactly.
bool SameTextAscii(std::string_view a, std::string_view b);

// Whether text equals one of list, ignoring Windows-1252 letter case.
bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> list);
bool IsOneOf(std::string_view text, const std::vector<std::string>& list);

std::string TrimLeftChars(std::string_view text, std::string_view chars);
std::string TrimRightChars(std::string_view text, std::string_view chars);
std::string TrimChars(std::string_view text, std::string_view chars);

// "[Bold,Italic]" and back; unknown names are skipped when parsing.
std::string FontStyleToText(TFontStyles style);
TFontStyles TextToFontStyle(std::string_view text);

// "Name, Size, $Colour, [Styles]" and back; TextToFont changes only the parts
// that are present and valid.
std::string FontToText(const TVelquinFont& font);
void TextToFont(std::string_view text, TVelquinFont& font);

// Compares dotted version texts of up to four numeric parts: > 0 if a is
// newer, < 0 if b is newer, 0 if equal.
int CompareVersions(std::string_view a, std::string_view b);

// Each byte replaced by its complement; applying it twice gives the text back.
std::string InvertText(std::string_view text);
