#include "platform/imaging/Filters.h"
#include "platform/imaging/SimdLevel.h"

#include "platform/imaging/detail/Node.h"
#include "platform/imaging/detail/VectorLanes.h"

#include <immintrin.h>

// Always inlined: no wide vector crosses a call, so the ABI note about passing them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zr::imaging {

using namespace detail;

namespace {

inline std::uint64_t mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ULL;
constexpr float kUnit = 1.0f / 16777216.0f;  // 24 bits per value

// Pixel i: a = mix64(rowKey ^ uint32(x + i)), b = mix64(a + golden); RGB = the top and the
// low 24 bits of a, then the top of b, as fractions of 2^24. Alpha is 1: the dither reads only
// the colour, so no time goes into a fourth value.
void noiseSpanPlain(std::uint64_t rowKey, int x, int width, float* out) {
    for (int i = 0; i < width; ++i) {
        const std::uint64_t a = mix64(rowKey ^ std::uint32_t(x + i));
        const std::uint64_t b = mix64(a + kGolden);
        store4(out + 4 * i,
               make4(float(a >> 40) * kUnit, float((a >> 8) & 0xFFFFFF) * kUnit, float(b >> 40) * kUnit, 1.0f));
    }
}

// The same eight pixels at a time with 64-bit lanes: the mixing was most of a dithered
// export's output pass. Every value has 24 bits, so its float and the scaling are exact.
typedef std::uint64_t u64x8 __attribute__((vector_size(64)));
typedef std::uint32_t u32x8 __attribute__((vector_size(32)));
typedef float f32x8 __attribute__((vector_size(32)));

[[gnu::target(ZR_AVX512), gnu::always_inline]] inline u64x8 mix64x8(u64x8 z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
[[gnu::target(ZR_AVX512)]] inline __m256 unitFloats(u64x8 v) {
    return __m256(__builtin_convertvector(v, f32x8) * kUnit);
}
[[gnu::target(ZR_AVX512)]] void noiseSpanAvx512(std::uint64_t rowKey, int x, int width, float* out) {
    const u32x8 lanes = {0, 1, 2, 3, 4, 5, 6, 7};
    const __m512i firstFour = _mm512_setr_epi32(0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27);
    const __m512i lastFour = _mm512_setr_epi32(4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15, 23, 31);
    int i = 0;
    for (; i + 8 <= width; i += 8) {
        // uint32(x + i + lane), widened without sign.
        const u32x8 column = std::uint32_t(x + i) + lanes;
        const u64x8 a = mix64x8(rowKey ^ __builtin_convertvector(column, u64x8));
        const u64x8 b = mix64x8(a + kGolden);
        // Red and green in one register, blue and alpha in another, then one two-source
        // permute per four RGBA pixels.
        const __m512 rg = _mm512_insertf32x8(_mm512_castps256_ps512(unitFloats(a >> 40)),
                                             unitFloats((a >> 8) & 0xFFFFFF), 1);
        const __m512 ba = _mm512_insertf32x8(_mm512_castps256_ps512(unitFloats(b >> 40)), _mm256_set1_ps(1.0f), 1);
        float* o = out + 4 * i;
        _mm512_storeu_ps(o, _mm512_permutex2var_ps(rg, firstFour, ba));
        _mm512_storeu_ps(o + 16, _mm512_permutex2var_ps(rg, lastFour, ba));
    }
    noiseSpanPlain(rowKey, x + i, width - i, out + 4 * i);
}

class RandomNoiseNode final : public SourceNode {
public:
    explicit RandomNoiseNode(std::uint64_t seed) : SourceNode(Rect::infinite()), seed_(mix64(seed + kGolden)) {}
    const char* name() const override { return "random noise"; }
    void computeSpan(int x, int y, int width, float* out) const override {
        const std::uint64_t rowKey = seed_ ^ (std::uint64_t(std::uint32_t(y)) << 32);
        if (simdLevel() == SimdLevel::avx512)
            noiseSpanAvx512(rowKey, x, width, out);
        else
            noiseSpanPlain(rowKey, x, width, out);
    }

private:
    std::uint64_t seed_;
};

}  // namespace

Image randomNoise(std::uint64_t seed) { return Image(std::make_shared<RandomNoiseNode>(seed)); }

}  // namespace zr::imaging
