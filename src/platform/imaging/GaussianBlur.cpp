#include "platform/imaging/Filters.h"
#include "platform/imaging/SimdLevel.h"

#include "platform/imaging/detail/Node.h"
#include "platform/imaging/detail/SamplerRows.h"
#include "platform/imaging/detail/VectorLanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <immintrin.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

// Gaussian blur. Small sigmas convolve directly with a sampled, normalised Gaussian reaching
// 3.5 sigma: columns first, reading stored pixels, then rows, which pull the column pass a
// row at a time, so no full-size intermediate is made. Larger sigmas run on a grid f times
// coarser (f a power of two): the image is halved repeatedly with a [1 3 3 1] / 8 tent,
// blurred there directly, and brought back with a cubic B-spline. The tent and the B-spline
// are smooth enough that the coarse sigma may be small (see minCoarseSigma), so the
// coarse blur stays short; the variances of the three steps add up to sigma². Every step is a
// pure function of absolute coordinates, so any region renders the same pixels.
namespace zr::imaging {

using namespace detail;

namespace {

// Smallest sigma left on a grid f times coarser. Measured on [0, 1] step patterns of every
// period against an exact Gaussian, in two dimensions: the largest error is 0.0018 just past
// the switch to halving (sigma 2.72) and 0.0013 past the later ones (sigma 12.9, 25.9, 52);
// below these the error grows quickly (0.0035 at a coarse sigma of 1.0). The budget is 0.005.
double minCoarseSigma(int f) { return f == 2 ? 1.15 : 1.4; }
// Beyond this factor (sigmas of a few hundred thousand pixels) the coarse blur just grows
// longer; sigmas beyond the largest are taken as the largest (wider than any image).
constexpr int kMostCoarse = 1 << 16;
constexpr double kLargestSigma = 1e6;
constexpr double kReach = 3.5;

int floorDiv(int a, int f) { return a >= 0 ? a / f : -((-a + f - 1) / f); }
int ceilDiv(int a, int f) { return -floorDiv(-a, f); }

// Normalised taps w[0 .. 2 radius], w[radius] the centre.
std::vector<float> gaussianTaps(double sigma, int radius) {
    std::vector<double> w(2 * radius + 1);
    double sum = 0;
    for (int k = -radius; k <= radius; ++k) sum += w[k + radius] = std::exp(-0.5 * k * k / (sigma * sigma));
    std::vector<float> out(w.size());
    for (std::size_t k = 0; k < w.size(); ++k) out[k] = float(w[k] / sum);
    return out;
}

// ----- convolution kernels -----------------------------------------------------------------
//
// One body per vector width, compiled for AVX-512, AVX2 and plain SSE and chosen once at run
// time. Each output float is the same chain of multiply-adds in every path (whole blocks,
// single vectors, the zero-padded last vector), so where a pixel falls in a span never
// changes its value.

// Templates are instantiated at the end of the file, so this stays on to its end.
#pragma GCC diagnostic ignored "-Wpsabi"

// L floats loaded as they are.
template <int L>
struct FloatLanes {
    using V = typename VecOf<L>::type;
    [[gnu::always_inline]] V operator()(const float* p) const { return loadV<V>(p); }
    [[gnu::always_inline]] V partial(const float* p, int n) const { return loadPartial<V>(p, n); }
};

// L halves converted to floats in registers, exactly (the value a float copy holds). Not forced
// inline: an instruction set's conversion inlines only into a function of that set, so the
// callers flatten.
template <class Convert, int L>
struct HalfLanes {
    using V = typename VecOf<L>::type;
    V partial(const std::uint16_t* p, int n) const {
        std::uint16_t lanes[L] = {};
        std::memcpy(lanes, p, sizeof(std::uint16_t) * std::size_t(n));
        return Convert()(lanes);
    }
    V operator()(const std::uint16_t* p) const { return Convert()(p); }
};
struct ConvertHalf16 {
    [[gnu::target(ZR_AVX512)]] VecOf<16>::type operator()(const std::uint16_t* p) const {
        return VecOf<16>::type(
            _mm512_maskz_cvtph_ps(__mmask16(0xffff), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
    }
};
struct ConvertHalf8 {
    [[gnu::target(ZR_AVX2 ",f16c")]] VecOf<8>::type operator()(const std::uint16_t* p) const {
        return VecOf<8>::type(_mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    }
};
struct ConvertHalf4 {
    VecOf<4>::type operator()(const std::uint16_t* p) const { return loadHalf4(p); }
};

// out[j] = Σ_k w[k] · tap(k)[j] over n floats; blocks of A vectors keep A sums going at once.
template <int L, int A, class Tap, class Load>
[[gnu::always_inline]] inline void convolveBody(Tap tap, Load load, float* out, int n, const float* w, int taps) {
    using V = typename VecOf<L>::type;
    int j = 0;
    for (; j + A * L <= n; j += A * L) {
        V acc[A];
        const auto* r0 = tap(0) + j;
#pragma GCC unroll 16
        for (int a = 0; a < A; ++a) acc[a] = load(r0 + a * L) * w[0];
        for (int k = 1; k < taps; ++k) {
            const auto* r = tap(k) + j;
            const float wk = w[k];
#pragma GCC unroll 16
            for (int a = 0; a < A; ++a) acc[a] += load(r + a * L) * wk;
        }
#pragma GCC unroll 16
        for (int a = 0; a < A; ++a) storeV(out + j + a * L, acc[a]);
    }
    for (; j + L <= n; j += L) {
        V acc = load(tap(0) + j) * w[0];
        for (int k = 1; k < taps; ++k) acc += load(tap(k) + j) * w[k];
        storeV(out + j, acc);
    }
    if (j < n) {
        const int m = n - j;
        V acc = load.partial(tap(0) + j, m) * w[0];
        for (int k = 1; k < taps; ++k) acc += load.partial(tap(k) + j, m) * w[k];
        storePartial(out + j, acc, m);
    }
}

// Down columns: out[j] = Σ_k w[k] · rows[k][j].
template <int L, int A>
[[gnu::always_inline]] inline void rowsBody(const float* const* rows, float* out, int n, const float* w, int taps) {
    convolveBody<L, A>(
        [rows](int k) __attribute__((always_inline)) { return rows[k]; }, FloatLanes<L>(), out, n, w, taps);
}

// The same down rows of halves read where they are stored: the same sums of the same floats.
template <int L, int A, class Convert>
[[gnu::always_inline]] inline void halfRowsBody(const std::uint16_t* const* rows, float* out, int n, const float* w,
                                                int taps) {
    convolveBody<L, A>(
        [rows](int k) __attribute__((always_inline)) { return rows[k]; }, HalfLanes<Convert, L>(), out, n, w, taps);
}

// Pixels of one or two halves (Rh, RGh) spread to RGBA in registers as a float copy holds them
// (green and blue 0, alpha 1): L / 4 pixels a vector.
template <bool TwoChannels>
struct SpreadHalves16 {
    [[gnu::target(ZR_AVX512 ",f16c")]] VecOf<16>::type operator()(const std::uint16_t* p) const {
        const __m512 fill = _mm512_setr_ps(0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        if constexpr (TwoChannels) {
            // Masked load and conversion zero the upper lanes (GCC 12 warns on its zero-extension intrinsics).
            const __m512 v = _mm512_maskz_cvtph_ps(0x00ff, _mm256_maskz_loadu_epi16(0x00ff, p));
            const __m512i index = _mm512_setr_epi32(0, 1, 16, 19, 2, 3, 16, 19, 4, 5, 16, 19, 6, 7, 16, 19);
            return VecOf<16>::type(_mm512_permutex2var_ps(v, index, fill));
        } else {
            const __m512 v = _mm512_maskz_cvtph_ps(0x000f, _mm256_maskz_loadu_epi16(0x000f, p));
            const __m512i index = _mm512_setr_epi32(0, 16, 16, 19, 1, 16, 16, 19, 2, 16, 16, 19, 3, 16, 16, 19);
            return VecOf<16>::type(_mm512_permutex2var_ps(v, index, fill));
        }
    }
};
template <bool TwoChannels>
struct SpreadHalves8 {
    [[gnu::target(ZR_AVX2 ",f16c")]] VecOf<8>::type operator()(const std::uint16_t* p) const {
        const __m256 fill = _mm256_setr_ps(0, 0, 0, 1, 0, 0, 0, 1);
        if constexpr (TwoChannels) {
            const __m128 v = _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
            const __m256 spread =
                _mm256_permutevar8x32_ps(_mm256_zextps128_ps256(v), _mm256_setr_epi32(0, 1, 0, 0, 2, 3, 0, 0));
            return VecOf<8>::type(_mm256_blend_ps(spread, fill, 0xCC));
        } else {
            std::int32_t two;
            std::memcpy(&two, p, sizeof two);
            const __m128 v = _mm_cvtph_ps(_mm_cvtsi32_si128(two));
            const __m256 spread =
                _mm256_permutevar8x32_ps(_mm256_zextps128_ps256(v), _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
            return VecOf<8>::type(_mm256_blend_ps(spread, fill, 0xEE));
        }
    }
};
template <bool TwoChannels>
struct SpreadHalves4 {
    VecOf<4>::type operator()(const std::uint16_t* p) const {
        return VecOf<4>::type{halfFloats[p[0]], TwoChannels ? halfFloats[p[1]] : 0.0f, 0.0f, 1.0f};
    }
};

// Down columns of one- or two-half pixels read where they are stored: out (4 floats a pixel)
// holds the sums rowsBody makes of their float copies, term for term, for `pixels` pixels.
template <int L, int A, bool TwoChannels, class Spread>
[[gnu::always_inline]] inline void narrowRowsBody(const std::uint16_t* const* rows, float* out, int pixels,
                                                  const float* w, int taps) {
    using V = typename VecOf<L>::type;
    constexpr int P = L / 4;                // pixels a vector
    constexpr int H = TwoChannels ? 2 : 1;  // halves a pixel
    const Spread spread;
    int i = 0;
    for (; i + A * P <= pixels; i += A * P) {
        V acc[A];
#pragma GCC unroll 16
        for (int a = 0; a < A; ++a) acc[a] = spread(rows[0] + H * (i + a * P)) * w[0];
        for (int k = 1; k < taps; ++k) {
            const std::uint16_t* r = rows[k] + H * i;
            const float wk = w[k];
#pragma GCC unroll 16
            for (int a = 0; a < A; ++a) acc[a] += spread(r + H * a * P) * wk;
        }
#pragma GCC unroll 16
        for (int a = 0; a < A; ++a) storeV(out + 4 * (i + a * P), acc[a]);
    }
    for (; i + P <= pixels; i += P) {
        V acc = spread(rows[0] + H * i) * w[0];
        for (int k = 1; k < taps; ++k) acc += spread(rows[k] + H * i) * w[k];
        storeV(out + 4 * i, acc);
    }
    if (i < pixels) {
        // The last pixels through a copy, so that nothing past the row is read.
        const int m = pixels - i;
        std::uint16_t lanes[2 * 4] = {};  // H · P halves at most
        std::memcpy(lanes, rows[0] + H * i, sizeof(std::uint16_t) * std::size_t(H * m));
        V acc = spread(lanes) * w[0];
        for (int k = 1; k < taps; ++k) {
            std::memcpy(lanes, rows[k] + H * i, sizeof(std::uint16_t) * std::size_t(H * m));
            acc += spread(lanes) * w[k];
        }
        storePartial(out + 4 * i, acc, 4 * m);
    }
}

// Along a row: out[j] = Σ_k w[k] · in[j + 4k]; `in` holds n + 4 (taps - 1) floats.
template <int L, int A>
[[gnu::always_inline]] inline void lineBody(const float* in, float* out, int n, const float* w, int taps) {
    convolveBody<L, A>(
        [in](int k) __attribute__((always_inline)) { return in + 4 * k; }, FloatLanes<L>(), out, n, w, taps);
}

// The same with the taps `step` floats apart: rows of one or two channels a pixel.
template <int L, int A>
[[gnu::always_inline]] inline void lineStepBody(const float* in, float* out, int n, const float* w, int taps,
                                                int step) {
    convolveBody<L, A>(
        [ in, step ](int k) __attribute__((always_inline)) { return in + std::ptrdiff_t(step) * k; }, FloatLanes<L>(),
        out, n, w, taps);
}

// Packed rows of c = 1 or 2 floats a pixel and a row of alphas spread to RGBA, the channels the
// packing leaves out 0: (v, 0, 0, a) or (v0, v1, 0, a). Four pixels a step, the rest one by one.
[[gnu::always_inline]] inline void unpackBody(const float* values, const float* alpha, int c, int w, float* out) {
    using V4 = VecOf<4>::type;
    using V8 = VecOf<8>::type;
    // The alphas are widened in registers: built in memory from two halves, a vector is read
    // back before the stores can forward to it, a stall per four pixels that cost more than
    // the row pass of the blur.
    const V4 zero{};
    int i = 0;
    if (c == 2) {
        for (; i + 4 <= w; i += 4) {
            const V8 v = loadV<V8>(values + 2 * i);
            const V8 a = __builtin_shufflevector(loadV<V4>(alpha + i), zero, 0, 1, 2, 3, 4, 5, 6, 7);  // a0 .. a3, 0
            storeV(out + 4 * i, __builtin_shufflevector(v, a, 0, 1, 12, 8, 2, 3, 12, 9));
            storeV(out + 4 * i + 8, __builtin_shufflevector(v, a, 4, 5, 12, 10, 6, 7, 12, 11));
        }
    } else {
        const V8 zeros{};
        for (; i + 4 <= w; i += 4) {
            const V8 va = __builtin_shufflevector(loadV<V4>(values + i), loadV<V4>(alpha + i), 0, 1, 2, 3, 4, 5, 6, 7);
            storeV(out + 4 * i, __builtin_shufflevector(va, zeros, 0, 8, 8, 4, 1, 8, 8, 5));
            storeV(out + 4 * i + 8, __builtin_shufflevector(va, zeros, 2, 8, 8, 6, 3, 8, 8, 7));
        }
    }
    for (; i < w; ++i) store4(out + 4 * i, float4{values[c * i], c == 2 ? values[2 * i + 1] : 0.0f, 0.0f, alpha[i]});
}

// out[j] += in[j] · weight over n floats.
template <int L>
[[gnu::always_inline]] inline void accumulateBody(float* out, const float* in, int n, float weight) {
    using V = typename VecOf<L>::type;
    int j = 0;
    for (; j + L <= n; j += L) storeV(out + j, loadV<V>(out + j) + loadV<V>(in + j) * weight);
    if (j < n) storePartial(out + j, loadPartial<V>(out + j, n - j) + loadPartial<V>(in + j, n - j) * weight, n - j);
}

// out[j] = in[j] · weight + 0 over n floats: what accumulateBody gives into zeros, sign of zero
// included, without clearing out first.
template <int L>
[[gnu::always_inline]] inline void scaleBody(float* out, const float* in, int n, float weight) {
    using V = typename VecOf<L>::type;
    int j = 0;
    for (; j + L <= n; j += L) storeV(out + j, loadV<V>(in + j) * weight + 0.0f);
    if (j < n) storePartial(out + j, loadPartial<V>(in + j, n - j) * weight + 0.0f, n - j);
}

// B-spline expansion of one row: n fine pixels from the first, whose phase within its coarse
// cell is phase0; coarse[0] is the pixel before that cell (followed by kExpandPadding spare
// pixels). G pixels a vector, of one cell or (TwoCells, f = 2) two of each of two cells; each
// lane group takes its cell's four coarse pixels, spread in registers, with its phase's
// weights: table[(k (f + 4) + p) 4 + l] is tap k's weight at phase p mod f. Vectors reaching
// past either end of the span are stored in part.
constexpr int kExpandPadding = 8;
template <int G, bool TwoCells>
[[gnu::always_inline]] inline void expandBody(const float* coarse, float* out, int n, int f, int phase0,
                                              const float* table) {
    using V = typename VecOf<4 * G>::type;
    const int lead = phase0 % std::min(G, f);
    int p = phase0 - lead;
    const std::ptrdiff_t tap = 4 * std::ptrdiff_t(f + 4);
    for (int i = -lead; i < n; i += G) {
        V q0, q1, q2, q3;
        if constexpr (G == 1) {
            q0 = loadV<V>(coarse), q1 = loadV<V>(coarse + 4), q2 = loadV<V>(coarse + 8), q3 = loadV<V>(coarse + 12);
        } else if constexpr (G == 2) {
            const V a = loadV<V>(coarse), b = loadV<V>(coarse + 8);
            q0 = __builtin_shufflevector(a, a, 0, 1, 2, 3, 0, 1, 2, 3);
            q1 = __builtin_shufflevector(a, a, 4, 5, 6, 7, 4, 5, 6, 7);
            q2 = __builtin_shufflevector(b, b, 0, 1, 2, 3, 0, 1, 2, 3);
            q3 = __builtin_shufflevector(b, b, 4, 5, 6, 7, 4, 5, 6, 7);
        } else if constexpr (!TwoCells) {
            const V a = loadV<V>(coarse);
            q0 = __builtin_shufflevector(a, a, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3);
            q1 = __builtin_shufflevector(a, a, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7);
            q2 = __builtin_shufflevector(a, a, 8, 9, 10, 11, 8, 9, 10, 11, 8, 9, 10, 11, 8, 9, 10, 11);
            q3 = __builtin_shufflevector(a, a, 12, 13, 14, 15, 12, 13, 14, 15, 12, 13, 14, 15, 12, 13, 14, 15);
        } else {
            const V a = loadV<V>(coarse), b = loadV<V>(coarse + 16);
            q0 = __builtin_shufflevector(a, a, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7);
            q1 = __builtin_shufflevector(a, a, 4, 5, 6, 7, 4, 5, 6, 7, 8, 9, 10, 11, 8, 9, 10, 11);
            q2 = __builtin_shufflevector(a, a, 8, 9, 10, 11, 8, 9, 10, 11, 12, 13, 14, 15, 12, 13, 14, 15);
            q3 = __builtin_shufflevector(a, b, 12, 13, 14, 15, 12, 13, 14, 15, 16, 17, 18, 19, 16, 17, 18, 19);
        }
        const float* w = table + 4 * p;
        V acc = q0 * loadV<V>(w);
        acc += q1 * loadV<V>(w + tap);
        acc += q2 * loadV<V>(w + 2 * tap);
        acc += q3 * loadV<V>(w + 3 * tap);
        if (i >= 0 && i + G <= n) {
            storeV(out + 4 * i, acc);
        } else {
            const int from = std::max(0, -i), to = std::min(G, n - i);
            float lanes[4 * G];
            storeV(lanes, acc);
            std::memcpy(out + 4 * (i + from), lanes + 4 * from, sizeof(float) * 4 * std::size_t(to - from));
        }
        for (p += G; p >= f; p -= f) coarse += 4;
    }
}

[[gnu::target(ZR_AVX512)]] void rowsAvx512(const float* const* r, float* o, int n, const float* w, int t) {
    rowsBody<16, 8>(r, o, n, w, t);
}
[[gnu::target(ZR_AVX2)]] void rowsAvx2(const float* const* r, float* o, int n, const float* w, int t) {
    rowsBody<8, 8>(r, o, n, w, t);
}
void rowsPlain(const float* const* r, float* o, int n, const float* w, int t) { rowsBody<4, 4>(r, o, n, w, t); }

[[gnu::target(ZR_AVX512), gnu::flatten]] void halfRowsAvx512(const std::uint16_t* const* r, float* o, int n,
                                                             const float* w, int t) {
    halfRowsBody<16, 8, ConvertHalf16>(r, o, n, w, t);
}
[[gnu::target(ZR_AVX2 ",f16c"), gnu::flatten]] void halfRowsAvx2(const std::uint16_t* const* r, float* o, int n,
                                                                 const float* w, int t) {
    halfRowsBody<8, 8, ConvertHalf8>(r, o, n, w, t);
}
[[gnu::flatten]] void halfRowsPlain(const std::uint16_t* const* r, float* o, int n, const float* w, int t) {
    halfRowsBody<4, 4, ConvertHalf4>(r, o, n, w, t);
}

[[gnu::target(ZR_AVX512 ",f16c"), gnu::flatten]] void narrowRowsAvx512(const std::uint16_t* const* r, float* o,
                                                                       int pixels, const float* w, int t, bool two) {
    if (two)
        narrowRowsBody<16, 8, true, SpreadHalves16<true>>(r, o, pixels, w, t);
    else
        narrowRowsBody<16, 8, false, SpreadHalves16<false>>(r, o, pixels, w, t);
}
[[gnu::target(ZR_AVX2 ",f16c"), gnu::flatten]] void narrowRowsAvx2(const std::uint16_t* const* r, float* o, int pixels,
                                                                   const float* w, int t, bool two) {
    if (two)
        narrowRowsBody<8, 8, true, SpreadHalves8<true>>(r, o, pixels, w, t);
    else
        narrowRowsBody<8, 8, false, SpreadHalves8<false>>(r, o, pixels, w, t);
}
[[gnu::flatten]] void narrowRowsPlain(const std::uint16_t* const* r, float* o, int pixels, const float* w, int t,
                                      bool two) {
    if (two)
        narrowRowsBody<4, 4, true, SpreadHalves4<true>>(r, o, pixels, w, t);
    else
        narrowRowsBody<4, 4, false, SpreadHalves4<false>>(r, o, pixels, w, t);
}

[[gnu::target(ZR_AVX512)]] void lineAvx512(const float* in, float* o, int n, const float* w, int t) {
    lineBody<16, 8>(in, o, n, w, t);
}
[[gnu::target(ZR_AVX2)]] void lineAvx2(const float* in, float* o, int n, const float* w, int t) {
    lineBody<8, 8>(in, o, n, w, t);
}
void linePlain(const float* in, float* o, int n, const float* w, int t) { lineBody<4, 4>(in, o, n, w, t); }

[[gnu::target(ZR_AVX512)]] void lineStepAvx512(const float* in, float* o, int n, const float* w, int t, int step) {
    lineStepBody<16, 8>(in, o, n, w, t, step);
}
[[gnu::target(ZR_AVX2)]] void lineStepAvx2(const float* in, float* o, int n, const float* w, int t, int step) {
    lineStepBody<8, 8>(in, o, n, w, t, step);
}
void lineStepPlain(const float* in, float* o, int n, const float* w, int t, int step) {
    lineStepBody<4, 4>(in, o, n, w, t, step);
}

[[gnu::target(ZR_AVX512)]] void unpackAvx512(const float* v, const float* a, int c, int w, float* o) {
    unpackBody(v, a, c, w, o);
}
[[gnu::target(ZR_AVX2)]] void unpackAvx2(const float* v, const float* a, int c, int w, float* o) {
    unpackBody(v, a, c, w, o);
}
void unpackPlain(const float* v, const float* a, int c, int w, float* o) { unpackBody(v, a, c, w, o); }

[[gnu::target(ZR_AVX512)]] void accumulateAvx512(float* o, const float* in, int n, float w) {
    accumulateBody<16>(o, in, n, w);
}
[[gnu::target(ZR_AVX2)]] void accumulateAvx2(float* o, const float* in, int n, float w) {
    accumulateBody<8>(o, in, n, w);
}
void accumulatePlain(float* o, const float* in, int n, float w) { accumulateBody<4>(o, in, n, w); }

[[gnu::target(ZR_AVX512)]] void scaleAvx512(float* o, const float* in, int n, float w) { scaleBody<16>(o, in, n, w); }
[[gnu::target(ZR_AVX2)]] void scaleAvx2(float* o, const float* in, int n, float w) { scaleBody<8>(o, in, n, w); }
void scalePlain(float* o, const float* in, int n, float w) { scaleBody<4>(o, in, n, w); }

[[gnu::target(ZR_AVX512)]] void expandAvx512(const float* c, float* o, int n, int f, int p, const float* t) {
    if (f >= 4)
        expandBody<4, false>(c, o, n, f, p, t);
    else
        expandBody<4, true>(c, o, n, f, p, t);
}
[[gnu::target(ZR_AVX2)]] void expandAvx2(const float* c, float* o, int n, int f, int p, const float* t) {
    expandBody<2, false>(c, o, n, f, p, t);
}
void expandPlain(const float* c, float* o, int n, int f, int p, const float* t) {
    expandBody<1, false>(c, o, n, f, p, t);
}

// Two channels of expandBody's expansion, `first` and `second`, sixteen pixels a vector (f a
// multiple of 16: a vector's pixels share their cell). Each channel is a plane, the tap
// weights of sixteen phases one load (planar[k f + p]: tap k's weight at phase p), each value
// the same products and sums as in expandBody; two-source permutes spread the planes back into
// RGBA, the two other lanes of a pixel holding `first` again. Half the multiplies of four
// channels, and a quarter of the spreading.
constexpr int kPlanarLanes = 16;
[[gnu::target(ZR_AVX512)]] void expandTwoAvx512(const float* coarse, float* out, int n, int f, int phase0,
                                                const float* planar, int first, int second) {
    using V = VecOf<16>::type;
    const int lead = phase0 % kPlanarLanes;
    int p = phase0 - lead;
    // Output vector j holds pixels 4 j … 4 j + 3: lane 4 m + c reads pixel 4 j + m of the first
    // plane (index 4 j + m) or, for c == second, of the second (index 16 + 4 j + m).
    __m512i spread[4];
    for (int j = 0; j < 4; ++j) {
        alignas(64) std::int32_t lanes[16];
        for (int m = 0; m < 4; ++m)
            for (int c = 0; c < 4; ++c) lanes[4 * m + c] = (c == second ? 16 : 0) + 4 * j + m;
        spread[j] = _mm512_load_si512(lanes);
    }
    for (int i = -lead; i < n; i += kPlanarLanes) {
        const float* w = planar + p;
        V a = coarse[first] * loadV<V>(w);
        a += coarse[4 + first] * loadV<V>(w + f);
        a += coarse[8 + first] * loadV<V>(w + 2 * f);
        a += coarse[12 + first] * loadV<V>(w + 3 * f);
        V b = coarse[second] * loadV<V>(w);
        b += coarse[4 + second] * loadV<V>(w + f);
        b += coarse[8 + second] * loadV<V>(w + 2 * f);
        b += coarse[12 + second] * loadV<V>(w + 3 * f);
        alignas(64) float pixels[4 * kPlanarLanes];
        const bool whole = i >= 0 && i + kPlanarLanes <= n;
        float* to = whole ? out + 4 * i : pixels;
        for (int j = 0; j < 4; ++j)
            _mm512_storeu_ps(to + 16 * j, _mm512_permutex2var_ps(__m512(a), spread[j], __m512(b)));
        if (!whole) {
            const int from = std::max(0, -i), upTo = std::min(kPlanarLanes, n - i);
            std::memcpy(out + 4 * (i + from), pixels + 4 * from, sizeof(float) * 4 * std::size_t(upTo - from));
        }
        for (p += kPlanarLanes; p >= f; p -= f) coarse += 4;
    }
}

// The blur's loops for one instruction set.
struct BlurSimdFunctions {
    void (*rows)(const float* const*, float*, int, const float*, int);
    void (*halfRows)(const std::uint16_t* const*, float*, int, const float*, int);
    void (*narrowRows)(const std::uint16_t* const*, float*, int, const float*, int, bool);
    void (*line)(const float*, float*, int, const float*, int);
    void (*lineStep)(const float*, float*, int, const float*, int, int);
    void (*unpack)(const float*, const float*, int, int, float*);
    void (*accumulate)(float*, const float*, int, float);
    void (*scale)(float*, const float*, int, float);
    void (*expand)(const float*, float*, int, int, int, const float*);
    // Two channels only (see expandTwoAvx512); null where the four-channel expansion is as cheap.
    void (*expandTwo)(const float*, float*, int, int, int, const float*, int, int);
};

const BlurSimdFunctions& blurFunctions() {
    static const BlurSimdFunctions avx512{rowsAvx512,   halfRowsAvx512,   narrowRowsAvx512, lineAvx512,  lineStepAvx512,
                                          unpackAvx512, accumulateAvx512, scaleAvx512,      expandAvx512,
                                          expandTwoAvx512};
    static const BlurSimdFunctions avx2{rowsAvx2,   halfRowsAvx2,   narrowRowsAvx2, lineAvx2,  lineStepAvx2,
                                        unpackAvx2, accumulateAvx2, scaleAvx2,      expandAvx2, nullptr};
    static const BlurSimdFunctions plain{rowsPlain,   halfRowsPlain,   narrowRowsPlain, linePlain,  lineStepPlain,
                                         unpackPlain, accumulatePlain, scalePlain,      expandPlain, nullptr};
    switch (simdLevel()) {
        case SimdLevel::avx512:
            return avx512;
        case SimdLevel::avx2:
            return avx2;
        case SimdLevel::plain:
            break;
    }
    return plain;
}

// ----- direct blur ---------------------------------------------------------------------------

// out = Σ_k w[k] · row (y0 + k) over columns x0 .. x0 + width - 1, when every row lies as half
// pixels where the sampler reads in place: true then, false (nothing written) otherwise.
bool halfRows(const Sampler& s, int y0, int x0, int width, int taps, const float* w, float* out) {
    ScratchScope scope;
    const std::uint16_t** rows = reinterpret_cast<const std::uint16_t**>(ScratchScope::allocate(2 * std::size_t(taps)));
    for (int k = 0; k < taps; ++k)
        if (!(rows[k] = s.halfSpan(y0 + k, x0, width))) return false;
    blurFunctions().halfRows(rows, out, 4 * width, w, taps);
    return true;
}

// The same for rows of one or two halves a pixel (Rh, RGh) held where the sampler reads in
// place: spread to RGBA in registers, instead of each tap's row copied out as RGBA floats for
// every output row (a 15-tap blur of a narrow map converted each input row 15 times).
bool narrowRows(const Sampler& s, int y0, int x0, int width, int taps, const float* w, float* out) {
    ScratchScope scope;
    const std::uint16_t** rows = reinterpret_cast<const std::uint16_t**>(ScratchScope::allocate(2 * std::size_t(taps)));
    Sampler::StoredLayout layout = Sampler::StoredLayout::Rh;
    for (int k = 0; k < taps; ++k)
        if (!(rows[k] = s.narrowHalfSpan(y0 + k, x0, width, layout))) return false;
    blurFunctions().narrowRows(rows, out, width, w, taps, layout == Sampler::StoredLayout::RGh);
    return true;
}

class HorizontalBlurNode final : public Node {
public:
    HorizontalBlurNode(NodePtr input, std::vector<float> taps)
        : Node(input->extent().insetBy(-double(taps.size() / 2), 0), {input}), taps_(std::move(taps)),
          radius_(int(taps_.size() / 2)) {}
    const char* name() const override { return "gaussian blur (rows)"; }
    double workPerPixel() const override { return double(taps_.size()); }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override { return out.grownBy(radius_, 0); }
    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        const BlurSimdFunctions& k = blurFunctions();
        for (int y = rect.y; y < rect.maxY(); ++y) {
            for (int x0 = rect.x; x0 < rect.maxX(); x0 += kSpanChunk) {
                const int w = std::min(kSpanChunk, rect.maxX() - x0);
                ScratchScope scope;
                const float* in = inputs[0]->row(y, x0 - radius_, w + 2 * radius_);
                k.line(in, out + std::ptrdiff_t(y - rect.y) * stride + 4 * std::ptrdiff_t(x0 - rect.x), 4 * w,
                       taps_.data(), int(taps_.size()));
            }
        }
    }

private:
    std::vector<float> taps_;
    int radius_;
};

class VerticalBlurNode final : public Node {
public:
    VerticalBlurNode(NodePtr input, std::vector<float> taps)
        : Node(input->extent().insetBy(0, -double(taps.size() / 2)), {input}), taps_(std::move(taps)),
          radius_(int(taps_.size() / 2)) {}
    const char* name() const override { return "gaussian blur (columns)"; }
    double workPerPixel() const override { return double(taps_.size()); }
    Access access() const override { return Access::Random; }
    // Each tap's row is converted as it is read: a half input needs no float copy.
    bool readsInPlace() const override { return true; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override { return out.grownBy(0, radius_); }
    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        const Sampler& s = inputs[0]->sampler();
        // Columns beside the stored pixels read transparent or, clamped, as the edge column:
        // those are worked out once per row instead of copying every input row.
        const PixelRect& window = s.domain();
        int lo = window.x, hi = window.maxX();
        if (s.clampsToExtent()) {
            lo = std::max(lo, s.clampBox().x);
            hi = std::min(hi, s.clampBox().maxX());
        }
        for (int x0 = rect.x; x0 < rect.maxX(); x0 += kSpanChunk) {
            const int x1 = std::min(x0 + kSpanChunk, rect.maxX());
            const int a = std::clamp(lo, x0, x1), b = std::clamp(hi, a, x1);
            for (int y = rect.y; y < rect.maxY(); ++y) {
                ScratchScope scope;
                float* o = out + std::ptrdiff_t(y - rect.y) * stride;
                if (a < b) columns(s, y, a, b - a, o + 4 * std::ptrdiff_t(a - rect.x));
                float edge[4];
                int edgeX = std::numeric_limits<int>::min();  // no edge column worked out yet
                auto beside = [&](int from, int to) {
                    for (int x = from; x < to; ++x) {
                        float4 v = {0, 0, 0, 0};
                        if (x >= window.x && x < window.maxX()) {  // within the window, beside the clamp box
                            const int e = x < lo ? s.clampBox().x : s.clampBox().maxX() - 1;
                            if (e != edgeX) {
                                columns(s, y, e, 1, edge);
                                edgeX = e;
                            }
                            v = load4(edge);
                        }
                        store4(o + 4 * std::ptrdiff_t(x - rect.x), v);
                    }
                };
                beside(x0, a);
                beside(b, x1);
            }
        }
    }

private:
    // Row y, columns x0 .. x0 + w - 1, every input row read in place or with the sampler's rule.
    // Half rows held as they are are converted in registers, not copied out per tap.
    void columns(const Sampler& s, int y, int x0, int w, float* out) const {
        ScratchScope scope;
        const int taps = int(taps_.size());
        if (halfRows(s, y - radius_, x0, w, taps, taps_.data(), out)) return;
        if (narrowRows(s, y - radius_, x0, w, taps, taps_.data(), out)) return;
        const float** rows = reinterpret_cast<const float**>(ScratchScope::allocate(2 * std::size_t(taps)));
        for (int i = 0; i < taps; ++i)
            rows[i] = samplerRow(s, y - radius_ + i, x0, w, ScratchScope::allocate(4 * std::size_t(w)));
        blurFunctions().rows(rows, out, 4 * w, taps_.data(), taps);
    }

    std::vector<float> taps_;
    int radius_;
};

// Both passes of the direct blur over an image stored as one or two halves a pixel (Rh, RGh):
// the stored channels are convolved packed, C floats a pixel, instead of spread to RGBA and
// convolved with their zero lanes and alpha. Alpha depends only on where a pixel lies (1 within
// the input, 0 outside), so it is convolved once per row over that pattern, or not at all where
// every tap lies within. Rows that do not read every tap where it is stored (the top and bottom
// edges of a clamped input, a render that copied its input) take the two four-channel passes.
// Every value is the same chain of multiply-adds as theirs, so the pixels are the same.
class NarrowBlurNode final : public Node {
public:
    NarrowBlurNode(NodePtr input, std::vector<float> taps)
        : Node(input->extent().insetBy(-double(taps.size() / 2), -double(taps.size() / 2)), {input}),
          columns_(std::make_shared<VerticalBlurNode>(input, taps)), taps_(std::move(taps)),
          radius_(int(taps_.size() / 2)) {}
    const char* name() const override { return "gaussian blur (narrow)"; }
    // Both passes, over one or two packed channels.
    double workPerPixel() const override { return double(taps_.size()); }
    Access access() const override { return Access::Random; }
    bool readsInPlace() const override { return true; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override { return out.grownBy(radius_, radius_); }
    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        const BlurSimdFunctions& k = blurFunctions();
        const Sampler& s = inputs[0]->sampler();
        const Alphas alphas = alphasOf(k);
        for (int x0 = rect.x; x0 < rect.maxX(); x0 += kSpanChunk) {
            const int w = std::min(kSpanChunk, rect.maxX() - x0);
            for (int y = rect.y; y < rect.maxY(); ++y) {
                float* o = out + std::ptrdiff_t(y - rect.y) * stride + 4 * std::ptrdiff_t(x0 - rect.x);
                if (!packedRow(k, s, alphas, y, x0, w, o)) fourChannelRow(k, inputs, y, x0, w, o);
            }
        }
    }

private:
    // The column pass's alpha where every tap reads 1, and the row pass's over that.
    struct Alphas {
        float columns;
        float rows;
    };
    Alphas alphasOf(const BlurSimdFunctions& k) const {
        const int taps = int(taps_.size());
        ScratchScope scope;
        float* line = ScratchScope::allocate(std::size_t(taps));
        const float** rows = reinterpret_cast<const float**>(ScratchScope::allocate(2 * std::size_t(taps)));
        const float one = 1.0f;
        for (int i = 0; i < taps; ++i) rows[i] = &one;
        Alphas a{};
        k.rows(rows, &a.columns, 1, taps_.data(), taps);
        std::fill_n(line, taps, a.columns);
        k.lineStep(line, &a.rows, 1, taps_.data(), taps, 1);
        return a;
    }

    // What the row pass reads: the column pass over columns x0 − r .. x0 + w + r − 1, transparent
    // outside its domain, as a stored-apart pair of passes fetches it.
    void fourChannelRow(const BlurSimdFunctions& k, const InputReader* const* inputs, int y, int x0, int w,
                        float* out) const {
        ScratchScope scope;
        const int r = radius_, xs = x0 - r, n = w + 2 * r;
        float* line = ScratchScope::allocate(4 * std::size_t(n));
        const PixelRect& vd = columns_->domain();
        const bool rowInside = y >= vd.y && y < vd.maxY();
        const int a = rowInside ? std::clamp(vd.x, xs, xs + n) : xs + n, b = std::clamp(vd.maxX(), a, xs + n);
        std::fill(line, line + 4 * std::ptrdiff_t(a - xs), 0.0f);
        std::fill(line + 4 * std::ptrdiff_t(b - xs), line + 4 * std::ptrdiff_t(n), 0.0f);
        if (a < b) columns_->compute(PixelRect{a, y, b - a, 1}, line + 4 * std::ptrdiff_t(a - xs), 0, inputs);
        k.line(line, out, 4 * w, taps_.data(), int(taps_.size()));
    }

    // The packed passes for one row, when every tap of the columns it reads is stored in place:
    // true then, false (nothing written) otherwise.
    bool packedRow(const BlurSimdFunctions& k, const Sampler& s, const Alphas& alphas, int y, int x0, int w,
                   float* out) const {
        ScratchScope scope;
        const int r = radius_, taps = int(taps_.size()), xs = x0 - r, n = w + 2 * r;
        const PixelRect& vd = columns_->domain();
        if (y < vd.y || y >= vd.maxY()) return false;
        // Columns that read the input ([lo, hi)), and of those the ones read where they lie
        // ([a, b)); beside a clamp box the edge column repeats.
        const int lo = std::max(vd.x, s.domain().x), hi = std::min(vd.maxX(), s.domain().maxX());
        int inLo = lo, inHi = hi;
        if (s.clampsToExtent()) {
            inLo = std::max(inLo, s.clampBox().x);
            inHi = std::min(inHi, s.clampBox().maxX());
        }
        const int a = std::clamp(inLo, xs, xs + n), b = std::clamp(inHi, a, xs + n);
        if (a >= b) return false;
        const std::uint16_t** rows =
            reinterpret_cast<const std::uint16_t**>(ScratchScope::allocate(2 * std::size_t(taps)));
        Sampler::StoredLayout layout = Sampler::StoredLayout::Rh;
        for (int i = 0; i < taps; ++i)
            if (!(rows[i] = s.narrowHalfSpan(y - r + i, a, b - a, layout))) return false;
        const int c = layout == Sampler::StoredLayout::RGh ? 2 : 1;
        float* line = ScratchScope::allocate(std::size_t(c) * std::size_t(n));
        k.halfRows(rows, line + c * std::ptrdiff_t(a - xs), c * (b - a), taps_.data(), taps);
        const int readLo = std::clamp(lo, xs, a), readHi = std::clamp(hi, b, xs + n);
        std::fill(line, line + c * std::ptrdiff_t(readLo - xs), 0.0f);
        for (int x = readLo; x < a; ++x)
            std::copy_n(line + c * std::ptrdiff_t(a - xs), c, line + c * std::ptrdiff_t(x - xs));
        for (int x = b; x < readHi; ++x)
            std::copy_n(line + c * std::ptrdiff_t(b - 1 - xs), c, line + c * std::ptrdiff_t(x - xs));
        std::fill(line + c * std::ptrdiff_t(readHi - xs), line + c * std::ptrdiff_t(n), 0.0f);
        float* values = ScratchScope::allocate(std::size_t(c) * std::size_t(w));
        k.lineStep(line, values, c * w, taps_.data(), taps, c);
        // Alpha: the column pass's within [readLo, readHi), 0 beside, through the row pass.
        float* alpha = ScratchScope::allocate(std::size_t(w));
        if (readLo > xs || readHi < xs + n) {
            float* pattern = ScratchScope::allocate(std::size_t(n));
            std::fill(pattern, pattern + n, 0.0f);
            std::fill(pattern + (readLo - xs), pattern + (readHi - xs), alphas.columns);
            k.lineStep(pattern, alpha, w, taps_.data(), taps, 1);
        } else {
            std::fill(alpha, alpha + w, alphas.rows);
        }
        k.unpack(values, alpha, c, w, out);
        return true;
    }

    std::shared_ptr<const VerticalBlurNode> columns_;
    std::vector<float> taps_;
    int radius_;
};

// Whether the image is a stored bitmap of one or two halves a pixel, seen through views.
bool storedNarrow(const NodePtr& input) {
    const Node* node = input.get();
    while (node->view() != ViewKind::None) node = node->inputs()[0].get();
    Node::StoredPixels pixels;
    return node->storedPixels(pixels) &&
           (pixels.layout == Sampler::StoredLayout::Rh || pixels.layout == Sampler::StoredLayout::RGh);
}

// ----- coarse grid ---------------------------------------------------------------------------

// The filter of log2(f) halvings with the [1 3 3 1] / 8 tent in one: coarse pixel i weighs
// fine pixels i·f − (f − 1) + t by h[t], t < 3f − 2 (dyadic fractions, exact in float).
std::vector<float> reduceTaps(int f) {
    const double tent[4] = {1.0 / 8, 3.0 / 8, 3.0 / 8, 1.0 / 8};
    std::vector<double> h(tent, tent + 4);
    for (int g = 2; g < f; g *= 2) {
        std::vector<double> next(h.size() + 3 * std::size_t(g), 0.0);
        for (int t = 0; t < 4; ++t)
            for (std::size_t j = 0; j < h.size(); ++j) next[std::size_t(t * g) + j] += tent[t] * h[j];
        h.swap(next);
    }
    return std::vector<float>(h.begin(), h.end());
}

Rect reducedExtent(const NodePtr& input, int f) {
    if (input->extent().isInfinite()) return Rect::infinite();
    const PixelRect d = input->domain();
    const int x0 = ceilDiv(d.x - 2 * f + 2, f), y0 = ceilDiv(d.y - 2 * f + 2, f);
    return Rect(x0, y0, floorDiv(d.maxX() + f - 2, f) + 1 - x0, floorDiv(d.maxY() + f - 2, f) + 1 - y0);
}

// out[i] = Σ_t h[t] · in[i·f + t] for n pixels of 4 floats, four pixels at a time.
[[gnu::target_clones("arch=x86-64-v3", "default")]] void reduceLine(const float* in, float* out, int n, int f,
                                                                    const float* h, int taps) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const float* p = in + 4 * std::ptrdiff_t(i) * f;
        const int s = 4 * f;
        float4 a0 = load4(p) * h[0], a1 = load4(p + s) * h[0], a2 = load4(p + 2 * s) * h[0],
               a3 = load4(p + 3 * s) * h[0];
        for (int t = 1; t < taps; ++t) {
            const float* q = p + 4 * t;
            a0 += load4(q) * h[t];
            a1 += load4(q + s) * h[t];
            a2 += load4(q + 2 * s) * h[t];
            a3 += load4(q + 3 * s) * h[t];
        }
        store4(out + 4 * i, a0);
        store4(out + 4 * i + 4, a1);
        store4(out + 4 * i + 8, a2);
        store4(out + 4 * i + 12, a3);
    }
    for (; i < n; ++i) {
        const float* p = in + 4 * std::ptrdiff_t(i) * f;
        float4 a = load4(p) * h[0];
        for (int t = 1; t < taps; ++t) a += load4(p + 4 * t) * h[t];
        store4(out + 4 * i, a);
    }
}

// Onto the grid f times coarser in one pass. Stored, and split into column strips run in
// parallel where the bands are few (at large f). Each input row is read once per strip and added
// into the (at most three) coarse rows it weighs in, kept at full width until the last has
// been added and then reduced along the row; every coarse pixel is summed in the same order
// whatever the band or strip.
class ReduceNode final : public Node {
public:
    ReduceNode(NodePtr input, int f) : Node(reducedExtent(input, f), {input}), f_(f), taps_(reduceTaps(f)) {}
    const char* name() const override { return "gaussian blur (reduce)"; }
    bool streamable() const override { return false; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override {
        return {out.x * f_ - (f_ - 1), out.y * f_ - (f_ - 1), out.width * f_ + 2 * f_ - 2,
                out.height * f_ + 2 * f_ - 2};
    }
    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        // Column strips only as many as the bands leave threads idle: each strip reads its own
        // span of every input row, and an input computed in blocks of whole rows (a streamed
        // column blur) would be computed again for every strip.
        const int bands = std::max(1, domain().height / std::max(1, rect.height));
        const int wanted = (tbb::this_task_arena::max_concurrency() + bands - 1) / bands;
        const int strips = std::clamp(wanted, 1, std::max(1, rect.width / kNarrowestStrip));
        const int chunk = (rect.width + strips - 1) / strips;
        tbb::parallel_for(0, strips, [&](int s) {
            const int x0 = rect.x + s * chunk;
            if (x0 >= rect.maxX()) return;
            reduceStrip(PixelRect{x0, rect.y, std::min(chunk, rect.maxX() - x0), rect.height},
                        out + 4 * std::ptrdiff_t(x0 - rect.x), stride, *inputs[0]);
        });
    }

private:
    void reduceStrip(const PixelRect& rect, float* out, std::ptrdiff_t stride, const InputReader& input) const {
        const BlurSimdFunctions& k = blurFunctions();
        const int f = f_, taps = int(taps_.size());
        const int fx0 = rect.x * f - (f - 1), fw = rect.width * f + 2 * f - 2;
        // Only what lies within the input is read: the rest is transparent and adds nothing.
        const PixelRect d = inputs()[0]->domain();
        const int ax = std::max(fx0, d.x), bx = std::min(fx0 + fw, d.maxX());
        const int fy0 = std::max(rect.y * f - (f - 1), d.y),
                  fy1 = std::min((rect.maxY() - 1) * f + 2 * f - 2, d.maxY() - 1);
        ScratchScope scope;
        float* open[3];
        int held[3];
        bool fresh[3] = {};  // opened by this input row: written, not added to
        for (int r = 0; r < 3; ++r) {
            open[r] = ScratchScope::allocate(4 * std::size_t(fw));
            held[r] = std::numeric_limits<int>::min();
        }
        auto slot = [](int i) { return ((i % 3) + 3) % 3; };
        int next = rect.y;  // the next coarse row to finish
        auto finishThrough = [&](int last) {
            for (; next <= last; ++next) {
                float* o = out + std::ptrdiff_t(next - rect.y) * stride;
                if (held[slot(next)] == next)
                    reduceLine(open[slot(next)], o, rect.width, f, taps_.data(), taps);
                else
                    std::memset(o, 0, 16 * std::size_t(rect.width));
            }
        };
        // A clamped input is read in up to three pieces, so that the part within its box comes
        // straight from memory instead of being copied with the repeated edges.
        int cuts[4] = {ax, ax, bx, bx};
        if (inputs()[0]->view() == ViewKind::Clamp) {
            const PixelRect box = inputs()[0]->inputs()[0]->domain();
            cuts[1] = std::clamp(box.x, ax, bx);
            cuts[2] = std::clamp(box.maxX(), cuts[1], bx);
        }
        for (int fy = fy0; ax < bx && fy <= fy1; ++fy) {
            const int first = std::max(rect.y, ceilDiv(fy - 2 * f + 2, f));
            const int last = std::min(rect.maxY() - 1, floorDiv(fy + f - 1, f));
            finishThrough(first - 1);
            // A row opened here is written over [ax, bx) by this input row; only the rest is cleared.
            for (int i = first; i <= last; ++i) {
                if (held[slot(i)] == i) continue;
                std::memset(open[slot(i)], 0, 16 * std::size_t(ax - fx0));
                std::memset(open[slot(i)] + 4 * std::ptrdiff_t(bx - fx0), 0, 16 * std::size_t(fx0 + fw - bx));
                held[slot(i)] = i;
                fresh[slot(i)] = true;
            }
            for (int c = 0; c < 3; ++c) {
                if (cuts[c] == cuts[c + 1]) continue;
                ScratchScope rowScope;
                const float* in = input.row(fy, cuts[c], cuts[c + 1] - cuts[c]);
                for (int i = first; i <= last; ++i)
                    (fresh[slot(i)] ? k.scale : k.accumulate)(open[slot(i)] + 4 * std::ptrdiff_t(cuts[c] - fx0), in,
                                                              4 * (cuts[c + 1] - cuts[c]),
                                                              taps_[fy - (i * f - (f - 1))]);
            }
            for (int i = first; i <= last; ++i) fresh[slot(i)] = false;
        }
        finishThrough(rect.maxY() - 1);
    }

    static constexpr int kNarrowestStrip = 16;
    int f_;
    std::vector<float> taps_;
};

// Cubic B-spline weights of the four coarse pixels around a fine pixel at phase t.
std::array<float, 4> bSplineWeights(double t) {
    const double s = 1 - t;
    return {float(s * s * s / 6), float((3 * t * t * t - 6 * t * t + 4) / 6),
            float((-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6), float(t * t * t / 6)};
}

// Back from a grid f times coarser with the cubic B-spline: fine pixel x reads coarse
// coordinate (x + 0.5) / f, coarse pixel i having its centre at i + 0.5.
class BSplineExpandNode final : public Node {
public:
    BSplineExpandNode(NodePtr coarse, int f)
        : Node(expandedExtent(coarse, f), {coarse}), f_(f), weights_(4 * std::size_t(f)),
          lanes_(16 * std::size_t(f + 4)), planar_(4 * std::size_t(f)) {
        for (int p = 0; p < f + 4; ++p) {
            const auto w = bSplineWeights((p % f + 0.5) / f);
            if (p < f) std::copy(w.begin(), w.end(), weights_.begin() + 4 * p);
            for (int k = 0; k < 4; ++k) std::fill_n(lanes_.begin() + 4 * (k * (f + 4) + p), 4, w[k]);
            for (int k = 0; k < 4 && p < f; ++k) planar_[std::size_t(k * f + p)] = w[k];
        }
    }
    const char* name() const override { return "gaussian blur (expand)"; }
    // Four coarse rows blended, then four taps along the row.
    double workPerPixel() const override { return 8; }
    Access access() const override { return Access::Random; }
    // Four coarse rows per output row, converted as they are read.
    bool readsInPlace() const override { return true; }
    PixelRect inputRegion(std::size_t, const PixelRect& out) const override {
        if (out.isEmpty()) return {};
        const int x0 = cell(out.x) - 1, x1 = cell(out.maxX() - 1) + 2;
        const int y0 = cell(out.y) - 1, y1 = cell(out.maxY() - 1) + 2;
        return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    void compute(const PixelRect& rect, float* out, std::ptrdiff_t stride,
                 const InputReader* const* inputs) const override {
        computeChannels(rect, out, stride, inputs, channels::all);
    }
    // One or two channels wanted: only those are expanded (the other lanes repeat one of them).
    void computeChannels(const PixelRect& rect, float* out, std::ptrdiff_t stride, const InputReader* const* inputs,
                         ChannelSet wanted) const override {
        const BlurSimdFunctions& k = blurFunctions();
        int first = -1, second = -1;
        for (int c = 0; c < 4; ++c) {
            if (!(wanted & (1 << c))) continue;
            if (first < 0)
                first = c;
            else
                second = c;
        }
        if (second < 0) second = first;
        const bool two = k.expandTwo && first >= 0 && std::popcount(unsigned(wanted)) <= 2 && f_ % kPlanarLanes == 0;
        const Sampler& s = inputs[0]->sampler();
        for (int x0 = rect.x; x0 < rect.maxX(); x0 += kSpanChunk) {
            const int w = std::min(kSpanChunk, rect.maxX() - x0);
            const int c0 = cell(x0) - 1, c1 = cell(x0 + w - 1) + 2;
            const int cw = c1 - c0 + 1;
            for (int y = rect.y; y < rect.maxY(); ++y) {
                ScratchScope scope;
                const int cy = cell(y);
                float* blended = ScratchScope::allocate(4 * std::size_t(cw + kExpandPadding));
                if (!halfRows(s, cy - 1, c0, cw, 4, weights_.data() + 4 * phase(y), blended)) {
                    const float* rows[4];
                    for (int i = 0; i < 4; ++i)
                        rows[i] = samplerRow(s, cy - 1 + i, c0, cw, ScratchScope::allocate(4 * std::size_t(cw)));
                    k.rows(rows, blended, 4 * cw, weights_.data() + 4 * phase(y), 4);
                }
                std::memset(blended + 4 * cw, 0, 16 * kExpandPadding);
                float* row = out + std::ptrdiff_t(y - rect.y) * stride + 4 * std::ptrdiff_t(x0 - rect.x);
                if (two)
                    k.expandTwo(blended, row, w, f_, phase(x0), planar_.data(), first, second);
                else
                    k.expand(blended, row, w, f_, phase(x0), lanes_.data());
            }
        }
    }

private:
    // The coarse pixel at or left of fine pixel x's coarse position, less one half.
    int cell(int x) const { return floorDiv(x - f_ / 2, f_); }
    int phase(int x) const { return x - f_ / 2 - cell(x) * f_; }
    static Rect expandedExtent(const NodePtr& coarse, int f) {
        if (coarse->extent().isInfinite()) return Rect::infinite();
        const PixelRect c = coarse->domain();
        // Fine pixel x reads coarse cell(x) - 1 .. cell(x) + 2.
        const double x0 = f * (c.x - 1.5), y0 = f * (c.y - 1.5);
        return Rect(x0, y0, f * (c.maxX() + 1.5) - x0, f * (c.maxY() + 1.5) - y0);
    }

    int f_;
    std::vector<float> weights_;  // 4 per phase
    std::vector<float> lanes_;    // the same, by tap, each weight four times (see expandBody)
    std::vector<float> planar_;   // the same, by tap, f phases each (see expandTwoAvx512)
};

Image blurDirectly(const NodePtr& input, double sigma) {
    const int radius = std::max(1, int(std::ceil(kReach * sigma)));
    auto taps = gaussianTaps(sigma, radius);
    if (storedNarrow(input)) return Image(std::make_shared<NarrowBlurNode>(input, std::move(taps)));
    auto columns = std::make_shared<VerticalBlurNode>(input, taps);
    return Image(std::make_shared<HorizontalBlurNode>(columns, std::move(taps)));
}

// Sigma left for a grid f times coarser: halvings add (f² - 1) / 4 fine pixels² of variance,
// the B-spline 1/3 coarse pixel².
double coarseSigma(double sigma, int f) {
    const double ff = double(f) * f;
    return std::sqrt(std::max(0.0, (sigma * sigma - (ff - 1) / 4) / ff - 1.0 / 3));
}

}  // namespace

Image gaussianBlur(const Image& image, double sigma, Border border) {
    if (border == Border::replicate)
        return gaussianBlur(image.clampedToExtent(), sigma, Border::transparent).cropped(image.extent());
    if (!(sigma > 0) || image.isEmpty() || !std::isfinite(sigma)) return image;
    sigma = std::min(sigma, kLargestSigma);
    int f = 1;
    while (f < kMostCoarse && coarseSigma(sigma, 2 * f) >= minCoarseSigma(2 * f)) f *= 2;
    if (f == 1) return blurDirectly(image.nodePtr(), sigma);
    const Image blurred = blurDirectly(std::make_shared<ReduceNode>(image.nodePtr(), f), coarseSigma(sigma, f));
    return Image(std::make_shared<BSplineExpandNode>(blurred.nodePtr(), f));
}

}  // namespace zr::imaging
