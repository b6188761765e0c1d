#pragma once
// How the canvas turns the workspace's picture into tile pixels: the recipe at the drawn scale
// on a grid fixed to the image, converted to sRGB, rendered by region into premultiplied
// 8-bit pixels, a batch of tiles at once. Any thread; no widget.
#include <QImage>

#include <exception>
#include <functional>
#include <stop_token>
#include <vector>

#include "platform/imaging/Context.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/Rect.h"

namespace zr::ui::canvas {

// The canvas's own context: half working format, nothing cached between renders.
const imaging::Context& canvasContext();

// The picture (source pixels, y up) scaled by `scale` device pixels per image pixel, so that
// pixel (x, y) of the result is the device pixel of the image's grid; cropped to the scaled
// image (`imageWidth` by `imageHeight` source pixels) and converted to sRGB. The scaling joins
// the picture's own resampling, if it has one.
imaging::Image tileRecipe(const imaging::Image& picture, double scale, double imageWidth, double imageHeight);

// The region of the recipe (y up) as an image of its size, top row first, ARGB32 premultiplied.
// Throws the render's errors, RenderCancelled once `stop` is requested.
QImage renderRegion(const imaging::Context& context, const imaging::Image& recipe, const imaging::PixelRect& region,
                    std::stop_token stop = {});

// Whether every pixel of an ARGB32 premultiplied image has full alpha.
bool isOpaque(const QImage& image);

// Renders one region of a recipe (y up) as ARGB32 premultiplied pixels, top row first.
using TileRenderer =
    std::function<QImage(const imaging::Image& recipe, const imaging::PixelRect& region, std::stop_token stop)>;

// One tile to render: its region of the recipe and the row of the tile grid it lies in.
struct TileRequest {
    imaging::PixelRect region;
    int row = 0;
};
// What came of it: the pixels (RGB32 when opaque), or the error the render threw. A wrong size
// from the renderer leaves both empty.
struct RenderedTile {
    QImage image;
    bool opaque = false;
    std::exception_ptr error;
};

// Renders the batch's tiles, in parallel, neighbours of one row (or the whole batch, when it is
// one block) as one rectangle cut into tiles. The outcomes are in the requests' order.
std::vector<RenderedTile> renderTiles(const TileRenderer& renderer, const imaging::Image& recipe,
                                      const std::vector<TileRequest>& batch, const std::stop_token& token);

}  // namespace zr::ui::canvas
