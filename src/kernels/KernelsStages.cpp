// Per-pixel kernels the correction stages share: the band energy behind every noise estimate,
// the weight of skin a stage may treat, and a colour-difference edge map. Lab inputs are data
// (L = L*/100, a = a*/255, b = b*/255); nothing is unpremultiplied.
#include <cmath>

#include "kernels/KernelFamilies.h"

namespace zr::kernels {
namespace {

using imaging::ColorRow;
using imaging::float4;
using imaging::forEachPixel;
using imaging::saturate;
using imaging::smoothstep;

}  // namespace

void addStageKernels(KernelRegistry& r) {
    // d = x − y; out (w·dL², w·da², w, w·db²) with w = weight.r: a weighted band energy whose
    // √(R/B), √(G/B) and √(A/B) are the per-pixel RMS of the L, a and b bands (the noise
    // estimates read it).
    addColorKernel(r, {"zr_band_sq", "iii"}, [](const ColorRow& row) {
        forEachPixel<3>(row, [](float4 x, float4 y, float4 weight) {
            const float w = weight[0], dL = x[0] - y[0], da = x[1] - y[1];
            const float db = x[2] - y[2];
            return float4{w * dL * dL, w * da * da, w, w * db * db};
        });
    });

    // k = sat(img.r)·(1 − sat(exclusion))·(1 − sat(mouth))·(1 − 0.5·smoothstep(0.5, 1, energy))
    // with zones = (exclusion, mouth, head zone, energy / (4·skin energy)): skin to treat, less
    // the features and the mouth, and half as much where the texture is twice the skin's
    // (hair, stubble). out (k, k, k, 1)
    addColorKernel(r, {"zr_shape_weight", "ii"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4 image, float4 zones) {
            const float k = saturate(image[0]) * (1.0f - saturate(zones[0])) * (1.0f - saturate(zones[1])) *
                            (1.0f - 0.5f * smoothstep(0.5f, 1.0f, zones[3]));
            return float4{k, k, k, 1.0f};
        });
    });

    // d = img − ref; val = v.x·hypot(d.a, d.b) + v.y·|d.L|; e = smoothstep(v.z, v.w, val); out
    // (e, e, e, 1). A colour kernel sees no neighbours, so an edge is a difference from a blur:
    // the fabric calls (fine, b14, (5, 1.6, 0.018, 0.07)) for a band-pass edge magnitude; the
    // eye-white calls (blur, clear, (−1/chromaRef, 0, −0.85, −0.5)) and (…, (−1, 0, −0.1, −0.06))
    // give 1 where the chroma is below half the skin's and below 0.06.
    addColorKernel(r, {"zr_edges", "ii4"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        forEachPixel<2>(row, [v](float4 image, float4 ref) {
            const float dL = image[0] - ref[0], da = image[1] - ref[1], db = image[2] - ref[2];
            const float value = v[0] * std::hypot(da, db) + v[1] * std::abs(dL);
            const float e = v[2] < v[3] ? smoothstep(v[2], v[3], value) : (value >= v[3] ? 1.0f : 0.0f);
            return float4{e, e, e, 1.0f};
        });
    });
}

}  // namespace zr::kernels
