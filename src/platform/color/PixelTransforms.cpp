/*
 * Converts runs of interleaved four-float pixels in place. The matrix-and-curve classes hand a run
 * to a wrapper that tries groups of sixteen, then eight, and reports how many pixels it finished;
 * a scalar loop does the rest. A pixel's place in the run decides which loop handles it, so the
 * three must keep the same arithmetic, or results would shift with the run length. Grey input
 * through a curve takes a plain scalar loop, and the remaining profiles go through a LittleCMS
 * transform owned by its object.
 */
#include "platform/color/PixelTransforms.h"

#include <immintrin.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdint>

#include "platform/imaging/SimdLevel.h"

namespace zr::color {
namespace {

// Writes row by row, so out + 3 is the second row and out + 6 the third; the row functions below
// rely on that layout. Entries narrow from double to float once, here, and the vector and scalar
// loops share the result.
void flatten(const Matrix3& matrix, float* out) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out[i * 3 + j] = static_cast<float>(matrix.m[i][j]);
    }
}

// ---- Eight pixels at a time (AVX2): the very operations of CurveTable::operator() and of the
// matrix rows below, in the same order and without fused multiply-adds, so the same values to
// the bit. Values beyond the table (far above white, infinity, NaN) take the scalar curve.

[[gnu::target("avx2")]] inline __m256 curveEight(const CurveTable& c, __m256 x) {
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 ax = _mm256_andnot_ps(sign, x);
    const __m256i bits = _mm256_castps_si256(ax);
    // Unsigned comparisons of the bits of a non-negative float: as signed, since the top bit is 0.
    const __m256i low = _mm256_cmpgt_epi32(_mm256_set1_epi32(int(CurveTable::kLowBits)), bits);
    // The limit is lowered by one because the comparison is a strict one: bits > kHighBits - 1
    // means bits ≥ kHighBits. Exactly 2^8 therefore already goes to the scalar curve, as in
    // operator(). Infinity and NaN have larger bits still and land here too.
    const __m256i high = _mm256_cmpgt_epi32(bits, _mm256_set1_epi32(int(CurveTable::kHighBits - 1)));
    const __m256i inTable = _mm256_andnot_si256(_mm256_or_si256(low, high), _mm256_set1_epi32(-1));
    // Lanes outside the table get offset 0, so the gathers read samples 0 and 1 for them instead
    // of memory beyond the table; their results are replaced further down. For x = 1.5 the offset
    // is (32 << 23) + (1 << 22), which gives index 8320 and fraction 0: octave 32, step 128.
    const __m256i offset = _mm256_and_si256(_mm256_sub_epi32(bits, _mm256_set1_epi32(int(CurveTable::kLowBits))), inTable);
    const __m256i index = _mm256_srli_epi32(offset, CurveTable::kFractionBits);
    const __m256 fraction =
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(offset, _mm256_set1_epi32(int(CurveTable::kFractionMask)))),
                      _mm256_set1_ps(1.0f / (1u << CurveTable::kFractionBits)));
    // Each lane's two neighbouring samples in one 64-bit read, then the first and second apart.
    const auto* pairs = reinterpret_cast<const long long*>(c.samples());
    // Scale 4 makes an index step one float while each read takes two, so a lane gets samples
    // index and index + 1. The largest index, 10239, reads sample 10240, the last in the table.
    const __m256 low4 = _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_castsi256_si128(index), 4));
    const __m256 high4 = _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_extracti128_si256(index, 1), 4));
    // The shuffle works within 128-bit halves and leaves the first samples in lane order 0 1 4 5 2
    // 3 6 7; the permute swaps the middle 64-bit pairs to restore 0 to 7.
    const __m256 a = _mm256_castpd_ps(
        _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(low4, high4, _MM_SHUFFLE(2, 0, 2, 0))), 0xD8));
    const __m256 b = _mm256_castpd_ps(
        _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(low4, high4, _MM_SHUFFLE(3, 1, 3, 1))), 0xD8));
    const __m256 inner = _mm256_add_ps(a, _mm256_mul_ps(fraction, _mm256_sub_ps(b, a)));
    const __m256 below = _mm256_add_ps(_mm256_set1_ps(c.zero()), _mm256_mul_ps(ax, _mm256_set1_ps(c.lowSlope())));
    __m256 y = _mm256_blendv_ps(inner, below, _mm256_castsi256_ps(low));
    // Without a lane above the table the round trip through memory is skipped. The scalar curve is
    // given |x|, not x: it then returns an unmirrored value, and the sign is applied just once,
    // below.
    if (!_mm256_testz_si256(high, high)) {
        alignas(32) float xs[8], ys[8];
        _mm256_store_ps(xs, ax);
        _mm256_store_ps(ys, y);
        const int mask = _mm256_movemask_ps(_mm256_castsi256_ps(high));
        for (int i = 0; i < 8; ++i)
            if (mask & (1 << i)) ys[i] = c(xs[i]);
        y = _mm256_load_ps(ys);
    }
    // x < 0 ? −y : y
    const __m256 negative = _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_LT_OQ);
    // The ordered comparison is false for NaN, whose y of 0 stays as it is, and for -0, which
    // gives the value at 0 without a sign change.
    return _mm256_blendv_ps(y, _mm256_xor_ps(y, sign), negative);
}

// The channels of eight RGBA pixels apart (in the order 0, 2, 4, 6, 1, 3, 5, 7, which the
// per-lane work does not mind), and back: the same four shuffles both ways.
struct Eight {
    __m256 r, g, b, a;
};

// A 4×4 transpose in each 128-bit half, which is its own inverse. With pixels 0 1, 2 3, 4 5 and 6
// 7 in the four inputs, t0 is r0 r2 g0 g2 | r1 r3 g1 g3 and the first result r0 r2 r4 r6 | r1 r3
// r5 r7.
[[gnu::target("avx2")]] inline Eight transposed(__m256 v0, __m256 v1, __m256 v2, __m256 v3) {
    const __m256 t0 = _mm256_unpacklo_ps(v0, v1), t1 = _mm256_unpackhi_ps(v0, v1);
    const __m256 t2 = _mm256_unpacklo_ps(v2, v3), t3 = _mm256_unpackhi_ps(v2, v3);
    return {_mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)),
            _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2))};
}

[[gnu::target("avx2")]] inline Eight loadEight(const float* p) {
    return transposed(_mm256_loadu_ps(p), _mm256_loadu_ps(p + 8), _mm256_loadu_ps(p + 16), _mm256_loadu_ps(p + 24));
}

[[gnu::target("avx2")]] inline void storeEight(float* p, const Eight& e) {
    // The field names do not describe the contents here: v.r holds pixels 0 and 1, v.g pixels 2
    // and 3, and so on, which is why they are stored in this order.
    const Eight v = transposed(e.r, e.g, e.b, e.a);
    _mm256_storeu_ps(p, v.r);
    _mm256_storeu_ps(p + 8, v.g);
    _mm256_storeu_ps(p + 16, v.b);
    _mm256_storeu_ps(p + 24, v.a);
}

// One matrix row: m0·r + m1·g + m2·b, added left to right.
[[gnu::target("avx2")]] inline __m256 rowOf(const float* m, __m256 r, __m256 g, __m256 b) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m[0]), r), _mm256_mul_ps(_mm256_set1_ps(m[1]), g)),
                         _mm256_mul_ps(_mm256_set1_ps(m[2]), b));
}

// The whole groups of eight of `pixels`; returns how many pixels it did.
[[gnu::target("avx2")]] std::size_t toWorkingEight(const CurveTables& curves, const float* m, float* p,
                                                   std::size_t pixels) {
    std::size_t i = 0;
    // Eight pixels are 32 floats. A tail shorter than eight is left untouched for the caller: 21
    // pixels return 16.
    for (; i + 8 <= pixels; i += 8, p += 32) {
        const Eight in = loadEight(p);
        const __m256 r = curveEight(*curves[0], in.r), g = curveEight(*curves[1], in.g),
                     b = curveEight(*curves[2], in.b);
        storeEight(p, {rowOf(m, r, g, b), rowOf(m + 3, r, g, b), rowOf(m + 6, r, g, b), in.a});
    }
    return i;
}

// Runs toWorkingEight's steps the other way round: the matrix first, the curves last. The matrix
// can turn a channel negative, and curveEight then mirrors the curve instead of clipping.
[[gnu::target("avx2")]] std::size_t fromWorkingEight(const CurveTables& curves, const float* m, float* p,
                                                     std::size_t pixels) {
    std::size_t i = 0;
    for (; i + 8 <= pixels; i += 8, p += 32) {
        const Eight in = loadEight(p);
        storeEight(p, {curveEight(*curves[0], rowOf(m, in.r, in.g, in.b)),
                       curveEight(*curves[1], rowOf(m + 3, in.r, in.g, in.b)),
                       curveEight(*curves[2], rowOf(m + 6, in.r, in.g, in.b)), in.a});
    }
    return i;
}

// ---- Sixteen pixels at a time (AVX-512): the same operations again, each curve's sixteen
// lanes read by two gathers of eight sample pairs, and the channels taken apart and put back by
// two-source permutes, a third of the shuffles of the eight-pixel path per pixel.
#define ZR_COLOR_AVX512 "avx512f,avx512vl,avx512bw,avx512dq,avx2,fma"
// Sixteen 32-bit integers, not 16-bit ones: 64 bytes / 4.
typedef std::int32_t Int16 __attribute__((vector_size(64)));
typedef float Float16 __attribute__((vector_size(64)));

// Follows curveEight step by step, with lane choices held in 16-bit masks, one bit per pixel,
// instead of full vectors. A change to the arithmetic in one has to be made in the other and in
// CurveTable::operator().
[[gnu::target(ZR_COLOR_AVX512)]] inline __m512 curveSixteen(const CurveTable& c, __m512 x) {
    const __m512i bits = _mm512_and_si512(_mm512_castps_si512(x), _mm512_set1_epi32(0x7FFFFFFF));
    const __m512 ax = _mm512_castsi512_ps(bits);
    // Unsigned comparisons of the bits of a non-negative float: as signed, since the top bit is 0.
    const __mmask16 low = _mm512_cmplt_epi32_mask(bits, _mm512_set1_epi32(int(CurveTable::kLowBits)));
    const __mmask16 high = _mm512_cmpgt_epi32_mask(bits, _mm512_set1_epi32(int(CurveTable::kHighBits - 1)));
    const __mmask16 inTable = __mmask16(~(low | high));
    // The zeroing mask keeps the gathers inside the table, as the final and does in curveEight.
    const __m512i offset = _mm512_maskz_sub_epi32(inTable, bits, _mm512_set1_epi32(int(CurveTable::kLowBits)));
    // Shifts, conversions and halves in the compiler's vector types: the intrinsics' undefined
    // pass-through operands make this compiler warn.
    const Int16 index = Int16(offset) >> CurveTable::kFractionBits;
    const __m512 fraction = __m512(__builtin_convertvector(Int16(offset) & int(CurveTable::kFractionMask), Float16) *
                                   (1.0f / (1u << CurveTable::kFractionBits)));
    // Each lane's two neighbouring samples in one 64-bit read, then the first and second apart.
    const auto* pairs = reinterpret_cast<const long long*>(c.samples());
    // A gather of 64-bit values fills a 512-bit register with eight, so the sixteen indices are
    // split into two halves.
    const __m256i lowIndex = __m256i(__builtin_shufflevector(index, index, 0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i highIndex = __m256i(__builtin_shufflevector(index, index, 8, 9, 10, 11, 12, 13, 14, 15));
    const __m512 lowPairs =
        _mm512_castsi512_ps(_mm512_mask_i32gather_epi64(_mm512_setzero_si512(), 0xFF, lowIndex, pairs, 4));
    const __m512 highPairs =
        _mm512_castsi512_ps(_mm512_mask_i32gather_epi64(_mm512_setzero_si512(), 0xFF, highIndex, pairs, 4));
    // Indices 0 to 15 pick from lowPairs and 16 to 31 from highPairs. Even positions hold each
    // pair's first sample, odd ones the second. This permute crosses 128-bit lanes, so the pixels
    // come out in order 0 to 15 without a second step.
    const __m512i firsts = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i seconds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512 a = _mm512_permutex2var_ps(lowPairs, firsts, highPairs);
    const __m512 b = _mm512_permutex2var_ps(lowPairs, seconds, highPairs);
    const __m512 inner = _mm512_add_ps(a, _mm512_mul_ps(fraction, _mm512_sub_ps(b, a)));
    const __m512 below = _mm512_add_ps(_mm512_set1_ps(c.zero()), _mm512_mul_ps(ax, _mm512_set1_ps(c.lowSlope())));
    __m512 y = _mm512_mask_blend_ps(low, inner, below);
    if (high != 0) {
        alignas(64) float xs[16], ys[16];
        _mm512_store_ps(xs, ax);
        _mm512_store_ps(ys, y);
        for (int i = 0; i < 16; ++i)
            if (high & (1 << i)) ys[i] = c(xs[i]);
        y = _mm512_load_ps(ys);
    }
    // x < 0 ? −y : y
    const __mmask16 negative = _mm512_cmp_ps_mask(x, _mm512_setzero_ps(), _CMP_LT_OQ);
    return _mm512_mask_xor_ps(y, negative, y, _mm512_set1_ps(-0.0f));
}

struct Sixteen {
    __m512 r, g, b, a;
};

// Pixels 0-7 and 8-15 as (red, green) and (blue, alpha) halves, then whole planes; and back.
[[gnu::target(ZR_COLOR_AVX512)]] inline Sixteen loadSixteen(const float* p) {
    // Each vector holds four pixels, so indices 0, 4, 8, 12 are the reds of the first and 16, 20,
    // 24, 28 those of the second: rg0 becomes r0-r7 then g0-g7. The half permutes then join r0-r7
    // with r8-r15.
    const __m512i redGreen = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const __m512i blueAlpha = _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
    const __m512i lowHalves = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    const __m512i highHalves = _mm512_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
    const __m512 v0 = _mm512_loadu_ps(p), v1 = _mm512_loadu_ps(p + 16);
    const __m512 v2 = _mm512_loadu_ps(p + 32), v3 = _mm512_loadu_ps(p + 48);
    const __m512 rg0 = _mm512_permutex2var_ps(v0, redGreen, v1), ba0 = _mm512_permutex2var_ps(v0, blueAlpha, v1);
    const __m512 rg1 = _mm512_permutex2var_ps(v2, redGreen, v3), ba1 = _mm512_permutex2var_ps(v2, blueAlpha, v3);
    return {_mm512_permutex2var_ps(rg0, lowHalves, rg1), _mm512_permutex2var_ps(rg0, highHalves, rg1),
            _mm512_permutex2var_ps(ba0, lowHalves, ba1), _mm512_permutex2var_ps(ba0, highHalves, ba1)};
}

[[gnu::target(ZR_COLOR_AVX512)]] inline void storeSixteen(float* p, const Sixteen& s) {
    const __m512i lowHalves = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    const __m512i highHalves = _mm512_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
    // In rg0 with ba0, the red, green, blue and alpha of pixel 0 sit at 0, 8, 16 and 24, so
    // firstFour rebuilds pixels 0 to 3 and lastFour pixels 4 to 7; rg1 with ba1 gives 8 to 15.
    const __m512i firstFour = _mm512_setr_epi32(0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27);
    const __m512i lastFour = _mm512_setr_epi32(4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15, 23, 31);
    const __m512 rg0 = _mm512_permutex2var_ps(s.r, lowHalves, s.g), ba0 = _mm512_permutex2var_ps(s.b, lowHalves, s.a);
    const __m512 rg1 = _mm512_permutex2var_ps(s.r, highHalves, s.g), ba1 = _mm512_permutex2var_ps(s.b, highHalves, s.a);
    _mm512_storeu_ps(p, _mm512_permutex2var_ps(rg0, firstFour, ba0));
    _mm512_storeu_ps(p + 16, _mm512_permutex2var_ps(rg0, lastFour, ba0));
    _mm512_storeu_ps(p + 32, _mm512_permutex2var_ps(rg1, firstFour, ba1));
    _mm512_storeu_ps(p + 48, _mm512_permutex2var_ps(rg1, lastFour, ba1));
}

// One matrix row: m0·r + m1·g + m2·b, added left to right.
[[gnu::target(ZR_COLOR_AVX512)]] inline __m512 rowOfSixteen(const float* m, __m512 r, __m512 g, __m512 b) {
    return _mm512_add_ps(
        _mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(m[0]), r), _mm512_mul_ps(_mm512_set1_ps(m[1]), g)),
        _mm512_mul_ps(_mm512_set1_ps(m[2]), b));
}

[[gnu::target(ZR_COLOR_AVX512)]] std::size_t toWorkingSixteen(const CurveTables& curves, const float* m, float* p,
                                                              std::size_t pixels) {
    std::size_t i = 0;
    for (; i + 16 <= pixels; i += 16, p += 64) {
        const Sixteen in = loadSixteen(p);
        const __m512 r = curveSixteen(*curves[0], in.r), g = curveSixteen(*curves[1], in.g),
                     b = curveSixteen(*curves[2], in.b);
        storeSixteen(p, {rowOfSixteen(m, r, g, b), rowOfSixteen(m + 3, r, g, b), rowOfSixteen(m + 6, r, g, b), in.a});
    }
    return i;
}

[[gnu::target(ZR_COLOR_AVX512)]] std::size_t fromWorkingSixteen(const CurveTables& curves, const float* m, float* p,
                                                                std::size_t pixels) {
    std::size_t i = 0;
    for (; i + 16 <= pixels; i += 16, p += 64) {
        const Sixteen in = loadSixteen(p);
        // The whole group was loaded before this store, so each matrix row still sees the old
        // values.
        storeSixteen(p, {curveSixteen(*curves[0], rowOfSixteen(m, in.r, in.g, in.b)),
                         curveSixteen(*curves[1], rowOfSixteen(m + 3, in.r, in.g, in.b)),
                         curveSixteen(*curves[2], rowOfSixteen(m + 6, in.r, in.g, in.b)), in.a});
    }
    return i;
}

// The functions with a target attribute contain instructions that a CPU without them cannot run,
// so the wrappers below ask here first. The comparison relies on the order of the SimdLevel
// values.
bool eightAtATime() { return imaging::simdLevel() >= imaging::SimdLevel::avx2; }
bool sixteenAtATime() { return imaging::simdLevel() == imaging::SimdLevel::avx512; }

// The vector loops the level allows, widest first; returns how many pixels they did.
std::size_t toWorkingInVectors(const CurveTables& curves, const float* m, float* p, std::size_t pixels) {
    const std::size_t sixteens = sixteenAtATime() ? toWorkingSixteen(curves, m, p, pixels) : 0;
    if (!eightAtATime()) return sixteens;
    // The eight-pixel loop starts where the sixteens stopped, four floats per pixel. With both
    // loops in use, 45 pixels split into 32, then 8 in this call, and 5 for the scalar loop.
    return sixteens + toWorkingEight(curves, m, p + 4 * sixteens, pixels - sixteens);
}

std::size_t fromWorkingInVectors(const CurveTables& curves, const float* m, float* p, std::size_t pixels) {
    const std::size_t sixteens = sixteenAtATime() ? fromWorkingSixteen(curves, m, p, pixels) : 0;
    if (!eightAtATime()) return sixteens;
    return sixteens + fromWorkingEight(curves, m, p + 4 * sixteens, pixels - sixteens);
}

}  // namespace

// The three curve pointers must be set: apply() dereferences them without a check.
MatrixShaperToWorking::MatrixShaperToWorking(CurveTables curves, const Matrix3& matrix) : curves_(std::move(curves)) {
    flatten(matrix, m_);
}

void MatrixShaperToWorking::apply(float* p, std::size_t pixels) const {
    const CurveTable& cr = *curves_[0];
    const CurveTable& cg = *curves_[1];
    const CurveTable& cb = *curves_[2];
    const std::size_t done = toWorkingInVectors(curves_, m_, p, pixels);
    p += 4 * done;
    for (std::size_t i = done; i < pixels; ++i, p += 4) {
        // Every output row needs all three decoded values, so they are read before p[0] is
        // overwritten.
        float r = cr(p[0]);
        float g = cg(p[1]);
        float b = cb(p[2]);
        p[0] = m_[0] * r + m_[1] * g + m_[2] * b;
        p[1] = m_[3] * r + m_[4] * g + m_[5] * b;
        p[2] = m_[6] * r + m_[7] * g + m_[8] * b;
    }
}

// The curve tables' vector and scalar readings agree, so either serves for the levels.
bool MatrixShaperToWorking::curvesThenMatrix(const float* levels, std::size_t n, float* curves, float* matrix) const {
    // The output is planar: with n = 256, red fills curves[0] to [255], green starts at 256 and
    // blue at 512. The caller provides room for 3 · n floats there and 9 in matrix.
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < n; ++i) curves[c * n + i] = (*curves_[c])(levels[i]);
    std::copy(m_, m_ + 9, matrix);
    return true;
}

WorkingToMatrixShaper::WorkingToMatrixShaper(CurveTables inverseCurves, const Matrix3& matrix)
    : curves_(std::move(inverseCurves)) {
    flatten(matrix, m_);
}

void WorkingToMatrixShaper::apply(float* p, std::size_t pixels) const {
    const CurveTable& cr = *curves_[0];
    const CurveTable& cg = *curves_[1];
    const CurveTable& cb = *curves_[2];
    const std::size_t done = fromWorkingInVectors(curves_, m_, p, pixels);
    p += 4 * done;
    for (std::size_t i = done; i < pixels; ++i, p += 4) {
        // Copies are needed because p[0] is overwritten before the second row reads the red value.
        float r = p[0];
        float g = p[1];
        float b = p[2];
        p[0] = cr(m_[0] * r + m_[1] * g + m_[2] * b);
        p[1] = cg(m_[3] * r + m_[4] * g + m_[5] * b);
        p[2] = cb(m_[6] * r + m_[7] * g + m_[8] * b);
    }
}

GrayToWorking::GrayToWorking(std::shared_ptr<const CurveTable> curve) : curve_(std::move(curve)) {}

void GrayToWorking::apply(float* p, std::size_t pixels) const {
    const CurveTable& curve = *curve_;
    // Only p[0] is read; whatever green and blue held is replaced, and alpha stays.
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        float y = curve(p[0]);
        p[0] = p[1] = p[2] = y;
    }
}

std::shared_ptr<const LcmsTransform> LcmsTransform::make(void* from, bool fromGray, void* to, bool toGray) {
    // A grey side has one float per pixel, the other four, with alpha as an extra channel. The
    // NOCACHE flag turns off LittleCMS's one-pixel cache, so no result is carried from one pixel
    // to the next.
    cmsHTRANSFORM transform =
        cmsCreateTransform(from, fromGray ? TYPE_GRAY_FLT : TYPE_RGBA_FLT, to, toGray ? TYPE_GRAY_FLT : TYPE_RGBA_FLT,
                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    if (transform == nullptr) return nullptr;
    return std::make_shared<const LcmsTransform>(transform, fromGray, toGray);
}

LcmsTransform::LcmsTransform(void* transform, bool fromGray, bool toGray)
    : transform_(transform), fromGray_(fromGray), toGray_(toGray) {}

// The object owns the handle given to its constructor; nobody else may delete it.
LcmsTransform::~LcmsTransform() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_)); }

void LcmsTransform::apply(float* rgba, std::size_t pixels) const {
    auto transform = static_cast<cmsHTRANSFORM>(transform_);
    if (!fromGray_ && !toGray_) {
        // Same layout on both sides: LittleCMS converts in place and leaves alpha as it is.
        cmsDoTransform(transform, rgba, rgba, cmsUInt32Number(pixels));
        return;
    }
    // Grey and RGBA pixels differ in size, so this path converts through stack buffers, 4 KB and
    // 16 KB for 1024 pixels. A run of 2500 goes in pieces of 1024, 1024 and 452.
    constexpr std::size_t kChunk = 1024;
    float gray[kChunk];
    float color[kChunk * 4];
    for (std::size_t start = 0; start < pixels; start += kChunk) {
        std::size_t count = std::min(kChunk, pixels - start);
        float* p = rgba + start * 4;
        if (fromGray_) {
            for (std::size_t i = 0; i < count; ++i) gray[i] = p[i * 4];
            // The transform is created without the copy-alpha flag, so it does not fill in alpha
            // itself. Alpha has to be in color before the block is copied back, or unset floats
            // would replace it.
            for (std::size_t i = 0; i < count; ++i) color[i * 4 + 3] = p[i * 4 + 3];
            cmsDoTransform(transform, gray, color, cmsUInt32Number(count));
            std::copy(color, color + count * 4, p);
        } else {
            cmsDoTransform(transform, p, gray, cmsUInt32Number(count));
            // The grey result goes into all three colour channels; p[i * 4 + 3] is not written, so
            // alpha survives.
            for (std::size_t i = 0; i < count; ++i) p[i * 4] = p[i * 4 + 1] = p[i * 4 + 2] = gray[i];
        }
    }
}

}  // namespace zr::color
