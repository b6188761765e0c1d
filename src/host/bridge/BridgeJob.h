#pragma once
// One job a host plug-in submitted, as the job table keeps it (in memory, main thread only).
#include <optional>
#include <string>

#include "desktop/Clock.h"

namespace zr::host::bridge {

struct BridgeJob {
    // "queued", "processing", "editing", "done", "failed" or "cancelled".
    std::string status = "queued";
    // 0 until a background job is done, then 1; interactive jobs stay at 0.
    double progress = 0;
    // The failure text, or the message an edit session ended with.
    std::optional<std::string> message;
    // The output as the host sent it, standardized (not the resolved path).
    std::string output;
    bool interactive = false;
    // When it reached "done", "failed" or "cancelled", on the bridge's clock.
    std::optional<desktop::Clock::Duration> finishedAt;

    friend bool operator==(const BridgeJob&, const BridgeJob&) = default;

    bool isFinished() const { return finishedAt.has_value(); }
};

}  // namespace zr::host::bridge
