#pragma once
// The regions drawn by hand in tests/fixtures/portraits/skin_regions.json: polygons on a
// picture's own pixel grid (x to the right, y down), a pixel inside when its centre is.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zr::testing_support {

using RegionPolygon = std::vector<double>;  // x0, y0, x1, y1, …

inline std::vector<RegionPolygon> skinRegion(const std::filesystem::path& portraits, const std::string& picture,
                                             const std::string& key) {
    std::ifstream in(portraits / "skin_regions.json");
    return nlohmann::json::parse(in).at("pictures").at(picture).at(key).get<std::vector<RegionPolygon>>();
}

// Whether the point (on the polygon's grid, y down) lies inside the polygon (even-odd rule).
inline bool insideRegion(const RegionPolygon& p, double x, double y) {
    bool in = false;
    const std::size_t n = p.size() / 2;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

inline bool insideAnyRegion(const std::vector<RegionPolygon>& ps, double x, double y) {
    return std::any_of(ps.begin(), ps.end(), [&](const RegionPolygon& p) { return insideRegion(p, x, y); });
}

}  // namespace zr::testing_support
