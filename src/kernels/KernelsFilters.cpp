// The per-pixel passes of the multi-pass filters: the weight-normalised blur, push-pull hole
// filling and the guided filter. The blurs and resamplings between the passes are the image
// layer's; these kernels only form and undo the weighted sums and the local statistics.
#include "kernels/KernelFamilies.h"
#include "kernels/PlaneMath.h"
#include "platform/imaging/SimdLevel.h"

#include <algorithm>
#include <cmath>

// The eight-pixel bodies below are always inlined, so no wide vector ever crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zr::kernels {
namespace {

using imaging::ColorRow;
using imaging::float4;
using imaging::forEachPixel;

inline float4 withAlphaLane(float4 colour, float alpha) {
    colour[3] = alpha;
    return colour;
}

// The division of zr_unweight on eight pixels at a time: each channel divided by the same
// floored alpha as one pixel at a time, so every path gives the same bits.
ZR_INLINE void unweightBody(const ColorRow& row, float eps) {
    const planes::float8 floor = planes::splat8(eps);
    planes::forEightPixelsOfRow<1>(row, [&](const planes::Planes& p) __attribute__((always_inline)) {
        const planes::float8 d = planes::max8(p.a, floor);
        return planes::Planes{p.r / d, p.g / d, p.b / d, p.a};
    });
}
[[gnu::target("avx2")]] void unweightRowAvx2(const ColorRow& row, float eps) { unweightBody(row, eps); }
void unweightRowPlain(const ColorRow& row, float eps) { unweightBody(row, eps); }

// The weight a push-pull seed gives its fallback colour: where a level holds no weight at all
// the fallback shows, elsewhere it is negligible.
constexpr float kSeedPrior = 0.001f;

}  // namespace

void addFilterKernels(KernelRegistry& r) {
    // k = w.r; out = (img.rgb · k, k)
    addColorKernel(r, {"zr_weighted", "ii"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4 p, float4 w) { return withAlphaLane(p * w[0], w[0]); });
    });

    // out = (img.rgb / max(img.a, eps), img.a): the alpha stays as the confidence
    addColorKernel(r, {"zr_unweight", "i1"}, [](const ColorRow& row) {
        const float eps = row.scalar(0);
        if (imaging::simdLevel() >= imaging::SimdLevel::avx2) return unweightRowAvx2(row, eps);
        unweightRowPlain(row, eps);
    });

    // k = w.r · (1 − sat(mask.r))^p; out = (img.rgb · k, k)
    addColorKernel(r, {"zr_weighted_pow", "iii1"}, [](const ColorRow& row) {
        const float exponent = row.scalar(0);
        forEachPixel<3>(row, [exponent](float4 p, float4 w, float4 mask) {
            // pow(1, p) is 1 for every p: most pixels lie outside the mask.
            const float base = 1.0f - imaging::saturate(mask[0]);
            const float k = base == 1.0f ? w[0] : w[0] * std::pow(base, exponent);
            return withAlphaLane(p * k, k);
        });
    });

    // out = ((level.rgb + 0.001 · fallback) / (level.a + 0.001), 1)
    addColorKernel(r, {"zr_pp_seed", "i3"}, [](const ColorRow& row) {
        const float4 fallback = row.param(0) * kSeedPrior;
        forEachPixel<1>(row, [fallback](float4 level) {
            return withAlphaLane((level + fallback) / (level[3] + kSeedPrior), 1.0f);
        });
    });

    // t = sat(m · level.a); out = (mix(up.rgb, level.rgb / level.a, t), 1)
    addColorKernel(r, {"zr_pp_merge", "ii1"}, [](const ColorRow& row) {
        const float m = row.scalar(0);
        forEachPixel<2>(row, [m](float4 level, float4 up) {
            const float weight = level[3];
            const float t = imaging::saturate(m * weight);
            const float4 own = level * (weight > 0.0f ? 1.0f / weight : 0.0f);
            return withAlphaLane(imaging::mix4(up, own, t), 1.0f);
        });
    });

    // I = guide.r, p = img.r; out = (I, p, I², I·p)
    addColorKernel(r, {"zr_gf_prep", "ii"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4 guide, float4 p) {
            const float i = guide[0], v = p[0];
            return float4{i, v, i * i, i * v};
        });
    });

    // From the blurred (I, p, I², I·p): a = cov(I, p) / (var(I) + eps), b = mean(p) − a · mean(I); out = (a, b, 0, 1)
    addColorKernel(r, {"zr_gf_coef", "i1"}, [](const ColorRow& row) {
        const float eps = row.scalar(0);
        forEachPixel<1>(row, [eps](float4 s) {
            const float variance = std::max(s[2] - s[0] * s[0], 0.0f);
            const float covariance = s[3] - s[0] * s[1];
            const float denominator = variance + eps;
            const float a = denominator > 0.0f ? covariance / denominator : 0.0f;
            return float4{a, s[1] - a * s[0], 0.0f, 1.0f};
        });
    });

    // q = mean(a) · guide.r + mean(b); out = (q, q, q, 1)
    addColorKernel(r, {"zr_gf_apply", "ii"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4 c, float4 guide) {
            const float q = c[0] * guide[0] + c[1];
            return float4{q, q, q, 1.0f};
        });
    });
}

}  // namespace zr::kernels
