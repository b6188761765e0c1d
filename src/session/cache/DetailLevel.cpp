/*
 * Stores a source image twice, sharp and blurred, in one pixel format. The format and the blur's
 * sigma are chosen first; then the image is stored, the stored copy is blurred, and the blur is
 * stored the same way. A standard exception in 8 bits leads to a second attempt in half floats,
 * whose errors reach the caller.
 */
#include "session/cache/DetailLevel.h"

#include <algorithm>
#include <cmath>

#include "engine/EngineError.h"
#include "platform/imaging/Filters.h"

namespace zr::session {
namespace {

using imaging::Image;
using imaging::PixelFormat;

DetailLevel build(const engine::LoadedImage& source, PixelFormat format, const color::ColorSpacePtr& space,
                  double sigma, const engine::DavurodEngine& engine) {
    Image image = DetailLevel::upload(source.image, format, space, engine);
    // Blurs the stored copy, not the source, so both images carry the same rounding.
    Image blurred = imaging::gaussianBlur(image, sigma, imaging::Border::replicate);
    Image blur = DetailLevel::upload(blurred, format, space, engine);
    return DetailLevel{std::move(image), std::move(blur), format};
}

}  // namespace

double DetailLevel::blurSigma(double textureSigma, double workScale) {
    // Scales the sigma from the analysis size to full size: 2 at a work scale of 0.25 becomes 8,
    // and 0.3 at scale 1 is raised to 0.5.
    const double sigma = textureSigma / workScale;
    return std::isfinite(sigma) ? std::max(0.5, sigma) : 0.5;
}

DetailLevel DetailLevel::make(const engine::LoadedImage& source, double textureSigma, double workScale,
                              const engine::DavurodEngine& engine) {
    const double sigma = blurSigma(textureSigma, workScale);
    // Without a colour space to encode in, 8 bits would hold linear values: no compact path.
    if (!source.isRAW && source.bitDepth <= 8 && source.colorSpace) {
        try {
            return build(source, PixelFormat::RGBA8, source.colorSpace, sigma, engine);
        } catch (const std::exception&) {
            // Any failure of the compact path leaves the half-float path to try.
        }
    }
    // The null colour space makes upload skip encoding and decoding.
    return build(source, PixelFormat::RGBA16F, nullptr, sigma, engine);
}

Image DetailLevel::upload(const Image& image, PixelFormat format, const color::ColorSpacePtr& space,
                          const engine::DavurodEngine& engine) {
    const imaging::Rect extent = image.extent();
    if (extent.isNull() || extent.isInfinite()) throw engine::EngineError::renderFailed();
    const imaging::Rect r = extent.integral();
    // Negated so that a NaN side is refused too.
    if (!(r.width >= 1 && r.height >= 1)) throw engine::EngineError::renderFailed();

    std::shared_ptr<const imaging::PixelTransform> encode;
    std::shared_ptr<const imaging::PixelTransform> decode;
    if (space) {
        encode = space->fromWorkingSpace();
        decode = space->toWorkingSpace();
        // A space without per-pixel conversions (CMYK, Lab) cannot hold the pixels.
        if (!encode || !decode) throw engine::EngineError::renderFailed();
    }
    // Stored from the origin and moved back at the end: an extent starting at (-3, 5) is shifted
    // by (3, -5), then returned.
    Image moved = (encode ? image.colorMatched(encode) : image).translated(-r.minX(), -r.minY());
    Image stored = engine.materializeTexture(moved, format, *engine.routeContext(), true);
    if (stored.isEmpty()) throw engine::EngineError::renderFailed();
    // Undoes the encoding on read, so callers get working-space values from either format.
    if (decode) stored = stored.colorMatched(decode);
    return stored.translated(r.minX(), r.minY());
}

}  // namespace zr::session
