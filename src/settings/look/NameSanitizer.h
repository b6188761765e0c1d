#pragma once
#include <string>
#include <string_view>

namespace zr::looks {

// The cleaned display name of a preset or look: line breaks become spaces, whitespace is
// trimmed, the text is cut to 80 user-perceived characters and spaces are trimmed again.
// May be empty; callers treat that as a missing name.
std::string sanitizeName(std::string_view text);

// "builtin.<a-z key>.<1–3 digits>" or "user.<16 of 0-9a-f>".
bool isValidLookID(std::string_view id);

}  // namespace zr::looks
