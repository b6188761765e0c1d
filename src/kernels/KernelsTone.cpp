// The skin-tone stage, its tone field and references. Lab images (L = L*/100, a = a*/255,
// b = b*/255) and masks are data: their alpha is a weight or a constant, never a coverage, and
// nothing is unpremultiplied. "Red" is chroma across the skin's own hue direction (more a* for
// its b*), as the reference grid measures it; brown (freckles, moles) is darker with its b*
// rising along with its a*.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernels/InputWindow.h"
#include "kernels/KernelFamilies.h"
#include "kernels/RegionRules.h"
#include "platform/imaging/SimdLevel.h"

namespace zr::kernels {
namespace {

using imaging::ColorRow;
using imaging::float4;
using imaging::forEachPixel;
using imaging::GeneralTile;
using imaging::saturate;
using imaging::smoothstep;

inline float4 grey(float v) { return float4{v, v, v, 1.0f}; }

// Skin probabilities are soft: grain keeps clean cheeks near 0.4, so a pixel counts as skin
// from about 0.3 on and as none below 0.08.
inline float skinOn(float weight) { return smoothstep(0.08f, 0.3f, weight); }
// The tone delta's gate is wider: a red blotch lowers the skin probability it is measured by
// (0.52 to 0.26 for 8 a* on the astronaut's cheek), and it is what the stage is for.
inline float toneSkinOn(float weight) { return smoothstep(0.05f, 0.25f, weight); }

// Evenness: how much of the mid-scale colour difference from the robust skin round a pixel it
// takes, across the skin's hue (blotches, redness) and along it (paler or richer patches, which
// follow the light), and of the fine colour detail.
constexpr float kEvenAcross = 0.9f, kEvenAlong = 0.35f, kEvenFine = 0.5f;

// Unit directions of the ring samples: 12 round the ring, 6 round the centre disc.
struct RingDirections {
    std::array<std::array<float, 2>, 12> ring;
    std::array<std::array<float, 2>, 6> disc;
    RingDirections() {
        for (int i = 0; i < 12; ++i) {
            const double t = 2 * 3.14159265358979323846 * i / 12;
            ring[std::size_t(i)] = {float(std::cos(t)), float(std::sin(t))};
        }
        for (int i = 0; i < 6; ++i) {
            const double t = 2 * 3.14159265358979323846 * (i + 0.5) / 6;
            disc[std::size_t(i)] = {float(std::cos(t)), float(std::sin(t))};
        }
    }
};

const RingDirections& ringDirections() {
    static const RingDirections d;
    return d;
}

// How freckle-like (brown, darker) a ring response (ΔL, Δa, Δb, strength) is.
inline float brownOf(float4 s) {
    return saturate(s[3]) * smoothstep(0.004f, 0.02f, -s[0]) * smoothstep(-0.002f, 0.004f, s[2] - 0.5f * s[1]);
}

// The vector path gives the plain path's values bit for bit: the same operations lane by lane,
// no product fused into a sum.
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")

// The ring kernel's sums for 16 neighbouring pixels of an RGBA float window from `p` on: the
// centre's over steps [0, 7) into `centre`, the ring's over [7, 31) into `ring` (16 RGBA each).
// Four pixels a register, each channel's sum the same chain of additions in the same order as
// one pixel's alone.
typedef float Floats16 __attribute__((vector_size(64)));

[[gnu::target("avx512f")]] void ringSumsSixteen(const float* p, const std::ptrdiff_t* step, float* centre,
                                                float* ring) {
    auto sums = [&](std::size_t from, std::size_t to, float* out) __attribute__((always_inline)) {
        Floats16 s0 = {}, s1 = {}, s2 = {}, s3 = {};
        for (std::size_t i = from; i < to; ++i) {
            const float* q = p + step[i];
            Floats16 v0, v1, v2, v3;
            std::memcpy(&v0, q, sizeof v0);
            std::memcpy(&v1, q + 16, sizeof v1);
            std::memcpy(&v2, q + 32, sizeof v2);
            std::memcpy(&v3, q + 48, sizeof v3);
            s0 += v0, s1 += v1, s2 += v2, s3 += v3;
        }
        std::memcpy(out, &s0, sizeof s0);
        std::memcpy(out + 16, &s1, sizeof s1);
        std::memcpy(out + 32, &s2, sizeof s2);
        std::memcpy(out + 48, &s3, sizeof s3);
    };
    sums(0, 7, centre);
    sums(7, 31, ring);
}

typedef int Ints16 __attribute__((vector_size(64)));

[[gnu::target("avx512f")]] inline Floats16 smoothstep16(float e0, float e1, Floats16 x) {
    Floats16 t = (x - e0) / (e1 - e0);
    t = t < 0.0f ? Floats16{} : (t > 1.0f ? Floats16{} + 1.0f : t);
    return t * t * (3.0f - 2.0f * t);
}

// Each pixel's sum of squares of its first three channels, four pixels a register in RGBA.
[[gnu::target("avx512f")]] inline Floats16 squaredLength16(Floats16 v) {
    const Floats16 q = v * v;
    const Ints16 first = {0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12};
    return (__builtin_shuffle(q, first) + __builtin_shuffle(q, first + 1)) + __builtin_shuffle(q, first + 2);
}

// The first channel of 16 pixels held four a register, one pixel a lane.
[[gnu::target("avx512f")]] inline Floats16 firstOfEach16(const std::array<Floats16, 4>& v) {
    const Ints16 low = {0, 4, 8, 12, 16, 20, 24, 28, 0, 4, 8, 12, 16, 20, 24, 28};
    const Ints16 halves = {0, 1, 2, 3, 4, 5, 6, 7, 24, 25, 26, 27, 28, 29, 30, 31};
    return __builtin_shuffle(__builtin_shuffle(v[0], v[1], low), __builtin_shuffle(v[2], v[3], low), halves);
}

[[gnu::target("avx512f")]] inline Floats16 sqrt16(Floats16 v) {
    return Floats16(_mm512_mask_sqrt_ps(__m512(v), 0xffff, __m512(v)));
}

// The ring kernel's responses for 16 neighbouring pixels from their sums (as ringSumsSixteen
// gives them), their targets (RGBA) and weights (one float each), into `out` (RGBA).
[[gnu::target("avx512f")]] void ringResponsesSixteen(const float* centre, const float* ring, const float* target,
                                                     const float* weight, float thr, float* out) {
    std::array<Floats16, 4> delta, size, edge;
    for (std::size_t g = 0; g < 4; ++g) {
        Floats16 c, m, t;
        std::memcpy(&c, centre + 16 * g, sizeof c);
        std::memcpy(&m, ring + 16 * g, sizeof m);
        std::memcpy(&t, target + 16 * g, sizeof t);
        c *= 1.0f / 7.0f;
        m *= 1.0f / 24.0f;
        delta[g] = c - m;
        size[g] = squaredLength16(delta[g]);
        edge[g] = squaredLength16(m - t);
    }
    Floats16 w;
    std::memcpy(&w, weight, sizeof w);
    const Floats16 strength = smoothstep16(thr, 3 * thr, sqrt16(firstOfEach16(size))) * smoothstep16(0.05f, 0.25f, w) *
                              (1.0f - smoothstep16(thr, 3 * thr, sqrt16(firstOfEach16(edge))));
    const Ints16 isAlpha = {0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1};
    const Ints16 ofPixel = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    for (int g = 0; g < 4; ++g) {
        const Floats16 result = isAlpha ? __builtin_shuffle(strength, ofPixel + 4 * g) : delta[std::size_t(g)];
        std::memcpy(out + 16 * g, &result, sizeof result);
    }
}

#pragma GCC pop_options

}  // namespace

void addToneKernels(KernelRegistry& r) {
    // d = B − e; w = W.r · exp(−(dL/v.x)²) · exp(−(max(0, da)/v.y)²) · exp(−(hypot(min(0, da),
    // db)/v.z)²); out (w, w, w, 1). The weight of the next pass of a robust local mean: pixels
    // far from the estimate in lightness, and above all redder than it (v.y, the tighter
    // scale), count less, so the mean settles on the clear skin round a blotch.
    addColorKernel(r, {"zr_tone_robust", "iii4", "skinTone"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        const float sL = std::max(v[0], 1e-6f), sRed = std::max(v[1], 1e-6f), sOther = std::max(v[2], 1e-6f);
        forEachPixel<3>(row, [=](float4 b, float4 e, float4 w) {
            const float dL = (b[0] - e[0]) / sL, da = b[1] - e[1], db = b[2] - e[2];
            const float red = std::max(0.0f, da) / sRed, other = std::hypot(std::min(0.0f, da), db) / sOther;
            return grey(std::max(0.0f, w[0]) * std::exp(-(dL * dL + red * red + other * other)));
        });
    });

    // v = (r1, r2, thr, r0). Centre c = mean of img over the disc of radius r0 (7 samples at
    // whole-pixel offsets), ring m = mean over 12 directions at r1 and r2; Δ = c − m; s = smoothstep(thr, 3·thr,
    // |Δ|) · smoothstep(0.05, 0.25, Wh.r) · (1 − smoothstep(thr, 3·thr, |m − target|)): a dot
    // or cluster against a ring that agrees with the local skin estimate (not an edge).
    // out (ΔL, Δa, Δb, s). Input 0 read within max(r0, r1, r2) + 2, the others in place.
    const imaging::RegionRule ringRegion = [](const KernelArguments& a) {
        const imaging::Vector v = vectorArgument(a, 3);  // (r1, r2, threshold, r0)
        return firstInputMarginRegion(std::max({double(v[3]), double(v[0]), double(v[1])}) + 2);
    };
    addGeneralKernel(r, {"zr_tone_ring", "iii4", "skinTone"}, ringRegion, [](const GeneralTile& tile) {
        const auto& img = tile.input(0);
        const auto& target = tile.input(1);
        const auto& weight = tile.input(2);
        const float4 v = tile.param(0);
        const float r1 = std::max(0.0f, v[0]), r2 = std::max(0.0f, v[1]), thr = std::max(v[2], 1e-6f);
        const float r0 = std::max(0.0f, v[3]);
        // Whole-pixel offsets of the samples (the inputs are smooth at these radii): the centre,
        // 6 round it at 0.7·r0, then 12 on each ring.
        const RingDirections& dir = ringDirections();
        std::array<std::array<int, 2>, 31> offsets{};
        std::size_t n = 0;
        auto add = [&](float dx, float dy) { offsets[n++] = {int(std::lround(dx)), int(std::lround(dy))}; };
        add(0, 0);
        for (const auto& d : dir.disc) add(0.7f * r0 * d[0], 0.7f * r0 * d[1]);
        for (const auto& d : dir.ring) add(r1 * d[0], r1 * d[1]), add(r2 * d[0], r2 * d[1]);
        // The target and the weight as float rows over the tile: stored halves are converted a
        // row at a time rather than pixel by pixel.
        const InputWindow targets(target, tile.rect, 4), weights(weight, tile.rect, 1);
        auto response = [&](int x, int y, float4 c, float4 m) __attribute__((always_inline)) {
            c *= 1.0f / 7.0f;
            m *= 1.0f / 24.0f;
            const float4 delta = c - m, off = m - targets.at(x, y);
            const float size = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
            const float edge = std::sqrt(off[0] * off[0] + off[1] * off[1] + off[2] * off[2]);
            const float s = smoothstep(thr, 3 * thr, size) * smoothstep(0.05f, 0.25f, weights.pixel(x, y)[0]) *
                            (1.0f - smoothstep(thr, 3 * thr, edge));
            return float4{delta[0], delta[1], delta[2], s};
        };
        // The samples as offsets into rows that hold every pixel they reach.
        int reach = 0;
        for (std::size_t i = 0; i < n; ++i) reach = std::max({reach, std::abs(offsets[i][0]), std::abs(offsets[i][1])});
        const InputWindow rows(img, tile.rect.grownBy(reach, reach), 4);
        std::array<std::ptrdiff_t, 31> step{};
        for (std::size_t i = 0; i < n; ++i) step[i] = 4 * std::ptrdiff_t(offsets[i][0]) + rows.stride() * offsets[i][1];
        // Each sum is one chain of additions in a fixed order; eight neighbouring pixels' chains
        // run side by side, so the adder is not left waiting on one pixel's previous sum.
        constexpr int kSideBySide = 8;
        auto sums = [&](const float* p, std::size_t from, std::size_t to, std::array<float4, kSideBySide>& total) {
            std::array<float4, kSideBySide> s{};
            for (std::size_t i = from; i < to; ++i) {
                const float* q = p + step[i];
#pragma GCC unroll 8
                for (int k = 0; k < kSideBySide; ++k) s[k] += imaging::load4(q + 4 * k);
            }
            total = s;
        };
        const bool sixteen = imaging::simdLevel() >= imaging::SimdLevel::avx512;
        for (int y = tile.rect.y; y < tile.rect.maxY(); ++y) {
            float* out = tile.out(y);
            int x = tile.rect.x;
            if (sixteen)
                for (; x + 16 <= tile.rect.maxX(); x += 16) {
                    alignas(64) std::array<float, 64> c, m;
                    ringSumsSixteen(rows.pixel(x, y), step.data(), c.data(), m.data());
                    ringResponsesSixteen(c.data(), m.data(), targets.pixel(x, y), weights.pixel(x, y), thr, out);
                    out += 64;
                }
            for (; x + kSideBySide <= tile.rect.maxX(); x += kSideBySide) {
                const float* p = rows.pixel(x, y);
                std::array<float4, kSideBySide> c, m;
                sums(p, 0, 7, c);
                sums(p, 7, 31, m);
                for (int k = 0; k < kSideBySide; ++k, out += 4) imaging::store4(out, response(x + k, y, c[k], m[k]));
            }
            for (; x < tile.rect.maxX(); ++x, out += 4) {
                const float* p = rows.pixel(x, y);
                float4 c = float4{0, 0, 0, 0}, m = float4{0, 0, 0, 0};
                for (std::size_t i = 0; i < 7; ++i) c += imaging::load4(p + step[i]);
                for (std::size_t i = 7; i < 31; ++i) m += imaging::load4(p + step[i]);
                imaging::store4(out, response(x, y, c, m));
            }
        }
    });

    // w = skinOn(Wq.r) · (1 − sat(shield.r)) · (1 − sat(shield.b)); out (w, w, w, 1): how
    // surely a cell is clear skin for the reference colours (features, kept and protected marks,
    // the face's form lines and hair left out).
    addColorKernel(r, {"zr_tone_weight", "ii", "skinTone"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4 wq, float4 shield) {
            return grey(skinOn(wq[0]) * (1.0f - saturate(shield[0])) * (1.0f - saturate(shield[2])));
        });
    });

    // Sobel gradient of L over the 3 × 3 neighbourhood: out (gx², gx·gy, gy², hypot(gx, gy)),
    // the structure tensor's parts before they are blurred. Input read within 1.
    addGeneralKernel(
        r, {"zr_tone_tensor", "i", "skinTone"}, fixedRegion(insetOneRegion()), [](const GeneralTile& tile) {
            const auto& lab = tile.input(0);
            auto tensor = [](auto L) {
                const float gx = 0.25f * ((L(1, 1) + 2 * L(1, 0) + L(1, -1)) - (L(-1, 1) + 2 * L(-1, 0) + L(-1, -1)));
                const float gy = 0.25f * ((L(-1, 1) + 2 * L(0, 1) + L(1, 1)) - (L(-1, -1) + 2 * L(0, -1) + L(1, -1)));
                return float4{gx * gx, gx * gy, gy * gy, std::hypot(gx, gy)};
            };
            const InputWindow rows(lab, tile.rect.grownBy(1, 1), 1);  // L alone
            const std::ptrdiff_t up = rows.stride();
            forEachPixel(tile, [&](int x, int y) {
                const float* p = rows.pixel(x, y);
                return tensor([p, up](int dx, int dy) { return p[dx + up * dy]; });
            });
        });

    // t = the blurred tensor: coherence k = hypot(Jxx − Jyy, 2·Jxy) / (Jxx + Jyy + 1e-6);
    // hair = max(smoothstep(0.5, 0.8, k) · smoothstep(0.02, 0.05, t.a), smoothstep(0.4, 0.7,
    // zones.a)) · sat(zones.b): strands (strong gradients all along one direction) or texture
    // well above the skin's own (zones.a = energy / (4·skin energy), skin near 0.25) within the
    // head zone; skin grain and the soft edge of a blotch stay below. out (hair, hair, hair, 1)
    addColorKernel(r, {"zr_tone_hair", "ii", "skinTone"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4 t, float4 zones) {
            const float jxx = std::max(0.0f, t[0]), jyy = std::max(0.0f, t[2]), jxy = t[1];
            const float k = std::hypot(jxx - jyy, 2 * jxy) / (jxx + jyy + 1e-6f);
            const float strands = smoothstep(0.5f, 0.8f, k) * smoothstep(0.02f, 0.05f, t[3]);
            return grey(std::max(strands, smoothstep(0.4f, 0.7f, zones[3])) * saturate(zones[2]));
        });
    });

    // The skin-tone delta. v1 = (evenness, redness, warmth, saturation), v2 = (_, hasFaces, _,
    // amount), v3 = (keepFreckles, L share 0.22, dead zone 0.006, red share 0.6); images stretched
    // to the working size. place = 1 − hair (without faces also × smoothstep(0.3, 0.7, person));
    // m = smoothstep(0.05, 0.25, skinW.r)·place for evenness and redness, m' = smoothstep(0.08,
    // 0.3, skinW.r)·place for warmth and saturation. With the reference (hue a, hue b, red,
    // shading) u = hue + 0.003, n = (u.b, −u.a) / |u| the direction across the hue (redder).
    // Evenness e, k = e·m·(1 − shield.r)·(1 − keep), keep = keepFreckles · max(brown(spots),
    // brown(clusters)), d = (cluster − region).ab: Δab = −k·[0.9·(d·n)·n + 0.35·(d·û)·û +
    // 0.5·(fine − cluster).ab] with û along the hue; ΔL = −k·(1 − underEye)·0.22·(cluster −
    // target).L.
    // Redness r: c = ab·n of the evened colour, c_ref = red + shading·ln max(L, 0.03); Δab −=
    // r·0.6·m·(1 − shield.g)·max(0, c − c_ref − 0.006)·n (halved without faces).
    // Warmth w: Δb += 0.014·w·m', Δa += 0.003·w·m'. Saturation s: Δab += 0.3·s·m'·ab (of the
    // colour so far). out (amount·Δ, 0); all four at 0 give exactly 0.
    addColorKernel(r, {"zr_tone", "iiiiiiiiii444", "skinTone"}, [](const ColorRow& row) {
        const float4 v1 = row.param(0), v2 = row.param(1), v3 = row.param(2);
        const float evenness = v1[0], redness = v1[1], warmth = v1[2], saturation = v1[3];
        const bool hasFaces = v2[1] > 0.5f;
        const float amount = v2[3];
        const float keepFreckles = v3[0], lShare = v3[1], deadZone = v3[2], redShare = v3[3];
        const float redGain = hasFaces ? redShare : 0.5f * redShare;
        forEachPixel<10>(row, [=](float4 fine, float4 target, float4 cluster, float4 region, float4 spots,
                                  float4 clusters, float4 skinW, float4 shield, float4 ref, float4 maps) {
            float place = 1.0f - saturate(shield[2]);
            if (!hasFaces) place *= smoothstep(0.3f, 0.7f, maps[3]);
            const float m = toneSkinOn(skinW[0]) * place, mColor = skinOn(skinW[0]) * place;
            float dL = 0, da = 0, db = 0;
            if (m > 0) {
                const float ua = ref[0] + 0.003f, ub = ref[1] + 0.003f;
                const float h = std::max(1e-6f, std::hypot(ua, ub));
                const float na = ub / h, nb = -ua / h;  // across the hue: redder

                const float keep = keepFreckles * std::max(brownOf(spots), brownOf(clusters));
                const float ke = evenness * m * (1.0f - saturate(shield[0])) * (1.0f - saturate(keep));
                const float ca = cluster[1] - region[1], cb = cluster[2] - region[2];
                const float across = ca * na + cb * nb, along = ca * (-nb) + cb * na;
                const float mid = kEvenAcross * across, midAlong = kEvenAlong * along;
                da = -ke * (mid * na - midAlong * nb + kEvenFine * (fine[1] - cluster[1]));
                db = -ke * (mid * nb + midAlong * na + kEvenFine * (fine[2] - cluster[2]));
                dL = -ke * (1.0f - saturate(shield[3])) * lShare * (cluster[0] - target[0]);

                const float a1 = fine[1] + da, b1 = fine[2] + db;
                const float c = a1 * na + b1 * nb;
                const float cRef = ref[2] + ref[3] * std::log(std::max(fine[0], 0.03f));
                const float kr =
                    redness * redGain * m * (1.0f - saturate(shield[1])) * std::max(0.0f, c - cRef - deadZone);
                da -= kr * na;
                db -= kr * nb;

                da += 0.003f * warmth * mColor;
                db += 0.014f * warmth * mColor;
                const float ks = 0.3f * saturation * mColor;
                da += ks * (fine[1] + da);
                db += ks * (fine[2] + db);
            }
            return float4{amount * dL, amount * da, amount * db, 0.0f};
        });
    });
}

}  // namespace zr::kernels
