#pragma once
// The edit verb: hand one photograph to the windowed application and wait until it is saved,
// cancelled or fails there, delivering the session again when the application went away.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "cli/ApplicationLauncher.h"
#include "cli/CommandLineRequest.h"
#include "cli/PrintLine.h"

namespace zr::cli {

// The process ids of the running application.
class RunningApplications {
public:
    virtual ~RunningApplications() = default;
    virtual std::set<std::int32_t> processIDs() = 0;
};

// What the edit verb talks to outside its session files; tests replace every part.
struct EditServices {
    std::shared_ptr<ApplicationLauncher> launcher;
    std::shared_ptr<RunningApplications> running;
    std::function<double()> now;                 // seconds since 1970
    std::function<void(double seconds)> sleep;
    std::int32_t ownPID = 0;

    // This executable started detached, instances found through the PID file, the system clock.
    static EditServices system();
};

inline constexpr const char* editSessionURLPrefix = "zorvika-retouch://session/";
inline constexpr double editPollInterval = 0.25;  // seconds

// Exit codes: 0 saved, 1 error, 3 cancelled, 5 timed out, 64 usage. Prints exactly one line.
int runEdit(const CommandLineRequest& request, EditServices& services, const PrintLine& print);

// A path with "." and ".." segments removed and no trailing slash; nothing is resolved on disk.
std::filesystem::path standardizedPath(const std::filesystem::path& path);

}  // namespace zr::cli
