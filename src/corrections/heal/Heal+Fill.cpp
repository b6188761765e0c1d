// The heal stage's gap-free fill: normalised convolution at five face-relative scales, merged
// from coarse to fine so that small holes take their surroundings' fine detail and large holes
// still close. (The halo pass around isolated red marks will live beside it.)
#include <algorithm>
#include <array>

#include "corrections/CorrectionBuilder.h"
#include "corrections/detail/FieldImages.h"
#include "engine/DavurodEngine.h"

namespace zr::corrections {

using detail::blur;
using detail::fixed;
using imaging::Image;
using imaging::PixelFormat;
using imaging::Rect;

Image CorrectionBuilder::multiScaleFill(const Image& a, const Image& b, const Image& c) const {
    const auto& k = engine_->kernels();
    const Rect W = workRect();
    const double fs = analysis_.faceScale;
    const Image P = fixed(*engine_, ops_.applyOrEmpty(k.weightedPow, {a, b, c, 2.0f}, W), W, PixelFormat::RGBA16F);
    // fs / 70 sits between the two finest: a hole a little wider than the finest reaches (a
    // pimple with its red tail) otherwise took its colour from the next level's ring, which
    // reaches twice as far out.
    const std::array<double, 5> sigmas = {std::max(1.0, fs / 7), std::max(1.0, fs / 18), std::max(1.0, fs / 45),
                                          std::max(1.0, fs / 70), std::max(1.0, fs / 110)};
    Image merged;
    for (std::size_t i = 0; i < sigmas.size(); ++i) {
        const Image u = ops_.applyOrEmpty(k.unweight, {blur(P, sigmas[i]), 1e-5f}, W);
        merged = i == 0 ? u : ops_.applyOrEmpty(k.fillMerge, {merged, u}, W);
    }
    return fixed(*engine_, merged, W, PixelFormat::RGBA16F);
}

}  // namespace zr::corrections
