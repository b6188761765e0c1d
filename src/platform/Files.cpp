#include "platform/Files.h"
#include "platform/FileDescriptor.h"

#include "platform/SystemLog.h"
#include "platform/TerminationCleanup.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <random>
#include <system_error>
#include <utility>

namespace zr::platform {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::system_category()));
}

std::string randomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix(12, '0');
    std::uint64_t bits = generator();
    for (char& c : suffix) {
        c = digits[bits & 15];
        bits >>= 4;
    }
    return suffix;
}

// ".<name>.<random>.tmp", within the file system's 255-byte limit on a name: a long target
// name is cut, at a character boundary, to leave room for the rest.
std::string makeTemporaryName(const std::string& name) {
    constexpr std::size_t nameLimit = 255;
    constexpr std::size_t overhead = 1 + 1 + 12 + 4;
    std::size_t keep = std::min(name.size(), nameLimit - overhead);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return "." + name.substr(0, keep) + "." + randomSuffix() + ".tmp";
}

// The replaced file's mode, and its owner where the process may set it; only a regular file
// standing at the name (a link there is not followed).
bool takeOverPermissions(int folder, const std::string& name, int fd) {
    struct stat old {};
    if (::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode)) return false;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Only the owner's group may be ours to give; the mode is what matters most.
        [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    ::fchmod(fd, old.st_mode & 07777);
    return true;
}

// A new file's mode (0666 less the umask, as created) narrowed to the bits allowed.
void narrowNewFileMode(int fd, std::uint32_t allowed, const std::filesystem::path& temporary) {
    struct stat created {};
    if (::fstat(fd, &created) != 0) fail("cannot measure", temporary, errno);
    const mode_t narrowed = created.st_mode & 07777 & static_cast<mode_t>(allowed);
    if (narrowed != (created.st_mode & 07777) && ::fchmod(fd, narrowed) != 0)
        fail("cannot set the mode of", temporary, errno);
}

// rename(2) within the folder that never replaces: renameat2 where the file system has it,
// otherwise a hard link (which fails on an existing name) and the removal of the temporary
// name; on a file system with neither (FAT drives, some network shares), a look just before
// a plain rename.
int renameWithoutReplacing(int folder, const std::string& from, const std::string& to) {
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) == 0) {
        ::unlinkat(folder, from.c_str(), 0);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return -1;
    struct stat existing {};
    if (::fstatat(folder, to.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(folder, from.c_str(), folder, to.c_str());
}

bool isHex(char c, bool upper) {
    return (c >= '0' && c <= '9') || (upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f'));
}

// ".<UUID>.<extension>": the UUID in upper-case standard form, an extension of 1 to 8 letters
// or digits.
bool isExportTemporaryName(const std::string& name) {
    constexpr std::size_t uuidLength = 36;
    if (name.size() < 1 + uuidLength + 2 || name[0] != '.' || name[1 + uuidLength] != '.') return false;
    for (std::size_t i = 0; i < uuidLength; ++i) {
        const char c = name[1 + i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !isHex(c, true)) return false;
    }
    const std::string extension = name.substr(2 + uuidLength);
    if (extension.size() > 8) return false;
    for (char c : extension)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

// ".<name>.<12 hex digits>.tmp", the name not empty.
bool isWriterTemporaryName(const std::string& name) {
    constexpr std::size_t tail = 1 + 12 + 4;
    if (name.size() < 1 + 1 + tail || name[0] != '.' || name.compare(name.size() - 4, 4, ".tmp") != 0) return false;
    const std::size_t dot = name.size() - tail;
    if (name[dot] != '.') return false;
    for (std::size_t i = dot + 1; i < dot + 13; ++i)
        if (!isHex(name[i], false)) return false;
    return true;
}

using FileKey = std::pair<dev_t, ino_t>;

// The files among `wanted` that some process holds open, from the descriptors listed under
// /proc (those of processes this user may look into).
std::set<FileKey> heldOpen(const std::set<FileKey>& wanted) {
    std::set<FileKey> held;
    std::error_code error;
    for (std::filesystem::directory_iterator process("/proc", error), end; !error && process != end;
         process.increment(error)) {
        const std::string pid = process->path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code listing;
        for (std::filesystem::directory_iterator fd(process->path() / "fd", listing), fdEnd; !listing && fd != fdEnd;
             fd.increment(listing)) {
            struct stat info {};
            if (::stat(fd->path().c_str(), &info) != 0) continue;
            const FileKey key{info.st_dev, info.st_ino};
            if (wanted.count(key)) held.insert(key);
        }
    }
    return held;
}

// Folders already swept by this process.
struct SweptFolders {
    std::mutex lock;
    std::set<std::string> folders;
};

bool firstSweepOf(const std::filesystem::path& folder) {
    static SweptFolders swept;
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, error);
    std::lock_guard guard(swept.lock);
    return swept.folders.insert((error ? folder : canonical).string()).second;
}

}  // namespace

bool isOwnTemporaryName(const std::string& name) { return isExportTemporaryName(name) || isWriterTemporaryName(name); }

int removeStaleTemporaries(const std::filesystem::path& folder, std::chrono::seconds age) {
    const std::time_t now = std::time(nullptr);
    std::map<FileKey, std::filesystem::path> stale;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (!isOwnTemporaryName(entry->path().filename().string())) continue;
        struct stat info {};
        if (::lstat(entry->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (now - info.st_mtime < age.count()) continue;
        stale.emplace(FileKey{info.st_dev, info.st_ino}, entry->path());
    }
    if (stale.empty()) return 0;
    std::set<FileKey> wanted;
    for (const auto& [key, path] : stale) wanted.insert(key);
    const std::set<FileKey> held = heldOpen(wanted);
    int removed = 0;
    for (const auto& [key, path] : stale)
        if (!held.count(key) && ::unlink(path.c_str()) == 0) ++removed;
    return removed;
}

void FileSink::write(const void* data, std::size_t size) {
    if (!tryWrite(data, size)) fail("cannot write", path_, error_);
}

bool FileSink::tryWrite(const void* data, std::size_t size) noexcept {
    if (error_ != 0) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        ssize_t written = ::pwrite(fd_, bytes, size, static_cast<off_t>(position_));
        if (written < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        if (written == 0) {
            error_ = EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        position_ += static_cast<std::uint64_t>(written);
        size_ = std::max(size_, position_);
    }
    return true;
}

long long FileSink::read(void* data, std::size_t size) noexcept {
    for (;;) {
        ssize_t got = ::pread(fd_, data, size, static_cast<off_t>(position_));
        if (got < 0 && errno == EINTR) continue;
        if (got > 0) position_ += static_cast<std::uint64_t>(got);
        return got;
    }
}

bool mayFollowLink(const std::filesystem::path& link) {
    struct stat info {};
    if (::lstat(link.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    if (info.st_uid == ::geteuid()) return true;
    const std::filesystem::path parent = link.parent_path().empty() ? std::filesystem::path(".") : link.parent_path();
    struct stat folder {};
    if (::stat(parent.c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || folder.st_uid == info.st_uid;
}

std::filesystem::path ownLinkTarget(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    // As many links as the kernel follows.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        if (!mayFollowLink(current)) fail("refusing to follow another user's symbolic link", current, ELOOP);
        std::error_code error;
        std::filesystem::path next = std::filesystem::read_symlink(current, error);
        if (error) return current;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    fail("too many levels of symbolic links", path, ELOOP);
}

void writeFileAtomically(const std::filesystem::path& path, const std::function<void(FileSink&)>& contents,
                         const AtomicWriteOptions& options) {
    const bool givenFolder = options.folder >= 0;
    const std::filesystem::path target = givenFolder ? path : ownLinkTarget(path);
    const std::string name = target.filename().string();
    std::filesystem::path directory = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    // A folder given by descriptor is swept by its owner, not through a path that may have changed.
    if (!givenFolder && firstSweepOf(directory)) removeStaleTemporaries(directory);
    FileDescriptor openedFolder(givenFolder ? -1 : ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int folder = givenFolder ? options.folder : openedFolder.get();
    if (folder < 0) fail("cannot create a temporary file", directory, errno);

    std::string temporaryName;
    int raw = -1;
    for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
        temporaryName = options.temporaryName.empty() ? makeTemporaryName(name) : options.temporaryName;
        raw = ::openat(folder, temporaryName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (raw < 0 && (errno != EEXIST || !options.temporaryName.empty())) {
            fail("cannot create a temporary file", directory / temporaryName, errno);
        }
    }
    const std::filesystem::path temporary = directory / temporaryName;
    if (raw < 0) fail("cannot create a temporary file", temporary, EEXIST);
    FileDescriptor fd(raw);
    // Until it is renamed, an interrupted run removes it (its own unlink after the rename finds nothing).
    const PendingTemporary pending(temporary);
    try {
        if (!takeOverPermissions(folder, name, fd.get()) && options.newFileModeLimit)
            narrowNewFileMode(fd.get(), *options.newFileModeLimit, temporary);
        FileSink sink(fd.get(), temporary);
        contents(sink);
        if (sink.error() != 0) fail("cannot write", temporary, sink.error());
        // Whatever a library said about its writes, the file must hold every byte of them.
        struct stat written {};
        if (::fstat(fd.get(), &written) != 0) fail("cannot measure", temporary, errno);
        if (static_cast<std::uint64_t>(written.st_size) != sink.size()) fail("cannot write", temporary, EIO);
        if (::fsync(fd.get()) != 0) fail("cannot flush", temporary, errno);
        // Held open until it has its name, so that a sweep by another process (a start of the
        // application) never takes a write in progress for an abandoned one.
        const FileDescriptor held(::dup(fd.get()));
        if (::close(fd.release()) != 0) fail("cannot close", temporary, errno);
        Overwrite overwrite = options.beforeCommit ? options.beforeCommit() : Overwrite::replace;
        if (overwrite == Overwrite::replace) {
            if (::renameat(folder, temporaryName.c_str(), folder, name.c_str()) != 0)
                fail("cannot replace", target, errno);
        } else if (renameWithoutReplacing(folder, temporaryName, name) != 0) {
            fail("cannot move into place", target, errno);
        }
    } catch (...) {
        ::unlinkat(folder, temporaryName.c_str(), 0);
        throw;
    }
    // The rename has happened; a folder that cannot be synced is not worth failing the write.
    ::fsync(folder);
}

int openFolderWithoutLinks(const std::filesystem::path& folder) {
    if (!folder.is_absolute()) {
        errno = EINVAL;
        return -1;
    }
#ifdef SYS_openat2
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long opened = ::syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how);
    if (opened >= 0) return static_cast<int>(opened);
    // Kernels before 5.6 (and some sandboxes) lack it: the walk below does the same.
    if (errno != ENOSYS && errno != EPERM) return -1;
#endif
    FileDescriptor current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.get() < 0) return -1;
    for (const std::filesystem::path& part : folder.relative_path()) {
        const std::string component = part.string();
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            errno = EINVAL;
            return -1;
        }
        FileDescriptor next(
            ::openat(current.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) return -1;
        current = std::move(next);
    }
    return current.release();
}

int openRegularFileAt(int folder, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    // Non-blocking, so that a named pipe put in its place cannot hang the caller.
    FileDescriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return -1;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return -1;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // Reads from here on block as usual.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd.release();
}

std::filesystem::path moveAside(const std::filesystem::path& file) {
    const std::string base = file.string() + ".unreadable";
    for (int n = 1;; ++n) {
        std::filesystem::path aside = n == 1 ? base : base + "-" + std::to_string(n);
        int result = ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without no-replace renames: look first.
            std::error_code ignored;
            if (std::filesystem::exists(std::filesystem::symlink_status(aside, ignored))) {
                errno = EEXIST;
            } else {
                result = ::rename(file.c_str(), aside.c_str());
            }
        }
        if (result == 0) return aside;
        if (errno == EEXIST && n < 1000) continue;
        throw std::filesystem::filesystem_error("cannot set the unreadable file aside", file, aside,
                                                std::error_code(errno, std::generic_category()));
    }
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    writeFileAtomically(path, [bytes](FileSink& sink) { sink.write(bytes); });
}

void writeFixedFileAtomically(const std::filesystem::path& path, const std::function<void(FileSink&)>& contents) {
    const std::filesystem::path directory = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") fail("cannot write", path, EINVAL);
    FileDescriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) fail("cannot open the folder of", path, errno);
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0) fail("cannot open the folder of", path, errno);
    // Another user could swap what stands in a folder of theirs between the look and the write.
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        systemLog("refusing to write " + path.string() + ": its folder belongs to another user");
        fail("refusing to write into another user's folder", path, EPERM);
    }
    if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
        systemLog("refusing to write " + path.string() + " through the symbolic link there");
        fail("refusing to write through a symbolic link", path, ELOOP);
    }
    if (firstSweepOf(directory)) removeStaleTemporaries(directory);
    AtomicWriteOptions options;
    options.folder = folder.get();
    writeFileAtomically(path, contents, options);
}

void writeFixedFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    writeFixedFileAtomically(path, [bytes](FileSink& sink) { sink.write(bytes); });
}

namespace {
std::atomic<AccessProbe> accessProbe{nullptr};
}  // namespace

void setAccessProbe(AccessProbe probe) { accessProbe.store(probe); }

bool mayWrite(const std::filesystem::path& path) {
    const AccessProbe probe = accessProbe.load();
    return (probe ? probe : &::access)(path.c_str(), W_OK) == 0;
}

FileRead readFile(const std::filesystem::path& path, std::size_t maxBytes) {
    // Non-blocking, so that a named pipe posing as a file cannot hang the caller.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return {errno == ENOENT ? ReadStatus::missing : ReadStatus::unreadable, {}};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {ReadStatus::unreadable, {}};
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) return {ReadStatus::tooLarge, {}};
    std::string bytes;
    // Sized once: growing by doubling would hold up to twice the file at its end.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return {ReadStatus::unreadable, {}};
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        // The file may have grown since it was measured.
        if (bytes.size() > maxBytes) return {ReadStatus::tooLarge, {}};
    }
    return {ReadStatus::ok, std::move(bytes)};
}

}  // namespace zr::platform
