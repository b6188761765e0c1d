#pragma once
// Comparing user-visible names through ICU.
#include <string>
#include <string_view>

namespace zr::platform {

// The text folded case-, diacritic- and width-insensitively, without a locale: two names whose
// folded forms are equal count as the same name (e.g. "Café", "CAFE" and fullwidth "ｃａｆｅ").
std::string foldForComparison(std::string_view text);

// The order a file browser lists names in, for the current locale: digit runs compare by
// numeric value ("Look 2" before "Look 10"). Negative, zero or positive like strcmp.
int localizedStandardCompare(std::string_view a, std::string_view b);

// The text in Unicode canonical composition (NFC); invalid UTF-8 comes back as it is.
std::string canonicalComposition(std::string_view text);

}  // namespace zr::platform
