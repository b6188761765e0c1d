// The lesion field: a probability map of small skin lesions (papules, a rash) that the heal
// detection's ring test misses. Lab images (L = L*/100, a = a*/255, b = b*/255) and masks are
// data: their alpha is a weight or a constant 1, never a coverage, and nothing is
// unpremultiplied. "Redness" here is a rise of a* that is not explained by a rise of b*
// (freckles and pigment are brown: their b* rises with their a*) and comes with at most a slight
// darkening (moles and freckles are much darker than a papule).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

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
using imaging::mix;
using imaging::saturate;
using imaging::smoothstep;

inline float4 grey(float v) { return float4{v, v, v, 1.0f}; }

// A papule darkens L by about 0.03; darker than 0.05 is pigment, not inflammation.
constexpr float kDarkPigment = 0.05f;
// Darkening a unit of red explains, in units of the skin's lightness spread per redness spread.
constexpr float kRedDarkening = 1.0f;
// The most darkening a red rise explains: a papule's on skin of any tone.
constexpr float kMostExplained = 0.1f;
// Red within this many of the skin's redness spreads is the skin's own and explains nothing.
constexpr float kRedSpreads = 2.0f;
// How much of a b* rise cancels the same a* rise (brown against red).
constexpr float kBrownShare = 0.7f;

// The skin weights are soft probabilities that grain and pores pull down to 0.4 on clean
// cheeks; the field takes a pixel as skin from about 0.3 on, and as no skin below 0.1.
inline float skinOn(float weight) { return smoothstep(0.1f, 0.3f, weight); }

// The blob and probability kernels run on eight pixels at a time: every lane the scalar
// formula's value to the bit (kernels/PlaneMath.h), in one body compiled for avx2 and plain.
using planes::float8;
using planes::Planes;
using planes::splat8;

ZR_INLINE float8 skinOn8(const float8& weight) { return planes::smoothstep8(splat8(0.1f), splat8(0.3f), weight); }

// How much darkening a red rise explains: inflammation darkens skin by the skin's own ratio of
// lightness spread to redness spread (lightPerRed) per unit of red, and darker skin darkens more
// than it reddens. Only red beyond the skin's own redness spread (redSpread) counts, and never
// more than a papule's darkening, so a mole stays pigment.
ZR_INLINE float8 explainedDarkening8(const float8& dA, float lightPerRed, float redSpread) {
    const float8 red = planes::max8(float8{}, dA - kRedSpreads * redSpread);
    return planes::min8(splat8(kMostExplained), (kRedDarkening * lightPerRed) * red);
}
inline float explainedDarkening(float dA, float lightPerRed, float redSpread) {
    return std::min(kMostExplained, kRedDarkening * lightPerRed * std::max(0.0f, dA - kRedSpreads * redSpread));
}

// Red rise of a pixel against its surroundings: Δa, helped a little by a slight darkening and
// cancelled by brown (Δb) and by strong darkening.
ZR_INLINE float8 rednessOf8(const float8& dL, const float8& dA, const float8& dB, const float8& pigmentStep) {
    const float8 zero{};
    return dA + 0.5f * planes::clamp8(dL, zero, splat8(0.04f)) - kBrownShare * planes::max8(zero, dB) -
           0.5f * planes::max8(zero, dL - pigmentStep);
}

ZR_INLINE void fieldBlobBody(const ColorRow& row) {
    using planes::smoothstep8;
    const float4 v1 = row.param(0), v2 = row.param(1), v3 = row.param(2);
    const float f = v3[3];
    const float8 zLow = splat8(v2[2]), zStrong = splat8(v2[1]), zWeak = splat8(v2[3]);
    const float8 halfFloor = splat8(0.5f * f), strongFloor = splat8(v1[1]), weakFloor = splat8(f);
    const float8 darkLow = splat8(v3[0]), darkHigh = splat8(v3[1]), topHigh = splat8(v1[3]);
    const float kR = 2.0f * v1[2], kG = 2.0f * v3[2];
    planes::forEightPixelsOfRow<1>(row, [&](const Planes& p) __attribute__((always_inline)) {
        const float8 hR = p.r, hG = p.g;
        const float8 zR = kR * hR, zG = kG * hG;
        return Planes{smoothstep8(zLow, zStrong, zR) * smoothstep8(halfFloor, strongFloor, hR),
                      smoothstep8(zLow, zWeak, zR) * smoothstep8(halfFloor, weakFloor, hR),
                      smoothstep8(zLow, zWeak, zG) * smoothstep8(darkLow, darkHigh, hG),
                      smoothstep8(weakFloor, topHigh, hR)};
    });
}

ZR_INLINE void fieldProbBody(const ColorRow& row) {
    using planes::clamp8;
    using planes::max8;
    using planes::saturate8;
    using planes::smoothstep8;
    const float4 tau = row.param(0), thr = row.param(1), off = row.param(2), lift = row.param(3);
    const float tL0 = std::max(tau[0], 1e-5f), tA0 = std::max(tau[1], 1e-5f);
    const float tL1 = std::max(tau[2], 1e-5f), tA1 = std::max(tau[3], 1e-5f);
    const float width = thr[1] - thr[0];
    const float liftTau = std::max(lift[1], 1e-5f);
    const float lightPerRed = tL1 / tA1;
    const float8 zero{}, one = splat8(1.0f);
    planes::forEightPixelsOfRow<7>(row, [&](const Planes& lp, const Planes& fine, const Planes& bg,
                                            const Planes& weights, const Planes&, const Planes& zg,
                                            const Planes& crowd) __attribute__((always_inline)) {
        const float8 zA = max8((lp.g - bg.g - off[1]) / tA0, (fine.g - bg.g - off[3]) / tA1);
        const float8 zL = max8((bg.r - lp.r - off[0]) / tL0, (bg.r - fine.r - off[2]) / tL1);
        const float8 z = zA + 0.5f * clamp8(zL, zero, 2.0f * max8(zA, zero)) + saturate8(zg.a);
        const float8 t =
            thr[0] + 1.2f * saturate8(zg.b) + lift[2] * smoothstep8(splat8(0.05f), splat8(0.3f), crowd.r) * width;
        const float8 dL = bg.r - fine.r - off[2], dA = fine.g - bg.g - off[3], dB = fine.b - bg.b;
        const float8 step = kDarkPigment + explainedDarkening8(dA, lightPerRed, tA1);
        const float8 amplitude = rednessOf8(dL, dA, dB, step);
        const float8 brown = smoothstep8(splat8(0.5f), one, dB / max8(dA, splat8(0.002f)));
        const float8 dark = smoothstep8(step, step + 0.03f, dL);
        const float8 raw = smoothstep8(t, t + width, z) * smoothstep8(splat8(thr[2]), splat8(thr[3]), amplitude) *
                           (1.0f - brown) * (1.0f - dark);
        const float8 p = raw * saturate8(zg.g) * smoothstep8(splat8(0.15f), splat8(0.45f), zg.a) *
                         skinOn8(weights.r) * (1.0f - saturate8(zg.r));
        const float8 lifted = saturate8((fine.r - bg.r - lift[0]) / liftTau / 8.0f);
        return Planes{p, lifted, saturate8(zA / 8.0f), raw};
    });
}

ZR_INLINE void fieldRednessBody(const ColorRow& row) {
    const float8 one = splat8(1.0f);
    const float lightPerRed = row.scalar(0), redSpread = row.scalar(1);
    planes::forEightPixelsOfRow<3>(row, [&](const Planes& lab, const Planes& blurred, const Planes& zp)
                                            __attribute__((always_inline)) {
        const float8 g = skinOn8(zp.g) * (1.0f - planes::saturate8(zp.r));
        const float8 dL = blurred.r - lab.r, dA = lab.g - blurred.g, dB = lab.b - blurred.b;
        const float8 explained = explainedDarkening8(dA, lightPerRed, redSpread);
        return Planes{g * rednessOf8(dL, dA, dB, kDarkPigment + explained), g * (dL - explained), float8{}, one};
    });
}

ZR_INLINE void fieldBackgroundBody(const ColorRow& row) {
    const float8 one = splat8(1.0f);
    planes::forEightPixelsOfRow<2>(row, [&](const Planes& opened, const Planes& closed) __attribute__((always_inline)) {
        return Planes{(opened.r + closed.r) * 0.5f, (opened.g + closed.g) * 0.5f, (opened.b + closed.b) * 0.5f, one};
    });
}

[[gnu::target("avx2")]] void fieldRednessRowAvx2(const ColorRow& row) { fieldRednessBody(row); }
void fieldRednessRowPlain(const ColorRow& row) { fieldRednessBody(row); }
[[gnu::target("avx2")]] void fieldBackgroundRowAvx2(const ColorRow& row) { fieldBackgroundBody(row); }
void fieldBackgroundRowPlain(const ColorRow& row) { fieldBackgroundBody(row); }
[[gnu::target("avx2")]] void fieldBlobRowAvx2(const ColorRow& row) { fieldBlobBody(row); }
void fieldBlobRowPlain(const ColorRow& row) { fieldBlobBody(row); }
[[gnu::target("avx2")]] void fieldProbRowAvx2(const ColorRow& row) { fieldProbBody(row); }
void fieldProbRowPlain(const ColorRow& row) { fieldProbBody(row); }

// Float vectors of N lanes, and the output's (max(0, R), R, max(0, G), G) of each pixel from
// its (R, G, B, A) in `value` and max(0, value) in `positive`.
template <int N>
struct LaneTypes;
template <>
struct LaneTypes<4> {
    typedef float Floats __attribute__((vector_size(16)));
    ZR_INLINE static Floats outputOf(Floats positive, Floats value) {
        return __builtin_shufflevector(positive, value, 0, 4, 1, 5);
    }
};
template <>
struct LaneTypes<8> {
    typedef float Floats __attribute__((vector_size(32)));
    ZR_INLINE static Floats outputOf(Floats positive, Floats value) {
        return __builtin_shufflevector(positive, value, 0, 8, 1, 9, 4, 12, 5, 13);
    }
};
template <>
struct LaneTypes<16> {
    typedef float Floats __attribute__((vector_size(64)));
    ZR_INLINE static Floats outputOf(Floats positive, Floats value) {
        return __builtin_shufflevector(positive, value, 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
    }
};

// The nine-point Laplacian of zr_field_hessian on the interleaved pixels as they lie, N / 4
// pixels a vector: every channel is summed (blue and alpha go unused), which costs less than
// laying red and green apart and the planes back together. Each lane sums in the scalar
// formula's order and nothing is fused (the file is compiled without contraction), so every
// path gives its bits.
template <int N>
struct HessianLanes {
    using Floats = typename LaneTypes<N>::Floats;
    ZR_INLINE static Floats load(const float* p) {
        Floats v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // Pixels from `centre` on; `below` and `above` point at the same column `step` rows away in
    // either direction, `across` is 4 · step. Out (max(0, blobR), blobR, max(0, blobG), blobG).
    ZR_INLINE static void run(const float* below, const float* centre, const float* above, std::ptrdiff_t across,
                              float k, float* out) {
        const Floats axis = load(centre + across) + load(centre - across) + load(above) + load(below);
        const Floats diag = load(above + across) + load(above - across) + load(below + across) + load(below - across);
        const Floats blob = (axis * 4.0f + diag - load(centre) * 20.0f) * k;
        const Floats zero{};
        const Floats result = LaneTypes<N>::outputOf(zero < blob ? blob : zero, blob);  // std::max(0, v)
        std::memcpy(out, &result, sizeof result);
    }
};

// `count` pixels of one output row; below, centre and above as above.
template <int N>
ZR_INLINE void hessianRow(const float* below, const float* centre, const float* above, std::ptrdiff_t across, float k,
                          float* out, int count) {
    constexpr int P = N / 4;
    int i = 0;
    for (; i + P <= count; i += P)
        HessianLanes<N>::run(below + 4 * i, centre + 4 * i, above + 4 * i, across, k, out + 4 * i);
    for (; i < count; ++i) HessianLanes<4>::run(below + 4 * i, centre + 4 * i, above + 4 * i, across, k, out + 4 * i);
}

// One pixel through the sampler, for the reads that need clamping or lie beyond its float rows:
// the formula of the lanes above on one pixel.
[[gnu::noinline]] void hessianThroughSampler(const imaging::Sampler& src, int step, float k, int x, int y, float* out) {
    const float4 axis = src.at(x + step, y) + src.at(x - step, y) + src.at(x, y + step) + src.at(x, y - step);
    const float4 diag = src.at(x + step, y + step) + src.at(x - step, y + step) + src.at(x + step, y - step) +
                        src.at(x - step, y - step);
    const float4 blob = (axis * 4.0f + diag - src.at(x, y) * 20.0f) * k;
    imaging::store4(out, float4{std::max(0.0f, blob[0]), blob[0], std::max(0.0f, blob[1]), blob[1]});
}

// The tile, N floats a vector, from the input's float rows where every read lies in them (else
// through the sampler), or from a copy of the window when the input is not held as floats.
template <int N>
ZR_INLINE void fieldHessianBody(const GeneralTile& tile, int step, float k) {
    const imaging::Sampler& src = tile.input(0);
    const std::ptrdiff_t across = 4 * std::ptrdiff_t(step);
    auto rows = [&](auto pixel, const imaging::PixelRect& core) __attribute__((always_inline)) {
        for (int y = tile.rect.y; y < tile.rect.maxY(); ++y) {
            float* out = tile.out(y);
            const bool inside = y >= core.y && y < core.maxY();
            const int from = inside ? core.x : tile.rect.maxX(), to = inside ? core.maxX() : tile.rect.maxX();
            for (int x = tile.rect.x; x < from; ++x)
                hessianThroughSampler(src, step, k, x, y, out + 4 * (x - tile.rect.x));
            if (to > from)
                hessianRow<N>(pixel(from, y - step), pixel(from, y), pixel(from, y + step), across, k,
                              out + 4 * (from - tile.rect.x), to - from);
            for (int x = std::max(from, to); x < tile.rect.maxX(); ++x)
                hessianThroughSampler(src, step, k, x, y, out + 4 * (x - tile.rect.x));
        }
    };
    if (src.holdsFloats()) {
        auto held = [&src](int x, int y) __attribute__((always_inline)) { return src.pixel(x, y); };
        return rows(held, src.direct().grownBy(-step, -step).intersected(tile.rect));
    }
    const InputWindow window(src, tile.rect.grownBy(step, step), 4);
    auto copied = [&window](int x, int y) __attribute__((always_inline)) { return window.pixel(x, y); };
    rows(copied, tile.rect);
}

[[gnu::target("avx512f,avx512vl,avx512bw,avx512dq,avx2")]] void fieldHessianAvx512(const GeneralTile& tile, int step,
                                                                                   float k) {
    fieldHessianBody<16>(tile, step, k);
}
[[gnu::target("avx2")]] void fieldHessianAvx2(const GeneralTile& tile, int step, float k) {
    fieldHessianBody<8>(tile, step, k);
}
void fieldHessianPlain(const GeneralTile& tile, int step, float k) { fieldHessianBody<4>(tile, step, k); }

// Running maximum over windows of n = 2r + 1 values (van Herk, Gil and Werman): with the line cut
// into blocks of n, each window spans the tail of one block and the head of the next, so its
// maximum is the larger of a suffix maximum and a prefix maximum, three comparisons a value
// whatever the radius. Maximum is exact, so the result equals the direct scan's.
// out[i] = max(in[i * step], …, in[(i + 2r) * step]) for i < count; prefix and suffix are scratch.
void windowMaximum(const float* in, std::ptrdiff_t step, int count, int r, float* out, std::vector<float>& prefix,
                   std::vector<float>& suffix) {
    const int n = 2 * r + 1, length = count + 2 * r;
    prefix.resize(std::size_t(length));
    suffix.resize(std::size_t(length));
    for (int b = 0; b < length; b += n) {
        const int e = std::min(b + n, length);
        prefix[std::size_t(b)] = in[b * step];
        for (int i = b + 1; i < e; ++i) prefix[std::size_t(i)] = std::max(prefix[std::size_t(i - 1)], in[i * step]);
        suffix[std::size_t(e - 1)] = in[(e - 1) * step];
        for (int i = e - 2; i >= b; --i) suffix[std::size_t(i)] = std::max(in[i * step], suffix[std::size_t(i + 1)]);
    }
    for (int i = 0; i < count; ++i) out[i] = std::max(suffix[std::size_t(i)], prefix[std::size_t(i + 2 * r)]);
}

// The same running maximum down the columns of `in` (rows of `width` floats, count + 2r of them),
// a whole row at a time: the same comparisons per value as windowMaximum over each column.
// out row j = max of rows j .. j + 2r for j < count; prefix and suffix are scratch.
void columnMaximum(const float* in, int width, int count, int r, float* out, std::vector<float>& prefix,
                   std::vector<float>& suffix) {
    const int n = 2 * r + 1, length = count + 2 * r;
    const std::size_t w = std::size_t(width);
    prefix.resize(std::size_t(length) * w);
    suffix.resize(std::size_t(length) * w);
    auto row = [w](auto* base, int i) { return base + std::size_t(i) * w; };
    for (int b = 0; b < length; b += n) {
        const int e = std::min(b + n, length);
        std::copy(row(in, b), row(in, b) + w, row(prefix.data(), b));
        for (int i = b + 1; i < e; ++i) {
            const float *p = row(prefix.data(), i - 1), *v = row(in, i);
            float* o = row(prefix.data(), i);
            for (std::size_t x = 0; x < w; ++x) o[x] = std::max(p[x], v[x]);
        }
        std::copy(row(in, e - 1), row(in, e - 1) + w, row(suffix.data(), e - 1));
        for (int i = e - 2; i >= b; --i) {
            const float *v = row(in, i), *s = row(suffix.data(), i + 1);
            float* o = row(suffix.data(), i);
            for (std::size_t x = 0; x < w; ++x) o[x] = std::max(v[x], s[x]);
        }
    }
    for (int j = 0; j < count; ++j) {
        const float *s = row(suffix.data(), j), *p = row(prefix.data(), j + 2 * r);
        float* o = row(out, j);
        for (std::size_t x = 0; x < w; ++x) o[x] = std::max(s[x], p[x]);
    }
}

// Scratch of the head search, kept by each thread across tiles so that no tile pays for fresh
// pages.
struct SquareScratch {
    std::vector<float> rows, prefix, suffix;
};

// Maximum of channel 0 over the square of radius r (whole pixels) round every pixel of `area`,
// the input read within r: a row pass, then a column pass, into `out` (w × h).
void squareMaximum(const imaging::PixelRect& area, const InputWindow& src, int r, std::vector<float>& out,
                   SquareScratch& scratch) {
    const int w = area.width, h = area.height, hh = h + 2 * r;
    scratch.rows.resize(std::size_t(w) * std::size_t(hh));
    for (int j = 0; j < hh; ++j) {
        const float* line = src.pixel(area.x - r, area.y - r + j);
        windowMaximum(line, 1, w, r, scratch.rows.data() + std::size_t(j) * std::size_t(w), scratch.prefix,
                      scratch.suffix);
    }
    out.resize(std::size_t(w) * std::size_t(h));
    columnMaximum(scratch.rows.data(), w, h, r, out.data(), scratch.prefix, scratch.suffix);
}

// The tile's own pixels of input 0 into its output rows, as Sampler::at gives them: straight from
// the rows where they are held as they are, else through a window that applies the border rule.
void copyOwnPixels(const GeneralTile& tile) {
    const imaging::Sampler& src = tile.input(0);
    const imaging::PixelRect& rect = tile.rect;
    imaging::PixelRect held = src.valid().intersected(src.domain());
    if (src.clampsToExtent()) held = held.intersected(src.clampBox());
    if (held.contains(rect)) {
        for (int y = rect.y; y < rect.maxY(); ++y) src.readRow(y, rect.x, rect.width, tile.out(y));
        return;
    }
    const InputWindow own(src, rect, 4);
    for (int y = rect.y; y < rect.maxY(); ++y)
        std::memcpy(tile.out(y), own.pixel(rect.x, y), sizeof(float) * 4 * std::size_t(rect.width));
}

// The bounding box of the pixels of columns x0 .. x0 + width − 1 of the tile whose channel 0 in
// the output rows is not 0; empty when there are none.
imaging::PixelRect nonZeroBox(const GeneralTile& tile, int x0, int width) {
    int left = x0 + width, right = x0 - 1, bottom = tile.rect.maxY(), top = tile.rect.y - 1;
    for (int y = tile.rect.y; y < tile.rect.maxY(); ++y) {
        const float* row = tile.out(y) + 4 * std::ptrdiff_t(x0 - tile.rect.x);
        int first = width, last = -1;
        for (int i = 0; i < width; ++i)
            if (row[4 * i] != 0.0f) {
                first = std::min(first, i);
                last = i;
            }
        if (last < 0) continue;
        left = std::min(left, x0 + first);
        right = std::max(right, x0 + last);
        bottom = std::min(bottom, y);
        top = y;
    }
    if (right < left) return {};
    return {left, bottom, right - left + 1, top - bottom + 1};
}

}  // namespace

void addFieldKernels(KernelRegistry& r) {
    // out = (mix(yBlur, ySmall, skinOn(skin.r)).rgb, 1): the photograph on skin, its
    // skin-weighted blur elsewhere, so the opening and closing of the background see no hair or
    // eyes but do follow a highlight (whose skin weight drops to about 0.45).
    addColorKernel(r, {"zr_field_base", "iii", "field"}, [](const ColorRow& row) {
        forEachPixel<3>(row, [](float4 y, float4 blurred, float4 skin) {
            const float4 m = imaging::mix4(blurred, y, skinOn(skin[0]));
            return float4{m[0], m[1], m[2], 1.0f};
        });
    });

    // out = (½ (opened + closed).rgb, 1): the skin's background, free of spots darker or
    // lighter than the opening radius.
    addColorKernel(r, {"zr_field_background", "ii", "field"}, [](const ColorRow& row) {
        if (imaging::simdLevel() >= imaging::SimdLevel::avx2) return fieldBackgroundRowAvx2(row);
        fieldBackgroundRowPlain(row);
    });

    // Mode 0: (bg.L − x.L, x.a − bg.a, skin.r, 1), darkening and red rise; mode 1 (lift):
    // (x.L − bg.L, x.a − bg.a, skin.r, 1). Channel 2 is the weight the robust offsets read.
    addColorKernel(r, {"zr_field_diff", "iii1", "field"}, [](const ColorRow& row) {
        const bool lift = row.scalar(0) > 0.5f;
        forEachPixel<3>(row, [lift](float4 x, float4 bg, float4 skin) {
            const float dL = lift ? x[0] - bg[0] : bg[0] - x[0];
            return float4{dL, x[1] - bg[1], saturate(skin[0]), 1.0f};
        });
    });

    // d = sat((yBlur.L − ySmall.L − 0.07 k − e) / (0.08 k)): clearly dark spots on the small
    // grid (moles, nostrils, lashes), not the slight darkening of a papule nor the shading beside
    // a highlight (up to about 0.06 on a lit cheek); e = explainedDarkening(ySmall.a − yBlur.a),
    // scalars (lightPerRed, redSpread, k): a papule on darker skin darkens more than it reddens,
    // and skin whose lightness varies more (k, its spread against light skin's, at least 1)
    // shades and darkens more under the same papule. out (d, d, d, 1)
    addColorKernel(r, {"zr_field_dark", "ii111", "field"}, [](const ColorRow& row) {
        const float lightPerRed = row.scalar(0), redSpread = row.scalar(1), spread = std::max(row.scalar(2), 1.0f);
        forEachPixel<2>(row, [lightPerRed, redSpread, spread](float4 y, float4 blurred) {
            const float step = 0.07f * spread + explainedDarkening(y[1] - blurred[1], lightPerRed, redSpread);
            return grey(saturate((blurred[0] - y[0] - step) / (0.08f * spread)));
        });
    });

    // With dL = yBlur.L − L, dA, dB the rises against the skin-weighted blur,
    // g = skinOn(skinClosed) · (1 − darkGrown) and e = explainedDarkening(dA) (scalars
    // lightPerRed, redSpread): R = g · (dA + ½ clamp(dL, 0, 0.04) − 0.7 max(0, dB) −
    // ½ max(0, dL − 0.05 − e)), the red rise; G = g · (dL − e), the darkening red does not
    // explain. out (R, G, 0, 1)
    addColorKernel(r, {"zr_field_redness", "iii11", "field"}, [](const ColorRow& row) {
        if (imaging::simdLevel() >= imaging::SimdLevel::avx2) return fieldRednessRowAvx2(row);
        fieldRednessRowPlain(row);
    });

    // Per channel c of R and G: lap = (4 Σ axis samples at ±r + Σ diagonal samples at ±r −
    // 20 centre) / (6 r²), the isotropic nine-point Laplacian at step r; blob = −s² lap, the
    // scale-normalised response of a bump of sigma ≈ s. out (max(0, blobR), blobR, max(0,
    // blobG), blobG). Reads src within the step, r rounded.
    const imaging::RegionRule hessianRegion = [](const KernelArguments& a) {
        return imaging::roiGrownBy(double(std::max(1L, std::lround(floatArgument(a, 1)))));
    };
    addGeneralKernel(r, {"zr_field_hessian", "i11", "field"}, hessianRegion, [](const GeneralTile& tile) {
        const int step = std::max(1, int(std::lround(tile.scalar(0))));
        const float s = tile.scalar(1);
        const float k = -s * s / (6.0f * float(step) * float(step));
        const imaging::SimdLevel level = imaging::simdLevel();
        if (level >= imaging::SimdLevel::avx512) return fieldHessianAvx512(tile, step, k);
        if (level >= imaging::SimdLevel::avx2) return fieldHessianAvx2(tile, step, k);
        fieldHessianPlain(tile, step, k);
    });

    // Open skin and the strictness of its surroundings. guard g, skin p = maps.r, mouth m,
    // exclusion e, eye = eyes.r + eyes.g, zonedIn = (darkGrown, skinClosed, 0, skinSoft),
    // v1 = (guard gain 1.2, dark weight 0.5, _, _), v2 = (_, mouth gain 1.2, proximity
    // weight 0.5, fs):
    // open = skinOn(p) · skinOn(skinClosed) · (1 − sat(1.2 g)) · (1 − sat(eye)) ·
    // (1 − sat(1.2 m)) · (1 − sat(e)) · (1 − min(1, 2 · 0.5 · darkGrown)) · (1 − hair), hair =
    // head zone outside the face zone (zones.b · (1 − maps.g)), where grain passes for skin;
    // near = sat(g + eye + m + 0.5 e), how close a feature lies (raises the field's threshold).
    // out (darkGrown, open, near, skinSoft)
    addColorKernel(r, {"zr_field_strict", "iiiii44", "field"}, [](const ColorRow& row) {
        const float4 v1 = row.param(0), v2 = row.param(1);
        forEachPixel<5>(row, [v1, v2](float4 guard, float4 maps, float4 zones, float4 eyes, float4 zoned) {
            const float g = saturate(guard[0]), eye = saturate(eyes[0] + eyes[1]);
            const float mouth = saturate(zones[1]), excl = saturate(zones[0]), dark = saturate(zoned[0]);
            const float open = skinOn(maps[0]) * skinOn(zoned[1]) * (1.0f - saturate(v1[0] * g)) * (1.0f - eye) *
                               (1.0f - saturate(v2[1] * mouth)) * (1.0f - excl) *
                               (1.0f - std::min(1.0f, 2.0f * v1[1] * dark)) *
                               (1.0f - saturate(zones[2]) * (1.0f - saturate(maps[1])));
            const float near = saturate(g + eye + mouth + v2[2] * excl);
            return float4{dark, open, near, saturate(zoned[3])};
        });
    });

    // H = (hR, hG, …) the two Hessian responses as stored, v1 = (2.6 f, 1.6 f, q0, 4.2 f), v2 =
    // (6, 9, 3.5, 6), v3 = (0.015, 0.1, q1, f), f the amplitude floor, q = 1 / (2 τ) from the
    // noise scales. zR = 2 q0 hR, zG = 2 q1 hG.
    // strong = smoothstep(3.5, 9, zR) · smoothstep(½ f, 1.6 f, hR);
    // weak = smoothstep(3.5, 6, zR) · smoothstep(½ f, f, hR);
    // (a papule of 0.3 % of the face answers about 1.6 f at the finest scale; the noise test
    // keeps pores out, the amplitude test only very smooth skin's faint ripples);
    // dark = smoothstep(3.5, 6, zG) · smoothstep(0.015, 0.1, hG), a firm dark bump (mole-like);
    // out (strong, weak, dark, smoothstep(f, 4.2 f, hR))
    addColorKernel(r, {"zr_field_blob", "i444", "field"}, [](const ColorRow& row) {
        if (imaging::simdLevel() >= imaging::SimdLevel::avx2) return fieldBlobRowAvx2(row);
        fieldBlobRowPlain(row);
    });

    // g = x.r · mix(1 − smoothstep(v.x, v.y, crowd.r), 1, smoothstep(0.3, 0.6, x.r)) ·
    // (1 − smoothstep(0.3, 0.6, x.b)): weak detections in a crowd of detections (pores, texture)
    // are gated out, strong ones stay even in a rash; a firm dark bump (x.b: freckle, mole) is no
    // lesion. out (g, g, g, 1)
    addColorKernel(r, {"zr_field_gate", "ii4", "field"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        forEachPixel<2>(row, [v](float4 x, float4 crowd) {
            const float s = saturate(x[0]);
            return grey(s * mix(1.0f - smoothstep(v[0], v[1], crowd[0]), 1.0f, smoothstep(0.3f, 0.6f, s)) *
                        (1.0f - smoothstep(0.3f, 0.6f, x[2])));
        });
    });

    // The lesion probability. Offsets o = (low L, low a, fine L, fine a), scales τ likewise;
    // zA = max((lp.a − bg.a − o.y) / τ.y, (fine.a − bg.a − o.w) / τ.w), zL likewise on the
    // darkening bg.L − L; z = zA + ½ clamp(zL, 0, 2 zA) + zg.a: red first, the darkening of a
    // raised papule helps, a darkening alone (pores) does not, and a strong blob response (a
    // compact bump, significant against the skin's own ripples) counts as one noise unit.
    // Threshold t = thr.x + near · 1.2 + k · smoothstep(0.05, 0.3, crowd.r) · (thr.y − thr.x)
    // (k = lift.z: 0 first, 0.4 second pass), so crowds and features ask more.
    // amplitude a = redness of the fine difference (Δa, Δb, ΔL as in zr_field_redness),
    // brown = smoothstep(0.5, 1, Δb / max(Δa, 0.002)) on the fine difference, dark =
    // smoothstep(s, s + 0.03, fine ΔL) with s = 0.05 + explainedDarkening(Δa) read with τ.z / τ.w
    // and τ.w: pigment is not a lesion, but a papule on darker skin darkens more than it reddens.
    // raw = smoothstep(t, t + thr.y − thr.x, z) · smoothstep(thr.z, thr.w, a) · (1 − brown) ·
    // (1 − dark); p = raw · zg.g (open skin) · smoothstep(0.15, 0.45, zg.a) (a blob is there) ·
    // skinOn(weights.r) · (1 − zg.r).
    // lift = sat(((fine.L − bg.L) − lift.x) / lift.y / 8), a light top.
    // out (p, lift, zA / 8 clamped, raw)
    addColorKernel(r, {"zr_field_prob", "iiiiiii4444", "field"}, [](const ColorRow& row) {
        if (imaging::simdLevel() >= imaging::SimdLevel::avx2) return fieldProbRowAvx2(row);
        fieldProbRowPlain(row);
    });

    // q = skin.r · (1 − sat(dilatedCandidates.r)): skin away from every lesion candidate, the
    // weight of the texture energy's blur. out (q, q, q, 1)
    addColorKernel(r, {"zr_field_quiet", "ii", "field"}, [](const ColorRow& row) {
        forEachPixel<2>(
            row, [](float4 skin, float4 grown) { return grey(saturate(skin[0]) * (1.0f - saturate(grown[0]))); });
    });

    // c = max(0, bg.L − fine.L − o.z) + max(0, fine.a − bg.a − o.w) (offsets o as zr_field_prob);
    // s = smoothstep(v.x, v.y, c / (v.w · spread.r + v.z)): contrast against the quiet skin's
    // own texture around it. out (s, s, s, 1)
    addColorKernel(r, {"zr_field_salience", "iiii44", "field"}, [](const ColorRow& row) {
        const float4 off = row.param(0), v = row.param(1);
        forEachPixel<4>(row, [off, v](float4, float4 fine, float4 bg, float4 spread) {
            const float c = std::max(0.0f, bg[0] - fine[0] - off[2]) + std::max(0.0f, fine[1] - bg[1] - off[3]);
            return grey(smoothstep(v[0], v[1], c / (v[3] * std::max(spread[0], 0.0f) + v[2])));
        });
    });

    // out (p2.r, max(0, p2.g − opened.r), p2.b, p2.a): the light tops left after the broad
    // light (shine) is opened away.
    addColorKernel(r, {"zr_field_bright", "ii", "field"}, [](const ColorRow& row) {
        forEachPixel<2>(row, [](float4 p, float4 opened) {
            return float4{p[0], std::max(0.0f, p[1] - opened[0]), p[2], p[3]};
        });
    });

    // Heads: with mS, mH the maxima of bright.r over squares of radius rS and rH,
    // h = bright.r · smoothstep(0.15, 0.3, mS / max(mH, 0.001)): a lesion keeps its whole head
    // unless a much stronger one lies within rH (the faint skirt of a large mark).
    // out (h, bright.g, bright.b, bright.a). Reads bright within rH + 2.
    const imaging::RegionRule headsRegion = [](const KernelArguments& a) {
        return imaging::roiGrownBy(2 + double(floatArgument(a, 2)));
    };
    addGeneralKernel(r, {"zr_field_heads", "i11", "field"}, headsRegion, [](const GeneralTile& tile) {
        const int rS = std::max(1, int(std::lround(tile.scalar(0))));
        const int rH = std::max(rS, int(std::lround(tile.scalar(1))));
        // Where bright.r is 0 the head is that same 0 (times a factor in [0, 1]), and lesions are
        // rare: the pixels are copied, and the squares are searched only round the others, a
        // column chunk at a time, over the box of the chunk's non-zero pixels.
        copyOwnPixels(tile);
        constexpr int kChunk = 128;
        thread_local SquareScratch scratch;
        thread_local std::vector<float> mS, mH;
        for (int x0 = tile.rect.x; x0 < tile.rect.maxX(); x0 += kChunk) {
            const imaging::PixelRect area = nonZeroBox(tile, x0, std::min(kChunk, tile.rect.maxX() - x0));
            if (area.isEmpty()) continue;
            // The first channel round the box, read once for both squares.
            const InputWindow first(tile.input(0), area.grownBy(rH, rH), 1);
            squareMaximum(area, first, rS, mS, scratch);
            squareMaximum(area, first, rH, mH, scratch);
            for (int y = area.y; y < area.maxY(); ++y) {
                float* row = tile.out(y) + 4 * std::ptrdiff_t(area.x - tile.rect.x);
                const std::size_t at = std::size_t(y - area.y) * std::size_t(area.width);
                for (int i = 0; i < area.width; ++i) {
                    const std::size_t k = at + std::size_t(i);
                    row[4 * i] *= smoothstep(0.15f, 0.3f, mS[k] / std::max(mH[k], 0.001f));
                }
            }
        }
    });

    // crown = heads.r · mix(1 − smoothstep(v.x, v.y, crowd.r), 1, smoothstep(0.6, 0.9,
    // blobMax.r)); rim = bright.r · blobMax.g, the lesion's weaker skirt. out (crown, rim, 0, 1)
    addColorKernel(r, {"zr_field_crown", "iiii4", "field"}, [](const ColorRow& row) {
        const float4 v = row.param(0);
        forEachPixel<4>(row, [v](float4 heads, float4 bright, float4 blob, float4 crowd) {
            const float keep = mix(1.0f - smoothstep(v[0], v[1], crowd[0]), 1.0f, smoothstep(0.6f, 0.9f, blob[0]));
            return float4{saturate(heads[0]) * keep, saturate(bright[0]) * saturate(blob[1]), 0.0f, 1.0f};
        });
    });

    // c = max(crown.r, min(core.r, rim.r)): gaps between heads closed, but only where the rim
    // reaches. out (c, c, c, 1)
    addColorKernel(r, {"zr_field_close", "iii", "field"}, [](const ColorRow& row) {
        forEachPixel<3>(row, [](float4 crown, float4 core, float4 rim) {
            return grey(std::max(crown[0], std::min(core[0], rim[0])));
        });
    });
}

}  // namespace zr::kernels
