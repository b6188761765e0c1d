/*
 * Decides whether one 8-bit sRGB colour is skin by converting it to CIELAB and measuring its
 * distance from a fixed mean in the a*, b* plane. Lightness only rules out the very dark and very
 * bright; it does not enter the distance.
 */
#include "platform/vision/detail/SkinColour.h"

#include <array>
#include <cmath>

namespace zr::vision::detail {

namespace {

// Built once on first use, which spares three calls of pow() for each colour tested.
const std::array<float, 256>& linearTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            t[std::size_t(i)] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

double labF(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; }

}  // namespace

bool isStandardSkin(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
    const auto& lin = linearTable();
    const double r = lin[r8], g = lin[g8], b = lin[b8];
    // sRGB to XYZ (D65), then CIELAB.
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    const double fy = labF(y);
    // L is scaled to 0 … 1 and a*, b* by 255, the units of the mean and inverse covariance below.
    const double L = (116 * fy - 16) / 100;
    const double a = 500 * (labF(x) - fy) / 255, bb = 200 * (fy - labF(z)) / 255;
    // The model reaches neutral grey (distance 2.5): skin has some red and some yellow.
    if (L < 0.1 || L > 0.98 || a < 0.02 || bb < 0.02) return false;
    const double da = a - 0.045, db = bb - 0.05;
    const double m2 = 2287.5874 * da * da - 2 * 608.22113 * da * db + 1638.818 * db * db;
    // Compared squared, without a root: a colour 0.05 above the mean in a alone gives about 5.72,
    // within 12.96.
    return m2 <= 3.6 * 3.6;
}

}  // namespace zr::vision::detail
