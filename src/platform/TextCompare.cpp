#include "platform/TextCompare.h"

#include <memory>

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace zr::platform {
namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// One collator per process, set up once and cloned for each thread that compares.
const icu::Collator* standardCollator() {
    static std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The C locale maps to en_US_POSIX, whose order is plain code points ("Z" before "a");
        // a file browser there still sorts letters alphabetically.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !made) return std::unique_ptr<icu::Collator>();
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return made;
    }();
    return collator.get();
}

}  // namespace

std::string foldForComparison(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString source = fromUtf8(text);
    // Width: only fullwidth and halfwidth forms take their plain characters; other
    // compatibility forms (superscripts, ligatures, roman numerals) stay as they are.
    icu::UnicodeString narrowed;
    for (int32_t i = 0; i < source.length();) {
        UChar32 c = source.char32At(i);
        i += U16_LENGTH(c);
        int32_t type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString plain;
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkc->getDecomposition(c, plain)) {
            narrowed.append(plain);
        } else {
            narrowed.append(c);
        }
    }
    // Full case folding ("ß" and "SS" alike) comes before the accents are split off, since it
    // can itself leave combining marks ("İ" folds to i and a combining dot).
    narrowed.foldCase();
    icu::UnicodeString folded = nfd->normalize(narrowed, status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString bare;
    for (int32_t i = 0; i < folded.length();) {
        UChar32 c = folded.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
        i += U16_LENGTH(c);
    }
    icu::UnicodeString composed = nfc->normalize(bare, status);
    std::string out;
    (U_SUCCESS(status) ? composed : bare).toUTF8String(out);
    return out;
}

int localizedStandardCompare(std::string_view a, std::string_view b) {
    thread_local std::unique_ptr<icu::Collator> collator(standardCollator() ? standardCollator()->clone() : nullptr);
    if (!collator) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result = collator->compare(fromUtf8(a), fromUtf8(b), status);
    if (U_FAILURE(status)) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    return result == UCOL_LESS ? -1 : (result == UCOL_EQUAL ? 0 : 1);
}

}  // namespace zr::platform

namespace zr::platform {

std::string canonicalComposition(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString source = fromUtf8(text);
    // fromUTF8 replaces what is not UTF-8; such a name is left byte for byte.
    std::string roundTrip;
    source.toUTF8String(roundTrip);
    if (roundTrip != text) return std::string(text);
    const icu::UnicodeString composed = nfc->normalize(source, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    composed.toUTF8String(out);
    return out;
}

}  // namespace zr::platform
