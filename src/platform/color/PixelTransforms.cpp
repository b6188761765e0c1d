#include "platform/color/PixelTransforms.h"

#include <immintrin.h>
#include <lcms2.h>

#include <algorithm>

#include "platform/imaging/SimdLevel.h"

namespace zr::color {
namespace {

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
    const __m256i high = _mm256_cmpgt_epi32(bits, _mm256_set1_epi32(int(CurveTable::kHighBits - 1)));
    const __m256i inTable = _mm256_andnot_si256(_mm256_or_si256(low, high), _mm256_set1_epi32(-1));
    const __m256i offset = _mm256_and_si256(_mm256_sub_epi32(bits, _mm256_set1_epi32(int(CurveTable::kLowBits))), inTable);
    const __m256i index = _mm256_srli_epi32(offset, CurveTable::kFractionBits);
    const __m256 fraction =
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(offset, _mm256_set1_epi32(int(CurveTable::kFractionMask)))),
                      _mm256_set1_ps(1.0f / (1u << CurveTable::kFractionBits)));
    // Each lane's two neighbouring samples in one 64-bit read, then the first and second apart.
    const auto* pairs = reinterpret_cast<const long long*>(c.samples());
    const __m256 low4 = _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_castsi256_si128(index), 4));
    const __m256 high4 = _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_extracti128_si256(index, 1), 4));
    const __m256 a = _mm256_castpd_ps(
        _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(low4, high4, _MM_SHUFFLE(2, 0, 2, 0))), 0xD8));
    const __m256 b = _mm256_castpd_ps(
        _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(low4, high4, _MM_SHUFFLE(3, 1, 3, 1))), 0xD8));
    const __m256 inner = _mm256_add_ps(a, _mm256_mul_ps(fraction, _mm256_sub_ps(b, a)));
    const __m256 below = _mm256_add_ps(_mm256_set1_ps(c.zero()), _mm256_mul_ps(ax, _mm256_set1_ps(c.lowSlope())));
    __m256 y = _mm256_blendv_ps(inner, below, _mm256_castsi256_ps(low));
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
    return _mm256_blendv_ps(y, _mm256_xor_ps(y, sign), negative);
}

// The channels of eight RGBA pixels apart (in the order 0, 2, 4, 6, 1, 3, 5, 7, which the
// per-lane work does not mind), and back: the same four shuffles both ways.
struct Eight {
    __m256 r, g, b, a;
};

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
    for (; i + 8 <= pixels; i += 8, p += 32) {
        const Eight in = loadEight(p);
        const __m256 r = curveEight(*curves[0], in.r), g = curveEight(*curves[1], in.g),
                     b = curveEight(*curves[2], in.b);
        storeEight(p, {rowOf(m, r, g, b), rowOf(m + 3, r, g, b), rowOf(m + 6, r, g, b), in.a});
    }
    return i;
}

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

bool eightAtATime() { return imaging::simdLevel() >= imaging::SimdLevel::avx2; }

}  // namespace

MatrixShaperToWorking::MatrixShaperToWorking(CurveTables curves, const Matrix3& matrix) : curves_(std::move(curves)) {
    flatten(matrix, m_);
}

void MatrixShaperToWorking::apply(float* p, std::size_t pixels) const {
    const CurveTable& cr = *curves_[0];
    const CurveTable& cg = *curves_[1];
    const CurveTable& cb = *curves_[2];
    const std::size_t done = eightAtATime() ? toWorkingEight(curves_, m_, p, pixels) : 0;
    p += 4 * done;
    for (std::size_t i = done; i < pixels; ++i, p += 4) {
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
    const std::size_t done = eightAtATime() ? fromWorkingEight(curves_, m_, p, pixels) : 0;
    p += 4 * done;
    for (std::size_t i = done; i < pixels; ++i, p += 4) {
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
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        float y = curve(p[0]);
        p[0] = p[1] = p[2] = y;
    }
}

std::shared_ptr<const LcmsTransform> LcmsTransform::make(void* from, bool fromGray, void* to, bool toGray) {
    cmsHTRANSFORM transform =
        cmsCreateTransform(from, fromGray ? TYPE_GRAY_FLT : TYPE_RGBA_FLT, to, toGray ? TYPE_GRAY_FLT : TYPE_RGBA_FLT,
                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    if (transform == nullptr) return nullptr;
    return std::make_shared<const LcmsTransform>(transform, fromGray, toGray);
}

LcmsTransform::LcmsTransform(void* transform, bool fromGray, bool toGray)
    : transform_(transform), fromGray_(fromGray), toGray_(toGray) {}

LcmsTransform::~LcmsTransform() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_)); }

void LcmsTransform::apply(float* rgba, std::size_t pixels) const {
    auto transform = static_cast<cmsHTRANSFORM>(transform_);
    if (!fromGray_ && !toGray_) {
        // Same layout on both sides: LittleCMS converts in place and leaves alpha as it is.
        cmsDoTransform(transform, rgba, rgba, cmsUInt32Number(pixels));
        return;
    }
    constexpr std::size_t kChunk = 1024;
    float gray[kChunk];
    float color[kChunk * 4];
    for (std::size_t start = 0; start < pixels; start += kChunk) {
        std::size_t count = std::min(kChunk, pixels - start);
        float* p = rgba + start * 4;
        if (fromGray_) {
            for (std::size_t i = 0; i < count; ++i) gray[i] = p[i * 4];
            for (std::size_t i = 0; i < count; ++i) color[i * 4 + 3] = p[i * 4 + 3];
            cmsDoTransform(transform, gray, color, cmsUInt32Number(count));
            std::copy(color, color + count * 4, p);
        } else {
            cmsDoTransform(transform, p, gray, cmsUInt32Number(count));
            for (std::size_t i = 0; i < count; ++i) p[i * 4] = p[i * 4 + 1] = p[i * 4 + 2] = gray[i];
        }
    }
}

}  // namespace zr::color
