#pragma once
// The lock that makes one process per user the application: an flock'd file beside the PID
// file. The kernel lets go of it when the holder ends in any way (kill -9 included), so a
// crashed instance never blocks the next start.
#include <filesystem>

namespace zr::app {

class InstanceLock {
public:
    // Tries once, without waiting. The folder is made when missing.
    explicit InstanceLock(const std::filesystem::path& file);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // This process holds the lock.
    bool held() const { return fd_ >= 0; }
    // Tries again when not held; true once held.
    bool tryAgain();

private:
    std::filesystem::path file_;
    int fd_ = -1;
};

// zorvika-davurod.lock, zorvika-davurod.socket: beside host::applicationPidFile().
std::filesystem::path instanceLockFile();
// A Unix socket's path holds at most 107 bytes: a longer one is replaced by a short name under
// "/tmp/zorvika-davurod-<uid>" (a folder of this user's, mode 0700), one name per long path.
std::filesystem::path instanceSocketFile();
// That short name under `base`; `longFile` itself when no private folder can be had there.
std::filesystem::path shortSocketFile(const std::filesystem::path& longFile, const std::filesystem::path& base);

}  // namespace zr::app
