/*
 * Lets strtod_l convert a terminated copy of the text and accepts the value only if the conversion
 * stopped exactly at the end.
 */
#include "cli/ParseDouble.h"

#include <locale.h>
#include <stdlib.h>

#include <string>

namespace zr::cli {
namespace {

locale_t cLocale() {
    // Made once, on first use, and kept. Under the user's locale the decimal separator could be a
    // comma.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

std::optional<double> parseDouble(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // strtod skips leading whitespace by itself, so " 1" would otherwise pass the end check.
    switch (text.front()) {
        case ' ':
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
        case '\0':
            return std::nullopt;
        default:
            break;
    }
    std::string copy(text);  // strtod needs the terminator; an inner NUL ends it early
    char* end = nullptr;
    double value = strtod_l(copy.c_str(), &end, cLocale());
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

}  // namespace zr::cli
