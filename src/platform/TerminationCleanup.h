#pragma once
// Temporary files that must not outlive the process: an atomic write in flight registers its
// hidden temporary here, and a run that installs the cleanup removes them when SIGINT, SIGTERM
// or SIGHUP ends it, so an interrupted write leaves neither a stray file nor a changed original.
#include <filesystem>

namespace zr::platform {

// Registers a temporary file for the life of the object (at most 64 at once; beyond that the
// file is simply not registered). Not copyable.
class PendingTemporary {
public:
    explicit PendingTemporary(const std::filesystem::path& file) noexcept;
    ~PendingTemporary();
    PendingTemporary(const PendingTemporary&) = delete;
    PendingTemporary& operator=(const PendingTemporary&) = delete;

private:
    int slot_ = -1;
};

// From now on SIGINT, SIGTERM and SIGHUP remove the registered temporaries, then end the process by the
// same signal (its status tells the parent which). Idempotent.
void installTerminationCleanup();

}  // namespace zr::platform
