/*
 * Makes one text key from a path: "/a/./b/../c/" becomes "/a/c", while the root keeps its slash.
 */
#include "session/StandardizedPath.h"

namespace zr::session {

std::string standardizedPath(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, error);
    // If the working directory cannot be read, the path stays relative.
    if (error) absolute = path;
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace zr::session
