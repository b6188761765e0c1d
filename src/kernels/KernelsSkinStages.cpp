// Mattify and shine, powder, and dodge and burn. Lab inputs are data (L = L*/100, a = a*/255,
// b = b*/255); nothing is unpremultiplied. The deltas are Lab offsets in rgb with alpha 1.
//
// Skin weights on a grainy photograph stay near 0.4 on clean cheeks, so where a kernel gates
// by skin it reads a weight as skin from about 0.35 on (firm(w) = smoothstep(0.08, 0.35, w)).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <immintrin.h>

#include "kernels/InputWindow.h"
#include "kernels/KernelFamilies.h"
#include "kernels/PlaneMath.h"
#include "kernels/RegionRules.h"
#include "platform/imaging/SimdLevel.h"

// The eight-pixel helpers below are always inlined, so no wide vector ever crosses a call
// and the ABI note about passing them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zr::kernels {
namespace {

using imaging::ColorRow;
using imaging::float4;
using imaging::forEachPixel;
using imaging::GeneralTile;
using imaging::saturate;
using imaging::smoothstep;

inline float firm(float w) { return smoothstep(0.08f, 0.35f, w); }

// The band tensor at one output pixel: D = (prev − cur).L sampled round c = ((x + ½) sx,
// (y + ½) sy). Samplers or one-channel windows alike.
struct BandTensor {
    float sx, sy, h, k, invTau;
    template <class W>
    ZR_INLINE float4 operator()(const W& prev, const W& cur, const W& skin, int x, int y) const {
        auto D = [&](float px, float py) { return prev.sampleFirst(px, py) - cur.sampleFirst(px, py); };
        const float cx = (float(x) + 0.5f) * sx, cy = (float(y) + 0.5f) * sy;
        const float gx = (D(cx + h, cy) - D(cx - h, cy)) * k;
        const float gy = (D(cx, cy + h) - D(cx, cy - h)) * k;
        const float d = D(cx, cy) * invTau;
        const float w = skin.sampleFirst(cx, cy);
        return float4{w * gx * gx, w * gx * gy, w * gy * gy, w * d * d};
    }
};

using planes::float8;
using planes::int8v;

// InputWindow::sampleFirst of a one-channel window at eight x positions on one row position py:
// the same floor, fractions and mixes per lane. Neighbouring positions usually read neighbouring
// pixels, and then read them as one vector.
[[gnu::target("avx2")]] ZR_INLINE float8 sampleFirst8(const InputWindow& w, const float8& px, float py) {
    const float fy = py - 0.5f;
    const float y0 = std::floor(fy);
    const float ty = fy - y0;
    const float8 fx = px - 0.5f;
    const float8 x0 = float8(_mm256_floor_ps(__m256(fx)));
    const float8 tx = fx - x0;
    const int8v ix = int8v(_mm256_cvttps_epi32(__m256(x0))) - w.area().x;
    const float* lower = w.pixel(w.area().x, int(y0));
    const float* upper = lower + w.stride();
    float8 l0, l1, u0, u1;
    const int first = ix[0];
    const int8v consecutive = ix == int8v{0, 1, 2, 3, 4, 5, 6, 7} + first;
    if (_mm256_movemask_epi8(__m256i(consecutive)) == -1) {
        std::memcpy(&l0, lower + first, sizeof l0);
        std::memcpy(&l1, lower + first + 1, sizeof l1);
        std::memcpy(&u0, upper + first, sizeof u0);
        std::memcpy(&u1, upper + first + 1, sizeof u1);
    } else {
        for (int i = 0; i < 8; ++i) {
            l0[i] = lower[ix[i]];
            l1[i] = lower[ix[i] + 1];
            u0[i] = upper[ix[i]];
            u1[i] = upper[ix[i] + 1];
        }
    }
    const float8 top = u0 + (u1 - u0) * tx;
    const float8 bottom = l0 + (l1 - l0) * tx;
    return bottom + (top - bottom) * ty;
}

[[gnu::target("avx2")]] ZR_INLINE float8 bandDifference8(const InputWindow& prev, const InputWindow& cur,
                                                          const float8& px, float py) {
    return sampleFirst8(prev, px, py) - sampleFirst8(cur, px, py);
}

// The band tensor over a tile from one-channel windows, eight pixels of a row at a time; the
// last few of a row one by one.
[[gnu::target("avx2")]] void bandTensorAvx2(const GeneralTile& tile, const BandTensor& t, const InputWindow& prev,
                                            const InputWindow& cur, const InputWindow& skin) {
    const imaging::PixelRect& r = tile.rect;
    for (int y = r.y; y < r.maxY(); ++y) {
        float* out = tile.out(y);
        const float cy = (float(y) + 0.5f) * t.sy;
        int x = r.x;
        for (; x + 8 <= r.maxX(); x += 8, out += 32) {
            const float8 cx = (__builtin_convertvector(int8v{0, 1, 2, 3, 4, 5, 6, 7} + x, float8) + 0.5f) * t.sx;
            const float8 gx =
                (bandDifference8(prev, cur, cx + t.h, cy) - bandDifference8(prev, cur, cx - t.h, cy)) * t.k;
            const float8 gy =
                (bandDifference8(prev, cur, cx, cy + t.h) - bandDifference8(prev, cur, cx, cy - t.h)) * t.k;
            const float8 d = bandDifference8(prev, cur, cx, cy) * t.invTau;
            const float8 w = sampleFirst8(skin, cx, cy);
            planes::storePlanes(out, planes::Planes{w * gx * gx, w * gx * gy, w * gy * gy, w * d * d});
        }
        for (; x < r.maxX(); ++x, out += 4) imaging::store4(out, t(prev, cur, skin, x, y));
    }
}

inline float chroma(float4 lab) { return std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]); }

// The share of a band value d removed: all of it up to thr, none from thr·(1 + width) on.
inline float removal(float d, float thr, float width) {
    return d * (1.0f - smoothstep(thr, thr * (1.0f + width), std::abs(d)));
}

// How strongly a band is an oriented structure (a line, a fold, a shading edge) rather than
// a blotch: coherence of its smoothed structure tensor t = (Jxx, Jxy, Jyy, ·), gated by the
// tensor's energy against the floor.
inline float oriented(float4 t, float floor) {
    const float trace = std::max(0.0f, t[0] + t[2]);
    const float d = t[0] - t[2];
    const float coherence = std::sqrt(d * d + 4 * t[1] * t[1]) / (trace + floor);
    return smoothstep(0.6f, 0.9f, coherence) * smoothstep(0.05f, 0.3f, trace);
}

// The correctly rounded square root of each lane, std::sqrt's value, as two SSE halves (any
// processor this runs on has them).
ZR_INLINE planes::float8 sqrt8(planes::float8 v) {
    __m128 halves[2];
    std::memcpy(halves, &v, sizeof v);
    halves[0] = _mm_sqrt_ps(halves[0]);
    halves[1] = _mm_sqrt_ps(halves[1]);
    std::memcpy(&v, halves, sizeof v);
    return v;
}

// zr_shine on eight pixels at a time, each lane the per-pixel formula's operations in its order
// (products left to right, std::max's choices): both shine estimates run over the work area.
ZR_INLINE void shineBody(const ColorRow& row) {
    using planes::float8;
    using planes::max8;
    using planes::smoothstep8;
    using planes::splat8;
    const float4 v = row.param(0);
    const float t0 = 0.015f + 0.05f * (1.0f - saturate(v[1]));
    const float glow = 0.35f * saturate(v[2]);
    const float8 rise0 = splat8(t0), rise1 = splat8(t0 + 0.06f), pale0 = splat8(0.95f), pale1 = splat8(0.7f);
    const float8 firm0 = splat8(0.08f), firm1 = splat8(0.35f), one = splat8(1.0f), two = splat8(2.0f);
    const float8 zero{}, chromaFloor = splat8(0.01f), glow8 = splat8(glow), keep = splat8(1.0f - glow);
    planes::forEightPixelsOfRow<3>(row, [&](const planes::Planes& lo, const planes::Planes& ref,
                                            const planes::Planes& z) __attribute__((always_inline)) {
        const float8 dL = lo.r - ref.r;
        const float8 chromaLo = sqrt8(lo.g * lo.g + lo.b * lo.b);
        const float8 chromaRef = sqrt8(ref.g * ref.g + ref.b * ref.b);
        const float8 cr = chromaLo / max8(chromaRef, chromaFloor);
        float8 s = smoothstep8(firm0, firm1, z.r) * smoothstep8(rise0, rise1, dL) * smoothstep8(pale0, pale1, cr) *
                   (1.0f - smoothstep8(one, two, z.g));
        s = max8(zero, s - glow8) / keep;
        return planes::Planes{s, s, s, one};
    });
}

[[gnu::target("avx2")]] void shineRowAvx2(const ColorRow& row) { shineBody(row); }
void shineRowPlain(const ColorRow& row) { shineBody(row); }

}  // namespace

void addSkinStageKernels(KernelRegistry& r) {
    // dL = Lo.L − ref.L; cr = chroma(Lo)/max(chroma(ref), 0.01); t0 = 0.015 + 0.05·(1 − sens);
    // s = firm(Z.r)·smoothstep(t0, t0 + 0.06, dL)·smoothstep(0.95, 0.7, cr)·(1 − smoothstep(1, 2, Z.g));
    // keepGlow kg: s = max(0, s − 0.35kg)/(1 − 0.35kg). out (s, s, s, 1): lighter and clearly paler
    // than the skin round it (lit skin keeps its colour, a sheen mixes toward white), on skin of
    // ordinary texture. Z = (skin, energy / 4·skin energy), V = (amount, sensitivity, keepGlow,
    // colorRestore).
    addColorKernel(r, {"zr_shine", "iii4", "mattify"}, [](const ColorRow& row) {
        if (imaging::simdLevel() >= imaging::SimdLevel::avx2) return shineRowAvx2(row);
        shineRowPlain(row);
    });

    // m = amount·sat(M.r); the sheen's lightness is judged from its lost colour, not from the
    // reference, which lies below lit skin: e = min(max(0, Lo.L − A.L), 0.8·(1 − A.L)·(1 − cr))
    // with cr = sat(chroma(Lo)/max(chroma(A), 0.01)); ΔL = −m·e; Δab = m·(0.5 + 0.5·colorRestore)·(A.ab − Lo.ab),
    // the colour given back so that the matted skin does not turn grey. out (ΔL, Δa, Δb, 1)
    addColorKernel(r, {"zr_matte", "iii4", "mattify"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        forEachPixel<3>(row, [v](float4 lo, float4 a, float4 shine) {
            const float m = v[0] * saturate(shine[0]);
            const float cr = saturate(chroma(lo) / std::max(chroma(a), 0.01f));
            const float e = std::min(std::max(0.0f, lo[0] - a[0]), 0.8f * (1.0f - a[0]) * (1.0f - cr));
            const float restore = m * (0.5f + 0.5f * saturate(v[3]));
            return float4{-m * e, restore * (a[1] - lo[1]), restore * (a[2] - lo[2]), 1.0f};
        });
    });

    // c = Cf.L − Cc.L (the pore band between the fine and the coarse blur of the base), e = Gf − Gc
    // (the same band after the edge-keeping filters, large only on real structure); where the
    // coarse blur and the coarse edge-keeping filter part (x = |Cc.L − Gc.L| beyond 3.5τ), the blur
    // reached across a feature's edge (a nostril, a lid, a lens rim) and its band is that edge,
    // whose removal drew dark rims round the features;
    // ΔL = −firm(K)·V2.z·2(1 − V1.y)·c·(1 − smoothstep(V1.z, V2.y, |c|))·(1 − smoothstep(V1.x, V2.x, |e|))·
    // (1 − smoothstep(3.5τ, 9τ, x)) with τ = V1.z;
    // Δab = firm(K)·V1.w·(Cf.ab − Bs.ab). With V1 = (0.8τ, 0.18, τ, 0.2), V2 = (10τ, 18τ, 0.9, 0)
    // and τ the skin's noise: pores and small unevenness (small against τ) are mostly taken, edges
    // and strong marks stay, blotchy colour is pulled toward its fine mean, and the grain below the
    // fine blur is not touched. The gain of about 1.5 makes up for the band-pass's own peak
    // below 1 (measured on the astronaut's cheeks: mid band −45 %, grain kept 81 %).
    // out (ΔL, Δa, Δb, 1)
    addColorKernel(r, {"zr_powder", "iiiiii44", "powder"}, [](const ColorRow& row) {
        const float4 v1 = row.param(0), v2 = row.param(1);
        forEachPixel<6>(row, [v1, v2](float4 bs, float4 gf, float4 gc, float4 cf, float4 cc, float4 k) {
            const float w = firm(k[0]);
            const float c = cf[0] - cc[0], e = gf[0] - gc[0];
            const float crossed = smoothstep(3.5f * v1[2], 9 * v1[2], std::abs(cc[0] - gc[0]));
            const float keep = (1.0f - smoothstep(v1[2], v2[1], std::abs(c))) *
                               (1.0f - smoothstep(v1[0], v2[0], std::abs(e))) * (1.0f - crossed);
            const float dL = -2.0f * (1.0f - v1[1]) * v2[2] * c * keep;
            return float4{w * dL, w * v1[3] * (cf[1] - bs[1]), w * v1[3] * (cf[2] - bs[2]), 1.0f};
        });
    });

    // w = S.r; out (w·(l0 − l1).L², w·(l1 − l2).L², w·(l2 − l3).L², w): per pixel, the weighted
    // squared micro, mid and large bands, so R/A, G/A and B/A are their mean squares.
    addColorKernel(r, {"zr_db_squares", "iiiii", "dodgeBurn"}, [](const ColorRow& row) {
        forEachPixel<5>(row, [](float4 l0, float4 l1, float4 l2, float4 l3, float4 s) {
            const float w = s[0], m = l0[0] - l1[0], d = l1[0] - l2[0], g = l2[0] - l3[0];
            return float4{w * m * m, w * d * d, w * g * g, w};
        });
    });

    // out (min(v.z, Q.r/Q.a·v.x), min(v.z, Q.g/Q.a·v.y), 0, 1), v = (1/τmicro², 1/τmid², 4, 0); 1
    // (neutral) where Q.a < 1e-4: the local micro and mid energy against the whole skin's.
    addColorKernel(r, {"zr_db_local", "i4", "dodgeBurn"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        forEachPixel<1>(row, [v](float4 q) {
            if (!(q[3] >= 1e-4f)) return float4{1.0f, 1.0f, 0.0f, 1.0f};
            return float4{std::min(v[2], q[0] / q[3] * v[0]), std::min(v[2], q[1] / q[3] * v[1]), 0.0f, 1.0f};
        });
    });

    // At c = ((x + ½)·scale.x, (y + ½)·scale.y) of the full-size levels, with D = (prev − cur).L
    // and h = max(1, s/2): g = s·(D(c ± h·x̂), D(c ± h·ŷ) central differences)/τ (the band's slope
    // over its own scale, in noise units), w = S.r(c); out (w·gx², w·gx·gy, w·gy², w·(D(c)/τ)²).
    // Inputs (prev, cur, S clamped, scale, s, 1/τ), read within s + 2 of the scaled rectangle.
    const imaging::RegionRule tensorRegion = [](const KernelArguments& a) {
        const imaging::Vector scale = vectorArgument(a, 3);
        return scaledMarginRegion(scale[0], scale[1], double(floatArgument(a, 4)) + 2);
    };
    addGeneralKernel(r, {"zr_db_tensor", "iii211", "dodgeBurn"}, tensorRegion, [](const GeneralTile& tile) {
        const auto &prev = tile.input(0), &cur = tile.input(1), &skin = tile.input(2);
        const float4 scale = tile.param(0);
        const float s = std::max(tile.scalar(1), 0.5f), invTau = tile.scalar(2);
        const float h = std::max(1.0f, 0.5f * s);
        const BandTensor tensor{scale[0], scale[1], h, s / (2 * h) * invTau, invTau};
        auto run = [&](const auto& prev, const auto& cur, const auto& skin) {
            forEachPixel(tile, [&](int x, int y) { return tensor(prev, cur, skin, x, y); });
        };
        // Near full size the samples of neighbouring pixels overlap: read L and the skin once
        // into one-channel windows over all the tile reaches. A coarse grid reads too little of
        // its inputs for that to pay.
        if (!(std::fabs(scale[0] * scale[1]) <= 4.0f)) return run(prev, cur, skin);
        const imaging::PixelRect& t = tile.rect;
        const double sx = scale[0], sy = scale[1];
        auto lowest = [h](double a, double b) { return int(std::floor(std::min(a, b) - h - 0.5)) - 2; };
        auto highest = [h](double a, double b) { return int(std::floor(std::max(a, b) + h - 0.5)) + 3; };
        const int x0 = lowest((t.x + 0.5) * sx, (t.maxX() - 0.5) * sx);
        const int x1 = highest((t.x + 0.5) * sx, (t.maxX() - 0.5) * sx);
        const int y0 = lowest((t.y + 0.5) * sy, (t.maxY() - 0.5) * sy);
        const int y1 = highest((t.y + 0.5) * sy, (t.maxY() - 0.5) * sy);
        const imaging::PixelRect area{x0, y0, x1 - x0, y1 - y0};
        const InputWindow prevRows(prev, area, 1), curRows(cur, area, 1), skinRows(skin, area, 1);
        if (imaging::simdLevel() >= imaging::SimdLevel::avx2)
            return bandTensorAvx2(tile, tensor, prevRows, curRows, skinRows);
        run(prevRows, curRows, skinRows);
    });

    // Bands d_b of the levels (micro l0−l1, mid l1−l2, large l2−l3); thresholds
    // thr_b = v2_b·√max(1, local_b) (local for micro and mid, texture raises them); removed part
    // r_b = d_b·(1 − smoothstep(thr_b, 2·thr_b, |d_b|)) (what stands well above the skin's own
    // spread is form and stays), spared where the band is an oriented structure (tensor t_b
    // coherent, floor v5.z) and on the form mask (micro keeps 1 − v5.x of it, mid and large
    // 1 − v5.y), and the large band's by sat(P.r) (skin all round within its reach);
    // gain_b = 0.65·sat(v1_b·(1 + v4_b)) for the sliders (micro, mid, large);
    // ΔL = amount·w·[−Σ gain_b·r_b + v2.w·underEye·max(0, l3.L − l2.L)·v5.w], Δab = 0,
    // with w = firm(softS) (smooth, so a pale sheen inside the skin is not cut out) and
    // P = (interior, form, underEye, softS).
    // out (ΔL, 0, 0, 1)
    addColorKernel(r, {"zr_dodge_burn", "iiiiiiiii44444", "dodgeBurn"}, [](const ColorRow& row) {
        const float4 v1 = row.param(0), v2 = row.param(1), v4 = row.param(3), v5 = row.param(4);
        // At most two thirds of a band goes, so the skin keeps some of its own modelling.
        const float gain[3] = {0.65f * saturate(v1[0] * (1 + v4[0])), 0.65f * saturate(v1[1] * (1 + v4[1])),
                               0.65f * saturate(v1[2] * (1 + v4[2]))};
        const float* in[9];
        for (int k = 0; k < 9; ++k) in[k] = row.in(k);
        float* out = row.out;
        for (int i = 0; i < row.width; ++i, out += 4) {
            const int o = 4 * i;
            const float4 p = imaging::load4(in[4] + o);
            const float w = firm(p[3]) * v1[3];
            if (!(w > 0.0f)) {
                imaging::store4(out, float4{0, 0, 0, 1.0f});
                continue;
            }
            const float L0 = in[0][o], L1 = in[1][o], L2 = in[2][o], L3 = in[3][o];
            const float4 local = imaging::load4(in[8] + o);
            const float d[3] = {L0 - L1, L1 - L2, L2 - L3};
            const float lift[3] = {std::sqrt(std::max(1.0f, local[0])), std::sqrt(std::max(1.0f, local[1])), 1.0f};
            const float form = saturate(p[1]);
            const float keepForm[3] = {1 - v5[0] * form, 1 - v5[1] * form, 1 - v5[1] * form};
            // The large band only where skin lies all round within its reach (see the stage).
            const float reach[3] = {1.0f, 1.0f, saturate(p[0])};
            float dL = 0;
            for (int b = 0; b < 3; ++b) {
                const float spare = oriented(imaging::load4(in[5 + b] + o), v5[2]);
                dL -= gain[b] * removal(d[b], v2[b] * lift[b], 1.0f) * (1 - spare) * keepForm[b] * reach[b];
            }
            // Under the eyes only the broad shadow is lifted: the lid's and the lashes' fine dark
            // lines, lifted up to where the mask ends, drew a new edge along the lower lid.
            dL += v2[3] * saturate(p[2]) * std::max(0.0f, L3 - L2) * v5[3];
            imaging::store4(out, float4{w * dL, 0.0f, 0.0f, 1.0f});
        }
    });
}

}  // namespace zr::kernels
