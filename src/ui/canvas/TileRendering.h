#pragma once
// How the canvas turns the workspace's picture into tile pixels: the recipe at the drawn scale
// on a grid fixed to the image, converted to sRGB, rendered by region into premultiplied
// 8-bit pixels. Any thread.
#include <QImage>

#include <stop_token>

#include "platform/imaging/Context.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/Rect.h"
#include "ui/canvas/ZoomModel.h"

namespace zr::ui::canvas {

// The canvas's own context: half working format, nothing cached between renders.
const imaging::Context& canvasContext();

// The picture (source pixels, y up) scaled by `scale` device pixels per image pixel, so that
// pixel (x, y) of the result is the device pixel of the image's grid; cropped to the scaled
// image and converted to sRGB. The scaling joins the picture's own resampling, if it has one.
imaging::Image tileRecipe(const imaging::Image& picture, double scale, ZoomSize imageSize);

// The region of the recipe (y up) as an image of its size, top row first, ARGB32 premultiplied.
// Throws the render's errors, RenderCancelled once `stop` is requested.
QImage renderRegion(const imaging::Context& context, const imaging::Image& recipe, const imaging::PixelRect& region,
                    std::stop_token stop = {});

// Whether every pixel of an ARGB32 premultiplied image has full alpha.
bool isOpaque(const QImage& image);

}  // namespace zr::ui::canvas
