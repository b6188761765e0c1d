// CIELab (D65) of the linear working space, scaled as the analysis expects: L = L*/100,
// a = a*/255, b = b*/255. The photograph's colour is unpremultiplied first and the result
// premultiplied by the same alpha, so opaque pixels convert plainly.
#include <array>
#include <cstdint>
#include <cstring>

#include "kernels/KernelFamilies.h"
#include "kernels/LabConstants.h"
#include "kernels/LabPlanes.h"
#include "kernels/PixelPlanes.h"
#include "platform/imaging/SimdLevel.h"

// The eight-pixel helpers below are always inlined, so no wide vector ever crosses a call
// and the ABI note about passing them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zr::kernels {
namespace {

using imaging::ColorRow;
using lab::kDelta;
using lab::kEpsilon;
using lab::kOffset;
using lab::kSlope;

using planes::float8;
using planes::int8v;
using planes::labF;
using planes::labFInverse;
using planes::loadPlanes;
using planes::Planes;
using planes::storePlanes;

using planes::forEightPixels;

using Matrix8 = lab::FloatMatrix;

ZR_INLINE Planes times(const Matrix8& m, const Planes& v) {
    return {m.m[0][0] * v.r + m.m[0][1] * v.g + m.m[0][2] * v.b, m.m[1][0] * v.r + m.m[1][1] * v.g + m.m[1][2] * v.b,
            m.m[2][0] * v.r + m.m[2][1] * v.g + m.m[2][2] * v.b, v.a};
}

// Unpremultiplied: colour over alpha, colour 0 where alpha is 0.
ZR_INLINE float8 reciprocalAlpha(const float8& alpha) { return alpha > 0.0f ? 1.0f / alpha : float8{}; }

constexpr Matrix8 kToXYZ8 = lab::narrowed(lab::kToXYZ);
constexpr Matrix8 kFromXYZ8 = lab::narrowed(lab::kFromXYZ);

ZR_INLINE void toLabBody(const float* in, float* out, int n) {
    forEightPixels(
        in, out, n, [](const Planes& p) __attribute__((always_inline)) {
            const float8 inverse = reciprocalAlpha(p.a);
            const Planes xyz = times(kToXYZ8, {p.r * inverse, p.g * inverse, p.b * inverse, p.a});
            const float8 fx = labF(xyz.r), fy = labF(xyz.g), fz = labF(xyz.b);
            return Planes{(1.16f * fy - 0.16f) * p.a, (500.0f / 255.0f) * (fx - fy) * p.a,
                          (200.0f / 255.0f) * (fy - fz) * p.a, p.a};
        });
}

ZR_INLINE void fromLabBody(const float* in, float* out, int n) {
    forEightPixels(
        in, out, n, [](const Planes& p) __attribute__((always_inline)) {
            const float8 inverse = reciprocalAlpha(p.a);
            const float8 fy = (p.r * inverse + 0.16f) * (1.0f / 1.16f);
            const Planes xyz{labFInverse(fy + p.g * inverse * (255.0f / 500.0f)), labFInverse(fy),
                             labFInverse(fy - p.b * inverse * (255.0f / 200.0f)), p.a};
            const Planes rgb = times(kFromXYZ8, xyz);
            return Planes{rgb.r * p.a, rgb.g * p.a, rgb.b * p.a, p.a};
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
    // c = rgb / a; (fx, fy, fz) = f(M·c / white); out = ((116 fy − 16) / 100, 500 (fx − fy) / 255, 200 (fy − fz) / 255)
    // · a, alpha a
    addColorKernel(r, {"zr_to_lab", "i"}, [](const ColorRow& row) { toLabRow(row.in(0), row.out, row.width); });

    // The inverse of zr_to_lab: Lab / a back to XYZ through f⁻¹, then M⁻¹ to linear sRGB, times a; alpha a
    addColorKernel(r, {"zr_from_lab", "i"}, [](const ColorRow& row) { fromLabRow(row.in(0), row.out, row.width); });
}

}  // namespace zr::kernels
