#include "corrections/stages/StageWindows.h"

#include <cmath>

#include "corrections/detail/FieldImages.h"
#include "corrections/heal/HealSpotWindow.h"

namespace zr::corrections {

using imaging::ChangedImage;
using imaging::Image;
using imaging::PixelFormat;
using imaging::PixelRect;
using imaging::Rect;

double tileShare(const std::vector<PixelRect>& tiles, const Rect& extent) {
    const PixelRect whole = PixelRect::fromRect(extent);
    if (whole.isEmpty()) return 1;
    double area = 0;
    for (const PixelRect& t : tiles) area += double(t.intersected(whole).area());
    return area / double(whole.area());
}

ChangedImage refixChanged(const engine::DavurodEngine& engine, const std::optional<Image>& previous,
                          const Image& recipe, const std::vector<ChangedImage>& changed, const Rect& extent,
                          PixelFormat format, double largestShare) {
    const PixelRect whole = PixelRect::fromRect(extent);
    const bool comparable = previous && previous->extent() == extent && whole.x == 0 && whole.y == 0;
    if (comparable && !recipe.isEmpty() && rendersWindows(engine)) {
        std::vector<PixelRect> tiles = imaging::tilesReading(recipe, changed, kRebuildTile);
        for (PixelRect& t : tiles) t = t.intersected(whole);
        std::erase_if(tiles, [](const PixelRect& t) { return t.isEmpty(); });
        // Touching tiles render as one box: renders of neighbouring strips would each compute the
        // blurs between them.
        tiles = unitedRects(std::move(tiles), 1);
        if (tiles.empty()) return {*previous, {}};
        if (tileShare(tiles, extent) < largestShare) {
            std::vector<Rect> windows;
            windows.reserve(tiles.size());
            for (const PixelRect& t : tiles) windows.push_back(t.toRect());
            // A blur's far tail rounds to what it was: only the tiles whose bytes changed
            // change what reads them, and windows that all come out as they were leave the last
            // image as it is.
            auto image = splicedWhereChanged(engine, *previous, recipe, windows, format);
            if (!image) return {*previous, {}};
            // Outside the tiles the splice copied the last image's bytes.
            if (auto differing = imaging::differingTiles(*previous, *image, kRebuildTile, tiles))
                return {*image, *differing};
            return {*image, changedTiles(*previous, *image)};
        }
    }
    Image image = detail::fixed(engine, recipe, extent, format);
    if (comparable) return {image, changedTiles(*previous, image)};
    return {image, {whole}};
}

std::vector<PixelRect> changedTiles(const Image& before, const Image& now) {
    if (auto tiles = imaging::differingTiles(before, now, kRebuildTile)) return *tiles;
    return {PixelRect::fromRect(now.extent())};
}

bool withinThresholdDrift(float last, float now) {
    return std::isfinite(last) && std::isfinite(now) && last > 0 && std::abs(now - last) <= 0.02f * last;
}

}  // namespace zr::corrections
