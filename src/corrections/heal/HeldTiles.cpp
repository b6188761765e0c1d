/*
 * Trades one whole render for renders of the tiles near the source's large values, spliced into
 * `outside`. The tile list is asked for only once the extents match and the engine renders
 * windows, and whatever rules the tiles out falls through to the whole render on the last line, so
 * both ways answer the same rectangle in the same format.
 */
#include "corrections/heal/HeldTiles.h"

#include <vector>

#include "corrections/detail/FieldImages.h"
#include "corrections/heal/HealSpotWindow.h"
#include "platform/imaging/RegionReads.h"

namespace zr::corrections {

using imaging::Image;
using imaging::PixelRect;
using imaging::Rect;

Image fixedOverHeldTiles(const engine::DavurodEngine& engine, const Image& recipe, const Image& source,
                         float magnitude, int reach, const Image& outside, const Rect& work,
                         imaging::PixelFormat format) {
    const PixelRect whole = PixelRect::fromRect(work);
    const bool spliceable = !recipe.isEmpty() && !whole.isEmpty() && whole.x == 0 && whole.y == 0 &&
                            source.extent() == work && outside.extent() == work && rendersWindows(engine);
    if (spliceable) {
        if (const auto tiles = imaging::tilesHolding(source, magnitude, reach, kHeldTile)) {
            std::vector<Rect> windows;
            windows.reserve(tiles->size());
            // A tile overhanging the edge is cut to the work.
            for (const PixelRect& t : *tiles) windows.push_back(t.intersected(whole).toRect());
            if (windowShare(windows, work) < kLargestWindowShare)
                return splicedMaterialize(engine, outside, recipe, windows, format);
        }
    }
    return detail::fixed(engine, recipe, work, format);
}

}  // namespace zr::corrections
