/*
 * Decides from one bundle value whether looks are on, and keeps the answer for the process after
 * the first call.
 */
#include "looks/LooksSwitch.h"

#include <algorithm>
#include <cctype>

#include "platform/Unicode.h"

namespace zr::looks {

bool looksEnabled(const platform::BundleInfo& info) {
    const auto& value = info.value("ZRLooks");
    if (value.is_boolean()) return value.get<bool>();
    // Other kinds leave looks on, even the number 0; only the text "0" switches them off.
    if (!value.is_string()) return true;
    std::string text = platform::trimWhitespaceAndNewlines(value.get<std::string>());
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return !(text == "0" || text == "no" || text == "false" || text == "off");
}

bool looksEnabled() {
    static const bool enabled = looksEnabled(platform::BundleInfo::main());
    return enabled;
}

}  // namespace zr::looks
