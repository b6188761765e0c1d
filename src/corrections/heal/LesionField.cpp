#include "corrections/heal/LesionField.h"

#include <algorithm>
#include <cmath>

#include "platform/imaging/Filters.h"

namespace zr::corrections {
namespace {

constexpr std::size_t kLeastSamples = 60;
// The scale of a normal distribution from its median absolute deviation (or half its
// interquartile range, which the lower half gives).
constexpr float kNormalScale = 1.4826f;
// Very dark skin holds so little colour that its redness barely moves between the photograph's
// levels: its measured spread falls below what the levels resolve, and every level's step of red
// would read as a lesion. The redness spread is taken as at least this share of the lightness one.
constexpr float kMostLightPerRed = 8.0f;

}  // namespace

double fieldScaleFactor(double sigma) {
    const double whole = std::clamp(std::floor(sigma / 2), 1.0, 4.0);
    return whole == 1 && sigma >= 3 ? 1.5 : whole;
}

imaging::Vector FieldThresholds::vector() const {
    return imaging::Vector(float(t0), float(t0 + 2.4), float(floor), float(2.6 * floor));
}

FieldThresholds fieldThresholds(double sensitivity, double redness) {
    FieldThresholds t;
    t.d = 0.7 * redness + 0.55;
    t.t0 = (3.3 - 1.6 * sensitivity) / t.d;
    t.floor = (0.007 - 0.004 * sensitivity) / t.d;
    return t;
}

FieldOffsets robustOffsets(const std::vector<float>& floats) {
    std::vector<float> L, A;
    const std::size_t pixels = floats.size() / 4;
    L.reserve(pixels);
    A.reserve(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        if (floats[4 * i + 2] > 0.8f) {
            L.push_back(floats[4 * i]);
            A.push_back(floats[4 * i + 1]);
        }
    }
    if (L.size() < kLeastSamples) return FieldOffsets{0, 0.02f, 0, 0.003f};
    std::sort(L.begin(), L.end());
    std::sort(A.begin(), A.end());
    const std::size_t n = L.size();
    // Lesions sit in the upper tail, so only the lower half measures the skin's own spread.
    FieldOffsets o;
    o.offL = L[n / 2];
    o.tauL = std::max(0.0015f, kNormalScale * (L[n / 2] - L[n / 4]));
    o.offA = A[n / 2];
    o.tauA = std::max({0.0006f, kNormalScale * (A[n / 2] - A[n / 4]), o.tauL / kMostLightPerRed});
    return o;
}

float robustScale(const std::vector<float>& floats) {
    std::vector<float> v;
    const std::size_t pixels = floats.size() / 4;
    for (std::size_t i = 0; i < pixels; ++i)
        if (floats[4 * i + 1] > 0.8f) v.push_back(floats[4 * i]);
    if (v.size() < kLeastSamples) return 0.001f;
    std::sort(v.begin(), v.end());
    const float median = v[v.size() / 2];
    for (float& x : v) x = std::abs(x - median);
    std::sort(v.begin(), v.end());
    return std::max(0.00001f, kNormalScale * v[v.size() / 2]);
}

imaging::Image applyMorphology(const imaging::Image& image, Morphology filter, double radius) {
    const double r = std::max(1.0, radius);
    return filter == Morphology::maximum ? imaging::morphologyMaximum(image, r, imaging::Border::replicate)
                                         : imaging::morphologyMinimum(image, r, imaging::Border::replicate);
}

}  // namespace zr::corrections
