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

// A Unix socket's path holds at most 107 bytes, and QLocalServer refuses the 107th: a path of
// more than 106 bytes is replaced by a socket in a private folder under /tmp, of this user's alone (mode 0700) and
// with a random name, which the instance records beside the lock ("zorvika-davurod.socket-path").
//
// Where a later start finds the instance: the socket beside the lock, or the recorded private
// one while its folder is still this user's alone.
std::filesystem::path instanceSocketFile();
// Where the instance listens: as above, making (or taking again) the private folder when needed.
std::filesystem::path listeningSocketFile();

// The recorded private socket under `base`, when the record names a folder there that is this
// user's alone (not a link, mode 0700); none otherwise.
std::filesystem::path recordedPrivateSocketFile(const std::filesystem::path& record, const std::filesystem::path& base);
// The recorded one, or one in a new folder under `base` that is then recorded; empty when no
// folder can be made.
std::filesystem::path privateSocketFile(const std::filesystem::path& record, const std::filesystem::path& base);

// Once the instance has stopped listening: when `socketFile` is the private socket recorded in
// `record` under `base`, its folder goes, with the socket and the record, so that nothing of it
// outlives the application. Anything else is left as it is.
void removePrivateSocketFolder(const std::filesystem::path& socketFile, const std::filesystem::path& record,
                               const std::filesystem::path& base);
// The same for the instance's own record and /tmp.
void removePrivateSocketFolder(const std::filesystem::path& socketFile);

}  // namespace zr::app
