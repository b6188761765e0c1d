#pragma once
// When a waiting requester hands its session to the application again: after the application
// was restarted, or after it has been absent for 3 seconds; at most twice.
#include <cstdint>
#include <optional>
#include <set>

namespace zr::host {

struct SessionDelivery {
    static constexpr int maxRedeliveries = 2;
    static constexpr double absenceBeforeRedelivery = 3.0;  // seconds

    std::optional<double> missingSince;  // seconds since 1970; no instance running since then
    std::set<std::int32_t> seen;         // the application's processes at the last look
    int redeliveries = 0;

    // `running`: the application's process ids now; `now`: seconds since 1970. Updates the record
    // and answers whether to deliver the session again.
    bool shouldRedeliver(const std::set<std::int32_t>& running, double now);
};

}  // namespace zr::host
