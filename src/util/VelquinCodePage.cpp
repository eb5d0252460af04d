/*
 * Converts between Windows-1252 bytes and Unicode through one 32-entry table for bytes 0x80 to
 * 0x9F, every other byte standing for the code point of its own number. Decoding maps each byte to
 * a code point and appends it as UTF-8; encoding parses UTF-8 sequence by sequence, looks each
 * code point up in reverse, and stops at the first sequence it cannot parse or place.
 */
#include "util/VelquinCodePage.h"

namespace {
// 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr char32_t High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes c as one to four bytes chosen by its range; e.g. 0xE9 is below 0x800, so it becomes
// 0xC0|(0xE9>>6)=0xC3 then 0x80|(0xE9&0x3F)=0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}
}  // namespace

char32_t Cp1252ToUnicode(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? High[byte - 0x80] : byte;
}

std::optional<unsigned char> UnicodeToCp1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  // Outside the ranges above only the table can hold c; a linear search of its 32 entries gives
  // byte 0x80 plus the index found.
  for (int i = 0; i < 32; ++i) {
    if (High[i] == c) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  // Bytes of 0x80 and up grow to two or three UTF-8 bytes, so an eighth extra leaves room for some
  // of them before the string regrows.
  out.reserve(text.size() + text.size() / 8);
  for (char ch : text) AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(ch)));
  return out;
}

std::optional<std::string> Utf8ToCp1252(std::string_view text, size_t* badIndex) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  auto fail = [&](size_t at) -> std::optional<std::string> {
    if (badIndex) *badIndex = at;
    return std::nullopt;
  };
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    char32_t c;
    size_t len;
    if (b < 0x80) {
      c = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      len = 4;
    } else {
      return fail(i);
    }
    // A sequence running past the end fails at its lead byte, as do bad continuation bytes, so
    // badIndex always gets the start of a sequence.
    if (i + len > text.size()) return fail(i);
    for (size_t k = 1; k < len; ++k) {
      auto cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) return fail(i);
      c = (c << 6) | (cb & 0x3F);
    }
    auto byte = UnicodeToCp1252(c);
    if (!byte) return fail(i);
    out.push_back(static_cast<char>(*byte));
    i += len;
  }
  return out;
}
