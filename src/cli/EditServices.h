#pragma once
// What the edit verb talks to outside its session files: the application's starts, its running
// instances, the clock. Tests replace every part.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "cli/ApplicationLauncher.h"

namespace zr::cli {

// The process ids of the running application.
class RunningApplications {
public:
    virtual ~RunningApplications() = default;
    virtual std::set<std::int32_t> processIDs() = 0;
};

struct EditServices {
    std::shared_ptr<ApplicationLauncher> launcher;
    std::shared_ptr<RunningApplications> running;
    std::function<double()> now;  // seconds since 1970
    std::function<void(double seconds)> sleep;
    std::int32_t ownPID = 0;

    // This executable started detached, instances found through the PID file, the system clock.
    static EditServices system();
};

}  // namespace zr::cli
