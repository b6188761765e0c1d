#include "engine/export/ExportNamer.h"

#include <system_error>

#include "engine/export/AppOutput.h"

namespace zr::engine {

ExportNamer::ExportNamer(const std::vector<std::filesystem::path>& reserved) {
    for (const auto& path : reserved) claimed_.insert(pathKey(path));
}

std::string ExportNamer::pathKey(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).lexically_normal().string();
}

std::filesystem::path ExportNamer::uniqueURL(const std::filesystem::path& folder, std::string_view baseName,
                                             std::string_view extension) {
    const std::string ext = extension.empty() ? std::string("tif") : std::string(extension);
    for (unsigned long long n = 1;; ++n) {
        std::string name(baseName);
        if (n > 1) name += " " + std::to_string(n);
        name += "." + ext;
        std::filesystem::path candidate = folder / name;
        if (!claimed_.insert(pathKey(candidate)).second) continue;

        std::error_code error;
        auto entry = std::filesystem::symlink_status(candidate, error);
        if (error || !std::filesystem::exists(entry)) return candidate;
        // Anything standing there (a folder, a link, someone else's file) is left alone; only
        // an earlier output of this program is written over.
        if (std::filesystem::is_regular_file(entry) && isAppOutputFile(candidate)) return candidate;
    }
}

}  // namespace zr::engine
