/*
 * Wires the edit verb to the real system; the executable's path is read once and given to both the
 * launcher and the instance lookup, so that both mean the same program.
 */
#include "cli/EditServices.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "host/files/ApplicationInstance.h"
#include "host/files/EditSessionFiles.h"

namespace zr::cli {
namespace {

class PidFileInstances : public RunningApplications {
public:
    explicit PidFileInstances(std::filesystem::path executable) : executable_(std::move(executable)) {}
    // Asked anew on every call, so each poll sees instances come and go.
    std::set<std::int32_t> processIDs() override { return host::runningApplicationPIDs(executable_); }

private:
    std::filesystem::path executable_;
};

}  // namespace

EditServices EditServices::system() {
    std::filesystem::path executable = host::currentExecutable();
    EditServices services;
    services.launcher = std::make_shared<DetachedLauncher>(executable);
    services.running = std::make_shared<PidFileInstances>(executable);
    services.now = host::secondsSince1970;
    // A duration in double keeps fractions: 0.25 sleeps a quarter of a second.
    services.sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
    services.ownPID = static_cast<std::int32_t>(::getpid());
    return services;
}

}  // namespace zr::cli
