/*
 * Converts the record of a waiting process to a JSON object and back, refusing a process id that
 * does not fit 32 bits.
 */
#include "host/files/EditSessionWaiter.h"

#include <limits>

namespace zr::host {

platform::ordered_json EditSessionWaiter::toJson() const {
    return platform::ordered_json{{"pid", pid}, {"deadline", deadline}};
}

std::optional<EditSessionWaiter> EditSessionWaiter::fromJson(const platform::ordered_json& value) {
    if (!value.is_object()) return std::nullopt;
    auto pid = value.find("pid");
    auto deadline = value.find("deadline");
    if (pid == value.end() || deadline == value.end() || !deadline->is_number()) return std::nullopt;
    EditSessionWaiter waiter;
    // Tested first, because is_number_integer is also true for unsigned values. Without the range
    // check the cast would turn 4294967297 into 1.
    if (pid->is_number_unsigned()) {
        auto raw = pid->get<std::uint64_t>();
        if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
        waiter.pid = static_cast<std::int32_t>(raw);
    } else if (pid->is_number_integer()) {
        // Negative numbers come this way, and so does a positive pid straight from toJson, which
        // stores it as a signed integer.
        auto raw = pid->get<std::int64_t>();
        if (raw < std::numeric_limits<std::int32_t>::min() || raw > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        waiter.pid = static_cast<std::int32_t>(raw);
    } else {
        return std::nullopt;
    }
    waiter.deadline = deadline->get<double>();
    return waiter;
}

}  // namespace zr::host
