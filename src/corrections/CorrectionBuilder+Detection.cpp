// Helpers the detecting stages share: the robust noise level of a band image and the small
// probe images read back to the CPU.
#include <algorithm>
#include <cmath>
#include <vector>

#include "corrections/CorrectionBuilder.h"
#include "engine/DavurodEngine.h"

namespace zr::corrections {

using imaging::Image;
using imaging::Rect;

namespace {

// The side of a reduced copy: nint(side × s), at least 8.
double reducedSide(double side, double s) { return std::max(std::round(side * s), 8.0); }

// The element at index n / 2 of the values in ascending order (the upper middle for even n).
float upperMedian(std::vector<float>& values) {
    auto mid = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

}  // namespace

Rect CorrectionBuilder::noiseProbeRect(const Rect& e) {
    const double s = std::min(1.0, 420 / std::max(e.width, e.height));
    return Rect(0, 0, reducedSide(e.width, s), reducedSide(e.height, s));
}

CorrectionBuilder::BandNoise CorrectionBuilder::noiseScale(const Image& band) const {
    return noiseScale(band, engine::ImageOps::stretchToRect(band, noiseProbeRect(band.extent())));
}

CorrectionBuilder::BandNoise CorrectionBuilder::noiseScale(const Image& band, const Image& probe) const {
    const Rect e = band.extent();
    const Rect small = noiseProbeRect(e);
    const auto bitmap = engine_->readPixels({probe, small, imaging::PixelFormat::RGBAf, 16});
    const std::vector<float> values = bitmap ? bitmap->floatValues() : std::vector<float>{};
    std::vector<float> lightness, red, yellow;
    for (std::size_t i = 0; i + 3 < values.size(); i += 4) {
        const float r = values[i], g = values[i + 1], b = values[i + 2], a = values[i + 3];
        if (!(b > 0.8f)) continue;
        lightness.push_back(std::sqrt(std::max(0.0f, r / b)));
        red.push_back(std::sqrt(std::max(0.0f, g / b)));
        yellow.push_back(std::sqrt(std::max(0.0f, a / b)));
    }
    if (lightness.size() < 60) {
        // Too little weighted skin for a median: the weighted mean over the whole band.
        const auto m = engine_->averageColor(band, e);
        const float d = std::max(m[2], 1e-6f);
        return {std::sqrt(std::max(1e-10f, m[0] / d)), std::sqrt(std::max(1e-10f, m[1] / d)),
                std::sqrt(std::max(1e-10f, m[3] / d))};
    }
    // 1.4826 × median: the standard deviation of a normal spread from its median.
    return {std::max(1.5e-4f, 1.4826f * upperMedian(lightness)), std::max(1e-4f, 1.4826f * upperMedian(red)),
            std::max(1e-4f, 1.4826f * upperMedian(yellow))};
}

std::pair<Image, Rect> CorrectionBuilder::makeProbe(const Image& a, const Image& weights, int channel) const {
    const Rect e = a.extent();
    // Each lane takes the channel itself: one channel read three times would be stored at full
    // size first, for values the stored weights already hold.
    auto weight = [&] { return ops_.channel(weights, channel); };
    const Image packed = ops_.applyOrEmpty(engine_->kernels().pack4, {a, weight(), weight(), weight()}, e);
    const double s = std::min(1.0, 300 / std::max(e.width, e.height));
    const Rect rect(0, 0, reducedSide(e.width, s), reducedSide(e.height, s));
    return {engine::ImageOps::stretchToRect(packed, rect), rect};
}

}  // namespace zr::corrections
