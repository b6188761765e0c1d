#pragma once

#include "platform/imaging/Border.h"
#include "platform/imaging/Image.h"

#include <cstdint>

// Built-in filters. Like every operation they only build the recipe.
namespace zr::imaging {

// Gaussian blur of standard deviation sigma (pixels). With the transparent border the extent
// grows by about 3.5 sigma; with replicate it stays the image's. Separable; sigmas from about
// 2.7 run on a reduced grid anchored at whole coordinates, so any region renders the same
// pixels. sigma <= 0 gives the image unchanged (cropped to its extent with replicate).
Image gaussianBlur(const Image& image, double sigma, Border border = Border::transparent);

// Largest (maximum) or smallest (minimum) value of each channel over a disc of the radius
// (pixels dx, dy with dx² + dy² <= radius²). With the transparent border the extent grows by
// the radius; with replicate it stays the image's. radius < 1 gives the image unchanged
// (cropped to its extent with replicate).
Image morphologyMaximum(const Image& image, double radius, Border border = Border::transparent);
Image morphologyMinimum(const Image& image, double radius, Border border = Border::transparent);
// The same with the replicate border over one channel (0 to 3) of the image, given as
// (m, m, m, 1): what the four-channel filter gives for the image's channel spread as
// (v, v, v, 1), at a quarter of the work. The empty image for another channel.
Image morphologyMaximumOfChannel(const Image& image, int channel, double radius);
Image morphologyMinimumOfChannel(const Image& image, int channel, double radius);

// Mean of every pixel of rect.integral() (transparent outside the image), as a 1 × 1 image
// at the rectangle's rounded-out origin. The empty image for an empty or infinite rectangle.
Image areaAverage(const Image& image, const Rect& rect);

// Lanczos (a = 3) scaling by `scale` vertically and scale × aspectRatio horizontally about the
// origin; reductions widen the kernel, so they are antialiased. The extent is the image's
// extent scaled; the empty image for a non-positive or non-finite scale.
Image lanczosScale(const Image& image, double scale, double aspectRatio = 1.0);
// lanczosScale for renders whose working pixels are half floats (WorkingFormat::RGBAh): there
// the two passes' intermediate is stored rounded to half, and this gives the same pixels once
// they are rounded to half (stored as a half texture, or read at random by a stage that is
// stored), with vertical reductions made in one pass that stores no intermediate. In renders
// with float working pixels it differs from lanczosScale by that rounding.
Image lanczosScaleHalfWorking(const Image& image, double scale, double aspectRatio = 1.0);

// `value` where the first channel of `gate` is nonzero (NaN included), the gate's own pixel where
// it is 0; the extent is the gate's. The value is computed only over the row spans that need it,
// so a sparse gate saves most of its work. For recipes whose value is the gate wherever the gate
// is 0 (a product with the gate), the same pixels as the value.
Image whereNonzero(const Image& gate, const Image& value);

// Infinite image of uniform random values in [0, 1) in red, green and blue, alpha 1; the value
// of a pixel depends only on its position and the seed.
Image randomNoise(std::uint64_t seed = 0);

}  // namespace zr::imaging
