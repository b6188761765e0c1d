#pragma once
#include <optional>
#include <string_view>

namespace zr::cli {

// A number read by strtod in the "C" locale (decimal and hexadecimal forms, inf, infinity and
// nan in any case) that takes up the whole text. None for an empty text, a text starting with
// whitespace or NUL, or anything left over.
std::optional<double> parseDouble(std::string_view text);

}  // namespace zr::cli
