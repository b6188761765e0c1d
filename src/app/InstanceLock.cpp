/*
 * Finds out whether this process is the one instance and where that instance's socket lies. Taking
 * the lock opens the folder, then the file relative to it, then tries flock without waiting. The
 * socket sits beside the lock when its path is short enough; otherwise it goes in a private folder
 * under /tmp whose path is kept in a record. A record is believed only after its text and the
 * folder's owner and mode have been checked. The listening side may make that folder, while the
 * side that looks for the instance only reads.
 */
#include "app/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "host/files/ApplicationInstance.h"
#include "platform/FileDescriptor.h"
#include "platform/Files.h"
#include "platform/SystemLog.h"

namespace zr::app {
namespace {

constexpr const char* socketName = "zorvika-davurod.socket";
constexpr const char* socketRecordName = "zorvika-davurod.socket-path";

// The longest socket path bind(2) and QLocalServer both take: QLocalServer's "Name error"
// begins one byte short of the field less its zero.
constexpr std::size_t longestSocketPath = sizeof(sockaddr_un::sun_path) - 2;

// Opens the lock file without following a link at its name. Anything but a regular file there
// (a link, a pipe, a device) is logged and replaced by a new empty file: it is never opened.
int openLockFile(int folder, const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    // Three tries, since something can be put at the name again between the unlink and the next
    // open.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd;
        do {
            // O_NOFOLLOW makes a link fail with ELOOP. O_CLOEXEC keeps a program started by exec
            // from inheriting the descriptor, which would hold the flock beyond this process's
            // end.
            fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          0600);
        } while (fd < 0 && errno == EINTR);
        struct stat info {};
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
        // ELOOP means a link, ENXIO can mean a socket and EISDIR a folder at the name, so these go
        // on to the replacement. Another error, such as EACCES, gives up and leaves the name
        // alone.
        if (fd < 0 && errno != ELOOP && errno != ENXIO && errno != EISDIR) return -1;
        if (fd >= 0) ::close(fd);
        platform::systemLog("the instance lock " + file.string() +
                            " is not a plain file (a link or another kind): replaced, not followed");
        // Flag 0 removes no folder, so a folder at the name ends the tries here with -1. ENOENT is
        // no failure: the name is already free.
        if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) return -1;
    }
    return -1;
}

// A folder of this user's alone: a real folder (not a link), owned by this user, open to nobody
// else.
bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    // lstat looks at the name itself, so a link to a folder fails S_ISDIR. For the mode, 0700 &
    // 077 is 0 and passes, while 0750 & 077 is 050 and fails.
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

// A failure does not stop privateSocketFile, which returns its path all the same; a later start
// may then have no record to find that path by.
void writeRecord(const std::filesystem::path& record, const std::string& text) {
    platform::FileDescriptor folder(::open(record.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return;
    platform::AtomicWriteOptions options;
    options.folder = folder.get();
    try {
        platform::writeFileAtomically(record, [&text](platform::FileSink& sink) { sink.write(text); }, options);
    } catch (const std::exception& error) {
        platform::systemLog(std::string("cannot record the instance's socket: ") + error.what());
    }
}

}  // namespace

InstanceLock::InstanceLock(const std::filesystem::path& file) : file_(file) { tryAgain(); }

InstanceLock::~InstanceLock() {
    // Closing releases the lock, but the file stays. If it were unlinked, a process that had
    // already opened it could lock the old file while another locks a new one of the same name.
    if (fd_ >= 0) ::close(fd_);
}

bool InstanceLock::tryAgain() {
    // A second open would have a lock state of its own, and its flock would conflict with the one
    // this object already holds.
    if (fd_ >= 0) return true;
    std::error_code ignored;
    // The error can be ignored because the open that follows fails when the folder is not there.
    std::filesystem::create_directories(file_.parent_path(), ignored);
    platform::FileDescriptor folder(::open(file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return false;
    const int fd = openLockFile(folder.get(), file_);
    if (fd < 0) return false;
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return false;
    }
    // The descriptor is kept open from here on, as the lock lasts only as long as it does.
    fd_ = fd;
    return true;
}

std::filesystem::path instanceLockFile() { return host::applicationPidFile().parent_path() / "zorvika-davurod.lock"; }

std::filesystem::path instanceSocketFile() {
    const std::filesystem::path folder = host::applicationPidFile().parent_path();
    const std::filesystem::path beside = folder / socketName;
    // The size counts bytes, without the ending zero. The socket's name takes 22 and the slash
    // one, so on Linux a folder path of up to 83 bytes still fits the limit of 106.
    if (beside.native().size() <= longestSocketPath) return beside;
    const std::filesystem::path recorded = recordedPrivateSocketFile(folder / socketRecordName, "/tmp");
    return recorded.empty() ? beside : recorded;
}

std::filesystem::path listeningSocketFile() {
    const std::filesystem::path folder = host::applicationPidFile().parent_path();
    const std::filesystem::path beside = folder / socketName;
    if (beside.native().size() <= longestSocketPath) return beside;
    // Unlike the lookup in instanceSocketFile, this can make a folder and write the record.
    const std::filesystem::path chosen = privateSocketFile(folder / socketRecordName, "/tmp");
    return chosen.empty() ? beside : chosen;
}

std::filesystem::path recordedPrivateSocketFile(const std::filesystem::path& record,
                                                const std::filesystem::path& base) {
    platform::FileDescriptor folder(::open(record.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return {};
    platform::FileDescriptor fd(platform::openRegularFileAt(folder.get(), record.filename().string()));
    if (fd.get() < 0) return {};
    // The longest record accepted on Linux is 106 bytes and a newline. The buffer holds 109, so a
    // longer record shows itself: it either lacks the newline at the end of what was read or gives
    // a path above the limit.
    char bytes[sizeof(sockaddr_un::sun_path) + 1];
    ssize_t got;
    do {
        got = ::read(fd.get(), bytes, sizeof bytes);
    } while (got < 0 && errno == EINTR);
    // got is tested first because an empty file or a failed read has no last byte to look at. A
    // missing newline marks a record that is incomplete or too long.
    if (got <= 1 || bytes[got - 1] != '\n') return {};
    const std::filesystem::path socket(std::string(bytes, static_cast<std::size_t>(got - 1)));
    // Only a folder directly under the base, by the name this program gives them, and private.
    const std::string folderName = socket.parent_path().filename().string();
    // /tmp/zorvika-davurod-1000-Ab3xYz/zorvika-davurod.socket passes the text checks; the same
    // path one folder deeper does not, as its parent's parent is no longer /tmp. The folder itself
    // is looked at last.
    if (socket.native().size() > longestSocketPath || socket.filename() != socketName ||
        socket.parent_path().parent_path() != base || folderName.rfind("zorvika-davurod-", 0) != 0 ||
        !isPrivateFolder(socket.parent_path()))
        return {};
    return socket;
}

std::filesystem::path privateSocketFile(const std::filesystem::path& record, const std::filesystem::path& base) {
    // Taking the recorded folder again keeps the path the same after a crash and leaves no second
    // folder behind.
    if (std::filesystem::path recorded = recordedPrivateSocketFile(record, base); !recorded.empty()) return recorded;
    // mkdtemp: a random name, made 0700 by this call alone, so another user can neither guess
    // it beforehand nor have made it first.
    std::string pattern = (base / ("zorvika-davurod-" + std::to_string(::geteuid()) + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the six X's, so from here on pattern is the real
    // folder's path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        platform::systemLog("cannot make a private folder for the instance's socket under " + base.string());
        return {};
    }
    // For user 1000 under /tmp the folder takes 32 bytes and the slash and name 23: 55 in all,
    // well within the limit.
    const std::filesystem::path socket = std::filesystem::path(pattern) / socketName;
    writeRecord(record, socket.string() + "\n");
    return socket;
}

void removePrivateSocketFolder(const std::filesystem::path& socketFile, const std::filesystem::path& record,
                               const std::filesystem::path& base) {
    // Only an exact match with a record that still passes its checks allows removal, so a socket
    // beside the lock is left alone.
    if (socketFile.empty() || recordedPrivateSocketFile(record, base) != socketFile) return;
    std::error_code ignored;
    // The socket goes before its folder because rmdir takes only an empty one; a foreign file
    // inside therefore keeps the folder in place.
    std::filesystem::remove(socketFile, ignored);
    if (::rmdir(socketFile.parent_path().c_str()) != 0)
        platform::systemLog("cannot remove the instance's socket folder " + socketFile.parent_path().string());
    // The record goes last, so a process that ends midway still leaves the folder's name to be
    // found. It goes even when the folder could not be removed.
    std::filesystem::remove(record, ignored);
}

void removePrivateSocketFolder(const std::filesystem::path& socketFile) {
    removePrivateSocketFolder(socketFile, host::applicationPidFile().parent_path() / socketRecordName, "/tmp");
}

}  // namespace zr::app
