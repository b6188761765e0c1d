/*
 * Validates and repairs UTF-8 through ICU, parses numbers independently of the process locale, and
 * transliterates text towards ASCII. The checks share one decoder that reports an ill-formed
 * sequence as a negative code point, which each caller turns into its own result: a refusal, a
 * replacement character, or "not a letter". The number parsers accept a field only when it is
 * consumed to its last byte. The locale and the transliterator are built on first use and kept for
 * the life of the process.
 */
#include "looks/CubeText.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <mutex>

namespace zr::looks {
namespace {

// A decimal comma in the user's locale would make strtof stop at the point in "0.5", so parsing is
// pinned to "C" without touching the global locale.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Decodes the code point at i (advancing i); a negative value for an ill-formed sequence.
UChar32 nextCodePoint(std::string_view bytes, int32_t& i) {
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(bytes.data()), i, static_cast<int32_t>(bytes.size()), c);
    return c;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    // Pieces below 2 GiB at a time, since ICU indexes with 32-bit integers; a sequence is at
    // most 4 bytes, so cutting on a lead byte keeps every sequence whole.
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = std::min(bytes.size(), start + (std::size_t(1) << 30));
        while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80 && end > start) --end;
        const std::string_view piece = bytes.substr(start, end - start);
        for (int32_t i = 0; i < static_cast<int32_t>(piece.size());) {
            // ASCII bytes are complete code points, so they skip the decoder; tables are almost
            // entirely digits, blanks and points.
            if (static_cast<unsigned char>(piece[i]) < 0x80) {
                ++i;
                continue;
            }
            if (nextCodePoint(piece, i) < 0) return false;
        }
        start = end;
    }
    return true;
}

// The decoder moves past at least one byte even on failure, so the loop ends. The result can
// outgrow the reserve: a lone 0xFF between "a" and "b" turns 3 bytes into 5.
std::string repairedUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (int32_t i = 0; i < static_cast<int32_t>(bytes.size());) {
        const int32_t start = i;
        const UChar32 c = nextCodePoint(bytes, i);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(bytes.data() + start, std::size_t(i - start));
    }
    return out;
}

bool beginsWithLetter(std::string_view text) {
    if (text.empty()) return false;
    int32_t i = 0;
    const UChar32 c = nextCodePoint(text, i);
    if (c < 0) return false;
    const auto category = U_GET_GC_MASK(c);
    // Digits, signs, the decimal point and quotes fall outside both groups, which is what lets the
    // reader tell a keyword from a row of numbers.
    return (category & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

std::optional<float> parseFloatField(std::string_view text) {
    if (text.empty() || text.size() > 4096) return std::nullopt;
    // strtof needs a terminating zero, which a view doesn't have. A zero byte inside the field
    // stops the parse early and fails the length check below.
    const std::string field(text);
    char* end = nullptr;
    const float value = strtof_l(field.c_str(), &end, cLocale());
    if (end != field.c_str() + field.size()) return std::nullopt;
    // strtof skips leading blanks; the field has none by construction, but a form feed or
    // vertical tab would be skipped silently.
    if (static_cast<unsigned char>(field[0]) <= ' ') return std::nullopt;
    return value;
}

// Same acceptance rule as parseFloatField, but without its length limit.
std::optional<double> parseDoubleField(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const std::string field(text);
    char* end = nullptr;
    const double value = strtod_l(field.c_str(), &end, cLocale());
    if (end != field.c_str() + field.size() || static_cast<unsigned char>(field[0]) <= ' ') return std::nullopt;
    return value;
}

std::string transliteratedToASCII(std::string_view text) {
    static std::mutex lock;
    static std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    // A failed creation isn't retried: the null pointer stays, and later calls return their text
    // unchanged as well.
    if (!transliterator) return std::string(text);
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    {
        // The transliterator is shared between threads, so its use is serialised; the string being
        // converted belongs to the call and needs no lock.
        std::lock_guard guard(lock);
        transliterator->transliterate(unicode);
    }
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}  // namespace zr::looks
