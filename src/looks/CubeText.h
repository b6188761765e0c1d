#pragma once
// Text helpers shared by the two .cube readers and the writer.
#include <optional>
#include <string>
#include <string_view>

namespace zr::looks {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view bytes);
// The bytes with every ill-formed sequence replaced by U+FFFD.
std::string repairedUtf8(std::string_view bytes);
// Whether the first code point of the text is a letter or a mark.
bool beginsWithLetter(std::string_view text);
// The whole text as a 32-bit float (C locale: decimal or hexadecimal, infinities and NaN
// included); nothing when any of it is left over.
std::optional<float> parseFloatField(std::string_view text);
// The whole text as a double (C locale); nothing when any of it is left over.
std::optional<double> parseDoubleField(std::string_view text);
// Transliterated by "Any-Latin; Latin-ASCII" (the text itself when that fails).
std::string transliteratedToASCII(std::string_view text);

}  // namespace zr::looks
