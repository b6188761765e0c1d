#pragma once
// Eight RGBA pixels with their channels apart, so every operation serves eight pixels (one AVX
// register; two SSE registers where the processor has no AVX2). Shared by the kernel families
// whose row loops work on planes.
#include <cstdint>
#include <cstring>
#include <utility>

#define ZR_INLINE __attribute__((always_inline)) inline

namespace zr::kernels::planes {

typedef float float8 __attribute__((vector_size(32)));
typedef std::int32_t int8v __attribute__((vector_size(32)));
typedef std::uint32_t uint8v __attribute__((vector_size(32)));

struct Planes {
    float8 r, g, b, a;
};

// Eight interleaved RGBA pixels in, four planes out, by shuffles.
ZR_INLINE Planes loadPlanes(const float* p) {
    float8 v0, v1, v2, v3;
    std::memcpy(&v0, p, sizeof v0);
    std::memcpy(&v1, p + 8, sizeof v1);
    std::memcpy(&v2, p + 16, sizeof v2);
    std::memcpy(&v3, p + 24, sizeof v3);
    const float8 lowFirst = __builtin_shuffle(v0, v1, int8v{0, 4, 8, 12, 1, 5, 9, 13});
    const float8 lowSecond = __builtin_shuffle(v0, v1, int8v{2, 6, 10, 14, 3, 7, 11, 15});
    const float8 highFirst = __builtin_shuffle(v2, v3, int8v{0, 4, 8, 12, 1, 5, 9, 13});
    const float8 highSecond = __builtin_shuffle(v2, v3, int8v{2, 6, 10, 14, 3, 7, 11, 15});
    return {__builtin_shuffle(lowFirst, highFirst, int8v{0, 1, 2, 3, 8, 9, 10, 11}),
            __builtin_shuffle(lowFirst, highFirst, int8v{4, 5, 6, 7, 12, 13, 14, 15}),
            __builtin_shuffle(lowSecond, highSecond, int8v{0, 1, 2, 3, 8, 9, 10, 11}),
            __builtin_shuffle(lowSecond, highSecond, int8v{4, 5, 6, 7, 12, 13, 14, 15})};
}

// Four planes back to eight interleaved RGBA pixels.
ZR_INLINE void storePlanes(float* p, const Planes& q) {
    const float8 first = __builtin_shuffle(q.r, q.g, int8v{0, 8, 1, 9, 2, 10, 3, 11});
    const float8 second = __builtin_shuffle(q.b, q.a, int8v{0, 8, 1, 9, 2, 10, 3, 11});
    const float8 third = __builtin_shuffle(q.r, q.g, int8v{4, 12, 5, 13, 6, 14, 7, 15});
    const float8 fourth = __builtin_shuffle(q.b, q.a, int8v{4, 12, 5, 13, 6, 14, 7, 15});
    const float8 v0 = __builtin_shuffle(first, second, int8v{0, 1, 8, 9, 2, 3, 10, 11});
    const float8 v1 = __builtin_shuffle(first, second, int8v{4, 5, 12, 13, 6, 7, 14, 15});
    const float8 v2 = __builtin_shuffle(third, fourth, int8v{0, 1, 8, 9, 2, 3, 10, 11});
    const float8 v3 = __builtin_shuffle(third, fourth, int8v{4, 5, 12, 13, 6, 7, 14, 15});
    std::memcpy(p, &v0, sizeof v0);
    std::memcpy(p + 8, &v1, sizeof v1);
    std::memcpy(p + 16, &v2, sizeof v2);
    std::memcpy(p + 24, &v3, sizeof v3);
}

// Always inlined: no wide vector crosses a call, so the ABI note about returning one does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
ZR_INLINE float8 splat8(float v) { return float8{} + v; }
#pragma GCC diagnostic pop

// The row loop of an N-input kernel on planes: f(Planes...) gives eight output pixels; the last
// few go through padded blocks (their padding lanes are computed and dropped).
template <int N, class F>
ZR_INLINE void forEightPixelsOf(const float* const* in, float* out, int n, F&& f) {
    [&]<std::size_t... K>(std::index_sequence<K...>) __attribute__((always_inline)) {
        int i = 0;
        for (; i + 8 <= n; i += 8) storePlanes(out + 4 * i, f(loadPlanes(in[K] + 4 * i)...));
        if (i < n) {
            const std::size_t bytes = sizeof(float) * 4 * std::size_t(n - i);
            float blocks[N][32] = {};
            ((std::memcpy(blocks[K], in[K] + 4 * i, bytes)), ...);
            float block[32];
            storePlanes(block, f(loadPlanes(blocks[K])...));
            std::memcpy(out + 4 * i, block, bytes);
        }
    }(std::make_index_sequence<N>{});
}

// The same for one input.
template <class F>
ZR_INLINE void forEightPixels(const float* in, float* out, int n, F f) {
    const float* inputs[1] = {in};
    forEightPixelsOf<1>(inputs, out, n, f);
}

}  // namespace zr::kernels::planes
