#pragma once
// The few image steps the lesion field's basis and result share: the edge-keeping blur, packing
// and fixing into textures, and rounding.
#include <cmath>
#include <vector>

#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"
#include "platform/imaging/Filters.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/PixelFormat.h"

namespace zr::corrections::detail {

// Halves away from zero.
inline double nearest(double x) { return std::round(x); }

// Gaussian blur that repeats the edges and keeps the extent; sigma 0.35 or less does nothing.
inline imaging::Image blur(const imaging::Image& image, double sigma) {
    if (!(sigma > 0.35)) return image;
    return imaging::gaussianBlur(image, sigma, imaging::Border::replicate);
}

// Fixes the image into a texture of the format over its extent. A kernel that failed left the
// empty image, which has no pixels to render: the transparent image of `extent` stands in.
inline imaging::Image fixed(const engine::DavurodEngine& engine, const imaging::Image& image,
                            const imaging::Rect& extent, imaging::PixelFormat format) {
    return engine.materialize(image.isEmpty() ? engine::ImageOps::transparentImage(extent) : image, format, true);
}

// zr_pack4 of the four images over the extent, the empty image of the extent when it fails.
inline imaging::Image pack4(const engine::ImageOps& ops, const imaging::Image& a, const imaging::Image& b,
                            const imaging::Image& c, const imaging::Image& d, const imaging::Rect& extent) {
    return ops.applyOrEmpty(ops.engine().kernels().pack4, {a, b, c, d}, extent);
}

inline imaging::Image clear(const imaging::Rect& rect) { return engine::ImageOps::transparentImage(rect); }

}  // namespace zr::corrections::detail
