// The per-pixel passes of the multi-pass filters: the weight-normalised blur, push-pull hole
// filling and the guided filter. The blurs and resamplings between the passes are the image
// layer's; these kernels only form and undo the weighted sums and the local statistics.
#include "kernels/KernelFamilies.h"
#include "kernels/PlaneMath.h"
#include "platform/imaging/SimdLevel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

inline float4 unweightPixel(float4 p, float eps) { return withAlphaLane(p / std::max(p[3], eps), p[3]); }

#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")

typedef float Floats16 __attribute__((vector_size(64)));
typedef int Ints16 __attribute__((vector_size(64)));

// zr_unweight on sixteen pixels a step. The division binds it, so only the colour is divided:
// the 48 colour values of the sixteen pixels packed into three vectors, each beside its
// pixel's max(alpha, eps), where dividing the four lanes of every pixel took four vectors.
// The same division per value, so the same bits.
[[gnu::target("avx512f,avx512vl,avx512dq,avx2,fma")]] void unweightRowAvx512(const ColorRow& row, float eps) {
    const float* in = row.in(0);
    float* out = row.out;
    const Floats16 floor = Floats16{} + eps;
    int i = 0;
    for (; i + 16 <= row.width; i += 16) {
        const float* src = in + 4 * std::ptrdiff_t(i);
        Floats16 p0, p1, p2, p3;
        std::memcpy(&p0, src, sizeof p0);
        std::memcpy(&p1, src + 16, sizeof p1);
        std::memcpy(&p2, src + 32, sizeof p2);
        std::memcpy(&p3, src + 48, sizeof p3);
        // Colours of pixels 0-5 (the sixth in part), 5-10 and 10-15, and their pixels' alphas.
        const Floats16 c0 = __builtin_shufflevector(p0, p1, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20);
        const Floats16 c1 = __builtin_shufflevector(p1, p2, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25);
        const Floats16 c2 =
            __builtin_shufflevector(p2, p3, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25, 26, 28, 29, 30);
        const Floats16 a0 = __builtin_shufflevector(p0, p1, 3, 3, 3, 7, 7, 7, 11, 11, 11, 15, 15, 15, 19, 19, 19, 23);
        const Floats16 a1 =
            __builtin_shufflevector(p1, p2, 7, 7, 11, 11, 11, 15, 15, 15, 19, 19, 19, 23, 23, 23, 27, 27);
        const Floats16 a2 =
            __builtin_shufflevector(p2, p3, 11, 15, 15, 15, 19, 19, 19, 23, 23, 23, 27, 27, 27, 31, 31, 31);
        // std::max(a, eps): a unless it is less (an equal or NaN a stays).
        const Floats16 q0 = c0 / (a0 < floor ? floor : a0), q1 = c1 / (a1 < floor ? floor : a1),
                       q2 = c2 / (a2 < floor ? floor : a2);
        // Back to four lanes a pixel, each alpha where it was.
        const Floats16 o0 = __builtin_shufflevector(q0, p0, 0, 1, 2, 19, 3, 4, 5, 23, 6, 7, 8, 27, 9, 10, 11, 31);
        Floats16 o1 = __builtin_shufflevector(q0, q1, 12, 13, 14, 0, 15, 16, 17, 0, 18, 19, 20, 0, 21, 22, 23, 0);
        Floats16 o2 = __builtin_shufflevector(q1, q2, 8, 9, 10, 0, 11, 12, 13, 0, 14, 15, 16, 0, 17, 18, 19, 0);
        const Floats16 o3 = __builtin_shufflevector(q2, p3, 4, 5, 6, 19, 7, 8, 9, 23, 10, 11, 12, 27, 13, 14, 15, 31);
        const Ints16 alphaLane = {0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1};
        o1 = alphaLane != 0 ? p1 : o1;
        o2 = alphaLane != 0 ? p2 : o2;
        float* dst = out + 4 * std::ptrdiff_t(i);
        std::memcpy(dst, &o0, sizeof o0);
        std::memcpy(dst + 16, &o1, sizeof o1);
        std::memcpy(dst + 32, &o2, sizeof o2);
        std::memcpy(dst + 48, &o3, sizeof o3);
    }
    for (; i < row.width; ++i) imaging::store4(out + 4 * i, unweightPixel(imaging::load4(in + 4 * i), eps));
}

#pragma GCC pop_options

}  // namespace

void addFilterKernels(KernelRegistry& r) {
    // k = w.r; out = (img.rgb · k, k)
    addColorKernel(r, {"zr_weighted", "ii"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4 p, float4 w) { return withAlphaLane(p * w[0], w[0]); });
    });

    // out = (img.rgb / max(img.a, eps), img.a): the alpha stays as the confidence
    addColorKernel(r, {"zr_unweight", "i1"}, [](const ColorRow& row) {
        const float eps = row.scalar(0);
        if (imaging::simdLevel() >= imaging::SimdLevel::avx512) return unweightRowAvx512(row, eps);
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
