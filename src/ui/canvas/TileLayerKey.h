#pragma once
// One layer of canvas tiles: the recipe generation it was rendered from, whether it shows the
// unretouched photograph, and its scale in device pixels per image pixel.
#include <compare>
#include <cstdint>

namespace zr::ui::canvas {

struct TileLayerKey {
    std::int64_t generation = 0;
    bool original = false;
    double scale = 1;
    friend auto operator<=>(const TileLayerKey&, const TileLayerKey&) = default;
};

}  // namespace zr::ui::canvas
