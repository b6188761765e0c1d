#pragma once
// Proof that the file on disk is still the one that was opened: its standardised path, size,
// modification time to the nanosecond, inode and device.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zr::session {

struct FileIdentity {
    std::string path;           // standardised, links not followed
    std::int64_t size = 0;      // bytes
    std::int64_t modified = 0;  // nanoseconds since the epoch
    std::uint64_t inode = 0;
    std::int64_t device = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;

    // None when the path cannot be read or is not a regular file.
    static std::optional<FileIdentity> of(const std::filesystem::path& url);
    // Whether `url` still names this very file, unchanged.
    bool matches(const std::filesystem::path& url) const;
};

}  // namespace zr::session
