#include "engine/export/ExportNamer.h"

#include <algorithm>
#include <system_error>

#include "engine/export/AppOutput.h"

namespace zr::engine {
namespace {

// The longest name a file system takes, in bytes.
constexpr std::size_t nameLimit = 255;

// The base name cut, at a character boundary, so that it and the suffix fit the name limit.
std::string fittingBase(std::string_view base, std::size_t suffixBytes) {
    std::size_t keep = suffixBytes >= nameLimit ? 0 : std::min(base.size(), nameLimit - suffixBytes);
    while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    return std::string(base.substr(0, keep));
}

}  // namespace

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
        std::string suffix = (n > 1 ? " " + std::to_string(n) : std::string()) + "." + ext;
        std::string name = fittingBase(baseName, suffix.size()) + suffix;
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
