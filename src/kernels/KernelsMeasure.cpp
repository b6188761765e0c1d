// Measurements of automatic settings: what the skin-tone layer lifts and takes out of the
// redness, and the lightness window of eye whites. Lab inputs are data (L = L*/100,
// a = a*/255, b = b*/255); nothing is unpremultiplied.
#include "kernels/KernelFamilies.h"

#include <algorithm>

namespace zr::kernels {
namespace {

using imaging::ColorRow;
using imaging::float4;
using imaging::forEachPixel;
using imaging::smoothstep;

}  // namespace

void addMeasureKernels(KernelRegistry& r) {
    // w = weight.r; out (w·max(ΔL, 0), w·max(−Δa, 0), 0, w) with Δ the skin-tone delta: the
    // caller keeps pixels with w > 0.6 and divides by w, for the lift and the redness removed.
    addColorKernel(r, {"zr_tone_measure", "ii", "tolerated"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4 delta, float4 weight) {
            const float w = weight[0];
            return float4{w * std::max(delta[0], 0.0f), w * std::max(-delta[1], 0.0f), 0.0f, w};
        });
    });

    // m = smoothstep(lo, hi, L) with v = (lo, hi, ·, ·); out (m, m, m, 1): eye whites are
    // lighter than the skin's shadows, and lo = hi gives a step at hi.
    addColorKernel(r, {"zr_mask_shape", "i4", "tolerated"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        forEachPixel<1>(row, [v](float4 lab) {
            const float m = v[0] < v[1] ? smoothstep(v[0], v[1], lab[0]) : (lab[0] >= v[1] ? 1.0f : 0.0f);
            return float4{m, m, m, 1.0f};
        });
    });
}

}  // namespace zr::kernels
