#pragma once
// A stage rebuilt after a small edit upstream (a heal spot) renders its images over the tiles
// that read changed pixels alone and sets them into the images of its last build: a render is a
// pure function of absolute coordinates, so every pixel comes out as the whole render makes it.
#include <optional>
#include <vector>

#include "engine/DavurodEngine.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/PixelFormat.h"
#include "platform/imaging/Rect.h"
#include "platform/imaging/RegionReads.h"

namespace zr::corrections {

// Tiles of this size are the grain of the windows a rebuild renders.
constexpr int kRebuildTile = 64;

// The recipe fixed in `format` over `extent` (at the origin), with the tiles where it differs
// from `previous`: rendered over the tiles that read a changed image within its windows and set
// into `previous` when there is one of that extent, the engine renders windows and the tiles
// cover less than `largestShare` of it (no tiles: `previous` itself); whole otherwise. Without a
// `previous` of that extent the whole extent is its window. Throws materialisation errors.
imaging::ChangedImage refixChanged(const engine::DavurodEngine& engine, const std::optional<imaging::Image>& previous,
                                   const imaging::Image& recipe, const std::vector<imaging::ChangedImage>& changed,
                                   const imaging::Rect& extent, imaging::PixelFormat format, double largestShare);

// Where two fixed images differ, in tiles; the whole extent of `now` when that cannot be told
// (either is not stored, or they differ in extent or format).
std::vector<imaging::PixelRect> changedTiles(const imaging::Image& before, const imaging::Image& now);

// The share of `extent` the rectangles cover, overlaps counted twice.
double tileShare(const std::vector<imaging::PixelRect>& tiles, const imaging::Rect& extent);

// Whether a noise threshold measured again after an edit upstream lies within 2 % of the last
// build's. A picture retouched small (shown until its full-size result arrives) keeps the last
// threshold then: a heal spot moves the median by a hair, yet a new threshold scales every pixel
// after it, and the stage would render whole instead of over the spot's windows.
bool withinThresholdDrift(float last, float now);

}  // namespace zr::corrections
