// The heal stage after the plan: the planner's per-pixel records (dx, −dy, code, weight; rows
// already turned y-up, so the donor of (x, y) is (x + dx, y + dy)) become the extended heal
// mask, the donor copy, the heal delta and the heal map; the lesion-field path adds its own
// holes and correction; bumps flatten what no mark claimed. Lab images are data (L = L*/100,
// a = a*/255, b = b*/255); the delta's alpha is the heal weight.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "kernels/InputWindow.h"
#include "kernels/KernelFamilies.h"
#include "kernels/RegionRules.h"
#include "kernels/KernelsHeal.h"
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

// Planner markers in channel 3: −2 inside a kept mark's reach, −1 inside a vetoed one's.
inline bool keptReach(float marker) { return marker <= -1.5f; }
inline bool vetoReach(float marker) { return marker > -1.5f && marker <= -0.5f; }

// d / √(1 + (d / c)²): small differences (texture) pass, large ones (a mark) stop near ±c.
inline float softLimit(float d, float c) { return d / std::sqrt(1.0f + (d / c) * (d / c)); }

// The skin's texture level when the caller gives none: about 1.2 L*.
constexpr float kDetailL = 0.012f;

// Whether the sampler holds (x, y) in memory: an offset beyond the region the caller's rule
// asked for (a plan and a margin that disagree) is no donor rather than a fault.
inline bool holds(const imaging::Sampler& s, int x, int y) {
    if (!s.domain().contains(x, y)) return true;  // reads transparent, or is clamped below
    if (s.clampsToExtent()) {
        const auto& box = s.clampBox();
        x = std::clamp(x, box.x, box.maxX() - 1);
        y = std::clamp(y, box.y, box.maxY() - 1);
    }
    return s.valid().contains(x, y);
}

// The heal map's pixel: (h, dx, dy, overlay), the offset only where a donor heals it.
inline float4 healMapPixel(float4 plan, float h) {
    const bool donor = plan[2] >= 0.5f && h > 0.0f;
    const float k = keptReach(plan[3]) ? 1.0f : 0.0f, v = vetoReach(plan[3]) ? 1.0f : 0.0f;
    return float4{h, donor ? plan[0] : 0.0f, donor ? plan[1] : 0.0f, std::max({h, k, v})};
}

// Detail up to about c in L and c / 2 in a and b, larger departures held near those.
inline float4 limitedDetail(float4 d, float c) {
    return float4{softLimit(d[0], c), softLimit(d[1], 0.5f * c), softLimit(d[2], 0.5f * c), 0.0f};
}

inline float4 skinDetail(float4 d, float c) {
    return float4{keepWithin(d[0], c), keepWithin(d[1], 0.5f * c), keepWithin(d[2], 0.5f * c), 0.0f};
}

// The strand search's geometry for one half width w: every offset it adds to a pixel's centre,
// computed once per tile with the operations (and so the values) a per-pixel evaluation uses.
struct StrandGeometry {
    static constexpr int kDirections = 16;
    struct Direction {
        float nearX, nearY, farX, farY;  // w·n and 2w·n across the direction
        // d·u along it for d = 2w, 3w, 4w, then −2w, −3w, −4w
        std::array<std::array<float, 2>, 6> along;
    };
    std::array<std::array<float, 2>, 4> quick{};  // w·n of the four quick directions
    std::array<Direction, kDirections> directions{};
    std::array<std::array<float, 2>, 8> ring{};  // 2w·(cos, sin) round the pixel

    explicit StrandGeometry(float w) {
        const std::array<std::array<float, 2>, 4> quickNormals = {
            {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.7071f, 0.7071f}, {0.7071f, -0.7071f}}};
        for (std::size_t i = 0; i < quick.size(); ++i) quick[i] = {w * quickNormals[i][0], w * quickNormals[i][1]};
        constexpr std::array<float, 3> kAlong = {2.0f, 3.0f, 4.0f};
        for (int k = 0; k < kDirections; ++k) {
            const float t = 3.1415927f * float(k) / kDirections;
            const float ux = std::cos(t), uy = std::sin(t), nx = -uy, ny = ux;
            Direction& d = directions[std::size_t(k)];
            d.nearX = w * nx;
            d.nearY = w * ny;
            d.farX = 2 * w * nx;
            d.farY = 2 * w * ny;
            std::size_t j = 0;
            for (const float side : {1.0f, -1.0f})
                for (const float a : kAlong) {
                    const float along = side * a * w;
                    d.along[j++] = {along * ux, along * uy};
                }
        }
        for (int k = 0; k < 8; ++k) {
            const float t = 3.1415927f * float(k) / 4.0f;
            ring[std::size_t(k)] = {2.0f * w * std::cos(t), 2.0f * w * std::sin(t)};
        }
    }
};

// How far the darker of the neighbours at ±w·n of (x, y) lies above the pixel (`centre`).
template <class Lab>
inline float nearRise(const Lab& s, float x, float y, float centre, const StrandGeometry::Direction& d) {
    return std::min(s.sampleFirst(x + d.nearX, y + d.nearY), s.sampleFirst(x - d.nearX, y - d.nearY)) - centre;
}

// How far (x, y) lies below the darker of its two neighbours at ±w·n (`near`): a valley across n
// (a cord, a hair) is positive; on an edge it is not. Inside a disc hardly wider than 2w the
// neighbours at w still lie on its slope while those at 2w are skin: such a valley counts only
// as far as it is as deep at w as at 2w. Never more than `near`.
template <class Lab>
inline float valleyDepth(const Lab& s, float x, float y, float centre, float near, const StrandGeometry::Direction& d) {
    if (near <= 0.0f) return near;
    const float far = std::min(s.sampleFirst(x + d.farX, y + d.farY), s.sampleFirst(x - d.farX, y - d.farY)) - centre;
    return near * smoothstep(0.5f, 0.8f, near / std::max(far, 1e-6f));
}

// The middle of the valleys (each clipped to `own`) at 2w, 3w and 4w along direction d on one
// side of (cx, cy), where it exceeds `floor`; otherwise some value at most `floor`. A valley
// whose near rise is at most `floor` is no deeper, so it is not finished, and two such make the
// middle one too.
template <class Lab>
inline float sideMiddle(const Lab& s, const StrandGeometry::Direction& d, std::size_t side, float cx, float cy,
                        float own, float floor) {
    std::array<float, 3> v{};
    int shallow = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& [ox, oy] = d.along[3 * side + i];
        const float px = cx + ox, py = cy + oy;
        const float centre = s.sampleFirst(px, py);
        const float near = nearRise(s, px, py, centre, d);
        if (near <= floor) {
            if (++shallow == 2) return -INFINITY;
            v[i] = -INFINITY;
            continue;
        }
        v[i] = std::min(own, valleyDepth(s, px, py, centre, near, d));
    }
    return std::max(std::min(v[0], v[1]), std::min(std::max(v[0], v[1]), v[2]));
}

// What is left of strandMask once every direction's own valley is known: own[k] for the
// directions in `deep` (bit k: own valley deeper than level), each taken in turn, deepest
// first (the lower k on a tie), while it can still raise best.
template <class Lab>
float strandFromValleys(const Lab& lab, const StrandGeometry& g, float cx, float cy, float centre, const float* own,
                        std::uint32_t deep, float level) {
    std::array<std::size_t, StrandGeometry::kDirections> order{};
    std::size_t n = 0;
    for (std::size_t k = 0; k < g.directions.size(); ++k) {
        if (!(deep >> k & 1u)) continue;
        std::size_t i = n++;
        for (; i > 0 && own[order[i - 1]] < own[k]; --i) order[i] = order[i - 1];
        order[i] = k;
    }
    // The middle valley never exceeds own, so a direction whose own is no deeper than best
    // cannot raise it, nor can any after it.
    float best = level;
    for (std::size_t i = 0; i < n && own[order[i]] > best; ++i) {
        const auto& d = g.directions[order[i]];
        const float o = own[order[i]];
        for (std::size_t side = 0; side < 2 && o > best; ++side)
            best = std::max(best, sideMiddle(lab, d, side, cx, cy, o, best));
    }
    if (best <= level) return 0.0f;
    float ring = 0.0f;
    for (const auto& [ox, oy] : g.ring) ring += lab.sampleFirst(cx + ox, cy + oy);
    const float depth = ring / 8.0f - centre;
    const float share = best / std::max(depth, 1e-4f);
    return smoothstep(level, 2.0f * level, best) * smoothstep(0.4f, 0.7f, share);
}

// Thin dark structures of the lowpass L: narrower than 2w and running on at least 4w
// from the pixel in one direction, so a line's ends count as well as its middle and a round
// mark of any size does not. Over 16 directions, best = max of min(own valley, middle of the
// valleys along either side); the mask is 0 unless best exceeds `level`, so only directions and
// valleys that can raise best above max(level, best so far) are evaluated in full, the deepest
// own valley first.
template <class Lab>
float strandMask(const Lab& lab, const StrandGeometry& g, float x, float y, float level) {
    const float cx = x + 0.5f, cy = y + 0.5f;
    const float centre = lab.sampleFirst(cx, cy);
    // Most skin is no valley in any of four directions: done.
    float quick = -1.0f;
    for (const auto& [ox, oy] : g.quick)
        quick =
            std::max(quick, std::min(lab.sampleFirst(cx + ox, cy + oy), lab.sampleFirst(cx - ox, cy - oy)) - centre);
    if (quick < 0.35f * level) return 0.0f;
    // The directions whose own valley is deeper than level.
    std::array<float, StrandGeometry::kDirections> own{};
    std::uint32_t deep = 0;
    for (std::size_t k = 0; k < g.directions.size(); ++k) {
        const auto& d = g.directions[k];
        const float near = nearRise(lab, cx, cy, centre, d);
        if (near <= level) continue;
        own[k] = valleyDepth(lab, cx, cy, centre, near, d);
        if (own[k] > level) deep |= 1u << k;
    }
    return strandFromValleys(lab, g, cx, cy, centre, own.data(), deep, level);
}

#define ZR_STRANDS_AVX512 "avx512f,avx512vl,avx512bw,avx512dq,avx2,fma"

// The vector path gives the plain path's values bit for bit: the same operations lane by lane,
// no product fused into a sum. Arithmetic is written on vector types, not intrinsics, whose
// unmasked forms draw false "uninitialized" warnings from GCC 12 under this pragma.
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")

typedef float Floats16 __attribute__((vector_size(64)));
typedef int Ints16 __attribute__((vector_size(64)));

// std::min(a, b) and std::max(a, b) lane by lane, signed zeros included.
[[gnu::target(ZR_STRANDS_AVX512)]] inline Floats16 least16(Floats16 a, Floats16 b) { return b < a ? b : a; }
[[gnu::target(ZR_STRANDS_AVX512)]] inline Floats16 most16(Floats16 a, Floats16 b) { return a < b ? b : a; }
[[gnu::target(ZR_STRANDS_AVX512)]] inline Floats16 splat16(float v) { return Floats16{} + v; }

// InputWindow::sampleFirst at 16 points of a one-channel window, in the same operations.
struct StrandLanes {
    static constexpr Floats16 kLane = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const float* base;
    int stride, left, top;

    [[gnu::target(ZR_STRANDS_AVX512)]] static Floats16 gather(const float* row, Ints16 at) {
        return Floats16(_mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xffff, __m512i(at), row, 4));
    }
    [[gnu::target(ZR_STRANDS_AVX512)]] static Floats16 floor16(Floats16 v) {
        return Floats16(_mm512_mask_roundscale_ps(__m512(v), 0xffff, __m512(v), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    }
    // Every lane lies on one row: y, its floor and weight are the same for all and are worked out
    // once, in the operations a lane would use.
    [[gnu::target(ZR_STRANDS_AVX512)]] Floats16 sample(Floats16 x, float y) const {
        const Floats16 fx = x - 0.5f;
        const float fy = y - 0.5f;
        const Floats16 x0 = floor16(fx);
        const float y0 = std::floor(fy);
        const Floats16 tx = fx - x0;
        const float ty = fy - y0;
        const float* row = base + std::ptrdiff_t(int(y0) - top) * stride;
        Floats16 lower0, lower1, upper0, upper1;
        // The lanes are neighbouring pixels, so their four corners nearly always lie side by
        // side: plain loads then, gathers only where rounding broke the run. Whole numbers: the
        // conversions and sums are exact.
        const float first = x0[0];
        if (_mm512_cmpeq_ps_mask(__m512(x0), __m512(first + kLane)) == 0xffff) {
            const float* lower = row + (int(first) - left);
            lower0 = Floats16(_mm512_loadu_ps(lower));
            lower1 = Floats16(_mm512_loadu_ps(lower + 1));
            upper0 = Floats16(_mm512_loadu_ps(lower + stride));
            upper1 = Floats16(_mm512_loadu_ps(lower + stride + 1));
        } else {
            const Ints16 at = __builtin_convertvector(x0, Ints16) - left;
            lower0 = gather(row, at), lower1 = gather(row, at + 1);
            upper0 = gather(row + stride, at), upper1 = gather(row + stride, at + 1);
        }
        const Floats16 topMix = upper0 + (upper1 - upper0) * tx;
        const Floats16 bottomMix = lower0 + (lower1 - lower0) * tx;
        return bottomMix + (topMix - bottomMix) * ty;
    }
    // The darker of the samples at (x, y) ± (ox, oy), less the centre.
    [[gnu::target(ZR_STRANDS_AVX512)]] Floats16 rise(Floats16 x, float y, float ox, float oy, Floats16 centre) const {
        return least16(sample(x + ox, y + oy), sample(x - ox, y - oy)) - centre;
    }
};

// The lanes where `v` holds true (all bits set), as a mask.
[[gnu::target(ZR_STRANDS_AVX512)]] inline std::uint32_t lanesOf(Ints16 v) {
    return _mm512_cmpneq_epi32_mask(__m512i(v), _mm512_setzero_si512());
}

// The largest of v's lanes in `lanes`, numbers all (so any order of comparison finds it), by
// halving: a branch per lane mispredicts on nearly every direction that has a deep lane.
[[gnu::target(ZR_STRANDS_AVX512)]] inline float largestOf(Floats16 v, std::uint32_t lanes) {
    v = Floats16(_mm512_mask_blend_ps(__mmask16(lanes), __m512(splat16(-INFINITY)), __m512(v)));
    v = most16(v, __builtin_shuffle(v, Ints16{8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7}));
    v = most16(v, __builtin_shuffle(v, Ints16{4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11}));
    v = most16(v, __builtin_shuffle(v, Ints16{2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13}));
    v = most16(v, __builtin_shuffle(v, Ints16{1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14}));
    return v[0];
}

// valleyDepth of the lanes whose near rise is positive; the others get some value.
[[gnu::target(ZR_STRANDS_AVX512)]] inline Floats16 valleyDepth16(const StrandLanes& lanes, Floats16 x, float y,
                                                                 const StrandGeometry::Direction& d, Floats16 centre,
                                                                 Floats16 near) {
    const Floats16 far = lanes.rise(x, y, d.farX, d.farY, centre);
    Floats16 t = (near / most16(far, splat16(1e-6f)) - 0.5f) / (0.8f - 0.5f);
    t = t < 0.0f ? splat16(0.0f) : (t > 1.0f ? splat16(1.0f) : t);
    return near * (t * t * (3.0f - 2.0f * t));
}

// sideMiddle of the lanes in `open`, side by side: their value where it exceeds `floor`, else
// some value at most `floor`.
[[gnu::target(ZR_STRANDS_AVX512)]] Floats16 sideMiddle16(const StrandLanes& lanes, const StrandGeometry::Direction& d,
                                                         std::size_t side, Floats16 cx, float cy, Floats16 own,
                                                         Floats16 floor, std::uint32_t open) {
    std::array<Floats16, 3> v;
    Ints16 shallow = {};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& [ox, oy] = d.along[3 * side + i];
        const Floats16 px = cx + ox;
        const float py = cy + oy;
        const Floats16 centre = lanes.sample(px, py);
        const Floats16 near = lanes.rise(px, py, d.nearX, d.nearY, centre);
        const Ints16 low = near <= floor;
        shallow -= low;
        open &= ~lanesOf(shallow >= 2);
        if (!open) return splat16(-INFINITY);
        v[i] = splat16(-INFINITY);
        if (open & ~lanesOf(low)) v[i] = low ? v[i] : least16(own, valleyDepth16(lanes, px, py, d, centre, near));
    }
    const Floats16 middle = most16(least16(v[0], v[1]), least16(most16(v[0], v[1]), v[2]));
    return shallow >= 2 ? splat16(-INFINITY) : middle;
}

// strandMask of the 16 pixels from (x, y) on, all of whose reads the window holds, lane by lane
// in the plain path's operations. The largest middle valley does not depend on the order the
// directions are taken in, so the lanes share one order: the deepest own valley first.
[[gnu::target(ZR_STRANDS_AVX512)]] void strandMaskSixteen(const InputWindow& window, const StrandGeometry& g, int x,
                                                          int y, float level, float* mask) {
    const StrandLanes lanes{window.pixel(window.area().x, window.area().y), int(window.stride()), window.area().x,
                            window.area().y};
    // float(x + i) + 0.5 exactly: x + i is a whole number well within a float's mantissa.
    const Floats16 steps = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const Floats16 cx = (splat16(float(x)) + steps) + 0.5f;
    const float cy = float(y) + 0.5f;
    const Floats16 centre = lanes.sample(cx, cy);
    Floats16 quick = splat16(-1.0f);
    for (const auto& [ox, oy] : g.quick) quick = most16(quick, lanes.rise(cx, cy, ox, oy, centre));
    // Passes unless quick < 0.35 level, as the plain test.
    const std::uint32_t open = ~lanesOf(quick < 0.35f * level) & 0xffffu;
    for (int i = 0; i < 16; ++i) mask[i] = 0.0f;
    if (!open) return;
    constexpr std::size_t kDirections = StrandGeometry::kDirections;
    std::array<Floats16, kDirections> own{};
    std::array<std::uint32_t, kDirections> deep{};  // per direction, the lanes whose own valley is deeper than level
    std::uint32_t alive = 0;
    for (std::size_t k = 0; k < kDirections; ++k) {
        const auto& d = g.directions[k];
        const Floats16 near = lanes.rise(cx, cy, d.nearX, d.nearY, centre);
        const std::uint32_t rising = open & ~lanesOf(near <= level);
        if (!rising) continue;
        own[k] = valleyDepth16(lanes, cx, cy, d, centre, near);  // near > level > 0 in the lanes that count
        deep[k] = rising & lanesOf(own[k] > level);
        alive |= deep[k];
    }
    if (!alive) return;
    std::array<std::size_t, kDirections> order{};
    std::array<float, kDirections> deepest{};
    std::size_t n = 0;
    for (std::size_t k = 0; k < kDirections; ++k) {
        if (!deep[k]) continue;
        deepest[k] = largestOf(own[k], deep[k]);
        std::size_t i = n++;
        for (; i > 0 && deepest[order[i - 1]] < deepest[k]; --i) order[i] = order[i - 1];
        order[i] = k;
    }
    Floats16 best = splat16(level);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = order[i];
        for (std::size_t side = 0; side < 2; ++side) {
            // The middle valley never exceeds own: a lane whose own is no deeper than best is done.
            const std::uint32_t raising = deep[k] & lanesOf(own[k] > best);
            if (!raising) break;
            const Floats16 middle = sideMiddle16(lanes, g.directions[k], side, cx, cy, own[k], best, raising);
            best = Floats16(_mm512_mask_blend_ps(__mmask16(raising), __m512(best), __m512(most16(best, middle))));
        }
    }
    const std::uint32_t strands = alive & lanesOf(best > level);
    if (!strands) return;
    Floats16 ring = splat16(0.0f);
    for (const auto& [ox, oy] : g.ring) ring += lanes.sample(cx + ox, cy + oy);
    const Floats16 depth = ring / 8.0f - centre;
    const Floats16 share = best / most16(depth, splat16(1e-4f));
    const float twice = 2.0f * level;
    Floats16 t = (best - level) / (twice - level), u = (share - 0.4f) / (0.7f - 0.4f);
    t = t < 0.0f ? splat16(0.0f) : (t > 1.0f ? splat16(1.0f) : t);
    u = u < 0.0f ? splat16(0.0f) : (u > 1.0f ? splat16(1.0f) : u);
    const Floats16 m = (t * t * (3.0f - 2.0f * t)) * (u * u * (3.0f - 2.0f * u));
    for (int i = 0; i < 16; ++i)
        if (strands >> i & 1u) mask[i] = m[i];
}

// zr_heal_seam's pixels from `centre` on, 4 · N of them, in the plain loop's operations and order:
// each lane sums its own square, and the strongest pixel's values are carried instead of its place.
template <int N>
[[gnu::target(ZR_STRANDS_AVX512)]] void seamGroups(const float* centre, std::ptrdiff_t up, float* out) {
    const Ints16 firstOfPixel = {0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12};
    const Ints16 blendsMean = {-1, 0, 0, -1, -1, 0, 0, -1, -1, 0, 0, -1, -1, 0, 0, -1};
    std::array<Floats16, N> own, sum, strongest, peak;
    for (int g = 0; g < N; ++g) {
        std::memcpy(&own[g], centre + 16 * g, sizeof own[g]);
        sum[g] = splat16(0.0f);
        strongest[g] = own[g];
        peak[g] = __builtin_shuffle(own[g], firstOfPixel);
    }
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            for (int g = 0; g < N; ++g) {
                Floats16 p;
                std::memcpy(&p, centre + 16 * g + j * up + 4 * i, sizeof p);
                sum[g] += p;
                const Floats16 first = __builtin_shuffle(p, firstOfPixel);
                const Ints16 stronger = first > peak[g];
                peak[g] = stronger ? first : peak[g];
                strongest[g] = stronger ? p : strongest[g];
            }
        }
    }
    for (int g = 0; g < N; ++g) {
        const Floats16 mean = sum[g] * (1.0f / 25.0f);
        const Floats16 result = blendsMean ? most16(own[g], mean) : strongest[g];
        std::memcpy(out + 16 * g, &result, sizeof result);
    }
}

// zr_heal_seam's pixels from `centre` on, four at a time (count a multiple of four). Two groups
// of four run side by side where they can, so the adder is not left waiting on one group's
// previous sum.
[[gnu::target(ZR_STRANDS_AVX512)]] void seamFours(const float* centre, std::ptrdiff_t up, float* out, int count) {
    int done = 0;
    for (; done + 8 <= count; done += 8, centre += 32, out += 32) seamGroups<2>(centre, up, out);
    for (; done < count; done += 4, centre += 16, out += 16) seamGroups<1>(centre, up, out);
}

#pragma GCC pop_options

// zr_heal_seam's pixel at `centre` in the window's float rows, `up` floats apart. The sum in the
// order of the square's rows, from its lowest; the strongest pixel chosen without branches
// (which one wins is not predictable).
inline void seamPixel(const float* centre, std::ptrdiff_t up, float* out) {
    float4 sum{0, 0, 0, 0};
    std::ptrdiff_t strongest = 0;
    float peak = centre[0];
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            const std::ptrdiff_t at = j * up + 4 * i;
            const float4 p = imaging::load4(centre + at);
            sum += p;
            const bool stronger = p[0] > peak;
            peak = stronger ? p[0] : peak;
            strongest = stronger ? at : strongest;
        }
    }
    const float4 mean = sum * (1.0f / 25.0f);
    imaging::store4(out, float4{std::max(centre[0], mean[0]), centre[strongest + 1], centre[strongest + 2],
                                std::max(centre[3], mean[3])});
}

// Which pixels of a row hold any set bit (a zero of either sign counts as set: only all-zero
// bits are skipped): bit c of bits[c / 64] for pixel c, `pixelBytes` bytes each (8: four halves,
// 16: four floats), for n pixels.
void markSetPixelsPlain(const unsigned char* row, int pixelBytes, int n, std::uint64_t* bits) {
    for (int w = 0; w < (n + 63) / 64; ++w) {
        std::uint64_t word = 0;
        const int m = std::min(64, n - 64 * w);
        for (int c = 0; c < m; ++c) {
            std::uint64_t lo, hi = 0;
            const unsigned char* p = row + std::ptrdiff_t(pixelBytes) * (64 * w + c);
            std::memcpy(&lo, p, 8);
            if (pixelBytes == 16) std::memcpy(&hi, p + 8, 8);
            word |= std::uint64_t((lo | hi) != 0) << c;
        }
        bits[w] = word;
    }
}

// The same, eight halves pixels (or four float pixels) a test; the last few one by one.
[[gnu::target(ZR_STRANDS_AVX512)]] void markSetPixelsAvx512(const unsigned char* row, int pixelBytes, int n,
                                                            std::uint64_t* bits) {
    const int perVector = 64 / pixelBytes;
    int c = 0;
    for (; c + 64 <= n; c += 64) {
        std::uint64_t word = 0;
        for (int v = 0; v < 64 / perVector; ++v) {
            const __m512i p = _mm512_loadu_si512(row + std::ptrdiff_t(pixelBytes) * (c + v * perVector));
            std::uint64_t set;
            if (pixelBytes == 8) {
                set = _mm512_test_epi64_mask(p, p);
            } else {
                // A float pixel is two 64-bit lanes: set when either is.
                const unsigned lanes = _mm512_test_epi64_mask(p, p);
                const unsigned pairs = lanes | (lanes >> 1);  // bits 0, 2, 4, 6
                set = (pairs & 1u) | ((pairs >> 1) & 2u) | ((pairs >> 2) & 4u) | ((pairs >> 3) & 8u);
            }
            word |= set << (v * perVector);
        }
        bits[c / 64] = word;
    }
    if (c < n) markSetPixelsPlain(row + std::ptrdiff_t(pixelBytes) * c, pixelBytes, n - c, bits + c / 64);
}

void markSetPixels(const unsigned char* row, int pixelBytes, int n, std::uint64_t* bits) {
    if (imaging::simdLevel() >= imaging::SimdLevel::avx512) return markSetPixelsAvx512(row, pixelBytes, n, bits);
    markSetPixelsPlain(row, pixelBytes, n, bits);
}

// The heal map is zero but for the marks: a pixel whose 5 × 5 square is zero in every bit gives
// zero (its mean, the larger of it and the centre and the strongest pixel are all the centre's
// zeros), so only the squares that reach a set pixel are computed. The window is read through
// `rows`: rows.bits(r) marks the set pixels of window row r (area.y + r), rows.floats(r0, r1)
// makes rows r0 .. r1 - 1 float and gives the first's first pixel, rows `rows.up` floats apart.
template <class Rows>
void seamTile(const GeneralTile& tile, Rows& rows) {
    const int w = tile.rect.width, words = (w + 4 + 63) / 64;
    const bool wide = imaging::simdLevel() >= imaging::SimdLevel::avx512;
    thread_local std::vector<std::uint64_t> near;
    near.assign(std::size_t(words) + 1, 0);
    for (int j = 0; j < tile.rect.height; ++j) {
        // Window columns any square of output row j reaches a set pixel in.
        for (int c = 0; c < words; ++c) {
            std::uint64_t any = 0;
            for (int k = 0; k < 5; ++k) any |= rows.bits(j + k)[c];
            near[std::size_t(c)] = any;
        }
        float* out = tile.out(tile.rect.y + j);
        for (int x = 0; x < w; x += 16) {
            // Output pixels x .. x + n - 1 read window columns x .. x + n + 3 (x is a multiple of 16).
            const int n = std::min(16, w - x);
            const std::size_t word = std::size_t(x / 64);
            const int shift = x % 64;
            const std::uint64_t reach = (std::uint64_t(1) << (n + 4)) - 1;
            std::uint64_t columns = near[word] >> shift;
            if (shift > 0) columns |= near[word + 1] << (64 - shift);
            if ((columns & reach) == 0) {
                std::memset(out + 4 * x, 0, sizeof(float) * 4 * std::size_t(n));
                continue;
            }
            const float* centre = rows.floats(j, j + 5) + 2 * rows.up + 4 * (x + 2);
            const int fours = wide ? n / 4 * 4 : 0;
            if (fours > 0) seamFours(centre, rows.up, out + 4 * x, fours);
            for (int i = fours; i < n; ++i) seamPixel(centre + 4 * i, rows.up, out + 4 * (x + i));
        }
    }
}

// The window of a map held as floats: marked as a whole, read where it lies (or from a copy).
struct FloatSeamRows {
    FloatSeamRows(const imaging::Sampler& map, const imaging::PixelRect& area)
        : window(map, area, 4), up(window.stride()), words((area.width + 63) / 64) {
        marks.resize(std::size_t(words) * std::size_t(area.height));
        for (int r = 0; r < area.height; ++r)
            markSetPixels(reinterpret_cast<const unsigned char*>(window.pixel(area.x, area.y + r)), 16, area.width,
                          marks.data() + std::size_t(r) * std::size_t(words));
        first = window.pixel(area.x, area.y);
    }
    const std::uint64_t* bits(int r) const { return marks.data() + std::size_t(r) * std::size_t(words); }
    const float* floats(int r0, int) const { return first + r0 * up; }

    InputWindow window;
    std::ptrdiff_t up;
    int words;
    const float* first = nullptr;
    std::vector<std::uint64_t> marks;
};

// The window of a map read in place as four halves a pixel: marked on the halves, and a row
// turned to floats only when a square that reaches a set pixel reads it. Pixels beside the
// stored ones (a clamped edge) go through the sampler.
struct HalfSeamRows {
    HalfSeamRows(const imaging::Sampler& map, const imaging::PixelRect& area)
        : map(map), area(area), up(4 * std::ptrdiff_t(area.width)), words((area.width + 63) / 64) {
        imaging::PixelRect held = map.valid().intersected(map.domain());
        if (map.clampsToExtent()) held = held.intersected(map.clampBox());
        from = std::clamp(held.x, area.x, area.maxX());
        to = std::clamp(held.maxX(), from, area.maxX());
        rows = room.floats(std::size_t(up) * std::size_t(area.height));
        made.assign(std::size_t(area.height), false);
        marks.resize(std::size_t(words) * std::size_t(area.height));
        spans.resize(std::size_t(area.height));
        for (int r = 0; r < area.height; ++r) {
            const int y = area.y + r;
            std::uint64_t* m = marks.data() + std::size_t(r) * std::size_t(words);
            const std::uint16_t* span = to > from ? map.halfSpan(y, from, to - from) : nullptr;
            spans[std::size_t(r)] = span;
            if (!span) {
                floats(r, r + 1);  // every pixel through the sampler
                markSetPixels(reinterpret_cast<const unsigned char*>(row(r)), 16, area.width, m);
                continue;
            }
            std::fill_n(m, words, 0);
            markSetPixels(reinterpret_cast<const unsigned char*>(span), 8, to - from, scratchBits(to - from));
            orBitsAt(m, scratch.data(), to - from, from - area.x);
            for (int x = area.x; x < from; ++x) markSampled(m, x, y);
            for (int x = to; x < area.maxX(); ++x) markSampled(m, x, y);
        }
    }
    const std::uint64_t* bits(int r) const { return marks.data() + std::size_t(r) * std::size_t(words); }
    const float* floats(int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            if (made[std::size_t(r)]) continue;
            made[std::size_t(r)] = true;
            const int y = area.y + r;
            float* out = row(r);
            const std::uint16_t* span = spans[std::size_t(r)];
            if (!span) {
                for (int x = area.x; x < area.maxX(); ++x) imaging::store4(out + 4 * (x - area.x), map.at(x, y));
                continue;
            }
            imaging::halfToFloat(span, out + 4 * (from - area.x), 4 * std::size_t(to - from));
            for (int x = area.x; x < from; ++x) imaging::store4(out + 4 * (x - area.x), map.at(x, y));
            for (int x = to; x < area.maxX(); ++x) imaging::store4(out + 4 * (x - area.x), map.at(x, y));
        }
        return row(r0);
    }

    float* row(int r) { return rows + std::ptrdiff_t(r) * up; }
    std::uint64_t* scratchBits(int n) {
        scratch.resize(std::size_t((n + 63) / 64) + 1);
        return scratch.data();
    }
    // Bits 0 .. n - 1 of `in` onto bits at .. at + n - 1 of `m`.
    void orBitsAt(std::uint64_t* m, const std::uint64_t* in, int n, int at) const {
        for (int c = 0; c < (n + 63) / 64; ++c) {
            const std::uint64_t v = in[c];
            const int bit = at + 64 * c;
            m[bit / 64] |= v << (bit % 64);
            if (bit % 64 > 0 && bit / 64 + 1 < words) m[bit / 64 + 1] |= v >> (64 - bit % 64);
        }
    }
    void markSampled(std::uint64_t* m, int x, int y) const {
        float p[4];
        imaging::store4(p, map.at(x, y));
        std::uint32_t b[4];
        std::memcpy(b, p, sizeof b);
        if ((b[0] | b[1] | b[2] | b[3]) != 0) m[(x - area.x) / 64] |= std::uint64_t(1) << ((x - area.x) % 64);
    }

    const imaging::Sampler& map;
    imaging::PixelRect area;
    std::ptrdiff_t up;
    int words;
    int from = 0, to = 0;  // columns read in place
    WindowRoom room;
    float* rows = nullptr;  // in room
    std::vector<bool> made;
    std::vector<std::uint64_t> marks, scratch;
    std::vector<const std::uint16_t*> spans;
};

void addMaskKernels(KernelRegistry& r) {
    // Thin dark structures (cords, chains, hair strands, lashes) of the lowpass Lab: m from
    // strandMask with w = v.x (half the widest strand, pixels) and level = v.y (the least depth
    // in L that counts, about twice the skin's texture). Over 16 directions e is the least of
    // the pixel's own valley across the direction (how far it lies below the darker of its
    // neighbours at ±w, counted as far as it is as deep at w as at 2w) and the middle of the valleys (each clipped to
    // it) at 2w, 3w and 4w along it, on the side where that is larger; share = e / (mean L of the ring at 2w − L), how
    // much of the pixel's darkness the strand explains (a pimple on a crease is mostly its own); m = smoothstep(level,
    // 2 level, e) · smoothstep(0.4, 0.7, share) · (1 − sat(spots.r)): a heal spot takes what it covers. Reads lab
    // within 6w + 2, spots within as much. out (m, 1 − m, 0, 1)
    const imaging::RegionRule strandRegion = [](const KernelArguments& a) {
        return imaging::roiGrownBy(6.0 * std::max(1.0, double(vectorArgument(a, 2)[0])) + 2.0);
    };
    addGeneralKernel(r, {"zr_heal_strands", "ii4"}, strandRegion, [](const GeneralTile& tile) {
        const auto& lab = tile.input(0);
        const auto& spots = tile.input(1);
        const float4 v = tile.param(0);
        const float w = std::max(v[0], 1.0f), level = std::max(v[1], 1e-4f);
        const StrandGeometry geometry(w);
        // Every read lies within 6w + 1 of the pixel: from a one-channel copy of L round the tile.
        const int margin = int(std::ceil(6.0f * w)) + 2;
        const InputWindow window(lab, tile.rect.grownBy(margin, margin), 1);
        const bool sixteen = imaging::simdLevel() >= imaging::SimdLevel::avx512;
        std::array<float, 16> masks{};
        // Sixteen pixels without a strand, as put writes them.
        static const std::array<float, 64> kNoStrands = [] {
            std::array<float, 64> p{};
            for (std::size_t i = 0; i < p.size(); i += 4) p[i + 1] = p[i + 3] = 1.0f;
            return p;
        }();
        for (int y = tile.rect.y; y < tile.rect.maxY(); ++y) {
            float* out = tile.out(y);
            int x = tile.rect.x;
            // Nearly every pixel is no strand: there is nothing for a spot to take, so the
            // spots are read only under a strand.
            auto put = [&](float strand) {
                const float m = strand > 0.0f ? strand * (1.0f - saturate(spots.at(x, y)[0])) : 0.0f;
                imaging::store4(out, float4{m, 1.0f - m, 0.0f, 1.0f});
                ++x;
                out += 4;
            };
            if (sixteen)
                while (x + 16 <= tile.rect.maxX()) {
                    strandMaskSixteen(window, geometry, x, y, level, masks.data());
                    if (std::none_of(masks.begin(), masks.end(), [](float strand) { return strand > 0.0f; })) {
                        std::memcpy(out, kNoStrands.data(), sizeof kNoStrands);
                        x += 16;
                        out += 64;
                        continue;
                    }
                    for (const float strand : masks) put(strand);
                }
            while (x < tile.rect.maxX()) put(strandMask(window, geometry, float(x), float(y), level));
        }
    });

    // e = sat(plan.a): the planned weight; the markers −1 and −2 give 0. out (e, e, e, 1)
    addColorKernel(r, {"zr_heal_extend", "ii"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4, float4 plan) { return grey(saturate(plan[3])); });
    });

    // e = ext.r · (1 − sat(protect.r)). out (e, e, e, 1)
    addColorKernel(r, {"zr_spot_mask", "iii"}, [](const ColorRow& row) {
        forEachPixel<3>(
            row, [](float4 ext, float4, float4 protect) { return grey(ext[0] * (1.0f - saturate(protect[0]))); });
    });

    // f = 1 inside a kept mark's reach (plan.a ≤ −1.5), else ext.r: a kept mole joins the holes,
    // so no fill draws its colour into a neighbouring heal and no bump pass flattens it.
    // out (f, f, f, 1)
    addColorKernel(r, {"zr_heal_freeze", "ii"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4 ext, float4 plan) { return grey(keptReach(plan[3]) ? 1.0f : ext[0]); });
    });

    // out (h, dx, dy, max(h, k, v)) with h = sat(ext.r), (dx, dy) = plan.rg where a donor heals
    // the pixel (plan.b ≥ 0.5, h > 0) else 0, k = [plan.a ≤ −1.5] (kept), v = [−1.5 < plan.a ≤
    // −0.5] (vetoed): what was healed and from where; alpha is the overlay of what was healed,
    // kept and left. The offset lets the output pass take the donor's fine texture.
    addColorKernel(r, {"zr_heal_map", "ii"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4 plan, float4 ext) { return healMapPixel(plan, saturate(ext[0])); });
    });

    // As zr_heal_map with h = max(sat(ext.r), sat(fieldMask.r)): field lesions count as healed
    // (filled, so without an offset of their own).
    addColorKernel(r, {"zr_field_map", "iiii"}, [](const ColorRow& row) {
        forEachPixel<4>(row, [](float4 plan, float4 ext, float4 fieldMask, float4) {
            float4 m = healMapPixel(plan, saturate(ext[0]));
            m[0] = std::max(m[0], saturate(fieldMask[0]));
            m[3] = std::max(m[3], m[0]);
            return m;
        });
    });

    // h and alpha: max(map, mean of the 5 × 5 square), so the one-pixel gaps and steps between
    // neighbouring claims close and the inside stays; the offset is that of the square's most
    // healed pixel (the centre's on a tie), never a blend of two donors. Reads the map within 2.
    addGeneralKernel(r, {"zr_heal_seam", "i"}, fixedRegion(insetTwoRegion()), [](const GeneralTile& tile) {
        const imaging::Sampler& map = tile.input(0);
        const imaging::PixelRect area = tile.rect.grownBy(2, 2);
        if (map.holdsFloats() || !map.halfSpan(area.y + 2, area.x + 2, 1)) {
            FloatSeamRows rows(map, area);
            return seamTile(tile, rows);
        }
        HalfSeamRows rows(map, area);
        seamTile(tile, rows);
    });
}

// zr_fill_merge's per-pixel formula (below) on eight pixels a step: their eight alphas are
// gathered into one vector, so the smoothstep's division serves eight pixels, and its weights
// are spread back over each pixel's four lanes. The same operations lane by lane, none fused.
inline float4 fillMergePixel(float4 coarse, float4 fine) {
    float4 m = imaging::mix4(coarse, fine, smoothstep(0.02f, 0.3f, fine[3]));
    m[3] = std::max(coarse[3], fine[3]);
    return m;
}

#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")

typedef float Floats8 __attribute__((vector_size(32)));

[[gnu::target(ZR_STRANDS_AVX512)]] void fillMergeRowAvx512(const ColorRow& row) {
    const float* coarse = row.in(0);
    const float* fine = row.in(1);
    float* out = row.out;
    const Floats8 zero{}, one = Floats8{} + 1.0f;
    const Ints16 alphaLane = {0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1};
    int i = 0;
    for (; i + 8 <= row.width; i += 8) {
        Floats16 c0, c1, f0, f1;
        std::memcpy(&c0, coarse + 4 * i, sizeof c0);
        std::memcpy(&c1, coarse + 4 * i + 16, sizeof c1);
        std::memcpy(&f0, fine + 4 * i, sizeof f0);
        std::memcpy(&f1, fine + 4 * i + 16, sizeof f1);
        const Floats8 a = __builtin_shufflevector(f0, f1, 3, 7, 11, 15, 19, 23, 27, 31);
        // smoothstep(0.02, 0.3, a) as imaging::smoothstep works it out.
        const Floats8 v = (a - 0.02f) / (0.3f - 0.02f);
        const Floats8 t = v < zero ? zero : (v > one ? one : v);
        const Floats8 w = t * t * (3.0f - 2.0f * t);
        const Floats16 t0 = __builtin_shufflevector(w, w, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
        const Floats16 t1 = __builtin_shufflevector(w, w, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
        // Colour mixed, alpha the larger (std::max: the fine one where the coarse one is less).
        const Floats16 m0 = c0 + (f0 - c0) * t0, m1 = c1 + (f1 - c1) * t1;
        const Floats16 x0 = c0 < f0 ? f0 : c0, x1 = c1 < f1 ? f1 : c1;
        const Floats16 o0 = alphaLane != 0 ? x0 : m0, o1 = alphaLane != 0 ? x1 : m1;
        std::memcpy(out + 4 * i, &o0, sizeof o0);
        std::memcpy(out + 4 * i + 16, &o1, sizeof o1);
    }
    for (; i < row.width; ++i)
        imaging::store4(out + 4 * i, fillMergePixel(imaging::load4(coarse + 4 * i), imaging::load4(fine + 4 * i)));
}

#pragma GCC pop_options

void addDonorKernels(KernelRegistry& r) {
    // With code plan.b ≥ 0.5 (a donor): (lab(x + plan.r, y + plan.g).rgb, 1) when the donor
    // pixel lies outside the heal mask (ext ≤ 0.5), else (lab(x, y).rgb, 0), a donor that is
    // itself a mark (or lies beyond the margin read); without a donor (lab(x, y).rgb, 1). Alpha: the copy can be
    // trusted. Reads lab and ext within 2 + the longest offset, the plan at the pixel.
    addGeneralKernel(r, {"zr_heal_donor", "iii"}, regionGivenByCaller(), [](const GeneralTile& tile) {
        const auto& lab = tile.input(0);
        const auto& plan = tile.input(1);
        const auto& ext = tile.input(2);
        forEachPixel(tile, [&](int x, int y) {
            const float4 p = plan.at(x, y);
            float4 own = lab.at(x, y);
            own[3] = 1.0f;
            if (p[2] < 0.5f) return own;
            const float fx = std::clamp(p[0], -65536.0f, 65536.0f), fy = std::clamp(p[1], -65536.0f, 65536.0f);
            const int dx = int(std::lround(fx)), dy = int(std::lround(fy));
            if (!holds(lab, x + dx, y + dy) || !holds(ext, x + dx, y + dy) || ext.at(x + dx, y + dy)[0] > 0.5f) {
                own[3] = 0.0f;
                return own;
            }
            float4 donor = lab.at(x + dx, y + dy);
            donor[3] = 1.0f;
            return donor;
        });
    });

    // Where a filled mark lies on a line of the skin (a fold, a crease), and the skin the line
    // carries through it. Per hole pixel (hole.r > 0, no donor: plan.b < 0.5) and each of four
    // axes, both rays walk outward up to the reach (scalar, pixels) to the first pixel with
    // hole.r < 0.05; the axis value v is the distance-weighted mean of the two ends (each the
    // mean Lab of its first three pixels outside). The axis whose v stands furthest in L from the
    // fill's, u = |v.L − fill.L|, is a line when its ends agree (|e+.L − e−.L| ≤ u / 2) and the
    // axis across it stays near the fill (|v⊥.L − fill.L| ≤ u / 2) with its own ends within 2u
    // of each other (not the edge between a frame's shadow and lit skin): a fold runs through the
    // mark, and the ring's mean crosses it; s = smoothstep(0.01, 0.03, u) there, else 0. What is
    // carried comes from skin only: an axis counts for it when both ends' skin weight (the mean
    // of hole.g over the end's three pixels) is at least 0.3. Off a line the skin carried through
    // is a = Σ w v / Σ w over those axes, w = 1 / (|e+.L − e−.L| + 0.01)² (the fill where none
    // is); on it c = s · v + (1 − s) · a, or a where the line's ends are no skin (a glasses
    // frame). out = ((c − fill).rgb, s): what the ring's flat mean lacks at that pixel, and
    // whether a line runs there; 0 outside the hole or under a donor. Reads lab, hole and plan
    // within the reach + 3, fill at the pixel.
    addGeneralKernel(r, {"zr_heal_fold", "iiii1"}, regionGivenByCaller(), [](const GeneralTile& tile) {
        const auto& lab = tile.input(0);
        const auto& fill = tile.input(1);
        const auto& hole = tile.input(2);
        const auto& plan = tile.input(3);
        const int reach = int(std::clamp(std::floor(tile.scalar(0)), 1.0f, 256.0f));
        static constexpr std::array<std::array<int, 2>, 4> kAxes = {{{1, 0}, {0, 1}, {1, 1}, {1, -1}}};
        forEachPixel(tile, [&](int x, int y) {
            if (hole.at(x, y)[0] <= 0.0f || plan.at(x, y)[2] >= 0.5f) return float4{0, 0, 0, 0};
            const float4 own = fill.at(x, y);
            const float fillL = own[0];
            // The first pixels outside the hole along one ray, and how far the ray went.
            auto end = [&](int sx, int sy, float4& value, float& distance, float& skin) {
                for (int t = 1; t <= reach; ++t) {
                    const int px = x + sx * t, py = y + sy * t;
                    if (!holds(hole, px, py) || !holds(lab, px + 2 * sx, py + 2 * sy) ||
                        !holds(hole, px + 2 * sx, py + 2 * sy))
                        return false;
                    if (hole.at(px, py)[0] >= 0.05f) continue;
                    value =
                        (lab.at(px, py) + lab.at(px + sx, py + sy) + lab.at(px + 2 * sx, py + 2 * sy)) * (1.0f / 3.0f);
                    skin = (hole.at(px, py)[1] + hole.at(px + sx, py + sy)[1] + hole.at(px + 2 * sx, py + 2 * sy)[1]) *
                           (1.0f / 3.0f);
                    distance = float(t);
                    return true;
                }
                return false;
            };
            std::array<float4, 4> along{};
            std::array<float, 4> spread{};
            std::array<bool, 4> found{}, onSkin{};
            for (std::size_t k = 0; k < kAxes.size(); ++k) {
                float4 ePlus{}, eMinus{};
                float dPlus = 0, dMinus = 0, sPlus = 0, sMinus = 0;
                found[k] = end(kAxes[k][0], kAxes[k][1], ePlus, dPlus, sPlus) &&
                           end(-kAxes[k][0], -kAxes[k][1], eMinus, dMinus, sMinus);
                if (!found[k]) continue;
                along[k] = (ePlus * dMinus + eMinus * dPlus) / (dPlus + dMinus);
                spread[k] = std::fabs(ePlus[0] - eMinus[0]);
                onSkin[k] = std::min(sPlus, sMinus) >= 0.3f;
            }
            float best = 0.0f;
            std::size_t line = 0;
            for (std::size_t k = 0; k < kAxes.size(); ++k) {
                const std::size_t across = k ^ 1u;
                if (!found[k] || !found[across]) continue;
                const float u = std::fabs(along[k][0] - fillL);
                if (u <= best || spread[k] > 0.5f * u || std::fabs(along[across][0] - fillL) > 0.5f * u ||
                    spread[across] > 2.0f * u)
                    continue;
                best = u;
                line = k;
            }
            // Off a line, the skin carried through is each axis's value by how well its ends
            // agree: an axis ending on a neighbour or across a slope hardly counts.
            float4 agreed{};
            float weights = 0.0f;
            for (std::size_t k = 0; k < kAxes.size(); ++k) {
                if (!found[k] || !onSkin[k]) continue;
                const float w = 1.0f / ((spread[k] + 0.01f) * (spread[k] + 0.01f));
                agreed += along[k] * w;
                weights += w;
            }
            const float s = smoothstep(0.01f, 0.03f, best);
            const float4 off = weights > 0.0f ? agreed * (1.0f / weights) : own;
            float4 out = (s > 0.0f && onSkin[line] ? along[line] * s + off * (1.0f - s) : off) - own;
            out[3] = s;
            return out;
        });
    });

    // k = sat(dW.r) · donor.a: the push-pull weight of the donor copy. out (k, k, k, 1)
    addColorKernel(r, {"zr_heal_weight", "ii"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4 w, float4 donor) { return grey(saturate(w[0]) * saturate(donor[3])); });
    });

    // The heal delta. w = sat(ext.r) · amount (v.x), k = v.y, c = v.z (the skin's texture level
    // in L; 0.012 when not given; half of it on a and b). With a trusted donor (plan.b ≥ 0.5,
    // donor.a > 0.5) target = fill + limit(donor − donorFill, 3c): the fill of the mark's
    // surroundings with the donor's own detail (donorFill fills the mark from the copied rim, so
    // the difference is the donor's detail without its shading; the limit keeps a shadow or fold
    // inside the donor patch from coming over as a patch). Otherwise (fill codes −0.25, −0.45,
    // −1) target = fill + k · keep(lab − fill − shape, c), keep(d, c) = d · (1 − smoothstep(c, 2c,
    // |d|)): shape is lab − fill blurred at a fraction of a mark's size, the mark's smooth body,
    // which goes whole; what lies round it, the skin's own texture and folds, stays within its
    // texture level, so a mark standing on textured skin no longer takes that texture with it.
    // limit(d, c) = d / √(1 + (d / c)²). out (w · (target − lab).rgb, w)
    addColorKernel(r, {"zr_heal_delta", "iiiiiii4"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        const float amount = v[0], keepTexture = v[1], level = v[2] > 0.0f ? v[2] : kDetailL;
        forEachPixel<7>(
            row, [=](float4 lab, float4 fill, float4 donor, float4 donorFill, float4 ext, float4 plan, float4 shape) {
                const float w = saturate(ext[0]) * amount;
                if (w <= 0.0f) return float4{0, 0, 0, 0};
                const bool copy = plan[2] >= 0.5f && donor[3] > 0.5f;
                const float4 detail = copy ? limitedDetail(donor - donorFill, 3.0f * level)
                                           : skinDetail(lab - fill - shape, level) * keepTexture;
                float4 d = (fill + detail - lab) * w;
                d[3] = w;
                return d;
            });
    });

    // ΔL = −k · sign(d) · max(0, |d| − thr) · (1 − smoothstep(3 thr, 6 thr, |d|)) · sat(weight.r)
    // · (1 − sat(frozen.r)), d = lowpass.L − coarse.L, v = (thr, k): the skin's small bumps and
    // dips beyond the threshold are flattened by k; marks far beyond it (moles, spots the
    // planner left) and the marks and kept moles themselves are not. out (ΔL, 0, 0, 0)
    addColorKernel(r, {"zr_bumps", "iiii4"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        const float thr = std::max(v[0], 0.0f);
        forEachPixel<4>(row, [v, thr](float4 lowpass, float4 coarse, float4 weight, float4 frozen) {
            const float d = lowpass[0] - coarse[0], size = std::fabs(d);
            const float excess = std::max(0.0f, size - thr) * (1.0f - smoothstep(3.0f * thr, 6.0f * thr, size));
            const float dL = -v[1] * std::copysign(excess, d) * saturate(weight[0]) * (1.0f - saturate(frozen[0]));
            return float4{dL, 0.0f, 0.0f, 0.0f};
        });
    });

    // t = smoothstep(0.02, 0.3, fine.a); out (mix(coarse.rgb, fine.rgb, t), max(coarse.a,
    // fine.a)): the finer fill wherever it had enough weight, the coarser one in its gaps.
    addColorKernel(r, {"zr_fill_merge", "ii"}, [](const ColorRow& row) {
        if (imaging::simdLevel() >= imaging::SimdLevel::avx512) return fillMergeRowAvx512(row);
        forEachPixel<2>(row, fillMergePixel);
    });
}

void addFieldPathKernels(KernelRegistry& r) {
    // hole = sat(fieldOff.a) · (1 − sat(protect.r)) · [−1.5 < plan.a < 0.25]: field lesions no
    // mark claimed or kept (a vetoed mark's reach may hold one). out (hole, fieldOff.b,
    // probability.r, 1)
    addColorKernel(r, {"zr_field_mask", "iiii"}, [](const ColorRow& row) {
        forEachPixel<4>(row, [](float4 probability, float4 plan, float4 protect, float4 fieldOff) {
            const bool free = plan[3] < 0.25f && !keptReach(plan[3]);
            const float hole = free ? saturate(fieldOff[3]) * (1.0f - saturate(protect[0])) : 0.0f;
            return float4{hole, fieldOff[2], probability[0], 1.0f};
        });
    });

    // d = x.r − y.r. out (d, d, d, 1)
    addColorKernel(r, {"zr_field_residual", "ii"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4 x, float4 y) { return grey(x[0] - y[0]); });
    });

    // The field correction over the heal delta. t = max(v.y, 1e-4) (2 τ of the residual). A
    // lesion is where the field saw one (p = smoothstep(0.15, 0.5, fieldMask.b), its probability)
    // or where the skin still differs from its fill (g = smoothstep(0.5 t, 1.5 t, max(|residualBlur.r|,
    // 2 |lab.a − fieldFill.a|)), in L or in redness); c = 1 − 0.5 smoothstep(u.x, u.y, crowd.r)
    // (crowded skin, half); f = amount · sat(max(grown.r, fieldMask.r)) · max(p, g) · c. Only what
    // makes the skin darker or redder than its fill is taken (a papule is both; skin paler than
    // its fill stays). Darkness is taken per scale, the blurred residual r = residualBlur.r and the
    // fine rest e = lab.L − fill.L − r each where negative, so the grain coarser than the blur
    // keeps its dark half over a lifted lesion:
    // o = (max(−r, 0) + max(−e, 0) − p · max(e − 3 t, 0), min(fill.a − lab.a, 0), fill.b − lab.b
    // where lab.a > fill.a else 0) with fill = fieldFill: a head paler than its fill far past the
    // grain, inside a lesion, comes down to the grain's edge. out.rgb = delta + f · (o − delta),
    // out.a = max(delta.a, fa), save that redness takes fa = amount · reach · max(p, g,
    // sat(fieldMask.r)) · c: the hole is the lesion with its tail, and a pimple's tail is redder
    // than its fill where the field's probability has already faded; its darkness still waits for
    // p or g (a freckle beside it stays).
    // out.g = delta.g + fa · (o.g − delta.g). On a planned mark (h = sat(delta.a), its heal
    // weight) the mix takes (1 − h) of that, and h of only what lightens (L) or unreddens (a)
    // beyond the heal's own delta.
    addColorKernel(r, {"zr_field_delta", "iiiiiiiii44"}, [](const ColorRow& row) {
        const float4 v = row.param(0), u = row.param(1);
        const float amount = v[0], t = std::max(v[1], 1e-4f);
        forEachPixel<9>(row, [=](float4 delta, float4 lab, float4, float4 fieldFill, float4, float4 fieldMask,
                                 float4 grown, float4 residualBlur, float4 crowd) {
            const float reach = saturate(std::max(grown[0], fieldMask[0]));
            if (reach <= 0.0f) return delta;
            const float differs = std::max(std::fabs(residualBlur[0]), 2.0f * std::fabs(lab[1] - fieldFill[1]));
            const float lesion =
                std::max(smoothstep(0.15f, 0.5f, fieldMask[2]), smoothstep(0.5f * t, 1.5f * t, differs));
            const float crowded = 1.0f - 0.5f * smoothstep(u[0], std::max(u[1], u[0] + 1e-4f), crowd[0]);
            const float f = amount * reach * lesion * crowded;
            const float fa = amount * reach * std::max(lesion, saturate(fieldMask[0])) * crowded;
            // Lifting the whole residual where darker took the dark half of all the grain (a
            // texture ratio of 1/√2 over a healed lesion).
            const float fine = lab[0] - fieldFill[0] - residualBlur[0];
            const float lift = std::max(-residualBlur[0], 0.0f) + std::max(-fine, 0.0f);
            // A head paler than its fill far past the grain, where the field saw the lesion (a
            // whitehead's centre), goes down to the grain's edge: lightening alone kept it white.
            const float head = smoothstep(0.15f, 0.5f, fieldMask[2]) * std::max(fine - 3.0f * t, 0.0f);
            const float4 o{lift - head, std::min(fieldFill[1] - lab[1], 0.0f),
                           lab[1] > fieldFill[1] ? fieldFill[2] - lab[2] : 0.0f, 0.0f};
            // A planned mark's own heal (delta.a, its weight) is made for it: where the field's
            // reach spills onto it, the field only adds lightness or takes redness the heal left,
            // never trades the heal for the field fill (which a red core darkens).
            const float planned = saturate(delta[3]);
            float4 out = delta + (o - delta) * (f * (1.0f - planned));
            out[0] += planned * f * std::max(o[0] - delta[0], 0.0f);
            out[1] = delta[1] + (o[1] - delta[1]) * (fa * (1.0f - planned)) +
                     planned * fa * std::min(o[1] - delta[1], 0.0f);
            out[3] = std::max(delta[3], fa);
            return out;
        });
    });

    // out (a.r, b.r, c.r, d.r) · x + e.r · y: the self-test's split probe; applied by no
    // operation.
    addColorKernel(r, {"zr_probe_split", "iiiii11", "tolerated"}, [](const ColorRow& row) {
        const float x = row.scalar(0), y = row.scalar(1);
        forEachPixel<5>(row, [x, y](float4 a, float4 b, float4 c, float4 d, float4 e) {
            return float4{a[0], b[0], c[0], d[0]} * x + imaging::splat4(e[0] * y);
        });
    });
}

}  // namespace

void addHealFillKernels(KernelRegistry& r) {
    addMaskKernels(r);
    addDonorKernels(r);
    addFieldPathKernels(r);
}

}  // namespace zr::kernels
