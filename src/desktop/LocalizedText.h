#pragma once
// The texts a person reads. A text is looked up by its key (the Russian text) in the installed
// catalogue under the context "zr::desktop", then its "%lld" (a whole number) and "%@" (a text)
// placeholders are filled with the arguments in order. Without a translation the key is the text.
// Keys kept in variables are marked where they are written: QT_TRANSLATE_NOOP("zr::desktop", …).
#include <QString>

#include <vector>
#include <variant>

namespace zr::desktop {

// Every application text sits under one context of the catalogue, whichever file says it.
inline constexpr const char* textContext = "zr::desktop";

using TextArgument = std::variant<long long, QString>;

// A placeholder without an argument left stays as it is; "%%" is a percent sign; arguments
// beyond the placeholders are ignored. A number in a "%@" place or a text in a "%lld" place is
// written as it is.
QString localizedText(const char* key, const std::vector<TextArgument>& arguments = {});

}  // namespace zr::desktop
