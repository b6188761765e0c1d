#pragma once
// Unicode text operations on UTF-8 strings, through ICU.
#include <cstddef>
#include <string>
#include <string_view>

namespace zr::platform {

// Whether a code point is a line break of the Unicode newline set
// (U+000A–U+000D, U+0085, U+2028, U+2029).
bool isNewline(char32_t codePoint);
// Whether a code point is whitespace: tab or a space separator (general category Zs).
bool isWhitespace(char32_t codePoint);

// Replaces every newline code point (CR and LF each on its own) with one space.
std::string replaceNewlinesWithSpace(std::string_view text);
// Trims whitespace and newlines (categories Z*, U+000A–U+000D, U+0085) at both ends.
std::string trimWhitespaceAndNewlines(std::string_view text);
// Trims whitespace (tab and Zs) at both ends; line breaks stay.
std::string trimWhitespace(std::string_view text);
// The first count user-perceived characters (extended grapheme clusters).
std::string prefixGraphemes(std::string_view text, std::size_t count);
// The number of user-perceived characters.
std::size_t graphemeCount(std::string_view text);

}  // namespace zr::platform
