#pragma once
// Whole-file reads with a size limit, and atomic whole-file writes.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zr::platform {

// Replaces path with bytes through a hidden temporary file in the same folder: the temporary is
// written and flushed to disk, renamed over the target, and the folder is synced. A failure
// leaves any earlier file intact and removes the temporary. A new file gets 0666 less the umask;
// a replaced file keeps its mode. Throws std::filesystem::filesystem_error.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

enum class ReadStatus { ok, missing, unreadable, tooLarge };

struct FileRead {
    ReadStatus status = ReadStatus::unreadable;
    std::string bytes;  // the contents when ok
};

// Reads the whole file when it holds at most maxBytes; never reads more than maxBytes + 1.
FileRead readFile(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace zr::platform
