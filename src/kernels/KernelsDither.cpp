// The dither of 8-bit exports.
#include <immintrin.h>

#include "kernels/KernelFamilies.h"
#include "kernels/PixelPlanes.h"
#include "platform/imaging/SimdLevel.h"

// Always inlined: no wide vector crosses a call, so the ABI note about passing them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zr::kernels {
namespace {

using planes::float8;
using planes::Planes;
using planes::splat8;

// Eight pixels at a time, each lane the per-pixel formula's operations in its order: the
// output pass of an 8-bit export runs this over every pixel.
ZR_INLINE void ditherBody(const imaging::ColorRow& row) {
    const float8 step = splat8(row.scalar(0)), half = splat8(0.5f);
    planes::forEightPixelsOf<2>(row.inputs, row.out, row.width,
                                [&](const Planes& p, const Planes& n) __attribute__((always_inline)) {
                                    const float8 k = step * p.a;
                                    return Planes{p.r + (n.r - half) * k, p.g + (n.g - half) * k,
                                                  p.b + (n.b - half) * k, p.a};
                                });
}

[[gnu::target("avx2")]] void ditherRowAvx2(const imaging::ColorRow& row) { ditherBody(row); }
void ditherRowPlain(const imaging::ColorRow& row) { ditherBody(row); }

// Eight pixels in two registers of sixteen: one two-source permute per register puts red and
// green in one register and blue and alpha in another, a third of the shuffles of the planes
// above. Multiplies and adds stay apart, as above, so each value is the same to the bit; alpha
// passes through under a mask.
[[gnu::target("avx512f,avx512vl,avx512dq,avx2")]] void ditherRowAvx512(const imaging::ColorRow& row) {
    const __m512i toRedGreen = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const __m512i toBlueAlpha = _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
    const __m512i toFirstFour = _mm512_setr_epi32(0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27);
    const __m512i toLastFour = _mm512_setr_epi32(4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15, 23, 31);
    typedef std::int32_t Lanes16 __attribute__((vector_size(64)));
    const Lanes16 upperTwice = {8, 9, 10, 11, 12, 13, 14, 15, 8, 9, 10, 11, 12, 13, 14, 15};
    const float stepValue = row.scalar(0);
    const __m512 step = _mm512_set1_ps(stepValue), half = _mm512_set1_ps(0.5f);
    const float *image = row.inputs[0], *noise = row.inputs[1];
    float* out = row.out;
    int i = 0;
    for (; i + 8 <= row.width; i += 8) {
        const std::ptrdiff_t at = 4 * std::ptrdiff_t(i);
        const __m512 p0 = _mm512_loadu_ps(image + at), p1 = _mm512_loadu_ps(image + at + 16);
        const __m512 n0 = _mm512_loadu_ps(noise + at), n1 = _mm512_loadu_ps(noise + at + 16);
        const __m512 rg = _mm512_permutex2var_ps(p0, toRedGreen, p1), ba = _mm512_permutex2var_ps(p0, toBlueAlpha, p1);
        const __m512 noiseRg = _mm512_permutex2var_ps(n0, toRedGreen, n1);
        const __m512 noiseBa = _mm512_permutex2var_ps(n0, toBlueAlpha, n1);
        // k = step · alpha in both halves.
        const __m512 k = _mm512_mul_ps(step, __m512(__builtin_shuffle(ba, upperTwice)));
        const __m512 outRg = _mm512_add_ps(rg, _mm512_mul_ps(_mm512_sub_ps(noiseRg, half), k));
        const __m512 outBa = _mm512_mask_add_ps(ba, 0x00FF, ba, _mm512_mul_ps(_mm512_sub_ps(noiseBa, half), k));
        _mm512_storeu_ps(out + at, _mm512_permutex2var_ps(outRg, toFirstFour, outBa));
        _mm512_storeu_ps(out + at + 16, _mm512_permutex2var_ps(outRg, toLastFour, outBa));
    }
    for (; i < row.width; ++i) {
        const float *p = image + 4 * i, *n = noise + 4 * i;
        const float k = stepValue * p[3];
        float* o = out + 4 * i;
        o[0] = p[0] + (n[0] - 0.5f) * k;
        o[1] = p[1] + (n[1] - 0.5f) * k;
        o[2] = p[2] + (n[2] - 0.5f) * k;
        o[3] = p[3];
    }
}

}  // namespace

void addDitherKernels(KernelRegistry& r) {
    // Image and noise in [0, 1): one quantisation step of uniform noise centred on 0, scaled by
    // alpha so that premultiplied colour never exceeds its alpha.
    // out = (img.rgb + (noise.rgb − ½) · step · img.a, img.a)
    addColorKernel(r, {"zr_dither", "ii1", "dither"}, [](const imaging::ColorRow& row) {
        const imaging::SimdLevel level = imaging::simdLevel();
        if (level == imaging::SimdLevel::avx512) return ditherRowAvx512(row);
        if (level == imaging::SimdLevel::avx2) return ditherRowAvx2(row);
        ditherRowPlain(row);
    });
}

}  // namespace zr::kernels
