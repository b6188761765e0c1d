#pragma once
// waiter.json: which process waits for a session, and until when.
#include <cstdint>
#include <optional>

#include "platform/Json.h"

namespace zr::host {

struct EditSessionWaiter {
    std::int32_t pid = 0;
    double deadline = 0;  // seconds since 1970

    friend bool operator==(const EditSessionWaiter&, const EditSessionWaiter&) = default;

    platform::ordered_json toJson() const;
    // None unless both keys hold numbers of the right kind (the pid a 32-bit integer).
    static std::optional<EditSessionWaiter> fromJson(const platform::ordered_json& value);
};

}  // namespace zr::host
