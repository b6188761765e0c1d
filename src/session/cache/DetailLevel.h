#pragma once
// The open photograph's source stored once at full resolution, with a Gaussian-blurred
// companion, for the canvas: the preview draws from `image` and the compose pass takes `blur`
// as the source's pre-blurred base.
//
// Thread model: made on a work lane (the detail lane), never on the application's main
// thread; the finished value is immutable and may be handed to any thread.
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "platform/color/ColorSpace.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/PixelFormat.h"

namespace zr::session {

struct DetailLevel {
    imaging::Image image;  // the source over its own extent, read from stored pixels
    imaging::Image blur;   // `image` blurred, stored in the same format
    imaging::PixelFormat pixelFormat = imaging::PixelFormat::RGBA16F;  // RGBA8 or RGBA16F

    // The detail level of a source. Sources of at most 8 bits that are not camera raw (and
    // name their colour space) are stored in 8 bits, encoded in that colour space (linear values in 8 bits would band
    // the shadows) and decoded again on read; when that fails for any reason, and for every
    // other source, the working-space values are stored as half floats. The blur's sigma is
    // blurSigma(textureSigma, workScale), the figures of the source's analysis.
    // Throws EngineError renderFailed (empty or infinite extent) or textureAllocation, or the
    // render's error, from the half-float path only.
    static DetailLevel make(const engine::LoadedImage& source, double textureSigma, double workScale,
                            const engine::DavurodEngine& engine);

    // Renders the image through the engine's current route into new stored pixels of
    // `format` and returns an image of them over the image's extent made integral. With a
    // colour space the stored values are encoded in it and the returned image decodes them;
    // without one the working-space values are stored as they are.
    static imaging::Image upload(const imaging::Image& image, imaging::PixelFormat format,
                                 const color::ColorSpacePtr& space, const engine::DavurodEngine& engine);

    // max(0.5, textureSigma / workScale): never below half a pixel, so the companion is always
    // blurred; 0.5 also when the quotient is not a finite number.
    static double blurSigma(double textureSigma, double workScale);
};

}  // namespace zr::session
