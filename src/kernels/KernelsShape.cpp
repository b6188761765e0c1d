// Volume, fabric and backdrop: the kernels of the stages that shape light on the face, smooth
// creases in clothing and find the backdrop. Lab images (L = L*/100, a = a*/255, b = b*/255)
// and masks are data: nothing is unpremultiplied. A delta's alpha is the weight it acts with.
#include <algorithm>
#include <cmath>

#include "kernels/KernelFamilies.h"

namespace zr::kernels {
namespace {

using imaging::ColorRow;
using imaging::float4;
using imaging::forEachPixel;
using imaging::saturate;
using imaging::smoothstep;

inline float4 grey(float v) { return float4{v, v, v, 1.0f}; }

// How strongly the volume stage answers the light structure between its two scales, at a
// highlights or shadows setting of 1.
constexpr float kVolumeGain = 3.0f;

// A fold's shadow may run deep, but the light on its ridge lifts the cloth only a little: far
// lighter than the cloth round it (a white shirt inside a dark jacket, a lapel) is another
// material, which the crease bands would grey toward its neighbour.
constexpr float kFoldHighlight = 0.08f;

// How far a band d.ab strays from shading on cloth of colour ref: shading moves the colour
// along ref's hue, so that part is set aside where ref has a hue of its own (chroma from 0.04
// to 0.08); cloth whose colours average out near grey, a bold many-coloured print, counts all of it.
inline float offShading(float4 d, float4 ref) {
    const float c = std::hypot(ref[1], ref[2]);
    const float along = c > 1e-6f ? (d[1] * ref[1] + d[2] * ref[2]) / c : 0.0f;
    const float aside = smoothstep(0.04f, 0.08f, c) * along * along;
    return std::sqrt(std::max(0.0f, d[1] * d[1] + d[2] * d[2] - aside));
}

// A band counts as print from this stray off shading, and wholly from the second.
constexpr float kPrintStrayLow = 0.01f, kPrintStrayHigh = 0.03f;

// The share of a window's cloth that is print from which the cloth is kept as a print, and
// from which it is kept whole. An all-over print strays nearly everywhere; badges, straps and
// patches on plain cloth cover a part of it, and the creases between them are still smoothed.
constexpr float kPrintShareLow = 0.45f, kPrintShareHigh = 0.75f;

}  // namespace

void addShapeKernels(KernelRegistry& r) {
    // d = fine.L − coarse.L; s = v.y (highlights) where d > 0, v.z (shadows) where not;
    // k = smoothstep(0.05, 0.3, packed.a)·(1 − sat(packed.g)), the softened skin weight (grain
    // holds clean skin near 0.4, so it counts as whole from 0.3 on) less the eyes and features;
    // ΔL = v.x·k·m·tanh(3·s·d / m) with m = v.w, the lift fading from L 0.85 to 0.97 so no
    // highlight clips. out (ΔL, 0, 0, k)
    addColorKernel(r, {"zr_volume", "iii4", "volume"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        const float limit = std::max(v[3], 1e-6f);
        forEachPixel<3>(row, [v, limit](float4 fine, float4 coarse, float4 packed) {
            const float k = smoothstep(0.05f, 0.3f, packed[3]) * (1.0f - saturate(packed[1]));
            const float d = fine[0] - coarse[0];
            float s = d > 0 ? v[1] : v[2];
            if (d > 0) s *= 1.0f - smoothstep(0.85f, 0.97f, fine[0]);
            const float dL = v[0] * k * limit * std::tanh(kVolumeGain * s * d / limit);
            return float4{dL, 0.0f, 0.0f, k};
        });
    });

    // w = smoothstep(v.x, v.y, person.r)·(1 − smoothstep(0.1, 0.35, skin.r))·(1 − sat(zones.b)):
    // the person's clothing, neither skin (grain holds clean skin near 0.4, so skin counts from
    // about 0.1 on) nor the head zone. out (w, w, w, 1)
    addColorKernel(r, {"zr_fabric_weight", "iii4", "fabric"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        forEachPixel<3>(row, [v](float4 person, float4 skin, float4 zones) {
            return grey(smoothstep(v[0], v[1], person[0]) * (1.0f - smoothstep(0.1f, 0.35f, skin[0])) *
                        (1.0f - saturate(zones[2])));
        });
    });

    // With w = weight.r: (w·(fine − b40)², w·((b40 − b14)² + (b14 − b5)²), w·print, w), to be
    // averaged over a window: the energies of the fine weave and of the crease bands on L, and
    // how much of the cloth is print, print = smoothstep(0.01, 0.03, stray) with stray the part
    // of (b40 − b5).ab off the shading of b5. A share, not an energy: a few bold badges on plain
    // cloth carry much energy but cover little of it.
    addColorKernel(r, {"zr_fabric_sq", "iiiii", "fabric"}, [](const ColorRow& row) {
        forEachPixel<5>(row, [](float4 fine, float4 b40, float4 b14, float4 b5, float4 weight) {
            const float w = weight[0], d0 = fine[0] - b40[0], d1 = b40[0] - b14[0], d2 = b14[0] - b5[0];
            const float print = smoothstep(kPrintStrayLow, kPrintStrayHigh, offShading(b40 - b5, b5));
            return float4{w * d0 * d0, w * (d1 * d1 + d2 * d2), w * print, w};
        });
    });

    // Creases are the bands b40 − b14 and b14 − b5 of d = b40 − b5: shading, which keeps the
    // fabric's hue. A print, a seam or a badge turns the hue (hue = |d.ab × b5.ab| / c5, c the
    // ab length, c5 at least 0.02); a pale strap or button on coloured cloth is lighter and
    // far greyer than the cloth round it (pale = smoothstep(0.3, 0.6, 1 − c40 / c5)·
    // smoothstep(−0.02, 0.02, d.L)), where a shadow would be darker; a woven pattern carries as
    // much fine energy as creases do (weave = smoothstep(0.3, 1, energy.r / energy.g)); a print
    // covers most of the window's cloth (print = smoothstep(0.45, 0.75, energy.b / energy.a)) and
    // is kept whole, stripes and all, from a protection v.y of a half on (p = min(1, 2·v.y));
    // cloth far lighter than its surroundings is another material (lighter = smoothstep(h, 2h,
    // d.L), h the fold's highlight). With k = min(v.w, v.z·v.x·weight.r·(1 − 0.25·edges.r)·
    // (1 − smoothstep(0.012, 0.035, hue))·(1 − pale)·(1 − v.y·weave)·(1 − p·print)·(1 − lighter)):
    // Δ = −k·d on L, a and b. out (Δ, k)
    addColorKernel(r, {"zr_fabric", "iiiiii4", "fabric"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        forEachPixel<6>(row, [v](float4 b40, float4 b14, float4 b5, float4 weight, float4 edges, float4 energy) {
            const float4 d = (b40 - b14) + (b14 - b5);
            const float c5 = std::max(std::hypot(b5[1], b5[2]), 0.02f), c40 = std::hypot(b40[1], b40[2]);
            const float hue = std::abs(d[1] * b5[2] - d[2] * b5[1]) / c5;
            const float pale = smoothstep(0.3f, 0.6f, 1.0f - c40 / c5) * smoothstep(-0.02f, 0.02f, d[0]);
            const float weave = smoothstep(0.3f, 1.0f, energy[0] / std::max(energy[1], 1e-12f));
            const float print = smoothstep(kPrintShareLow, kPrintShareHigh, energy[2] / std::max(energy[3], 1e-6f));
            const float lighter = smoothstep(kFoldHighlight, 2.0f * kFoldHighlight, d[0]);
            const float keep = (1.0f - 0.25f * saturate(edges[0])) * (1.0f - smoothstep(0.012f, 0.035f, hue)) *
                               (1.0f - pale) * (1.0f - v[1] * weave) * (1.0f - std::min(1.0f, 2.0f * v[1]) * print) *
                               (1.0f - lighter);
            const float k = std::min(v[3], v[2] * v[0] * saturate(weight[0]) * keep);
            return float4{-k * d[0], -k * d[1], -k * d[2], k};
        });
    });

    // w = (1 − smoothstep(v.x, v.y, soft.r))·(1 − sat(person.r)): outside the person and
    // clear of its blurred outline. out (w, w, w, 1)
    addColorKernel(r, {"zr_backdrop_weight", "ii4", "backdrop"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        forEachPixel<2>(row, [v](float4 soft, float4 person) {
            return grey((1.0f - smoothstep(v[0], v[1], soft[0])) * (1.0f - saturate(person[0])));
        });
    });
}

}  // namespace zr::kernels
