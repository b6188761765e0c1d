#pragma once
// Base64 with the standard alphabet and padding, as stored data is written in the program's
// JSON files (the user defaults, the workspace archive).
#include <optional>
#include <string>
#include <string_view>

namespace zr::platform {

std::string encodeBase64(std::string_view bytes);

// The bytes of padded standard Base64 text; none for anything else: a length that is not a
// multiple of four, a character outside the alphabet (blanks and line breaks included),
// padding anywhere but at the end, or more than two padding characters.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace zr::platform
