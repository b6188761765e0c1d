#pragma once
// The checksum that tells whether an installed plug-in is the payload the application carries:
// one SHA-256 over each regular file's relative path and bytes, in byte order of the paths.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zr::host::plugins {

// The regular files below `folder` as relative paths ("a/b.js"), sorted by their bytes. Names
// beginning with "." are skipped with everything below them, and symbolic links are neither
// counted nor followed. Nothing when the folder cannot be listed to the end.
std::optional<std::vector<std::string>> regularFilesBelow(const std::filesystem::path& folder);

// 64 lower-case hex digits; nothing when there is no regular file or one cannot be read.
std::optional<std::string> payloadChecksum(const std::filesystem::path& folder);

// The SHA-256 of the bytes, or of a whole file (nothing when it cannot be read), as hex.
std::string sha256Hex(std::string_view bytes);
std::optional<std::string> fileSha256Hex(const std::filesystem::path& file);

// Text of a marker file without the white space and line ends around it.
std::string trimmedText(std::string_view text);

}  // namespace zr::host::plugins
