#pragma once

// Windows-1252, the code page of every text in the data file, to and from
// Unicode. The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to the control characters of the same number, so that every
// byte string survives a round trip.

#include <optional>
#include <string>
#include <string_view>

char32_t Cp1252ToUnicode(unsigned char byte);
// The byte for a code point, or nothing when the code page cannot hold it.
std::optional<unsigned char> UnicodeToCp1252(char32_t codePoint);

std::string Cp1252ToUtf8(std::string_view text);
// Nothing when the text holds a character the code page cannot hold or is no
// valid UTF-8; the position of the first such character goes to badIndex.
std::optional<std::string> Utf8ToCp1252(std::string_view text, size_t* badIndex = nullptr);
