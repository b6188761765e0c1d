/*
 * Compares the process ids of successive looks to decide whether a session is handed over again.
 */
#include "host/files/SessionDelivery.h"

#include <algorithm>

namespace zr::host {

bool SessionDelivery::shouldRedeliver(const std::set<std::int32_t>& running, double now) {
    if (redeliveries >= maxRedeliveries) return false;
    if (!running.empty()) {
        missingSince.reset();
        // One surviving id rules out a restart: after {10, 11}, {11, 12} gives false and {12}
        // gives true.
        bool restarted = !seen.empty() && std::none_of(seen.begin(), seen.end(),
                                                       [&](std::int32_t pid) { return running.count(pid) > 0; });
        seen = running;
        if (restarted) ++redeliveries;
        return restarted;
    }
    if (!missingSince) {
        missingSince = now;
        return false;
    }
    if (now - *missingSince < absenceBeforeRedelivery) return false;
    missingSince.reset();
    // With the old ids forgotten, the application's return does not count as a restart too.
    seen.clear();
    ++redeliveries;
    return true;
}

}  // namespace zr::host
