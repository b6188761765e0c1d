#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <system_error>
#include <utility>

namespace zr::platform {
namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::system_category()));
}

// Closes the descriptor on every path out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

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
std::string temporaryName(const std::string& name) {
    constexpr std::size_t nameLimit = 255;
    constexpr std::size_t overhead = 1 + 1 + 12 + 4;
    std::size_t keep = std::min(name.size(), nameLimit - overhead);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return "." + name.substr(0, keep) + "." + randomSuffix() + ".tmp";
}

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void syncDirectory(const std::filesystem::path& directory) {
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The rename has happened; a folder that cannot be synced is not worth failing the write.
    if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path directory = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::filesystem::path temporary;
    int raw = -1;
    for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
        temporary = directory / temporaryName(path.filename().string());
        raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST) fail("cannot create a temporary file", temporary, errno);
    }
    if (raw < 0) fail("cannot create a temporary file", temporary, EEXIST);
    FileDescriptor fd(raw);
    try {
        struct stat existing {};
        if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) ::fchmod(fd.get(), existing.st_mode & 07777);
        writeAll(fd.get(), bytes, temporary);
        if (::fsync(fd.get()) != 0) fail("cannot flush", temporary, errno);
        if (::close(fd.release()) != 0) fail("cannot close", temporary, errno);
        if (::rename(temporary.c_str(), path.c_str()) != 0) fail("cannot replace", path, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncDirectory(directory);
}

FileRead readFile(const std::filesystem::path& path, std::size_t maxBytes) {
    // Non-blocking, so that a named pipe posing as a file cannot hang the caller.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return {errno == ENOENT ? ReadStatus::missing : ReadStatus::unreadable, {}};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {ReadStatus::unreadable, {}};
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) return {ReadStatus::tooLarge, {}};
    std::string bytes;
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
