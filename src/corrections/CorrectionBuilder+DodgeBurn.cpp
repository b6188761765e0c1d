// Dodge and burn: blotchy light and shade evened, the face's form kept.
#include <algorithm>
#include <cmath>
#include <vector>

#include "corrections/CorrectionBuilder.h"
#include "corrections/SkinCaches.h"
#include "corrections/detail/FieldImages.h"
#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"

namespace zr::corrections {

using detail::blur;
using detail::nearest;
using engine::ImageOps;
using imaging::Image;
using imaging::PixelFormat;
using imaging::Rect;

// Blurs wide sigmas on a reduced copy to save work. Below sigma 5 the mask is blurred at full
// size; above, the divisor is 2 to 4 and the sigma shrinks with it, staying at 2.5 or more. Sigma
// 8 gives 8 / 3 on a third-size copy, sigma 20 gives 5 on a quarter-size one.
Image CorrectionBuilder::reducedBlur(const Image& mask, double sigma) const {
    const double d = std::floor(sigma / 2.5);
    if (d <= 1) return blur(mask, sigma);
    const double factor = (d >= 4 || std::isnan(d)) ? 4 : d;
    const Rect W = workRect();
    const Image small = ImageOps::resize(mask, std::max(nearest(W.width / factor), 8.0),
                                         std::max(nearest(W.height / factor), 8.0));
    return ImageOps::stretchToRect(blur(small, sigma / factor), W);
}

// Estimates a noise level for each of three channels from weighted squares, with the weight in
// alpha. The read-back copy is at most 400 on its longer side unless the minimum of 8 applies:
// 1200 × 800 is read as 400 × 267.
std::array<float, 3> CorrectionBuilder::dodgeTaus(const Image& squares) const {
    const Rect E = squares.extent();
    const double q = std::min(400 / std::max(E.width, E.height), 1.0);
    const double w = std::max(nearest(E.width * q), 8.0), h = std::max(nearest(E.height * q), 8.0);
    const Rect R(0, 0, w, h);
    const auto bitmap = engine_->readPixels({ImageOps::stretchToRect(squares, R), R, PixelFormat::RGBAf, 16});
    const std::vector<float> f = bitmap ? bitmap->floatValues() : std::vector<float>{};
    std::array<std::vector<float>, 3> lists;
    for (std::size_t i = 0; i + 3 < f.size(); i += 4) {
        const float a = f[i + 3];
        // Dividing by alpha undoes the weighting; the negated test also drops NaN.
        if (!(a > 0.8f)) continue;
        for (int c = 0; c < 3; ++c) lists[c].push_back(std::sqrt(std::max(0.0f, f[i + c] / a)));
    }
    std::array<float, 3> tau{};
    // The lists grow together, so the first one's size speaks for all three.
    if (lists[0].size() >= 60) {
        for (int c = 0; c < 3; ++c) {
            auto& v = lists[c];
            auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
            std::nth_element(v.begin(), mid, v.end());
            // A median of 0.0001 gives about 0.000148 and is raised to the floor.
            tau[c] = std::max(*mid * 1.4826f, 0.00015f);
        }
        return tau;
    }
    // Reached with under 60 usable pixels or a failed read: the root of the weighted mean square,
    // no lower than 0.00001.
    const auto m = engine_->averageColor(squares, E);
    const float mean = std::max(m[3], 0.000001f);
    for (int c = 0; c < 3; ++c) tau[c] = std::sqrt(std::max(m[c] / mean, 1e-10f));
    return tau;
}

Image CorrectionBuilder::dodgeLocal(const Image& squares, const std::array<float, 3>& tau, double sigma) const {
    const Rect W = workRect();
    const double f = std::clamp(std::floor(sigma / 6), 1.0, 4.0);
    const double w = std::max(nearest(W.width / f), 8.0), h = std::max(nearest(W.height / f), 8.0);
    auto inverseSquare = [](float t) {
        const double sq = double(t) * double(t);
        // Caps the inverse so that a zero tau yields 1e10, not infinity.
        return sq <= 1e-10 ? 1e10f : float(1 / sq);
    };
    const imaging::Vector v(inverseSquare(tau[0]), inverseSquare(tau[1]), 4, 0);
    const Image local = ops_.applyOrEmpty(engine_->kernels().dodgeLocal, {squares, v}, W);
    const Image small = blur(ImageOps::resize(local, w, h), sigma / f);
    return ImageOps::stretchToRect(detail::fixed(*engine_, small, Rect(0, 0, w, h), PixelFormat::RGBA32F), W);
}

// Not written yet: contributes nothing.
std::optional<Image> CorrectionBuilder::buildDodgeBurn(const Image&, const settings::DodgeBurnSettings&) {
    return std::nullopt;
}

}  // namespace zr::corrections
