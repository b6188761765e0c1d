// Evenness of blotchy skin and the halo left round healed red marks. Lab inputs are data
// (L = L*/100, a = a*/255, b = b*/255); nothing is unpremultiplied. The corrections come out as
// heal-delta offsets (L, a, b) with alpha 0, so adding them to the heal delta keeps its alpha.
#include <algorithm>
#include <cmath>

#include "kernels/KernelFamilies.h"
#include "kernels/KernelsHeal.h"

namespace zr::kernels {
namespace {

using imaging::ColorRow;
using imaging::float4;
using imaging::forEachPixel;
using imaging::saturate;
using imaging::smoothstep;

float clampMagnitude(float x, float limit) { return std::clamp(x, -limit, limit); }

}  // namespace

void addEvennessKernels(KernelRegistry& r) {
    // t = w·max(0.25, (1 − smoothstep(v.x, v.y, |ΔL|))·(1 − smoothstep(v.z, 3·v.z, hypot(Δa, Δb))))
    // with Δ = smallBase − coarse and w = smallW.r: the next reference leans on skin that agrees
    // with the last one, so a blotch stops pulling it toward itself; the floor keeps every skin
    // pixel a quarter of its say, or on shaded skin (most of it departs by more than 2 L*) the
    // reference collapses to the few mid-tone pixels and the face's form becomes excess.
    // out (t, t, t, 1)
    addColorKernel(r, {"zr_even_trust", "iii4", "even"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        forEachPixel<3>(row, [v](float4 base, float4 coarse, float4 weight) {
            const float dL = std::abs(base[0] - coarse[0]), dab = std::hypot(base[1] - coarse[1], base[2] - coarse[2]);
            const float t = saturate(weight[0]) *
                            std::max(0.25f, (1 - smoothstep(v[0], v[1], dL)) * (1 - smoothstep(v[2], 3 * v[2], dab)));
            return float4{t, t, t, 1.0f};
        });
    });

    // e = smoothstep(v.x, v.y, |ΔL| + 0.5·hypot(Δa, Δb)) with Δ = applied − soft: where the healed
    // photograph departs from its blur, an edge of the face's form. out (e, e, e, 1)
    addColorKernel(r, {"zr_even_edge", "ii4", "even"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        forEachPixel<2>(row, [v](float4 applied, float4 soft) {
            const float d =
                std::abs(applied[0] - soft[0]) + 0.5f * std::hypot(applied[1] - soft[1], applied[2] - soft[2]);
            const float e = smoothstep(v[0], v[1], d);
            return float4{e, e, e, 1.0f};
        });
    });

    // k = skinGate(skinW.r)·(1 − sat(protect))·(1 − v.z·sat(treated)) with packed = (protect, treated,
    // …) (clean cheeks weigh about 0.4, yet are skin);
    // out (v.x·k·(base − coarse).L, v.y·k·(base − coarse).a, v.y·k·(base − coarse).b, k): the
    // skin's departure from its robust reference, weighted, with the share evenness may take back.
    addColorKernel(r, {"zr_even_excess", "iiii4", "even"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        forEachPixel<4>(row, [v](float4 base, float4 coarse, float4 skin, float4 packed) {
            const float k = skinGate(skin[0]) * (1 - saturate(packed[0])) * (1 - v[2] * saturate(packed[1]));
            return float4{v[0] * k * (base[0] - coarse[0]), v[1] * k * (base[1] - coarse[1]),
                          v[1] * k * (base[2] - coarse[2]), k};
        });
    });

    // With e = excess.rgb / excess.a and s = smooth.rgb / smooth.a (the weighted means), the blotch
    // is b = e − s: the excess less its broad part. Each channel passes a dead zone (v1.x…v1.y for
    // L, 0.1·v1.z…0.1·v1.w for a and b, so grain and faint shading stay) and fades out again past
    // four times its top (8 L* of departure on L): a blotch is low-contrast, a deeper departure is
    // the face's form (the shaded contour, a fold) and stays. The correction is limited to v2.z on
    // L (1.4 L*) and 0.25·v2.z on a and b (0.9 a*), so evenness never moves skin by 2 ΔE.
    // ΔL = −amount·k·clamp(v2.x·g(bL)·bL, ±v2.z), Δa,b likewise with v2.y, k = excess.a; v2.x and
    // v2.y undo most of the excess's scaling. out (ΔL, Δa, Δb, 0)
    addColorKernel(r, {"zr_even_delta", "ii44", "even"}, [](const ColorRow& row) {
        const float4 v1 = row.param(0), v2 = row.param(1);
        forEachPixel<2>(row, [v1, v2](float4 excess, float4 smooth) {
            const float k = saturate(excess[3]);
            if (!(k > 1e-4f)) return float4{0, 0, 0, 0};
            const float se = std::max(smooth[3], 1e-4f);
            const float amount = v2[3], top = v2[2];
            auto even = [](float b, float lo, float hi, float gain, float limit) {
                const float size = std::abs(b);
                return clampMagnitude(gain * smoothstep(lo, hi, size) * (1 - smoothstep(4 * hi, 6 * hi, size)) * b,
                                      limit);
            };
            const float bL = excess[0] / k - smooth[0] / se;
            const float ba = excess[1] / k - smooth[1] / se, bb = excess[2] / k - smooth[2] / se;
            const float cLo = 0.1f * v1[2], cHi = 0.1f * v1[3];
            return float4{-amount * k * even(bL, v1[0], v1[1], v2[0], top),
                          -amount * k * even(ba, cLo, cHi, v2[1], 0.25f * top),
                          -amount * k * even(bb, cLo, cHi, v2[1], 0.25f * top), 0.0f};
        });
    });

    // g = outer.r·skinGate(mask.r) (clean cheeks weigh about 0.4, yet are skin); e = blurA −
    // ref (the skin near the mark against the skin beyond its ring). Only a ring redder or
    // yellower than the skin beyond is taken back: Δa = −g·clamp(e.a, 0, 0.04) (a dead zone would
    // leave a visible pink ring), Δb at half strength past a dead zone of 0.0015 (0.4 b*); L and
    // the skin's texture are left alone, so a healed mark keeps its grain. A place yellower than
    // it is red (eb over 0.8 ea, fully past 1.5 ea) is a brown mark beside the ring, not
    // inflammation, and g fades there. ref is the narrow reference (blurB) where it was read from
    // enough weight (its alpha from 1e-3), else the wide one (wide), which reaches the middle of a
    // mark whose footprint fell short of it; where neither holds weight (below 1e-4, fully from
    // 1e-3) there is no reference, and g fades too. out (0, Δa, Δb, 0)
    addColorKernel(r, {"zr_heal_halo", "iiiii", "halo"}, [](const ColorRow& row) {
        forEachPixel<5>(row, [](float4 blurA, float4 blurB, float4 wide, float4 outer, float4 mask) {
            const float4 ref = imaging::mix4(wide, blurB, smoothstep(1e-4f, 1e-3f, blurB[3]));
            const float ea = blurA[1] - ref[1], eb = blurA[2] - ref[2];
            const float brown = smoothstep(0.8f, 1.5f, eb / std::max(ea, 0.0015f));
            const float g = saturate(outer[0]) * skinGate(mask[0]) * (1.0f - brown) *
                            smoothstep(1e-4f, 1e-3f, std::max(blurB[3], wide[3]));
            return float4{0.0f, -g * std::clamp(ea, 0.0f, 0.04f), -0.5f * g * std::clamp(eb - 0.0015f, 0.0f, 0.04f),
                          0.0f};
        });
    });
}

}  // namespace zr::kernels
