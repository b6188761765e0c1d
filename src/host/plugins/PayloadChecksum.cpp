/*
 * Computes SHA-256 digests, as hex text, of byte strings, single files and whole folders. For a
 * folder, payloadChecksum takes the sorted list from regularFilesBelow and feeds each relative
 * path, then that file's bytes through addFile, into one digest, so the order in which the disk
 * lists entries does not matter. A listing or a read that fails gives none, not the digest of a
 * part.
 */
#include "host/plugins/PayloadChecksum.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <new>
#include <system_error>

#include "platform/Sha256.h"

namespace zr::host::plugins {
namespace {

// Feeds the file's bytes; false when it cannot be opened or read to its end.
bool addFile(platform::Sha256Stream& digest, const std::filesystem::path& file) {
    // Non-blocking, so that a named pipe put in a file's place cannot hang the caller.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    // Asked of the open descriptor and not of the path, so the file checked is the file read even
    // if the path is replaced in between.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    std::array<unsigned char, 1 << 16> buffer;
    bool ok = true;
    for (;;) {
        ssize_t count = ::read(fd, buffer.data(), buffer.size());
        // A signal can interrupt a read before any byte arrives; it is simply repeated.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) ok = false;
        // Zero is the end of the file and leaves ok true. After an error the digest already holds
        // part of the file, so the callers drop it.
        if (count <= 0) break;
        digest.add(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(fd);
    return ok;
}

bool isHiddenName(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

}  // namespace

std::optional<std::vector<std::string>> regularFilesBelow(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
    if (error) return std::nullopt;
    const std::string base = folder.lexically_normal().string();
    // Ends in a slash whether or not the folder was given with one: for /p/x and /p/x/ alike it is
    // /p/x/, so /p/x/a/b.js is cut to a/b.js.
    const std::string prefix = base.ends_with('/') ? base : base + "/";
    std::vector<std::string> files;
    for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (error) return std::nullopt;
        const fs::directory_entry& entry = *walk;
        if (isHiddenName(entry.path())) {
            // A hidden folder is skipped with everything below it.
            walk.disable_recursion_pending();
            continue;
        }
        std::error_code statusError;
        const fs::file_status status = entry.symlink_status(statusError);
        if (statusError || !fs::is_regular_file(status)) continue;
        const std::string path = entry.path().lexically_normal().string();
        if (path.starts_with(prefix)) files.push_back(path.substr(prefix.size()));
    }
    // An iterator that fails to advance becomes the end iterator, so the loop can finish on an
    // error; without this test a partial list would pass for a whole one.
    if (error) return std::nullopt;
    // std::string orders by unsigned bytes.
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::string> payloadChecksum(const std::filesystem::path& folder) {
    const auto files = regularFilesBelow(folder);
    if (!files || files->empty()) return std::nullopt;
    platform::Sha256Stream digest;
    for (const std::string& relative : *files) {
        digest.add(relative.data(), relative.size());
        // Opened by the path just listed, so a file removed since the listing makes the whole
        // checksum none.
        if (!addFile(digest, folder / relative)) return std::nullopt;
    }
    return platform::hexText(digest.finish());
}

std::string sha256Hex(std::string_view bytes) {
    platform::Sha256Stream digest;
    digest.add(bytes.data(), bytes.size());
    return platform::hexText(digest.finish());
}

std::optional<std::string> fileSha256Hex(const std::filesystem::path& file) {
    platform::Sha256Stream digest;
    if (!addFile(digest, file)) return std::nullopt;
    return platform::hexText(digest.finish());
}

std::string trimmedText(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // Always found, since a character that is not blank exists by now: in "  ab\n" first is 2 and
    // last is 3, which gives the 2 characters "ab".
    const std::size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace zr::host::plugins
