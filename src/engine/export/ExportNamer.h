#pragma once
// Free output names for one run: "name.ext", then "name 2.ext", "name 3.ext", … Names are
// compared exactly, as the file system does: "Photo.jpg" and "photo.jpg" are two files.
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zr::engine {

class ExportNamer {
public:
    // `reserved` may never be given out (the run's source photographs).
    explicit ExportNamer(const std::vector<std::filesystem::path>& reserved = {});

    // The first candidate not given out or reserved in this run, with nothing at its path or
    // an earlier output of this program there. An empty extension becomes "tif". A base name
    // too long for the file system's 255-byte names is cut (at a character boundary) to leave
    // room for the number and the extension. Every candidate tried stays claimed.
    std::filesystem::path uniqueURL(const std::filesystem::path& folder, std::string_view baseName,
                                    std::string_view extension);

    const std::set<std::string>& claimed() const { return claimed_; }

    // The key under which a path counts as taken: absolute, with "." and ".." resolved.
    static std::string pathKey(const std::filesystem::path& path);

private:
    std::set<std::string> claimed_;
};

}  // namespace zr::engine
