/*
 * Turns a feed item into the offer the front end shows, with its build text parsed as a number.
 */
#include "updates/UpdatePhase.h"

#include <charconv>
#include <limits>

namespace zr::updates {

std::int64_t buildNumber(std::string_view text) {
    // from_chars takes a minus sign but not a plus.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Otherwise "+-5" would parse as -5 once its plus is gone.
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return 0;
    }
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // "12a" parses as 12 but leaves end before the a, so it counts as 0.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return 0;
    return value;
}

UpdateOffer UpdateOffer::from(const UpdateItem& item) {
    UpdateOffer offer;
    offer.version = item.displayVersion;
    offer.build = buildNumber(item.versionText);
    if (item.contentLength != 0) {
        // Lengths above the signed maximum are capped, since the cast would turn them negative.
        constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        offer.bytes = static_cast<std::int64_t>(std::min(item.contentLength, largest));
    }
    return offer;
}

}  // namespace zr::updates
