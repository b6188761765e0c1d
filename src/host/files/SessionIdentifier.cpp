#include "host/files/SessionIdentifier.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace zr::host {
namespace {

constexpr int maxCharacters = 64;

bool isAsciiAllowed(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// A character counts by its first code point, as letters with combining marks do.
bool isLetterOrNumber(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace

bool isValidSessionID(std::string_view id) {
    if (id.empty()) return false;
    // A prefix character (U+0D4E and others) joins the next one, even a slash or a dot, into one
    // user-perceived character; no ASCII punctuation may appear anywhere, whatever it joins.
    for (unsigned char c : id) {
        if (c < 0x80 && !isAsciiAllowed(c)) return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(id.data(), static_cast<int32_t>(id.size())));
    // Malformed UTF-8 comes back with replacement characters; only well-formed text is a name.
    std::string roundTrip;
    text.toUTF8String(roundTrip);
    if (roundTrip != id) return false;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) return false;
    characters->setText(text);
    int count = 0;
    for (int32_t start = characters->first(), end = characters->next(); end != icu::BreakIterator::DONE;
         start = end, end = characters->next()) {
        if (++count > maxCharacters) return false;
        UChar32 first = text.char32At(start);
        bool single = text.moveIndex32(start, 1) == end;
        if (first == '-' ? !single : !isLetterOrNumber(first)) return false;
    }
    return count >= 1;
}

}  // namespace zr::host
