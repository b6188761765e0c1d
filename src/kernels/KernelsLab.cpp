// CIELab (D65) of the linear working space, scaled as the analysis expects: L = L*/100,
// a = a*/255, b = b*/255. The photograph's colour is unpremultiplied first and the result
// premultiplied by the same alpha, so opaque pixels convert plainly.
#include <array>
#include <cstdint>
#include <cstring>

#include "kernels/KernelFamilies.h"
#include "platform/imaging/SimdLevel.h"

// The eight-pixel helpers below are always inlined, so no wide vector ever crosses a call
// and the ABI note about passing them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zr::kernels {
namespace {

using imaging::ColorRow;
using Matrix = std::array<std::array<double, 3>, 3>;

// Linear sRGB to XYZ, each row divided by the D65 white (the row sums), so that white has
// X = Y = Z = 1 and a = b = 0 exactly.
constexpr Matrix kToXYZ = [] {
    Matrix m = {{{0.4124564, 0.3575761, 0.1804375}, {0.2126729, 0.7151522, 0.0721750}, {0.0193339, 0.1191920, 0.9503041}}};
    for (auto& row : m) {
        const double white = row[0] + row[1] + row[2];
        for (double& v : row) v /= white;
    }
    return m;
}();

constexpr Matrix inverted(const Matrix& m) {
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    return {{{c00 / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det, (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det},
             {c01 / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det, (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det},
             {c02 / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det, (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det}}};
}
constexpr Matrix kFromXYZ = inverted(kToXYZ);

constexpr float kDelta = 6.0f / 29.0f;
constexpr float kEpsilon = kDelta * kDelta * kDelta;
constexpr float kSlope = 1.0f / (3.0f * kDelta * kDelta);
constexpr float kOffset = 4.0f / 29.0f;

// Eight pixels with their channels apart, so every operation serves eight pixels (one AVX
// register; two SSE registers where the processor has no AVX2).
typedef float float8 __attribute__((vector_size(32)));
typedef std::int32_t int8v __attribute__((vector_size(32)));
typedef std::uint32_t uint8v __attribute__((vector_size(32)));

struct Planes {
    float8 c0, c1, c2, alpha;
};

#define ZR_INLINE __attribute__((always_inline)) inline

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

ZR_INLINE void storePlanes(float* p, const Planes& q) {
    const float8 first = __builtin_shuffle(q.c0, q.c1, int8v{0, 8, 1, 9, 2, 10, 3, 11});
    const float8 second = __builtin_shuffle(q.c2, q.alpha, int8v{0, 8, 1, 9, 2, 10, 3, 11});
    const float8 third = __builtin_shuffle(q.c0, q.c1, int8v{4, 12, 5, 13, 6, 14, 7, 15});
    const float8 fourth = __builtin_shuffle(q.c2, q.alpha, int8v{4, 12, 5, 13, 6, 14, 7, 15});
    const float8 v0 = __builtin_shuffle(first, second, int8v{0, 1, 8, 9, 2, 3, 10, 11});
    const float8 v1 = __builtin_shuffle(first, second, int8v{4, 5, 12, 13, 6, 7, 14, 15});
    const float8 v2 = __builtin_shuffle(third, fourth, int8v{0, 1, 8, 9, 2, 3, 10, 11});
    const float8 v3 = __builtin_shuffle(third, fourth, int8v{4, 5, 12, 13, 6, 7, 14, 15});
    std::memcpy(p, &v0, sizeof v0);
    std::memcpy(p + 8, &v1, sizeof v1);
    std::memcpy(p + 16, &v2, sizeof v2);
    std::memcpy(p + 24, &v3, sizeof v3);
}

// The row loop of the Lab kernels: eight pixels at a time, the last few through a padded block.
template <class F>
ZR_INLINE void forEightPixels(const float* in, float* out, int n, F f) {
    int i = 0;
    for (; i + 8 <= n; i += 8) storePlanes(out + 4 * i, f(loadPlanes(in + 4 * i)));
    if (i < n) {
        float block[32] = {};
        std::memcpy(block, in + 4 * i, sizeof(float) * 4 * (n - i));
        storePlanes(block, f(loadPlanes(block)));
        std::memcpy(out + 4 * i, block, sizeof(float) * 4 * (n - i));
    }
}

struct Matrix8 {
    float m[3][3];
};
constexpr Matrix8 narrowed(const Matrix& m) {
    Matrix8 out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.m[i][j] = float(m[i][j]);
    return out;
}

ZR_INLINE Planes times(const Matrix8& m, const Planes& v) {
    return {m.m[0][0] * v.c0 + m.m[0][1] * v.c1 + m.m[0][2] * v.c2, m.m[1][0] * v.c0 + m.m[1][1] * v.c1 + m.m[1][2] * v.c2,
            m.m[2][0] * v.c0 + m.m[2][1] * v.c1 + m.m[2][2] * v.c2, v.alpha};
}

// Cube roots (used where t > 0): a bit-level first guess within a few percent, then two Halley
// steps (cubic convergence) reach float precision.
ZR_INLINE float8 cubeRoot(const float8& t) {
    uint8v bits;
    std::memcpy(&bits, &t, sizeof bits);
    bits = bits / 3u + 709921077u;
    float8 y;
    std::memcpy(&y, &bits, sizeof y);
    for (int i = 0; i < 2; ++i) {
        const float8 y3 = y * y * y;
        y = y * (y3 + 2.0f * t) / (2.0f * y3 + t);
    }
    return y;
}

ZR_INLINE float8 labF(const float8& t) {
    const float8 root = cubeRoot(t > kEpsilon ? t : float8{} + 1.0f);
    return t > kEpsilon ? root : t * kSlope + kOffset;
}
ZR_INLINE float8 labFInverse(const float8& u) { return u > kDelta ? u * u * u : (u - kOffset) * (1.0f / kSlope); }

// Unpremultiplied: colour over alpha, colour 0 where alpha is 0.
ZR_INLINE float8 reciprocalAlpha(const float8& alpha) { return alpha > 0.0f ? 1.0f / alpha : float8{}; }

constexpr Matrix8 kToXYZ8 = narrowed(kToXYZ);
constexpr Matrix8 kFromXYZ8 = narrowed(kFromXYZ);

ZR_INLINE void toLabBody(const float* in, float* out, int n) {
    forEightPixels(in, out, n, [](const Planes& p) __attribute__((always_inline)) {
        const float8 inverse = reciprocalAlpha(p.alpha);
        const Planes xyz = times(kToXYZ8, {p.c0 * inverse, p.c1 * inverse, p.c2 * inverse, p.alpha});
        const float8 fx = labF(xyz.c0), fy = labF(xyz.c1), fz = labF(xyz.c2);
        return Planes{(1.16f * fy - 0.16f) * p.alpha, (500.0f / 255.0f) * (fx - fy) * p.alpha,
                      (200.0f / 255.0f) * (fy - fz) * p.alpha, p.alpha};
    });
}

ZR_INLINE void fromLabBody(const float* in, float* out, int n) {
    forEightPixels(in, out, n, [](const Planes& p) __attribute__((always_inline)) {
        const float8 inverse = reciprocalAlpha(p.alpha);
        const float8 fy = (p.c0 * inverse + 0.16f) * (1.0f / 1.16f);
        const Planes xyz{labFInverse(fy + p.c1 * inverse * (255.0f / 500.0f)), labFInverse(fy),
                         labFInverse(fy - p.c2 * inverse * (255.0f / 200.0f)), p.alpha};
        const Planes rgb = times(kFromXYZ8, xyz);
        return Planes{rgb.c0 * p.alpha, rgb.c1 * p.alpha, rgb.c2 * p.alpha, p.alpha};
    });
}

// One body, compiled twice: the avx2 copy runs where the processor (and the test cap) allow.
[[gnu::target("avx2")]] void toLabRowAvx2(const float* in, float* out, int n) { toLabBody(in, out, n); }
void toLabRowPlain(const float* in, float* out, int n) { toLabBody(in, out, n); }
[[gnu::target("avx2")]] void fromLabRowAvx2(const float* in, float* out, int n) { fromLabBody(in, out, n); }
void fromLabRowPlain(const float* in, float* out, int n) { fromLabBody(in, out, n); }

void toLabRow(const float* in, float* out, int n) {
    if (imaging::simdLevel() >= imaging::SimdLevel::avx2) return toLabRowAvx2(in, out, n);
    toLabRowPlain(in, out, n);
}

void fromLabRow(const float* in, float* out, int n) {
    if (imaging::simdLevel() >= imaging::SimdLevel::avx2) return fromLabRowAvx2(in, out, n);
    fromLabRowPlain(in, out, n);
}

}  // namespace

void addLabKernels(KernelRegistry& r) {
    // c = rgb / a; (fx, fy, fz) = f(M·c / white); out = ((116 fy − 16) / 100, 500 (fx − fy) / 255, 200 (fy − fz) / 255) · a, alpha a
    addColorKernel(r, "zr_to_lab", [](const ColorRow& row) { toLabRow(row.in(0), row.out, row.width); });

    // The inverse of zr_to_lab: Lab / a back to XYZ through f⁻¹, then M⁻¹ to linear sRGB, times a; alpha a
    addColorKernel(r, "zr_from_lab", [](const ColorRow& row) { fromLabRow(row.in(0), row.out, row.width); });
}

}  // namespace zr::kernels
