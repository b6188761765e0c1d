#pragma once
// Where an image can differ after a change of some of the images it is made of: the tiles of a
// recipe whose pixels read changed pixels (as the renderer asks for regions), and the tiles
// where two stored images differ. An edit that changes a small part of a picture then renders
// what follows it over those tiles alone.
#include <optional>
#include <utility>
#include <vector>

#include "platform/imaging/Image.h"
#include "platform/imaging/PixelFormat.h"
#include "platform/imaging/Rect.h"

namespace zr::imaging {

// An image of a recipe and the rectangles (its own coordinates) within which it changed.
struct ChangedImage {
    Image image;
    std::vector<PixelRect> windows;
};

// The tiles (tile × tile pixels on a grid from the domain's lower-left corner, clipped to it)
// of `recipe`'s domain whose render reads a pixel of one of the changed images within its
// windows, through any path of the recipe; runs of tiles along a row of tiles come as one
// rectangle. An image the recipe does not read changes nothing.
std::vector<PixelRect> tilesReading(const Image& recipe, const std::vector<ChangedImage>& changed, int tile);

// The tiles (as above, over a's domain) where two images stored in memory with the same layout
// and domain hold different bytes, runs along a row merged; none when they are not so stored.
std::optional<std::vector<PixelRect>> differingTiles(const Image& a, const Image& b, int tile);
// As above, comparing only the tiles that meet `within`: the caller knows the bytes elsewhere
// are the same (a copy with those rectangles set into it).
std::optional<std::vector<PixelRect>> differingTiles(const Image& a, const Image& b, int tile,
                                                     const std::vector<PixelRect>& within);

// Copies the region of an image held in memory as halves of the format's layout (R16F, RG16F,
// RGBA16F) into rows of that format, the top row first: the bytes a render of it would write,
// since halves widen to floats and narrow back exactly, without the two conversions. False,
// with nothing written, when the image is not so held or the region leaves its domain.
bool copyStoredPixels(const Image& image, const PixelRect& region, PixelFormat format, void* rows,
                      std::size_t rowBytes);

// Whether the image is held in memory as halves of the format's layout (R16F, RG16F, RGBA16F)
// over its whole domain: a materialisation of it in that format holds its bytes already.
bool isStoredIn(const Image& image, PixelFormat format);

// The tiles (as above) of an image stored in memory where a stored channel holds a value whose
// magnitude exceeds `magnitude` (≥ 0) or is not a number, with every tile within `reach` pixels
// of one; runs along a row merged, and runs spanning the same columns in neighbouring rows of
// tiles too. None when the image is not so stored. Missing channels (blue and alpha of a
// red-green image) are not looked at. Where a recipe answers a constant wherever its source
// holds only small values within its reach, it need be rendered over these tiles alone.
std::optional<std::vector<PixelRect>> tilesHolding(const Image& image, float magnitude, int reach, int tile);

}  // namespace zr::imaging
