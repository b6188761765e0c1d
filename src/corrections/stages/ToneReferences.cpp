/*
 * Turns sampled skin cells into a grid of reference values. toneGridFor fixes the grid size first,
 * since ellipses, sources and the spread buffer are all expressed in its cells. ToneEllipse picks
 * the cells of one face, robustShadingSlope fits their shading, and spreadToneReferences blends
 * the finished values over the grid. Nothing is kept between calls.
 */
#include "corrections/stages/ToneReferences.h"

#include <algorithm>
#include <cmath>

namespace zr::corrections {

ToneGrid toneGridFor(double pw, double ph) {
    // 1600 × 1200 gives step 10 and a 160 × 120 grid; below 320 on the longer side the step stays
    // 1.
    const double s = std::max(std::floor(std::max(pw, ph) / 160), 1.0);
    return {std::max(int(std::round(pw / s)), 8), std::max(int(std::round(ph / s)), 8)};
}

float robustShadingSlope(const std::vector<float>& x, const std::vector<float>& y, float c) {
    const std::size_t n = std::min(x.size(), y.size());
    std::vector<float> w(n, 1.0f), e(n), magnitude(n);
    float slope = 0;
    for (int pass = 0; pass < 4; ++pass) {
        double Sw = 0, Sx = 0, Sxx = 0, Sy = 0, Sxy = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double dx = double(x[i]) - c;
            Sw += w[i];
            Sx += w[i] * dx;
            Sxx += w[i] * dx * dx;
            Sy += w[i] * double(y[i]);
            Sxy += w[i] * dx * double(y[i]);
        }
        const double D = Sw * Sxx - Sx * Sx;
        // D / Sw² is the weighted variance of x, so a spread of 0.03 or less gives no slope, in
        // later passes too. Empty input also leaves here, before the median is read.
        if (Sw <= 0 || D <= 0.0009 * Sw * Sw) return 0;
        slope = float((Sxy * Sw - Sx * Sy) / D);
        const double intercept = (Sy - Sx * slope) / Sw;
        for (std::size_t i = 0; i < n; ++i) {
            e[i] = float(double(y[i]) - intercept - (double(x[i]) - c) * slope);
            magnitude[i] = std::abs(e[i]);
        }
        std::nth_element(magnitude.begin(), magnitude.begin() + std::ptrdiff_t(n / 2), magnitude.end());
        // The floor avoids dividing by zero when at least half the points fit exactly.
        const float scale = std::max(2.9652f * magnitude[n / 2], 0.0001f);
        for (std::size_t i = 0; i < n; ++i) {
            const float t = e[i] / scale;
            // A residual equal to the scale halves a point's weight; three times the scale leaves
            // a tenth.
            w[i] = 1 / (1 + t * t);
        }
    }
    const float limited = std::max(slope, -0.08f);
    return limited > 0 ? 0.0f : limited;
}

bool ToneEllipse::contains(int x, int y) const {
    const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
    return u * u + v * v <= 1;
}

std::vector<float> spreadToneReferences(int gw, int gh, const std::vector<ToneSource>& sources,
                                        const std::array<float, 4>& global) {
    std::vector<float> grid(std::size_t(std::max(gw, 0)) * std::size_t(std::max(gh, 0)) * 4, 0.0f);
    for (int y = 0; y < gh; ++y) {
        for (int x = 0; x < gw; ++x) {
            std::array<float, 4> value = global;
            if (!sources.empty()) {
                float total = 0;
                std::array<float, 4> sum{};
                for (std::size_t i = 0; i < sources.size(); ++i) {
                    const ToneSource& s = sources[i];
                    const double d = std::hypot(x + 0.5 - s.centerX, y + 0.5 - s.centerY) / s.reach;
                    // One reach away the weight is about 0.135. Far from every source the small
                    // constant dominates, so the total stays above zero and the values average
                    // about evenly.
                    const float w = float(std::exp(-2 * d * d)) + 0.000001f;
                    total += w;
                    for (int k = 0; k < 4; ++k) sum[std::size_t(k)] += w * s.value[std::size_t(k)];
                }
                for (int k = 0; k < 4; ++k) value[std::size_t(k)] = sum[std::size_t(k)] / total;
            }
            float* cell = &grid[(std::size_t(gh - 1 - y) * std::size_t(gw) + std::size_t(x)) * 4];
            std::copy(value.begin(), value.end(), cell);
        }
    }
    return grid;
}

}  // namespace zr::corrections
