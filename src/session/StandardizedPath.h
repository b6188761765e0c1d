#pragma once
// A file's path as the caches key it: absolute, with "." and ".." components and repeated or
// trailing separators taken out by the text alone (symbolic links are not followed, so two
// names of one file through a link stay two keys).
#include <filesystem>
#include <string>

namespace zr::session {

std::string standardizedPath(const std::filesystem::path& path);

}  // namespace zr::session
