#pragma once
// Whole-file reads with a size limit, and atomic whole-file writes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zr::platform {

// The temporary file of an atomic write as its contents are written: every write is checked to
// the last byte (a short or failed write throws), and the furthest byte written is the size
// the file must have before it may take the target's place.
class FileSink {
public:
    FileSink(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Writes all bytes at the position and moves past them. Throws
    // std::filesystem::filesystem_error (a full disk, the file-size limit, an I/O error).
    void write(const void* data, std::size_t size);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
    // The same, for callers inside C libraries: false instead of an exception; error() tells why.
    bool tryWrite(const void* data, std::size_t size) noexcept;
    // Reads up to size bytes at the position (for libraries that read back what they wrote);
    // the count read, or -1.
    long long read(void* data, std::size_t size) noexcept;
    void seek(std::uint64_t position) noexcept { position_ = position; }
    std::uint64_t position() const noexcept { return position_; }
    // One past the furthest byte written.
    std::uint64_t size() const noexcept { return size_; }
    // The errno of the first failed write, or 0.
    int error() const noexcept { return error_; }
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    int fd_;
    std::filesystem::path path_;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
    int error_ = 0;
};

// Whether the commit of an atomic write may replace a file standing at the target.
enum class Overwrite {
    replace,
    // Fail with EEXIST instead, even for a file that appeared after it was checked.
    refuse,
};

struct AtomicWriteOptions {
    // The temporary's name in the target's folder; empty for ".<name>.<random>.tmp".
    std::string temporaryName;
    // Runs once the contents are complete and on disk, just before the rename, and says
    // whether a file at the target may be replaced; an exception from it abandons the write.
    // Without it, a file there is replaced.
    std::function<Overwrite()> beforeCommit;
    // A descriptor of the folder to write in, opened by the caller without following links
    // (openFolderWithoutLinks). The temporary is then made in that very folder and renamed
    // into place there, and the target's name is taken as it stands: a symbolic link found at
    // it, however late it appeared, is replaced and never written through. The path passed to
    // the writer only gives the target's name and names the file in messages.
    int folder = -1;
    // Permission bits a new file may have at most (an output takes no wider ones than its
    // input); a replaced file's mode is kept whatever this says.
    std::optional<std::uint32_t> newFileModeLimit;
};

// Opens a folder by an absolute path in which no component may be a symbolic link: openat2
// with RESOLVE_NO_SYMLINKS where the kernel has it, else a walk from "/" opening each
// component with O_NOFOLLOW. -1 with errno set (ELOOP for a link) when it cannot.
int openFolderWithoutLinks(const std::filesystem::path& folder);
// Opens `name` in the folder for reading without following a link at it; -1 with errno set.
// A regular file only: anything else closes and fails with EINVAL (ELOOP for a link).
int openRegularFileAt(int folder, const std::string& name);

// Whether this process may follow the symbolic link at `link` as a hardened kernel lets it
// (protected symlinks): the link is this user's, or its folder is not both sticky and
// writable by everyone (as /tmp or a shared drive are), or the folder's owner made the link.
// True for anything that is not a link.
bool mayFollowLink(const std::filesystem::path& link);

// The file a write of `path` lands in: the user's own symbolic links at the end of the path are
// followed, so that writing through such a link replaces the file it names and leaves the link
// as it is. A link mayFollowLink refuses (another user's, planted in a shared folder) is never
// followed: throws std::filesystem::filesystem_error with ELOOP, as for too long a chain.
std::filesystem::path ownLinkTarget(const std::filesystem::path& path);

// The one atomic writer. Creates a hidden temporary file in the folder of ownLinkTarget(path)
// (in options.folder when it is given, with no link followed),
// has `contents` fill it through the sink, checks that the file holds exactly what was
// written, flushes it to disk, runs beforeCommit, renames it into place and syncs the folder.
// A replaced file's mode (and owner, where the process may give it) are kept; a new file gets
// 0666 less the umask, narrowed by newFileModeLimit. Any failure removes the temporary and leaves the target as it was.
// Throws std::filesystem::filesystem_error, or what `contents` or beforeCommit throw.
void writeFileAtomically(const std::filesystem::path& path, const std::function<void(FileSink&)>& contents,
                         const AtomicWriteOptions& options = {});

// Whether a file name is one this program gives its temporaries: ".<name>.<12 hex digits>.tmp"
// of the writer above, or ".<UUID>.<extension>" of the image export.
bool isOwnTemporaryName(const std::string& name);

// Removes the temporaries a killed run left in the folder: files of this user named as
// isOwnTemporaryName says, last changed at least `age` ago, that no living process holds open
// (the writer holds its temporary open until it is renamed, so a write in progress in another
// process is never taken for one). Returns how many were removed. The atomic writer calls it
// once per folder and process; at the start, the folders of the photographs worked on are
// swept with no age, so that a save killed a moment ago leaves nothing behind.
int removeStaleTemporaries(const std::filesystem::path& folder, std::chrono::seconds age = std::chrono::hours(1));

// Replaces path with bytes through the atomic writer above. Throws
// std::filesystem::filesystem_error.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Replaces a file the program keeps by a fixed name (its archive, defaults, stores) through the
// atomic writer, never through a link: a symbolic link at the name, or a folder that belongs to
// another user, is refused (ELOOP, EPERM) with a line in the system log; the temporary is made
// and renamed in the folder opened once, so a link planted at the name later is replaced, not
// followed. Throws std::filesystem::filesystem_error, or what `contents` throws.
void writeFixedFileAtomically(const std::filesystem::path& path, const std::function<void(FileSink&)>& contents);
void writeFixedFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Whether this process may write the file or folder, as access(2) with W_OK answers it (so
// a privileged process may write what it does not own). The probe is access(2) unless a test
// stands another in for it; null restores access(2). Any thread; the probe is read each time.
using AccessProbe = int (*)(const char* path, int mode);
void setAccessProbe(AccessProbe probe);
bool mayWrite(const std::filesystem::path& path);

// Renames a file that cannot be used to "<name>.unreadable", or "<name>.unreadable-2", "-3", …
// when that is taken, so that no earlier copy is ever replaced; returns the new name. Throws
// std::filesystem::filesystem_error.
std::filesystem::path moveAside(const std::filesystem::path& file);

enum class ReadStatus { ok, missing, unreadable, tooLarge };

struct FileRead {
    ReadStatus status = ReadStatus::unreadable;
    std::string bytes;  // the contents when ok
};

// Reads the whole file when it holds at most maxBytes; never reads more than maxBytes + 1.
FileRead readFile(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace zr::platform
