#pragma once
// The tolerant side of .cube files: 3D tables up to 256 per axis, 1D tables, shapers, custom
// domains and input ranges, keywords in any case, unknown keywords. What it reads is baked
// into one 3D table; the writer turns a table back into text the strict reader accepts.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "looks/CubeError.h"

namespace zr::looks {

enum class CubeKind { table3D, table1D, shaper };
std::string_view rawValue(CubeKind kind);

struct CubeParse {
    std::optional<std::string> title;
    CubeKind kind = CubeKind::table3D;
    int sourceSize = 0;             // the 1D size for table1D, else the 3D size
    std::optional<int> shaperSize;  // the 1D size of a shaper
    int size = 0;                   // entries per axis of values (65 when baked)
    std::vector<float> values;      // 3·size³, red fastest
    bool baked = false;
    bool outOfRange = false;  // a table value below 0 or above 1
    std::vector<std::string> ignoredKeywords;
};

struct CubeFile {
    using Progress = std::function<void(double)>;
    using IsCancelled = std::function<bool()>;

    // Files above 512 MiB are refused.
    static constexpr std::size_t maxBytes = 536'870'912;

    // Throws CubeError, or std::filesystem::filesystem_error when the file cannot be read.
    static CubeParse load(const std::filesystem::path& file, const Progress& progress = {},
                          const IsCancelled& isCancelled = {});
    // Throws CubeError.
    static CubeParse parse(std::string_view bytes, const Progress& progress = {}, const IsCancelled& isCancelled = {});
    // Plain .cube text of the table (values clamped to 0...1, six decimals); nothing for a size
    // outside 2...256 or a count other than 3·size³. Title and comments are written in ASCII.
    static std::optional<std::string> write(int size, const std::vector<float>& values, std::string_view title,
                                            const std::vector<std::string>& comments);
};

}  // namespace zr::looks
