// The heal stage's detection: the heal weights (closed, crest, lesion and enclosed skin), the
// scale levels (block maximum, band clip, local modulation, feature), the blob score that finds
// marks at one scale, its accumulation, and the maps read back for the donor planner. Lab
// images are data (L = L*/100, a = a*/255, b = b*/255); masks carry their value in channel 0.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include <immintrin.h>

#include "kernels/InputWindow.h"
#include "kernels/KernelFamilies.h"
#include "kernels/PlaneMath.h"
#include "kernels/RegionRules.h"
#include "kernels/KernelsHeal.h"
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

inline float4 grey(float v) { return float4{v, v, v, 1.0f}; }

// The spread of a ring's lightness, in noise units, from which it is a highlight's edge.
constexpr float kLitSpread = 2.0f;
// The slope of b on lightness across a ring (both in noise units, lighter skin less yellow) from
// which the skin is taken for lit: a highlight pales what it lights.
constexpr float kLitSlope = 0.15f;
constexpr float kLitSteepest = 1.0f;
// How much darker than its ring (noise units) a mark may be and still be judged on a highlight.
constexpr float kLitDarkest = 1.5f;
// The rise of the thresholds for b read against the ring at the finer scale.
constexpr float kLitMottle = 1.5f;

// The local texture factor from which skin counts as folded or wrinkled: a forehead's folds stand
// at about 1.6, a smooth cheek at 1 to 1.2.
constexpr float kFoldedTexture = 1.4f;

// The grain round a mark, against the face's at the same scale, under which the skin counts as
// quiet shade, and the least grain a mark's depth is read against there.
constexpr float kQuietGrain = 0.6f;
constexpr float kQuietGrainFloor = 0.3f;

// The eight directions of the ring tests, a quarter turn apart in halves.
constexpr std::array<std::array<float, 2>, 8> kDirections = {{{1.0f, 0.0f},
                                                              {0.70710678f, 0.70710678f},
                                                              {0.0f, 1.0f},
                                                              {-0.70710678f, 0.70710678f},
                                                              {-1.0f, 0.0f},
                                                              {-0.70710678f, -0.70710678f},
                                                              {0.0f, -1.0f},
                                                              {0.70710678f, -0.70710678f}}};

// The second smallest of eight values: one odd direction (a neighbour, a shadow) is forgiven,
// two (a line running through) are not.
inline float secondLowest(const std::array<float, 8>& v) {
    float lowest = v[0], second = v[1];
    if (second < lowest) std::swap(lowest, second);
    for (std::size_t k = 2; k < v.size(); ++k) {
        if (v[k] < lowest) {
            second = lowest;
            lowest = v[k];
        } else if (v[k] < second) {
            second = v[k];
        }
    }
    return second;
}

// The skin's shading across a ring of eight values: its slope (the first harmonic, in the values'
// units per ring radius), when the ring is that slope and little else. What is left once the
// slope is out stays under a quarter of it on shading; an edge leaves about a third, hair or a
// fold more.
struct RingSlope {
    float x, y;
};
inline std::optional<RingSlope> shadingSlope(const std::array<float, 8>& ring) {
    float mean = 0, x = 0, y = 0;
    for (std::size_t k = 0; k < ring.size(); ++k) {
        mean += ring[k] / 8.0f;
        x += ring[k] * kDirections[k][0] / 4.0f;
        y += ring[k] * kDirections[k][1] / 4.0f;
    }
    float rest = 0;
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const float r = ring[k] - mean - x * kDirections[k][0] - y * kDirections[k][1];
        rest += r * r / 8.0f;
    }
    if (!(std::sqrt(rest) <= 0.25f * std::hypot(x, y))) return std::nullopt;
    return RingSlope{x, y};
}

// How surely a faint pigment mark is found, judged round its strongest points rather than at the
// pixel alone: the best, over the points within `reach` of the pixel that are brown and pass the
// lower threshold, of smoothstep(z0, z1, z) · smoothstep(0.3, 0.7, roundness) there, z its
// darkness plus warmth in noise units (the warmth a + 0.8 b against a's noise, or b alone against
// b's own where that says more: skin whose a is mottled hides a mark its b still shows) and the
// roundness that of the joint drop to its ring.
// Judged at the pixel alone, a faint mark's roundness swings with the pixel's place on it and
// with the grain under its ring, so one pixel or two answered and the spread blurred that away;
// judged this way every pixel of the mark's disc answers as its best point does. A line or a
// crease is round at none of its points and stays what it is. `tilt` is the skin's own slope
// under the ring per direction, in the units of the drops (zero where the skin is level): a point
// counts as round when its drops are, with or without that slope.
template <class G1, class G2>
float pigmentPeakFound(const G1& g1, const G2& g2, int x, int y, float reach, float outer, float tL, float tW, float tB,
                       float z0, float z1, float zCap, const std::array<float, 8>& tilt) {
    const int r = std::max(1, int(std::ceil(reach)));
    const int step = std::max(1, (r + 3) / 4);
    const float r2 = reach * reach;
    float best = 0.0f;
    for (int j = -r; j <= r && best < 1.0f; j += step)
        for (int i = -r; i <= r && best < 1.0f; i += step) {
            if (float(i * i + j * j) > r2) continue;
            const imaging::float4 c1 = g1.at(x + i, y + j), c2 = g2.at(x + i, y + j);
            const float cL = c2[0] - c1[0], cA = c1[1] - c2[1], cB = 0.8f * (c1[2] - c2[2]);
            if (cL <= 0.0f || cA + cB <= 0.0f || cA >= 0.5f * cB) continue;
            const float z = std::min(cL / tL + std::max((cA + cB) / tW, (c1[2] - c2[2]) / tB), zCap);
            const float sure = smoothstep(z0, z1, z);
            if (sure <= best) continue;
            std::array<float, 8> drop{}, level{};
            float sum = 0.0f, levelSum = 0.0f;
            const float px = float(x + i) + 0.5f, py = float(y + j) + 0.5f;
            for (std::size_t k = 0; k < kDirections.size(); ++k) {
                const imaging::float4 o = g2.sample(px + outer * kDirections[k][0], py + outer * kDirections[k][1]);
                drop[k] = (o[0] - c2[0]) / tL + ((c2[1] - o[1]) + 0.8f * (c2[2] - o[2])) / tW;
                sum += drop[k];
                level[k] = drop[k] - tilt[k];
                levelSum += level[k];
            }
            const float round = std::max(sum > 0.0f ? saturate(secondLowest(drop) / (sum / 8.0f)) : 0.0f,
                                         levelSum > 0.0f ? saturate(secondLowest(level) / (levelSum / 8.0f)) : 0.0f);
            best = std::max(best, sure * smoothstep(0.3f, 0.7f, round));
        }
    return best;
}

// The point kernels of the detection's full-size passes on eight pixels a step (planes), each
// lane the per-pixel formula of its kernel below to the bit: the same comparisons and the same
// operations in the same order.
using planes::float8;
using planes::Planes;
using planes::splat8;

// √v lane by lane (correctly rounded, as std::sqrt), in two SSE halves: the baseline has them.
ZR_INLINE float8 sqrt8(const float8& v) {
    __m128 low, high;
    std::memcpy(&low, &v, sizeof low);
    std::memcpy(&high, reinterpret_cast<const char*>(&v) + sizeof low, sizeof high);
    low = _mm_sqrt_ps(low), high = _mm_sqrt_ps(high);
    float8 out;
    std::memcpy(&out, &low, sizeof low);
    std::memcpy(reinterpret_cast<char*>(&out) + sizeof low, &high, sizeof high);
    return out;
}

ZR_INLINE Planes greyPlanes(const float8& v) { return {v, v, v, splat8(1.0f)}; }

ZR_INLINE void localModBody(const ColorRow& row, float tau, float eps) {
    const float8 t = splat8(tau), e = splat8(eps), zero{}, low = splat8(0.75f), high = splat8(3.0f);
    planes::forEightPixelsOfRow<1>(
        row, [&](const Planes& w) __attribute__((always_inline)) {
            const float8 u = w.r / planes::max8(w.a, e);
            return greyPlanes(planes::clamp8(sqrt8(planes::max8(u, zero)) / t, low, high));
        });
}

ZR_INLINE void healShapeBody(const ColorRow& row, float4 v) {
    const float8 e0 = splat8(v[0]), e1 = splat8(v[1]);
    planes::forEightPixelsOfRow<1>(
        row, [&](const Planes& acc) __attribute__((always_inline)) {
            return Planes{planes::smoothstep8(e0, e1, acc.r), planes::smoothstep8(e0, e1, acc.g), float8{},
                          splat8(1.0f)};
        });
}

ZR_INLINE void healSpotsBody(const ColorRow& row) {
    const float8 one = splat8(1.0f);
    planes::forEightPixelsOfRow<3>(
        row, [&](const Planes& acc, const Planes& heal, const Planes& protect) __attribute__((always_inline)) {
            const float8 h = planes::saturate8(heal.r), p = planes::saturate8(protect.r);
            return Planes{planes::max8(acc.r, h) * (one - p), acc.g * (one - planes::max8(h, p)), float8{}, one};
        });
}

ZR_INLINE void healSpreadBody(const ColorRow& row, float k) {
    const float8 gain = splat8(k), one = splat8(1.0f);
    planes::forEightPixelsOfRow<1>(
        row, [&](const Planes& s) __attribute__((always_inline)) {
            return Planes{planes::saturate8(gain * s.r), planes::saturate8(gain * s.b), float8{}, one};
        });
}

[[gnu::target("avx2")]] void localModRowAvx2(const ColorRow& row, float tau, float eps) { localModBody(row, tau, eps); }

// The pixels of a one-input row from pixel i on, through `body`: what a vector loop leaves.
template <class Body>
void finishRowFrom(const ColorRow& row, int i, const Body& body) {
    if (i >= row.width) return;
    const float* rest[1] = {row.in(0) + 4 * std::ptrdiff_t(i)};
    ColorRow tail = row;
    tail.x += i;
    tail.width -= i;
    tail.inputs = rest;
    tail.out = row.out + 4 * std::ptrdiff_t(i);
    body(tail);
}

// zr_local_mod on sixteen pixels a step: only red and alpha are taken out of the RGBA rows and
// the grey result is spread back by permutes, instead of four planes each way; the lanes are
// localModBody's operations in its order. The last few pixels go through the eight-wide body.
typedef float float16v __attribute__((vector_size(64)));
typedef std::int32_t int16v __attribute__((vector_size(64)));
[[gnu::target("avx512f,avx512vl,avx512dq,avx2")]] void localModRowAvx512(const ColorRow& row, float tau, float eps) {
    const float16v t = float16v{} + tau, e = float16v{} + eps, zero{}, low = float16v{} + 0.75f,
                   high = float16v{} + 3.0f, one = float16v{} + 1.0f;
    const float* in = row.in(0);
    float* out = row.out;
    int i = 0;
    for (; i + 16 <= row.width; i += 16) {
        float16v v[4];
        std::memcpy(v, in + 4 * i, sizeof v);
        const int16v redAlpha = {0, 4, 8, 12, 16, 20, 24, 28, 3, 7, 11, 15, 19, 23, 27, 31};
        const float16v first = __builtin_shuffle(v[0], v[1], redAlpha),
                       second = __builtin_shuffle(v[2], v[3], redAlpha);
        const float16v r =
            __builtin_shuffle(first, second, int16v{0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23});
        const float16v a =
            __builtin_shuffle(first, second, int16v{8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31});
        const float16v d = a < e ? e : a;
        const float16v u = r / d;
        // The zero-masked form: the plain one trips a false uninitialised warning in GCC 12.
        const float16v root = float16v(_mm512_maskz_sqrt_ps(__mmask16(0xffff), __m512(u < zero ? zero : u)));
        const float16v q = root / t;
        const float16v above = q < low ? low : q;
        const float16v m = high < above ? high : above;
        float16v o[4];
        for (int k = 0; k < 4; ++k) {
            const int c = 4 * k;
            o[k] = __builtin_shuffle(
                m, one, int16v{c, c, c, 16, c + 1, c + 1, c + 1, 16, c + 2, c + 2, c + 2, 16, c + 3, c + 3, c + 3, 16});
        }
        std::memcpy(out + 4 * i, o, sizeof o);
    }
    finishRowFrom(row, i, [&](const ColorRow& tail) { localModBody(tail, tau, eps); });
}
void localModRowPlain(const ColorRow& row, float tau, float eps) { localModBody(row, tau, eps); }
[[gnu::target("avx2")]] void healShapeRowAvx2(const ColorRow& row, float4 v) { healShapeBody(row, v); }
void healShapeRowPlain(const ColorRow& row, float4 v) { healShapeBody(row, v); }
[[gnu::target("avx2")]] void healSpotsRowAvx2(const ColorRow& row) { healSpotsBody(row); }
void healSpotsRowPlain(const ColorRow& row) { healSpotsBody(row); }
[[gnu::target("avx2")]] void healSpreadRowAvx2(const ColorRow& row, float k) { healSpreadBody(row, k); }
void healSpreadRowPlain(const ColorRow& row, float k) { healSpreadBody(row, k); }

// zr_heal_spread on four pixels a vector as they lie: every lane scaled and saturated as
// healSpreadBody does its planes, then red and blue moved into place beside a 0 and a 1 by one
// permute, with no planes to make or undo. The last few pixels go through the eight-wide body.
[[gnu::target("avx512f,avx512vl,avx512dq,avx2")]] void healSpreadRowAvx512(const ColorRow& row, float k) {
    const float16v gain = float16v{} + k, zero{}, one = float16v{} + 1.0f;
    const float16v fill = {0.0f, 1.0f};  // lane 0 a zero, lane 1 a one
    const float* in = row.in(0);
    float* out = row.out;
    int i = 0;
    for (; i + 4 <= row.width; i += 4) {
        float16v v;
        std::memcpy(&v, in + 4 * i, sizeof v);
        const float16v g = gain * v;
        const float16v s = g < zero ? zero : (g > one ? one : g);  // saturate8, lane by lane
        const float16v o =
            __builtin_shuffle(s, fill, int16v{0, 2, 16, 17, 4, 6, 16, 17, 8, 10, 16, 17, 12, 14, 16, 17});
        std::memcpy(out + 4 * i, &o, sizeof o);
    }
    finishRowFrom(row, i, [&](const ColorRow& tail) { healSpreadBody(tail, k); });
}

bool hasAvx2() { return imaging::simdLevel() >= imaging::SimdLevel::avx2; }

// How surely a faint brown mark on a highlight is found: the skin's b follows its lightness
// across the ring (a highlight pales it), so the ring tells how much b the mark's lightness
// predicts; the mark is the b above that, round on every side. dropL, dropY: ring minus mark
// in L, mark minus ring in b, the mark read at the finer scale; the slope is that of the b drops
// on the L drops over the ring. Only where the ring's lightness spreads (a highlight's edge) and
// b falls as it lightens: elsewhere a mark shows in its darkness and the ordinary paths judge it.
inline float litPigmentFound(const std::array<float, 8>& dropL, const std::array<float, 8>& dropY, float tL, float tB,
                             float z0, float z1, float zCap) {
    float meanL = 0, meanY = 0;
    for (std::size_t k = 0; k < dropL.size(); ++k) {
        meanL += dropL[k] / tL / 8.0f;
        meanY += dropY[k] / tB / 8.0f;
    }
    float sxy = 0, sxx = 0;
    for (std::size_t k = 0; k < dropL.size(); ++k) {
        const float l = dropL[k] / tL - meanL;
        sxy += l * (dropY[k] / tB - meanY);
        sxx += l * l;
    }
    if (sxx < 8.0f * kLitSpread * kLitSpread) return 0.0f;
    // Skin whose b does not follow its lightness is no highlight: a yellow spot there is the
    // skin's own; b that follows it far more steeply is a brow's or the hair's edge. A mark
    // darker than its ring shows in its darkness and is no concern of this path.
    const float slope = sxy / sxx;
    const float paling = smoothstep(kLitSlope, 2.0f * kLitSlope, slope) *
                         (1.0f - smoothstep(kLitSteepest, 1.5f * kLitSteepest, slope)) *
                         (1.0f - smoothstep(kLitDarkest, kLitDarkest + 1.0f, meanL));
    if (paling <= 0.0f) return 0.0f;
    std::array<float, 8> above{};
    float sum = 0;
    for (std::size_t k = 0; k < dropL.size(); ++k) {
        above[k] = dropY[k] / tB - slope * dropL[k] / tL;
        sum += above[k];
    }
    if (!(sum > 0.0f)) return 0.0f;
    const float round = saturate(secondLowest(above) / (sum / 8.0f));
    // b read at the finer scale against the ring carries the skin's own mottling in b, about
    // half again the band's noise: the thresholds rise with it.
    return paling * smoothstep(kLitMottle * z0, kLitMottle * z1, std::min(sum / 8.0f, zCap)) *
           smoothstep(0.3f, 0.7f, round);
}

void addWeightKernels(KernelRegistry& r) {
    // c = sat(max(guard.r, 1.5 z.r, 1 − maps.g)): closed near the features (guard, blurred
    // exclusion z) and off the face zone. out (c, c, c, 1)
    addColorKernel(r, {"zr_heal_closed", "iii"}, [](const ColorRow& row) {
        forEachPixel<3>(row, [](float4 maps, float4 z, float4 guard) {
            return grey(saturate(std::max({guard[0], 1.5f * z[0], 1.0f - maps[1]})));
        });
    });

    // h = smoothstep(v.x, v.y, around.r) · (1 − smoothstep(v.z, v.w, around.g)), around = the
    // neighbourhood's mean (texture energy in units of four times the skin's median, skin
    // weight): hair, brows and beard pass for skin by colour often enough, by texture never,
    // while skin sits near 0.25. A neighbourhood the skin model is sure of is skin whatever its
    // texture, so a mole or a cluster of marks, rough and off the model's colour itself, keeps
    // the skin round it. out (h, h, h, 1)
    addColorKernel(r, {"zr_heal_hairlike", "i4"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        forEachPixel<1>(row, [v](float4 around) {
            return grey(smoothstep(v[0], v[1], around[0]) * (1.0f - smoothstep(v[2], v[3], around[1])));
        });
    });

    // The fringe of the hair, one step of its growth: strands thin out over the skin there, too
    // few to make the wider neighbourhood rough and on a colour the skin model takes for skin,
    // yet rougher and darker than the skin. lab and zones blurred alike (zones a: texture energy
    // in units of four times the skin's, skin near 0.25; b: head zone; r: features); near = the
    // hair grown so far, dilated by one step; hair = the hair mask; u.z, u.w = the skin's mean L
    // and its spread. f = max(smoothstep(v.x, v.y, zones.a) · smoothstep(v.z, v.w, (u.z − lab.L) /
    // u.w), sat(hair.r)) · smoothstep(u.x, u.y, near.r) · sat(zones.b) · (1 − sat(zones.r)). A
    // mark on smooth skin is rough only at its rim, so the growth does not reach it across the
    // skin between. out = max(grown.r, f) (f, f, f, 1)
    addColorKernel(r, {"zr_heal_fringe", "iiiii44"}, [](const ColorRow& row) {
        const float4 v = row.param(0), u = row.param(1);
        forEachPixel<5>(row, [v, u](float4 lab, float4 zones, float4 near, float4 grown, float4 hair) {
            const float darker = (u[2] - lab[0]) / std::max(u[3], 1e-3f);
            const float strands = smoothstep(v[0], v[1], zones[3]) * smoothstep(v[2], v[3], darker);
            const float f = std::max(strands, saturate(hair[0])) * smoothstep(u[0], u[1], near[0]) *
                            saturate(zones[2]) * (1.0f - saturate(zones[0]));
            return grey(std::max(saturate(grown[0]), f));
        });
    });

    // c = sat(form.r · (1 − sat(eye.r))) · sat(maps.g): the lines that carry the face's form
    // (contour, nose crest, folds, lip outline), not the eyes, on the face zone. The guard is not
    // a crest. out (c, c, c, 1)
    addColorKernel(r, {"zr_heal_crest", "iiii"}, [](const ColorRow& row) {
        forEachPixel<4>(row, [](float4 maps, float4 form, float4 eye, float4) {
            return grey(saturate(form[0] * (1.0f - saturate(eye[0]))) * saturate(maps[1]));
        });
    });

    // l = sat((mean.L − smooth.L − 0.01) / 0.03 + (smooth.a − mean.a − 0.005) / 0.02) ·
    // (1 − sat(eyes.r + eyes.g)) · (1 − sat(exclusion)) · (1 − sat(mouth)): darker or redder
    // than the skin around it (a lesion, whose skin probability drops), never an eye, a feature
    // or the mouth. out (l, l, l, 1)
    addColorKernel(r, {"zr_heal_lesion", "iiiiii4"}, [](const ColorRow& row) {
        forEachPixel<6>(row, [](float4 smooth, float4 mean, float4, float4, float4 zones, float4 eyes) {
            const float l = saturate((mean[0] - smooth[0] - 0.01f) / 0.03f + (smooth[1] - mean[1] - 0.005f) / 0.02f);
            return grey(l * (1.0f - saturate(eyes[0] + eyes[1])) * (1.0f - saturate(zones[0])) *
                        (1.0f - saturate(zones[1])));
        });
    });

    // Lesion-enclosed skin. e = min over 8 rays of the largest skin weight within 2 r along the
    // ray (a hole ringed by skin on every side gets the ring's weight); out = max(skin,
    // grown.r · e · (1 − sat(exclusion)) · (1 − smoothstep(0.3, 0.45, mean.L − smooth.L))):
    // a lesion hole in the skin weight becomes skin, hair and nostrils (far darker) do not.
    // The rays look twice r out, so a blemish as wide as r (an inflamed spot whose colour is
    // outside the skin model) is closed across its whole width, not only at its middle.
    // out (v, v, v, 1). Reads skin within 2 r + 2, the other inputs at the pixel.
    const imaging::RegionRule encloseRegion = [](const KernelArguments& a) {
        return firstInputMarginRegion(2 + 2 * double(floatArgument(a, 5)));
    };
    addGeneralKernel(r, {"zr_heal_enclose", "iiiii1"}, encloseRegion, [](const GeneralTile& tile) {
        const auto& skin = tile.input(0);
        const auto& grown = tile.input(1);
        const auto& smooth = tile.input(2);
        const auto& mean = tile.input(3);
        const auto& zones = tile.input(4);
        const int reach = int(std::clamp(std::floor(tile.scalar(0)), 1.0f, 4096.0f));
        const int step = std::max(1, reach / 8);
        // The skin weight as one float per pixel round the tile: each ray sample is one load.
        const InputWindow skinRows(skin, tile.rect.grownBy(2 * reach, 2 * reach), 1);
        // Each ray's samples, outward, as offsets into those rows.
        thread_local std::vector<std::ptrdiff_t> rays;
        const std::size_t samples = std::size_t(2 * reach / step);
        rays.resize(kDirections.size() * samples);
        for (std::size_t k = 0; k < kDirections.size(); ++k)
            for (std::size_t i = 0; i < samples; ++i) {
                const int t = step * int(i + 1);
                rays[k * samples + i] = std::lround(kDirections[k][0] * float(t)) +
                                        skinRows.stride() * std::lround(kDirections[k][1] * float(t));
            }
        forEachPixel(tile, [&](int x, int y) {
            const float* centre = skinRows.pixel(x, y);
            const float s = centre[0];
            const float g = saturate(grown.at(x, y)[0]);
            if (g <= s) return grey(s);
            float enclosure = 1.0f;
            for (std::size_t k = 0; k < kDirections.size(); ++k) {
                const std::ptrdiff_t* ray = &rays[k * samples];
                float best = 0.0f;
                for (std::size_t i = 0; i < samples && best < enclosure; ++i) best = std::max(best, centre[ray[i]]);
                enclosure = std::min(enclosure, best);
                if (enclosure <= s) break;
            }
            const float dark = mean.at(x, y)[0] - smooth.at(x, y)[0];
            const float v =
                g * enclosure * (1.0f - saturate(zones.at(x, y)[0])) * (1.0f - smoothstep(0.3f, 0.45f, dark));
            return grey(std::max(s, v));
        });
    });
}

// One pixel of four halves, by the processor's conversion.
[[gnu::target("avx2,fma,f16c"), gnu::always_inline]] inline float4 storedHalfPixel(const std::uint16_t* p) {
    return std::bit_cast<float4>(_mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// zr_max_reduce over the output pixels `part` of the tile, from the blocks as float rows: a
// stored half source converted a row at a time, edges and clamping as at() reads them.
void maxReduceThroughWindow(const GeneralTile& tile, const imaging::Sampler& src, int n,
                            const imaging::PixelRect& part) {
    if (part.isEmpty()) return;
    const InputWindow rows(src, imaging::PixelRect{n * part.x, n * part.y, n * part.width, n * part.height}, 4);
    for (int y = part.y; y < part.maxY(); ++y) {
        float* out = tile.out(y) + 4 * std::ptrdiff_t(part.x - tile.rect.x);
        for (int x = part.x; x < part.maxX(); ++x, out += 4) {
            const float* block = rows.pixel(n * x, n * y);
            float4 m = imaging::load4(block);
            for (int j = 0; j < n; ++j, block += rows.stride())
                for (int i = 0; i < n; ++i) m = imaging::max4(m, imaging::load4(block + 4 * i));
            imaging::store4(out, m);
        }
    }
}

// The output pixels of `rect` whose n × n source blocks lie wholly within `held`.
imaging::PixelRect blocksWithin(const imaging::PixelRect& rect, const imaging::PixelRect& held, int n) {
    if (held.isEmpty()) return {};
    auto floorDiv = [n](int v) { return v >= 0 ? v / n : -((-v + n - 1) / n); };
    auto ceilDiv = [&](int v) { return -floorDiv(-v); };
    const int x0 = std::max(rect.x, ceilDiv(held.x)), x1 = std::min(rect.maxX(), floorDiv(held.maxX()));
    const int y0 = std::max(rect.y, ceilDiv(held.y)), y1 = std::min(rect.maxY(), floorDiv(held.maxY()));
    if (x0 >= x1 || y0 >= y1) return {};
    return imaging::PixelRect{x0, y0, x1 - x0, y1 - y0};
}

// zr_max_reduce over the output pixels `inner`, whose blocks lie as four halves a pixel where
// the sampler reads them in place: each pixel is converted as it is read, by the conversion a
// float copy of the rows would have used, so the maxima are those of the copy and no window of
// floats is written first.
[[gnu::target("avx2,fma,f16c")]] void maxReduceStoredHalves(const GeneralTile& tile, const imaging::Sampler& src, int n,
                                                            const imaging::PixelRect& inner) {
    const int x0 = n * inner.x, width = n * inner.width;
    std::vector<const std::uint16_t*> rows(std::size_t(n), nullptr);
    for (int y = inner.y; y < inner.maxY(); ++y) {
        for (int j = 0; j < n; ++j) rows[std::size_t(j)] = src.halfSpan(n * y + j, x0, width);
        float* out = tile.out(y) + 4 * std::ptrdiff_t(inner.x - tile.rect.x);
        for (int x = 0; x < inner.width; ++x, out += 4) {
            const std::ptrdiff_t at = 4 * std::ptrdiff_t(n) * x;
            float4 m = storedHalfPixel(rows[0] + at);
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) m = imaging::max4(m, storedHalfPixel(rows[std::size_t(j)] + at + 4 * i));
            imaging::store4(out, m);
        }
    }
}

// zr_max_reduce over the output pixels `inner`, whose blocks lie as one or two halves a pixel
// where the sampler reads them in place: each pixel the float RGBA at() gives, in the order the
// float rows are read, so the maxima are those of the float copy without writing one.
void maxReduceStoredNarrow(const GeneralTile& tile, const imaging::Sampler& src, int n,
                           const imaging::PixelRect& inner) {
    using Layout = imaging::Sampler::StoredLayout;
    const int x0 = n * inner.x, width = n * inner.width;
    std::vector<const std::uint16_t*> rows(std::size_t(n), nullptr);
    Layout layout = Layout::Rh;
    for (int y = inner.y; y < inner.maxY(); ++y) {
        for (int j = 0; j < n; ++j) rows[std::size_t(j)] = src.narrowHalfSpan(n * y + j, x0, width, layout);
        const int c = layout == Layout::RGh ? 2 : 1;
        auto pixel = [&](const std::uint16_t* p) {
            return float4{imaging::halfFloats[p[0]], c == 2 ? imaging::halfFloats[p[1]] : 0.0f, 0.0f, 1.0f};
        };
        float* out = tile.out(y) + 4 * std::ptrdiff_t(inner.x - tile.rect.x);
        for (int x = 0; x < inner.width; ++x, out += 4) {
            const std::ptrdiff_t at = std::ptrdiff_t(c) * n * x;
            float4 m = pixel(rows[0] + at);
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) m = imaging::max4(m, pixel(rows[std::size_t(j)] + at + c * i));
            imaging::store4(out, m);
        }
    }
}

// zr_max_reduce of one tile: the blocks held as halves read in place, those beside the stored
// pixels (past an odd edge, clamped, outside what is held) through float rows.
void maxReduceTile(const GeneralTile& tile, const imaging::Sampler& src, int n) {
    const imaging::PixelRect& t = tile.rect;
    const imaging::PixelRect& held = src.storedInPlace();
    imaging::Sampler::StoredLayout layout;
    const bool halves = hasAvx2() && src.halfSpan(held.y, held.x, 1);
    const bool narrow = !halves && src.narrowHalfSpan(held.y, held.x, 1, layout);
    const imaging::PixelRect inner = halves || narrow ? blocksWithin(t, held, n) : imaging::PixelRect{};
    if (inner.isEmpty()) return maxReduceThroughWindow(tile, src, n, t);
    if (halves)
        maxReduceStoredHalves(tile, src, n, inner);
    else
        maxReduceStoredNarrow(tile, src, n, inner);
    maxReduceThroughWindow(tile, src, n, imaging::PixelRect{t.x, t.y, t.width, inner.y - t.y});
    maxReduceThroughWindow(tile, src, n, imaging::PixelRect{t.x, inner.maxY(), t.width, t.maxY() - inner.maxY()});
    maxReduceThroughWindow(tile, src, n, imaging::PixelRect{t.x, inner.y, inner.x - t.x, inner.height});
    maxReduceThroughWindow(tile, src, n,
                           imaging::PixelRect{inner.maxX(), inner.y, t.maxX() - inner.maxX(), inner.height});
}

// The inverse of the map that stretches (0, 0, lw, lh) onto (0, 0, ww, wh), built as the
// engine's stretch builds it, so every coordinate below is the one its resampling computes.
imaging::Affine stretchInverse(double ww, double wh, double lw, double lh) {
    using imaging::Affine;
    return Affine::translation(-0.0, -0.0)
        .concatenated(Affine::scale(ww / lw, wh / lh))
        .concatenated(Affine::translation(0.0, 0.0))
        .inverted();
}

// Where one full-size coordinate reads the coarse grid: the lower pixel and the weight of the
// upper one, in the double arithmetic of the engine's axis-aligned resampling.
struct StretchTap {
    int at = 0;
    float weight = 0;
};
StretchTap stretchTap(double scale, double offset, int v) {
    const double f = scale * (v + 0.5) + offset - 0.5;
    const int at = int(std::floor(f));
    return {at, float(f - at)};
}

// zr_stretch_max_reduce of one tile: the block maxima of the coarse image stretched to the full
// size and its edge repeated there, each full-size value blended from the coarse pixels (edges
// repeated) as the resampling blends them, rows first, so no full-size image is made.
void stretchMaxReduceTile(const GeneralTile& tile, const imaging::Sampler& src, int n, float4 sizes) {
    const imaging::PixelRect& t = tile.rect;
    const int ww = int(sizes[0]), wh = int(sizes[1]);
    if (ww < 1 || wh < 1 || sizes[2] < 1 || sizes[3] < 1) {
        for (int y = t.y; y < t.maxY(); ++y) std::fill(tile.out(y), tile.out(y) + 4 * std::ptrdiff_t(t.width), 0.0f);
        return;
    }
    const imaging::Affine m = stretchInverse(sizes[0], sizes[1], sizes[2], sizes[3]);
    std::vector<StretchTap> columns(std::size_t(n) * std::size_t(t.width));
    for (int i = 0; i < n * t.width; ++i)
        columns[std::size_t(i)] = stretchTap(m.a, m.tx, std::clamp(n * t.x + i, 0, ww - 1));
    int lo = columns.front().at, hi = lo;
    for (const StretchTap& c : columns) lo = std::min(lo, c.at), hi = std::max(hi, c.at);
    // The coarse columns lo .. hi + 1 blended down the two rows a full-size row reads.
    std::vector<float4> blended(std::size_t(hi - lo + 2));
    for (int y = t.y; y < t.maxY(); ++y) {
        float* out = tile.out(y);
        for (int j = 0; j < n; ++j) {
            const StretchTap row = stretchTap(m.d, m.ty, std::clamp(n * y + j, 0, wh - 1));
            for (int x = lo; x <= hi + 1; ++x)
                blended[std::size_t(x - lo)] = imaging::mix4(src.at(x, row.at), src.at(x, row.at + 1), row.weight);
            for (int x = 0; x < t.width; ++x) {
                float4 best = j == 0 ? float4{} : imaging::load4(out + 4 * x);
                for (int i = 0; i < n; ++i) {
                    const StretchTap& c = columns[std::size_t(n) * x + i];
                    const float* p = &blended[std::size_t(c.at - lo)][0];
                    const float4 v = imaging::mix4(imaging::load4(p), imaging::load4(p + 4), c.weight);
                    best = j == 0 && i == 0 ? v : imaging::max4(best, v);
                }
                imaging::store4(out + 4 * x, best);
            }
        }
    }
}

void addLevelKernels(KernelRegistry& r) {
    // out(x, y) = max over the n × n source block from (n x, n y), per channel: a block-maximum
    // downsample that keeps every mark found at the finer scale. Reads the scaled rectangle.
    const imaging::RegionRule reduceRegion = [](const KernelArguments& a) { return scaledRegion(floatArgument(a, 1)); };
    addGeneralKernel(r, {"zr_max_reduce", "i1"}, reduceRegion, [](const GeneralTile& tile) {
        const auto& src = tile.input(0);
        const int n = int(std::lround(std::clamp(tile.scalar(0), 1.0f, 64.0f)));
        maxReduceTile(tile, src, n);
    });

    // out(x, y) = the n × n block maximum from (n x, n y) of the image stretched onto a full-size
    // grid of v.x × v.y pixels from its own v.z × v.w (both from the origin), as a bilinear
    // stretch with edges repeated reads it, beyond the full size its last pixel repeated: the
    // block maxima of the stretched copy without making it. Reads the output rectangle scaled
    // by n · v.z / v.x, n · v.w / v.y, within 2.
    const imaging::RegionRule stretchReduceRegion = [](const KernelArguments& a) {
        const double n = floatArgument(a, 1);
        const imaging::Vector v = vectorArgument(a, 2);
        return scaledMarginRegion(v[0] > 0 ? n * v[2] / v[0] : n, v[1] > 0 ? n * v[3] / v[1] : n, 2);
    };
    addGeneralKernel(r, {"zr_stretch_max_reduce", "i14"}, stretchReduceRegion, [](const GeneralTile& tile) {
        const int n = int(std::lround(std::clamp(tile.scalar(0), 1.0f, 64.0f)));
        stretchMaxReduceTile(tile, tile.input(0), n, tile.param(1));
    });

    // out (min(R, c · B), G, B, B) with c the float: the L band energy clipped at c times the
    // weight (9 τL², so a mark does not raise its own threshold), alpha the weight for the
    // unweighting that follows the blur.
    addColorKernel(r, {"zr_band_clip", "i1"}, [](const ColorRow& row) {
        const float c = row.scalar(0);
        forEachPixel<1>(row, [c](float4 band) {
            return float4{std::min(band[0], c * band[2]), band[1], band[2], band[2]};
        });
    });

    // u = w.r / max(w.a, eps) (the weighted blur of the clipped band unweighted, as zr_unweight
    // would, here where only its first channel is read); m = clamp(√max(u, 0) / τL, 0.75, 3): the
    // local band RMS against the photo's noise scale, the factor a level's threshold is raised by
    // on rough texture. out (m, m, m, 1)
    addColorKernel(r, {"zr_local_mod", "i11"}, {imaging::channels::red | imaging::channels::alpha},
                   [](const ColorRow& row) {
                       const float tau = std::max(row.scalar(0), 1e-6f), eps = row.scalar(1);
                       if (imaging::simdLevel() >= imaging::SimdLevel::avx512) return localModRowAvx512(row, tau, eps);
                       if (hasAvx2()) return localModRowAvx2(row, tau, eps);
                       localModRowPlain(row, tau, eps);
                   });

    // f = sat(hypot((g1.L − g2.L) / τL, (g1.a − g2.a) / τA) / 8): band contrast in noise units,
    // the texture at the finest scale. out (f, f, f, 1)
    addColorKernel(r, {"zr_heal_feature", "ii4"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        const float tL = std::max(v[0], 1e-6f), tA = std::max(v[1], 1e-6f);
        forEachPixel<2>(row, [tL, tA](float4 g1, float4 g2) {
            return grey(saturate(std::hypot((g1[0] - g2[0]) / tL, (g1[1] - g2[1]) / tA) / 8.0f));
        });
    });
}

// The first channel of an input over a tile, each value the one at() gives, a row at a time:
// the float rows themselves where the input holds the tile so, a row converted into a buffer
// that stays in cache where it holds the tile as stored pixels in place (by the conversion a
// window would use), else a window of floats over the tile.
class BlobFirstChannel {
public:
    BlobFirstChannel(const imaging::Sampler& s, const imaging::PixelRect& rect)
        : s_(s), x0_(rect.x), width_(rect.width) {
        if (s.holdsFloats() && s.direct().contains(rect))
            step_ = 4;
        else if (!s.holdsFloats() && s.storedInPlace().contains(rect))
            buffer_.resize(std::size_t(rect.width));
        else
            window_.emplace(s, rect, 1);
    }
    [[gnu::always_inline]] float at(int x, int y) const {
        if (y != rowY_) toRow(y);
        return row_[std::ptrdiff_t(step_) * (x - x0_)];
    }

private:
    void toRow(int y) const {
        rowY_ = y;
        if (step_ == 4) {
            row_ = s_.pixel(x0_, y);
        } else if (window_) {
            row_ = window_->pixel(x0_, y);
        } else {
            s_.readChannel(y, x0_, width_, 0, buffer_.data());
            row_ = buffer_.data();
        }
    }

    const imaging::Sampler& s_;
    int x0_;
    int width_;
    int step_ = 1;
    std::optional<InputWindow> window_;
    mutable std::vector<float> buffer_;
    mutable const float* row_ = nullptr;
    mutable int rowY_ = std::numeric_limits<int>::min();
};

// The blob score of one level. v = (τL, τA, τB, index), keep = (kRed, kKeep, keepMoles,
// keepFreckles), sens = (z0, z1, zCap, faceFlag), shape = (floor, moleLo, moleHi, ringIndex), bD.
//   ringIndex: the level whose ring, against the face scale, this level's ring is (never below
//   index); the faint pigment paths read it where they say "ring index".
//   Centre contrast of the band: cL = g2.L − g1.L (dark centre), cA = g1.a − g2.a (red centre);
//   lm = clamp(localMod, 0.75, 3); zW = (cA + 0.8 (g1.b − g2.b)) / (1.28 τA lm), the brown
//   warmth; z = min(max(zL = cL / (τL lm), kRed · cA / (τA lm), zL + zW when both are positive
//   and the mark is browner than red, cA < 0.4 (g1.b − g2.b), zL + min(−zW, zL) when it is
//   darker, cooler by a noise unit (zW ≤ −1) and not red (an ashen mark: round in both together
//   too; zL + min(−zW, 2 zL) on folded skin, lm ≥ 1.4)), zCap).
//   Ring: g2 at 3.4 bD in 8 directions. Shape: the drop from g2 at the centre to the ring in
//   the dominant channel (L when its z leads, else a); shape = sat(second lowest drop / mean
//   drop): a round mark falls away on every side, a line or hair not along itself, an edge not
//   on its dark side (shapeL, shapeA: the same in L and in a). Amplitudes AL, AA, AB: means over the ring of (ring.L −
//   g1.L), (g1.a − ring.a), (g1.b − ring.b), at least 0: the mark against the skin around it. P = smoothstep(z0, z1, z)
//   · smoothstep(0.3, 0.7, shape) · skin gate(weight.r) ·
//       (1 − 0.35 crest) (a form line may hold a mark, a nose pimple too) · smoothstep(f, 2 f, AL + AA)
//       (f = floor · clamp(g2.L / 0.6, 0.25, 1): darker skin moves less lightness for a mark) · (1 −
//       faceShrink · smoothstep(2, 7, index)) (a narrower face has smaller marks: its coarse levels fade).
//   On a form line the first two factors are at least crest · smoothstep(z0, z1, zA) ·
//   smoothstep(0.3, 0.7, shapeA): a red mark on a fold is found on its redness alone.
//   notRed = 1 − smoothstep(0.15, 0.3, AA / max(AL, 0.002)) (a pimple reddens by half its
//   darkening, moles, freckles and pigment by a tenth);
//   mole = keepMoles · smoothstep(0.7 moleLo, 0.7 moleHi, AL) · notRed · smoothstep(0.35, 0.65,
//       shapeL) · roundW (a hard disc shows about 0.6 of its depth at the scale that finds it, and
//       the skin's shading round it leaves its ring uneven); roundW = 1 − wW (1 − smoothstep(0.35,
//       0.65, shapeW)), shapeW the same roundness in warmth a + 0.8 b, wW = smoothstep(1, 2, its
//       mean ring drop in noise units 1.28 τA lm): round in chroma too where its colour speaks;
//   freckle = keepFreckles · notRed · smoothstep(0.002, 0.006, AB) · smoothstep(0.008, 0.02, AL)
//       · (1 − smoothstep(0.1, 0.14, AL)) · (1 − smoothstep(2, 3.5, index)): small, faint, brown
//       (the planner tells a freckle from a pigment spot by size and company);
//   K = sat(kKeep · max(mole, freckle)).
//   Shading: a faint mark (AL < 0.04) that b carries (0.8 AB > 2 AA, AA < 0.15 AL, zW ≥ z0 / 2),
//   where the brown term leads, at a ring index ≥ 2 whose ring the skin's shading tilts by more
//   than the mark's mean drop, is judged with that tilt (the first harmonic of g2 at 6.8 bD,
//   halved) taken out of its L drops; at a ring index ≥ 3, where the slope of L and warmth
//   together (the same harmonic of both, in noise units) exceeds the mark's mean joint drop, it
//   is judged, and its peak searched, with that slope taken out of its joint drops too.
//   A hard dark mark (AL ≥ 0.1, z ≥ z0, L leading) at a level index ≥ 2 whose ring that far
//   tilt tips by half to all of its mean drop is judged round with the tilt taken out of its L
//   drops too (shapeL, so the mole term with it). An ashen mark (its term leading, not yet round)
//   at a ring index ≥ 2 whose ring that far slope of L and warmth together (in the units of its
//   joint drops) tips by half to twice its mean joint drop is judged with that slope taken out.
//   A faint dark mark (L leading, red nowhere, AL from z0 to z1 noise units, lm < 2, not yet round)
//   at a ring index ≥ 2 whose far ring is a slope in L, no warmer on its darker side, tipping the
//   near ring by more than the mean L drop and at most 0.8 AL, is judged on its ring minus g1
//   with the slope out and found by AL in noise units; it is healed whatever a finer level
//   explained, never kept.
//   A dusky mark (ashen, L leading, red nowhere, lm < 2, not yet round) at a level index ≥ 2
//   whose ring's lowest direction against g1 lies below the mark by at most half the mean depth
//   of the five directions away from it and its two neighbours, with the far ring there two
//   noise units below the mark and no smooth slope, is found by the five's mean depth (L plus
//   coolness up to as much again) and their roundness; healed where no finer level explained it,
//   whatever reaches past, never kept.
//   Peak: such a faint mark (b carries it, the brown term leads) at a ring index ≥ 2 is found at
//   least as surely as at its best point within 1.5 bD (pigmentPeakFound, its ramp from 0.8 z0 to
//   z1, its warmth the larger of zW and zY = (g1.b − g2.b) / (τB lm)), so its whole disc answers
//   and survives the spread. Pixels go to the ring when z or zL + zY reaches half of z0.
// out (P (1 − K) (1 − prev), z / 6, P K, shape): what a finer level explained is not healed
// again, but may still be kept, since a mole larger than a fine level's ring looks to that level
// like a blemish and only a coarser level sees it whole. A mark whose contrast at the ring is
// still more than about a fifth of that against skin twice as far (g2 at 6.8 bD) reaches past
// this level: its heal strength falls to a quarter there (below the explained threshold), so
// the coarser level that holds all of it finds it and its footprint covers the whole mark; the
// keep strength stays, so a mole is still kept at the level that found it. An ashen mark whose
// darkness alone stays under z0 (a dusky patch, no mole: a mole's darkness alone passes z0 many
// times over) on folded skin (lm ≥ 1.4) keeps its heal strength at a ring index ≥ 2: the coarser
// level's ring lies across the folds and no longer sees the patch at all. Reads g1 and g2
// within 6.8 bD + 2 (the quiet shade's grain is read between them out to the far ring).
void addBlobScore(KernelRegistry& r) {
    const imaging::RegionRule blobRegion = [](const KernelArguments& a) {
        const double bD = floatArgument(a, 10);
        return twoInputMarginRegion(6.8 * bD + 2, 6.8 * bD + 2);
    };
    addGeneralKernel(r, {"zr_blob_score", "iiiiii44441"}, blobRegion, [](const GeneralTile& tile) {
        const auto& g1 = tile.input(0);
        // The skin weight at every pixel of the tile.
        const BlobFirstChannel weight(tile.input(2), tile.rect);
        const auto& localMod = tile.input(3);
        const auto& shrink = tile.input(4);
        const auto& prev = tile.input(5);
        const float4 v = tile.param(0), keep = tile.param(1), sens = tile.param(2), shapeV = tile.param(3);
        const float bD = std::max(tile.scalar(4), 0.5f);
        const float tL = std::max(v[0], 1e-6f), tA = std::max(v[1], 1e-6f), tB = std::max(v[2], 1e-6f), index = v[3];
        const float zCap = sens[2] > 0.0f ? sens[2] : 6.0f;
        const float outer = 3.4f * bD;
        const float floorAmp = std::max(shapeV[0], 1e-5f);
        const float coarse = smoothstep(2.0f, 7.0f, index);
        const float small = 1.0f - smoothstep(2.0f, 3.5f, index);
        // The level read by the size of its ring against the face: a small face's finest level is
        // held at the skin's grain and sees a mark as a coarser level of a larger face would.
        const float ringIndex = std::max(index, shapeV[3]);
        auto run = [&](const auto& g2) {
            forEachPixel(tile, [&](int x, int y) {
                const float gate = skinGate(weight.at(x, y));
                if (gate <= 0.0f) return float4{0, 0, 0, 0};
                const float4 c1 = g1.at(x, y), c2 = g2.at(x, y);
                const float lm = std::clamp(localMod.at(x, y)[0], 0.75f, 3.0f);
                const float cL = c2[0] - c1[0], cA = c1[1] - c2[1];
                const float zL = cL / (tL * lm), zA = keep[0] * cA / (tA * lm);
                // A pigment mark is dark and brown at once: its warmth a + 0.8 b (in units of the
                // redness noise, widened for b's share) adds to its darkness. A red mark is not
                // brown: its redness alone speaks for it.
                const float cB = 0.8f * (c1[2] - c2[2]);
                const float zW = (cA + cB) / (1.28f * tA * lm);
                const bool brown = zL > 0.0f && zW > 0.0f && cA < 0.5f * cB;
                const float zPigment = brown ? zL + zW : 0.0f;
                // An ashen mark (a dusky patch on darker skin) is dark and clearly cooler at once,
                // red nowhere: its loss of warmth adds to its darkness, at most doubling it, since
                // the grain alone seldom moves both. On folds or wrinkles the texture factor holds a
                // grey patch's darkness at a noise unit or two, which doubled stays under the lower
                // threshold; there the folds move lightness, not coolness, and the loss of warmth
                // may add up to twice the darkness.
                const bool ashen = zL > 0.0f && zW <= -1.0f && cA <= 0.0f;
                const float zAshen = ashen ? zL + std::min(-zW, (lm >= kFoldedTexture ? 2.0f : 1.0f) * zL) : 0.0f;
                const float z = std::clamp(std::max({zL, zA, zPigment, zAshen}), 0.0f, zCap);
                // Warmth in units of a's noise undersells a mark that b alone carries: the peak
                // search below also reads its b against b's own noise.
                const float zYellow = (c1[2] - c2[2]) / (tB * lm);
                const float zPeak = brown ? std::max(z, zL + zYellow) : z;
                // A faint brown mark on a highlight may be no darker than its ring at all: only its
                // b shows it. Such a pixel goes to the ring when its b alone reaches the lower
                // threshold's bulk and it is not red.
                const bool yellowOnly = index >= 2 && zYellow >= 0.8f * sens[0] && zA < 0.5f * sens[0];
                // How surely such a mark is found here, its amplitude its b against the ring; its
                // lightness against the ring must be faint (the highlight's, not a darker mark's).
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                auto litAnswer = [&](const std::array<float, 8>& markL, const std::array<float, 8>& markY) {
                    float sumMarkL = 0, sumMarkY = 0;
                    for (std::size_t k = 0; k < kDirections.size(); ++k) {
                        sumMarkL += markL[k];
                        sumMarkY += markY[k];
                    }
                    const float aL = std::max(0.0f, sumMarkL / 8.0f), aB = std::max(0.0f, sumMarkY / 8.0f);
                    const float faint = 1.0f - smoothstep(0.025f, 0.04f, aL);
                    if (faint <= 0.0f) return 0.0f;
                    const float crest = saturate(shrink.at(x, y)[1]);
                    return faint *
                           litPigmentFound(markL, markY, tL * lm, tB * lm, sens[0], std::max(sens[1], sens[0] + 1e-3f),
                                           zCap) *
                           gate * (1.0f - 0.35f * crest) * smoothstep(floorAmp, 2.0f * floorAmp, aB) *
                           (1.0f - saturate(shrink.at(x, y)[0]) * coarse);
                };
                // Below half the lower threshold nothing else can come of it: skip the ring, or read
                // it for such a mark alone.
                if (zPeak < 0.5f * sens[0]) {
                    if (!yellowOnly) return float4{0, z / 6.0f, 0, 0};
                    std::array<float, 8> markL{}, markY{};
                    for (std::size_t k = 0; k < kDirections.size(); ++k) {
                        const float4 o = g2.sample(px + outer * kDirections[k][0], py + outer * kDirections[k][1]);
                        markL[k] = o[0] - c1[0];
                        markY[k] = c1[2] - o[2];
                    }
                    const float p = litAnswer(markL, markY);
                    return float4{p * (1.0f - saturate(prev.at(x, y)[0])), z / 6.0f, 0, 0};
                }
                const bool useL = zL >= zA;
                std::array<float, 8> dropL{}, dropA{}, dropP{}, dropW{}, markL{}, markY{};
                float sumDropL = 0, sumDropA = 0, sumDropW = 0, sumL = 0, sumA = 0, sumB = 0;
                for (std::size_t k = 0; k < kDirections.size(); ++k) {
                    const float4 o = g2.sample(px + outer * kDirections[k][0], py + outer * kDirections[k][1]);
                    dropL[k] = o[0] - c2[0];
                    dropA[k] = c2[1] - o[1];
                    dropW[k] = dropA[k] + 0.8f * (c2[2] - o[2]);
                    markL[k] = o[0] - c1[0];
                    markY[k] = c1[2] - o[2];
                    dropP[k] = dropL[k] / tL + dropW[k] / (1.28f * tA);
                    sumDropL += dropL[k];
                    sumDropA += dropA[k];
                    sumDropW += dropW[k];
                    sumL += o[0] - c1[0];
                    sumA += c1[1] - o[1];
                    sumB += c1[2] - o[2];
                }
                auto roundness = [](const std::array<float, 8>& d, float sum) {
                    return sum > 0.0f ? saturate(secondLowest(d) / (sum / 8.0f)) : 0.0f;
                };
                float shapeL = roundness(dropL, sumDropL);
                const float shapeA = roundness(dropA, sumDropA);
                float shape = useL ? shapeL : shapeA;
                // A pigment mark found on its darkness and its brown together is round in both
                // together: a faint one's lightness alone is the grain of the skin.
                if (brown && zPigment > std::max(zL, zA)) {
                    float sumP = 0;
                    for (float d : dropP) sumP += d;
                    shape = std::max(shape, roundness(dropP, sumP));
                }
                // So is an ashen one, in darkness and coolness together.
                if (ashen && zAshen > std::max(zL, zA)) {
                    std::array<float, 8> dropAsh{};
                    float sumAsh = 0;
                    for (std::size_t k = 0; k < kDirections.size(); ++k) {
                        dropAsh[k] = dropL[k] / tL - dropW[k] / (1.28f * tA);
                        sumAsh += dropAsh[k];
                    }
                    shape = std::max(shape, roundness(dropAsh, sumAsh));
                }
                const float aL = std::max(0.0f, sumL / 8.0f), aA = std::max(0.0f, sumA / 8.0f),
                            aB = std::max(0.0f, sumB / 8.0f);
                // The share of the mark's contrast still present at the ring, against skin twice as
                // far: a mark that reaches past the ring belongs to a coarser level, whose footprint
                // covers all of it; this level answers it only faintly. Read only where it counts:
                // for the tilt below, and where the mark is found at all.
                float farL = 0, farA = 0, tiltX = 0, tiltY = 0, warmTiltX = 0, warmTiltY = 0;
                // The far ring in darkness and warmth together, in the noise units of the joint drops,
                // and in lightness alone.
                std::array<float, 8> farJoint{}, farLight{};
                auto readFarRing = [&] {
                    for (std::size_t k = 0; k < kDirections.size(); ++k) {
                        const auto& d = kDirections[k];
                        const float4 o = g2.sample(px + 2 * outer * d[0], py + 2 * outer * d[1]);
                        farJoint[k] = o[0] / tL + (o[1] + 0.8f * o[2]) / (1.28f * tA);
                        farLight[k] = o[0];
                        farL += o[0] - c1[0];
                        farA += c1[1] - o[1];
                        tiltX += o[0] * d[0];
                        tiltY += o[0] * d[1];
                        warmTiltX += (o[1] + 0.8f * o[2]) * d[0];
                        warmTiltY += (o[1] + 0.8f * o[2]) * d[1];
                    }
                };
                // A faint brown mark on a shaded cheek: the shading tilts the ring by more than the
                // mark's own depth. The tilt is read twice as far out, where the mark no longer is
                // (beside a mark, the ring's own tilt is what places it), and taken out before the
                // ring is judged; a line or a crease is no tilt and stays what it is. A darker mark
                // stands out of the shading on its own ring and is judged as before. Only a mark that
                // its b carries against its ring: a red one (a pimple's flank, its fading tail) is
                // not brown, however it tilts. The finest levels' rings span a few pixels, where a
                // tilt is the grain of the skin, not its shading.
                const float faint = 1.0f - smoothstep(0.025f, 0.04f, aL);
                const bool carriedByB = 0.8f * aB > 2.0f * aA && aA < 0.15f * aL && zW >= 0.5f * sens[0];
                const bool faintPigment =
                    ringIndex >= 2 && brown && carriedByB && faint > 0.0f && zPigment >= std::max(zL, zA);
                bool farRead = false;
                // The skin's slope in darkness and warmth together, per ring direction, in the noise
                // units of the joint drops; zero unless it is taken out below.
                std::array<float, 8> jointTilt{};
                if (faintPigment) {
                    readFarRing();
                    farRead = true;
                    if (0.125f * std::hypot(tiltX, tiltY) > sumDropL / 8.0f) {
                        std::array<float, 8> level{};
                        for (std::size_t k = 0; k < kDirections.size(); ++k)
                            level[k] = dropL[k] - 0.125f * (tiltX * kDirections[k][0] + tiltY * kDirections[k][1]);
                        shape = std::max(shape, faint * roundness(level, sumDropL));
                    }
                    // A mark on a highlight, or where the cheek warms toward one side, is round only
                    // once the skin's slope in both channels is taken out: its lightness alone is
                    // the highlight's, its warmth alone the cheek's. Judged so only at levels that
                    // see the mark whole: at a finer one the ring lies on the mark, and the slope
                    // read round a faint natural spot there lets the spot pass for one.
                    if (ringIndex >= 3) {
                        std::array<float, 8> level{};
                        float levelSum = 0, dropSum = 0;
                        for (std::size_t k = 0; k < kDirections.size(); ++k) {
                            const float dx = kDirections[k][0], dy = kDirections[k][1];
                            jointTilt[k] = 0.125f * ((tiltX * dx + tiltY * dy) / (tL * lm) -
                                                     (warmTiltX * dx + warmTiltY * dy) / (1.28f * tA * lm));
                            level[k] = dropP[k] / lm - jointTilt[k];
                            levelSum += level[k];
                            dropSum += dropP[k] / lm;
                        }
                        if (std::hypot(jointTilt[0], jointTilt[2]) > dropSum / 8.0f)
                            shape = std::max(shape, faint * roundness(level, levelSum));
                        else
                            jointTilt = {};
                    }
                }
                // A hard dark mark on the skin's shading slope (beside the nose, under a cheekbone): the
                // slope sinks its ring on the shaded side as low as the mark, and the coarser level a
                // fine one hands the mark to would miss it. Where the slope, read twice as far out, is
                // at least half the mark's mean drop, the mark is judged with it taken out of its
                // lightness drops. An edge or a crease alone has no dark centre left once the slope is
                // out, and a line stays low along itself. A slope steeper than the mark's mean drop
                // is left out: the fill, drawn from the mark's ring, could not follow it and would
                // leave a dark rim. The mole term reads the same roundness: it is the mark's own.
                // Only at levels whose ring clears the grain.
                if (!faintPigment && index >= 2 && useL && z >= sens[0] && aL >= 0.1f && shapeL < 0.7f) {
                    if (!farRead) readFarRing();
                    farRead = true;
                    const float slope = 0.125f * std::hypot(tiltX, tiltY), meanDrop = sumDropL / 8.0f;
                    if (slope >= 0.5f * meanDrop && slope <= meanDrop) {
                        std::array<float, 8> level{};
                        for (std::size_t k = 0; k < kDirections.size(); ++k)
                            level[k] = dropL[k] - 0.125f * (tiltX * kDirections[k][0] + tiltY * kDirections[k][1]);
                        shapeL = std::max(shapeL, roundness(level, sumDropL));
                        shape = std::max(shape, shapeL);
                    }
                }
                // A dusky patch beside the skin's shading (under a hat's brim, where a cheek turns
                // toward a beard): the shading darkens and cools the ring on one side as the patch
                // does, so its ring is low there in both. Where that slope, read twice as far out in
                // darkness and warmth together, is half to twice the patch's mean joint drop, the
                // patch is judged with it taken out of its joint drops (a gentler one leaves the
                // ring as it is). Only where the far ring is a slope: an ear's or a jaw's edge, hair
                // or a fold there is no shading to take out. A shading edge alone has no patch left
                // once its slope is out; a steeper one is left out, as above.
                if (ashen && zAshen > std::max(zL, zA) && ringIndex >= 2 && shape < 0.7f) {
                    if (!farRead) readFarRing();
                    farRead = true;
                    if (const auto slope = shadingSlope(farJoint)) {
                        std::array<float, 8> level{};
                        float sumAsh = 0;
                        for (std::size_t k = 0; k < kDirections.size(); ++k) {
                            const float ash = dropL[k] / tL - dropW[k] / (1.28f * tA);
                            // The near ring lies half as far out as the far one.
                            level[k] = ash - 0.5f * (slope->x * kDirections[k][0] + slope->y * kDirections[k][1]);
                            sumAsh += ash;
                        }
                        const float tip = 0.5f * std::hypot(slope->x, slope->y), meanDrop = sumAsh / 8.0f;
                        if (tip >= 0.5f * meanDrop && tip <= 2.0f * meanDrop)
                            shape = std::max(shape, roundness(level, sumAsh));
                    }
                }
                const float z1 = std::max(sens[1], sens[0] + 1e-3f);
                // A faint dark mark where the skin turns into shade (on stubble under the lip, toward
                // the jaw): the shading tilts its ring by more than the mark drops from the wider
                // blur at its centre, so the ring is low on the shaded side and the mark is never
                // round there. Where the far ring is a smooth slope in lightness whose shaded side is
                // no warmer (shade cools the skin; a brown or red mark beside it warms it), the mark
                // is judged against its ring from its own centre with that slope taken out, and found
                // by that depth. Only a mark red nowhere and no deeper than the upper threshold: a
                // papule's flank and a mole are judged as before. A slope reaching most of the mark's
                // depth across the ring is an edge it sits on (a beard's, a moustache's), and texture
                // twice the skin's grain a weave (a knit, a beard): neither is taken. A finer level,
                // whose ring lay on such a mark, answers a sliver of it at most: what it explained
                // does not hold this level back.
                float shadedFound = 0.0f;
                if (!faintPigment && !(ashen && zAshen > std::max(zL, zA)) && useL && cA <= 0.0f && ringIndex >= 2 &&
                    shape < 0.7f && lm < 2.0f && aL > sens[0] * tL * lm && aA < 0.15f * aL && aL <= z1 * tL * lm) {
                    if (!farRead) readFarRing();
                    farRead = true;
                    const bool warmerShade = tiltX * warmTiltX + tiltY * warmTiltY < 0.0f;
                    const auto slope = shadingSlope(farLight);
                    if (slope && !warmerShade) {
                        std::array<float, 8> level{};
                        float levelSum = 0;
                        for (std::size_t k = 0; k < kDirections.size(); ++k) {
                            // The near ring lies half as far out as the far one.
                            level[k] = markL[k] - 0.5f * (slope->x * kDirections[k][0] + slope->y * kDirections[k][1]);
                            levelSum += level[k];
                        }
                        const float tip = 0.5f * std::hypot(slope->x, slope->y);
                        const float round = roundness(level, levelSum);
                        if (tip > sumDropL / 8.0f && tip <= 0.8f * aL && round > shape)
                            shadedFound =
                                smoothstep(sens[0], z1, std::min(aL / (tL * lm), zCap)) * smoothstep(0.3f, 0.7f, round);
                    }
                }
                // A faint dark mark in quiet shade: shade lowers the skin's grain, often to a third of
                // the face's, while the face-wide noise and the local texture factor (read over a
                // face-sized blur, never below 0.75) still count the lit skin's. The grain is read at
                // this level's own scale between the ring and twice its distance, and a mark whose
                // ring, with its own first harmonic (the shading) taken out, is round and deep
                // against that grain is healed, never kept. Only where the grain is well under the
                // face's, a mark no deeper than the upper threshold and past half the lower one on
                // the face's own scale, not red and not carried by its b (freckles and pigment stay
                // with their own paths), and a slope under half its depth: on a steeper one a warm or
                // red side is a mark's, not shade.
                float quietFound = 0.0f;
                if (!faintPigment && shadedFound == 0.0f && useL && ringIndex >= 2 && shape < 0.7f && lm < 2.0f &&
                    aL > 0.5f * sens[0] * tL * lm && aL <= z1 * tL * lm && aA < 0.5f * aL &&
                    0.8f * aB <= aA + 0.25f * aL) {
                    float grain = 0.0f;
                    for (const float reach : {1.5f * outer, 2.0f * outer})
                        for (const auto& d : kDirections) {
                            const float qx = px + reach * d[0], qy = py + reach * d[1];
                            const float band = g2.sample(qx, qy)[0] - g1.sample(qx, qy)[0];
                            grain += band * band;
                        }
                    grain = std::sqrt(grain / 16.0f) / tL;
                    if (grain < kQuietGrain) {
                        float hx = 0, hy = 0;
                        for (std::size_t k = 0; k < kDirections.size(); ++k) {
                            hx += markL[k] * kDirections[k][0] / 4.0f;
                            hy += markL[k] * kDirections[k][1] / 4.0f;
                        }
                        std::array<float, 8> level{};
                        float levelSum = 0;
                        for (std::size_t k = 0; k < kDirections.size(); ++k) {
                            level[k] = markL[k] - hx * kDirections[k][0] - hy * kDirections[k][1];
                            levelSum += level[k];
                        }
                        if (std::hypot(hx, hy) <= 0.5f * aL) {
                            const float depth = aL / (tL * std::max(grain, kQuietGrainFloor));
                            quietFound = smoothstep(1.5f * sens[0], 1.5f * z1, std::min(depth, 2.0f * zCap)) *
                                         smoothstep(0.3f, 0.7f, roundness(level, levelSum));
                        }
                    }
                }
                // A dusky mark beside a strong edge (between the brows, under a lid, by a lip): the
                // edge sinks one side of its ring to the mark's own depth or below, so the mark is
                // round at no level, and the wider blur at its centre, reaching into the edge, hides
                // half its depth. Where the ring's lowest direction lies darker than the mark (but
                // sunk by at most half the mark's depth: the edge lies past the ring, not on it) and
                // the far ring there darker still by two noise units, and the far ring is no smooth
                // slope (that is shading, judged above), the mark is judged against the five
                // directions away from the edge and its two neighbours, and found by its depth in
                // darkness and coolness there. A pixel on the edge itself, a line or a brow's tip is
                // low along the edge's tangent too, and the tangent lies among the five. Healed,
                // never kept, and not past what a finer level explained.
                float edgeFound = 0.0f;
                if (ashen && !faintPigment && useL && cA <= 0.0f && index >= 2 && shape < 0.7f && lm < 2.0f &&
                    aA < 0.15f * aL) {
                    if (!farRead) readFarRing();
                    farRead = true;
                    std::size_t low = 0;
                    for (std::size_t k = 1; k < kDirections.size(); ++k)
                        if (markL[k] < markL[low]) low = k;
                    const float unitL = tL * lm, unitW = 1.28f * tA * lm;
                    const float c1W = c1[1] + 0.8f * c1[2], c2W = c2[1] + 0.8f * c2[2];
                    float sideL = 0, sideDepth = 0, sideMin = std::numeric_limits<float>::max();
                    for (std::size_t n = 0; n < 5; ++n) {
                        const std::size_t k = (low + 2 + n) % kDirections.size();
                        const float mL = markL[k] / unitL;
                        // The ring's warmth above the mark's, as the ashen term reads it.
                        const float cool = (c2W - dropW[k] - c1W) / unitW;
                        const float depth = mL + std::clamp(cool, 0.0f, mL);
                        sideL += mL / 5.0f;
                        sideDepth += depth / 5.0f;
                        sideMin = std::min(sideMin, depth);
                    }
                    const float edgeNear = markL[low] / unitL, edgeFar = (farLight[low] - c1[0]) / unitL;
                    if (sideDepth > 0.0f && sideL <= z1 && edgeNear < 0.0f && edgeNear >= -0.5f * sideL &&
                        edgeFar <= -2.0f && !shadingSlope(farLight))
                        edgeFound = smoothstep(sens[0], z1, std::min(sideDepth, zCap)) *
                                    smoothstep(0.3f, 0.7f, sideMin / sideDepth);
                }
                // A faint brown mark is judged round its strongest points, so its whole disc answers.
                // Round there in darkness and warmth together, two channels the grain does not move
                // as one, it is found from a fifth below the lower threshold. Not at the finest
                // levels: there the best of a dozen points is the skin's grain.
                const float peak =
                    faintPigment
                        ? faint * pigmentPeakFound(g1, g2, x, y, 1.5f * bD, outer, tL * lm, 1.28f * tA * lm, tB * lm,
                                                   0.8f * sens[0], std::max(sens[1], sens[0] + 1e-3f), zCap, jointTilt)
                        : 0.0f;
                const float4 sh = shrink.at(x, y);
                const float crest = saturate(sh[1]);
                // Darker skin moves less lightness for the same mark: the amplitude floor follows
                // the skin's own lightness below L 0.6, down to a quarter.
                const float floorHere = floorAmp * std::clamp(c2[0] / 0.6f, 0.25f, 1.0f);
                // On a crease the fold's own darkness runs along it, so a red mark there is found on
                // its redness alone: round in a, whatever the fold does to L.
                const float found =
                    std::max(smoothstep(sens[0], z1, z) * smoothstep(0.3f, 0.7f, shape),
                             crest * smoothstep(sens[0], z1, std::min(zA, zCap)) * smoothstep(0.3f, 0.7f, shapeA));
                const float damp = gate * (1.0f - 0.35f * crest) * smoothstep(floorHere, 2.0f * floorHere, aL + aA) *
                                   (1.0f - saturate(sh[0]) * coarse);
                const float p = std::max(std::max(found, peak) * damp, yellowOnly ? litAnswer(markL, markY) : 0.0f);
                // A mark found only once the shading is out is healed, never kept (the keep terms
                // read the mark's own roundness), whatever a finer level explained.
                const float pShaded = shadedFound * damp;
                // A mark found against the quiet shade's grain is not damped where it reaches past
                // its ring (the shade it sits in is a coarser level's dip round it, not the mark),
                // but what a finer level explained holds it back: a mole there is no faint mark.
                const float pQuiet = quietFound * damp * (1.0f - saturate(prev.at(x, y)[0]));
                // A mark beside an edge is healed by the level that found it: a coarser one's ring
                // lies across the edge as well, and its far ring, half on the lit skin past the
                // edge, reads any mark there as reaching past.
                const float pEdge = edgeFound * damp * (1.0f - saturate(prev.at(x, y)[0]));
                // Where nothing is found the heal strength is 0 whatever reaches past.
                float reachesPast = 0.0f;
                if (index < 5 && !(p == 0.0f && pShaded == 0.0f)) {
                    if (!farRead) readFarRing();
                    farL = std::max(0.0f, farL / 8.0f), farA = std::max(0.0f, farA / 8.0f);
                    // A mark dark and red reaches as far as both: an inflamed ring round it is red
                    // alone and does not make it larger.
                    const float leftL = (farL - aL) / std::max(farL, 1e-4f),
                                leftA = (farA - aA) / std::max(farA, 1e-4f);
                    const bool both = farL > tL * lm && keep[0] * farA > tA * lm;
                    const float left = both ? std::min(leftL, leftA) : (useL ? leftL : leftA);
                    reachesPast = smoothstep(0.2f, 0.35f, left);
                }
                const float notRed = 1.0f - smoothstep(0.15f, 0.3f, aA / std::max(aL, 0.002f));
                // A mole is round at its own scale in lightness and, where its colour speaks, in
                // chroma too: a dark speck that a reddened fold or a red line runs through is round
                // in lightness only.
                const float chroma = smoothstep(1.0f, 2.0f, sumDropW / (8.0f * 1.28f * tA * lm));
                const float roundChroma = 1.0f - chroma * (1.0f - smoothstep(0.35f, 0.65f, roundness(dropW, sumDropW)));
                const float mole = keep[2] *
                                   smoothstep(0.7f * shapeV[1], 0.7f * std::max(shapeV[2], shapeV[1] + 1e-3f), aL) *
                                   notRed * smoothstep(0.35f, 0.65f, shapeL) * roundChroma;
                const float freckle = keep[3] * notRed * smoothstep(0.002f, 0.006f, aB) *
                                      smoothstep(0.008f, 0.02f, aL) * (1.0f - smoothstep(0.1f, 0.14f, aL)) * small;
                const float k = saturate(keep[1] * std::max(mole, freckle));
                // A dusky patch on folds or wrinkles (the local texture well above the skin's own)
                // is healed by the level that sees it, even where it reaches past the ring: the
                // coarser level's ring would lie across the folds round it. On smoother skin the
                // coarser level sees it whole and heals it to its edge.
                const bool dusky =
                    ashen && zAshen > std::max(zL, zA) && zL < sens[0] && ringIndex >= 2 && lm >= kFoldedTexture;
                const float heal = std::max(std::max(p * (1.0f - saturate(prev.at(x, y)[0])), pShaded) *
                                                (1.0f - (dusky ? 0.0f : 0.75f) * reachesPast),
                                            std::max(pQuiet, pEdge)) *
                                   (1.0f - k);
                return float4{heal, z / 6.0f, p * k, shape};
            });
        };
        // The finer levels read their rings from a window of g2 round the tile; a coarse level's
        // ring reaches too far for a copy to pay.
        const int reach = int(std::ceil(6.8f * bD)) + 2;
        if (reach > 24) return run(tile.input(1));
        run(InputWindow(tile.input(1), tile.rect.grownBy(reach, reach), 4));
    });
}

void addAccumulationKernels(KernelRegistry& r) {
    // out (sat(k · s.r), sat(k · s.b), 0, 1) of the blurred score: heal and keep strength of the
    // level, accumulated by maximum.
    addColorKernel(r, {"zr_heal_spread", "i1"}, [](const ColorRow& row) {
        if (imaging::simdLevel() >= imaging::SimdLevel::avx512) return healSpreadRowAvx512(row, row.scalar(0));
        if (hasAvx2()) return healSpreadRowAvx2(row, row.scalar(0));
        healSpreadRowPlain(row, row.scalar(0));
    });

    // e = smoothstep(0.35, 0.75, max(s.r, s.b)): the marks this scale found for sure, kept out
    // of coarser levels; a faint answer (a mark larger than the scale) leaves the mark to them.
    // out (e, e, e, 1)
    addColorKernel(r, {"zr_heal_explained", "i"}, [](const ColorRow& row) {
        forEachPixel<1>(row, [](float4 s) { return grey(smoothstep(0.35f, 0.75f, std::max(s[0], s[2]))); });
    });

    // out (smoothstep(v.x, v.y, acc.r), smoothstep(v.x, v.y, acc.g), 0, 1)
    addColorKernel(r, {"zr_heal_shape", "i4"}, [](const ColorRow& row) {
        if (hasAvx2()) return healShapeRowAvx2(row, row.param(0));
        healShapeRowPlain(row, row.param(0));
    });

    // R = max(acc.r, heal.r) · (1 − protect.r); G = acc.g · (1 − max(heal.r, protect.r)):
    // heal spots are marks, protect spots hold nothing. out (R, G, 0, 1)
    addColorKernel(r, {"zr_heal_spots", "iii"}, [](const ColorRow& row) {
        if (hasAvx2()) return healSpotsRowAvx2(row);
        healSpotsRowPlain(row);
    });
}

void addReadbackKernels(KernelRegistry& r) {
    // k = sat(dW.r) · (1 − sat(exclusion)) · (1 − sat(mouth)): skin a donor may come from
    // (the planner counts 0.302 and up as skin). out (k, k, k, 1)
    addColorKernel(r, {"zr_donor_weight", "ii"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4 w, float4 zones) {
            return grey(saturate(w[0]) * (1.0f - saturate(zones[0])) * (1.0f - saturate(zones[1])));
        });
    });

    // out (det.g, sat(0.5 + (lab.a − kSkinRedness) / 0.25), 0, 1): keep strength, and redness
    // R = lab.a − kSkinRedness coded so that R = (byte / 255 − 0.5) · 0.25. The planner reads
    // redness only as differences (mark against ring); the byte holds a* ±32 around its middle,
    // so it is centred on skin: a ruddy face (a* 25) with a pimple on it stays inside the byte
    // instead of reading as its top, where every mark lost its redness.
    constexpr float kSkinRedness = 0.06f;
    addColorKernel(r, {"zr_heal_traits", "ii"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4 det, float4 lab) {
            return float4{saturate(det[1]), saturate(0.5f + (lab[1] - kSkinRedness) / 0.25f), 0.0f, 1.0f};
        });
    });

    // Warmth A = a + 0.8 b − kSkinWarmth coded sat(0.5 + 3 A) (so the planner's brown (ΔA −
    // Δred) / 0.8 is Δb); manual-spot mask max(spot.r, 0.9 · max(exclusion, mouth)) (only a
    // painted spot reaches 243); texture sat(0.5 · zones.a + 0.5 · side.r).
    // out (warmth, spot, texture, 1)
    // The planner reads warmth only as differences (mark or donor against ring); the byte holds
    // ±1/6 around its middle, so it is centred on skin: on warm skin (a* 25, b* 30) it used to
    // read as the byte's top everywhere, mark and ring alike.
    constexpr float kSkinWarmth = 0.14f;
    addColorKernel(r, {"zr_heal_aux", "iiii"}, [](const ColorRow& row) {
        forEachPixel<4>(row, [](float4 lab, float4 spot, float4 side, float4 zones) {
            return float4{saturate(0.5f + 3.0f * (lab[1] + 0.8f * lab[2] - kSkinWarmth)),
                          std::max(saturate(spot[0]), 0.9f * std::max(saturate(zones[0]), saturate(zones[1]))),
                          saturate(0.5f * zones[3] + 0.5f * side[0]), 1.0f};
        });
    });
}

}  // namespace

void addHealKernels(KernelRegistry& r) {
    addWeightKernels(r);
    addLevelKernels(r);
    addBlobScore(r);
    addAccumulationKernels(r);
    addReadbackKernels(r);
    addHealFillKernels(r);
}

}  // namespace zr::kernels
