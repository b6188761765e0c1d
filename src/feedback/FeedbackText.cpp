/*
 * Measures and cuts UTF-8 text by converting it to ICU's UTF-16 strings and walking the character
 * boundaries. Both clip functions return text that fits unchanged; otherwise they advance to the
 * last boundary within the limit and convert that prefix back. Splitting a file name is plain byte
 * work without ICU.
 */
#include "feedback/FeedbackText.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace zr::feedback {
namespace {

// ICU replaces malformed UTF-8 with U+FFFD, so a clipped text can differ from its source in more
// than length.
icu::UnicodeString unicodeOf(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8Of(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The character boundaries of the text, walked from its start; false when ICU has none to give.
template <class Visit>
bool forEachCharacterEnd(const icu::UnicodeString& text, Visit visit) {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps the cuts independent of the user's language.
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) return false;
    characters->setText(text);
    for (int32_t end = characters->next(); end != icu::BreakIterator::DONE; end = characters->next()) {
        if (!visit(end)) break;
    }
    return true;
}

}  // namespace

std::size_t utf16Length(std::string_view text) { return static_cast<std::size_t>(unicodeOf(text).length()); }

std::string clipUTF16(std::string_view text, std::size_t limit) {
    const icu::UnicodeString unicode = unicodeOf(text);
    if (static_cast<std::size_t>(unicode.length()) <= limit) return std::string(text);
    // Stays 0, giving an empty result, when the first character alone exceeds the limit or ICU
    // supplies no iterator.
    int32_t kept = 0;
    forEachCharacterEnd(unicode, [&](int32_t end) {
        // With limit 3, "ab" and a two-unit emoji end at 1, 2 and 4; 4 is too far, so "ab" is
        // kept.
        if (static_cast<std::size_t>(end) > limit) return false;
        kept = end;
        return true;
    });
    return utf8Of(unicode.tempSubString(0, kept));
}

std::string clipUTF8Bytes(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    const icu::UnicodeString unicode = unicodeOf(text);
    int32_t kept = 0;
    std::size_t bytes = 0;
    int32_t start = 0;
    forEachCharacterEnd(unicode, [&](int32_t end) {
        const std::size_t characterBytes = utf8Of(unicode.tempSubString(start, end - start)).size();
        if (bytes + characterBytes > limit) return false;
        bytes += characterBytes;
        kept = end;
        start = end;
        return true;
    });
    return utf8Of(unicode.tempSubString(0, kept));
}

SplitFileName splitFileName(std::string_view name) {
    // "a.tar.gz" splits into "a.tar" and "gz"; "a." stays whole as the stem, full stop included.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {std::string(name), {}};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

}  // namespace zr::feedback
