/*
 * Cleans display names and checks look ids against their two permitted shapes. The name is
 * repaired step by step, whereas an id is only accepted or refused as a whole.
 */
#include "settings/look/NameSanitizer.h"

#include <vector>

#include "platform/Unicode.h"

namespace zr::looks {
namespace {

constexpr std::size_t maxNameCharacters = 80;

// Empty pieces count, so a stray dot changes the number of pieces: "user..ab" gives three. The
// views point into text, which must outlive them.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// True for empty text, so callers check the length themselves.
bool allOf(std::string_view text, bool (*accept)(char)) {
    for (char c : text) {
        if (!accept(c)) return false;
    }
    return true;
}

}  // namespace

std::string sanitizeName(std::string_view text) {
    std::string joined = platform::replaceNewlinesWithSpace(text);
    std::string trimmed = platform::trimWhitespaceAndNewlines(joined);
    std::string cut = platform::prefixGraphemes(trimmed, maxNameCharacters);
    // The cut can end on a space: 79 letters, a space and more text are cut to 80 characters and
    // leave 79.
    return platform::trimWhitespace(cut);
}

bool isValidLookID(std::string_view id) {
    auto pieces = splitKeepingEmpty(id, '.');
    // "builtin.warm.12" passes; "builtin.Warm.1" and "builtin.warm.1234" do not.
    if (pieces.size() == 3 && pieces[0] == "builtin") {
        return !pieces[1].empty() && allOf(pieces[1], [](char c) { return c >= 'a' && c <= 'z'; }) &&
               pieces[2].size() >= 1 && pieces[2].size() <= 3 &&
               allOf(pieces[2], [](char c) { return c >= '0' && c <= '9'; });
    }
    if (pieces.size() == 2 && pieces[0] == "user") {
        return pieces[1].size() == 16 &&
               allOf(pieces[1], [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    }
    return false;
}

}  // namespace zr::looks
