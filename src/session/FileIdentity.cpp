/*
 * Identifies a file by one stat of its standardised path; a later check takes a fresh identity and
 * compares every field.
 */
#include "session/FileIdentity.h"

#include <sys/stat.h>

#include "session/StandardizedPath.h"

namespace zr::session {

std::optional<FileIdentity> FileIdentity::of(const std::filesystem::path& url) {
    FileIdentity identity;
    identity.path = standardizedPath(url);
    struct stat status {};
    // stat follows a link, so the path is the link's own while size, time and inode are its
    // target's.
    if (::stat(identity.path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    identity.size = static_cast<std::int64_t>(status.st_size);
    // Widened before multiplying: 2 s and 5 ns give 2000000005.
    identity.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    identity.device = static_cast<std::int64_t>(status.st_dev);
    return identity;
}

bool FileIdentity::matches(const std::filesystem::path& url) const {
    const auto now = of(url);
    return now && *now == *this;
}

}  // namespace zr::session
