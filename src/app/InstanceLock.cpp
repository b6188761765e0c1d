#include "app/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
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
    const std::filesystem::path beside = host::applicationPidFile().parent_path() / "zorvika-davurod.socket";
    return beside.native().size() < sizeof(sockaddr_un::sun_path) ? beside : shortSocketFile(beside, "/tmp");
}

std::filesystem::path shortSocketFile(const std::filesystem::path& longFile, const std::filesystem::path& base) {
    // FNV-1a: the same name for the same long path in every build, so that a later start of
    // another version still finds the instance.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : longFile.native()) hash = (hash ^ c) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.socket", static_cast<unsigned long long>(hash));
    const uid_t user = ::geteuid();
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string folder = (base / ("zorvika-davurod-" + std::to_string(user))).string();
        if (attempt > 0) folder += "-" + std::to_string(attempt);
        ::mkdir(folder.c_str(), 0700);
        // Only a folder of this user's, open to nobody else, and not a link: another user may
        // have made the name first.
        struct stat info {};
        if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == user &&
            (info.st_mode & 077) == 0)
            return std::filesystem::path(folder) / name;
    }
    return longFile;
}

}  // namespace zr::app
