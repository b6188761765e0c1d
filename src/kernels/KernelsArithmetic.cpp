// Per-pixel arithmetic on whole images: sums, products, channels and packing, the gain and
// delta steps of the corrections, and the two alpha helpers.
#include "kernels/KernelFamilies.h"
#include "kernels/PixelPlanes.h"
#include "platform/imaging/SimdLevel.h"

// Always inlined: no wide vector crosses a call, so the ABI note about passing them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zr::kernels {
namespace {

using imaging::ColorRow;
using imaging::float4;
using imaging::forEachPixel;

// Colour with alpha is premultiplied; alpha 0 has colour 0.
inline float reciprocalAlpha(float alpha) { return alpha > 0.0f ? 1.0f / alpha : 0.0f; }

inline float4 withAlphaLane(float4 colour, float alpha) {
    colour[3] = alpha;
    return colour;
}

// zr_channel on eight pixels at a time: v = r·pick.r + g·pick.g + b·pick.b + a·pick.a, summed in
// that order as dot4 sums one pixel. One body compiled twice; the avx2 copy where allowed.
ZR_INLINE void channelBody(const float* in, float* out, int n, float4 pick) {
    planes::forEightPixels(in, out, n, [pick](const planes::Planes& p) __attribute__((always_inline)) {
        const planes::float8 v = p.r * pick[0] + p.g * pick[1] + p.b * pick[2] + p.a * pick[3];
        return planes::Planes{v, v, v, planes::float8{} + 1.0f};
    });
}
[[gnu::target("avx2")]] void channelRowAvx2(const float* in, float* out, int n, float4 pick) {
    channelBody(in, out, n, pick);
}
void channelRowPlain(const float* in, float* out, int n, float4 pick) { channelBody(in, out, n, pick); }

}  // namespace

void addArithmeticKernels(KernelRegistry& r) {
    // out = a + b
    addColorKernel(r, {"zr_add", "ii"},
                   [](const ColorRow& row) { forEachPixel<2>(row, [](float4 a, float4 b) { return a + b; }); });

    // out = a · b
    addColorKernel(r, {"zr_mul", "ii"},
                   [](const ColorRow& row) { forEachPixel<2>(row, [](float4 a, float4 b) { return a * b; }); });

    // out = max(a, b)
    addColorKernel(r, {"zr_max", "ii"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4 a, float4 b) { return imaging::max4(a, b); });
    });

    // out = (sat(img.rgb · g), img.a)
    addColorKernel(r, {"zr_gain_clamp", "i1"}, [](const ColorRow& row) {
        const float g = row.scalar(0);
        forEachPixel<1>(row, [g](float4 p) { return withAlphaLane(imaging::saturate4(p * g), p[3]); });
    });

    // v = dot(img, pick); out = (v, v, v, 1)
    addColorKernel(r, {"zr_channel", "i4"}, [](const ColorRow& row) {
        const float4 pick = row.param(0);
        if (imaging::simdLevel() >= imaging::SimdLevel::avx2) return channelRowAvx2(row.in(0), row.out, row.width, pick);
        channelRowPlain(row.in(0), row.out, row.width, pick);
    });

    // out = (a.r, b.r, c.r, d.r)
    addColorKernel(r, {"zr_pack4", "iiii"}, [](const ColorRow& row) {
        forEachPixel<4>(row, [](float4 a, float4 b, float4 c, float4 d) { return float4{a[0], b[0], c[0], d[0]}; });
    });

    // out = (lab.rgb + d.rgb, lab.a)
    addColorKernel(r, {"zr_apply_delta", "ii"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4 lab, float4 d) { return withAlphaLane(lab + d, lab[3]); });
    });

    // α = sat(mask.r · k); out = (img.rgb / img.a · α, α)
    addColorKernel(r, {"zr_with_alpha", "ii1", "tolerated"}, [](const ColorRow& row) {
        const float k = row.scalar(0);
        forEachPixel<2>(row, [k](float4 p, float4 mask) {
            const float alpha = imaging::saturate(mask[0] * k);
            return withAlphaLane(p * (reciprocalAlpha(p[3]) * alpha), alpha);
        });
    });

    // t = s · sat(mask.r) · colour.a; out = (mix(img.rgb / img.a, colour.rgb, t) · img.a, img.a)
    addColorKernel(r, {"zr_overlay", "ii41", "tolerated"}, [](const ColorRow& row) {
        const float4 colour = row.param(0);
        const float strength = row.scalar(1) * colour[3];
        forEachPixel<2>(row, [colour, strength](float4 p, float4 mask) {
            const float t = strength * imaging::saturate(mask[0]);
            const float4 mixed = imaging::mix4(p * reciprocalAlpha(p[3]), colour, t) * p[3];
            return withAlphaLane(mixed, p[3]);
        });
    });
}

}  // namespace zr::kernels
