/*
 * Trims, cuts and counts UTF-8 text by code point or by grapheme cluster. Trimming and newline
 * replacement decode in place with ICU's U8 macros and copy slices of the original bytes, so
 * malformed sequences pass through unchanged. Grapheme work converts to UTF-16 first and asks a
 * root-locale break iterator for the boundaries.
 */
#include "platform/Unicode.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace zr::platform {
namespace {

// Moves begin forward and end backward one whole code point at a time while drop accepts it. A
// malformed sequence decodes as negative and stops the trimming on that side. Text made only of
// dropped characters leaves begin equal to end and gives an empty string.
template <class Predicate>
std::string trim(std::string_view text, Predicate drop) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !drop(static_cast<char32_t>(c))) break;
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, 0, previous, c);
        if (c < 0 || !drop(static_cast<char32_t>(c))) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

bool isWhitespaceOrNewline(char32_t c) {
    if (isNewline(c)) return true;
    int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR || c == U'\t';
}

// The iterator refers to the text without owning it, so the string must outlive the iterator and
// stay unchanged. Null means ICU could not make one, and each caller has its own fallback.
std::unique_ptr<icu::BreakIterator> characterIterator(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) return nullptr;
    it->setText(text);
    return it;
}

}  // namespace

bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isWhitespace(char32_t c) { return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

std::string replaceNewlinesWithSpace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && isNewline(static_cast<char32_t>(c))) {
            out += ' ';
        } else {
            // Copies the bytes just read, whether they form one valid code point or a malformed
            // piece.
            out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
        }
    }
    return out;
}

std::string trimWhitespaceAndNewlines(std::string_view text) { return trim(text, isWhitespaceOrNewline); }

std::string trimWhitespace(std::string_view text) { return trim(text, isWhitespace); }

std::string prefixGraphemes(std::string_view text, std::size_t count) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    auto it = characterIterator(unicode);
    if (!it) return std::string(text);
    int32_t boundary = it->first();
    for (std::size_t n = 0; n < count; ++n) {
        int32_t next = it->next();
        // Fewer clusters than asked for: the original bytes go back untouched, without the trip
        // through UTF-16.
        if (next == icu::BreakIterator::DONE) return std::string(text);
        boundary = next;
    }
    std::string out;
    // The boundary counts UTF-16 units. For "e" with a combining acute accent followed by "a", a
    // count of 1 gives boundary 2, so the accent stays with its letter. A count of 0 gives an
    // empty string.
    unicode.tempSubString(0, boundary).toUTF8String(out);
    return out;
}

std::size_t graphemeCount(std::string_view text) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    auto it = characterIterator(unicode);
    // Without an iterator the count falls back to bytes, which is larger than the number of
    // characters for non-ASCII text.
    if (!it) return text.size();
    std::size_t n = 0;
    it->first();
    while (it->next() != icu::BreakIterator::DONE) ++n;
    return n;
}

}  // namespace zr::platform
