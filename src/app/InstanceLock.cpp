#include "app/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "host/files/ApplicationInstance.h"

namespace zr::app {

InstanceLock::InstanceLock(const std::filesystem::path& file) : file_(file) { tryAgain(); }

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool InstanceLock::tryAgain() {
    if (fd_ >= 0) return true;
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    int fd;
    do {
        fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

std::filesystem::path instanceLockFile() { return host::applicationPidFile().parent_path() / "zorvika-davurod.lock"; }

std::filesystem::path instanceSocketFile() {
    return host::applicationPidFile().parent_path() / "zorvika-davurod.socket";
}

}  // namespace zr::app
