// CIELab (D65) of the linear working space, scaled as the analysis expects: L = L*/100,
// a = a*/255, b = b*/255. The photograph's colour is unpremultiplied first and the result
// premultiplied by the same alpha, so opaque pixels convert plainly.
#include <array>
#include <cstdint>
#include <cstring>

#include "kernels/KernelFamilies.h"

namespace zr::kernels {
namespace {

using imaging::ColorRow;
using imaging::float4;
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

struct Rows {
    float4 r0, r1, r2;
};
constexpr Rows rowsOf(const Matrix& m) {
    return {float4{float(m[0][0]), float(m[0][1]), float(m[0][2]), 0}, float4{float(m[1][0]), float(m[1][1]), float(m[1][2]), 0},
            float4{float(m[2][0]), float(m[2][1]), float(m[2][2]), 0}};
}

constexpr float kDelta = 6.0f / 29.0f;
constexpr float kEpsilon = kDelta * kDelta * kDelta;
constexpr float kSlope = 1.0f / (3.0f * kDelta * kDelta);
constexpr float kOffset = 4.0f / 29.0f;

// Cube root of t > 0: a bit-level first guess within a few percent, then two Halley steps
// (cubic convergence) reach float precision without a library call, so the loop stays inline.
inline float cubeRoot(float t) {
    std::uint32_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    bits = bits / 3 + 709921077u;
    float y;
    std::memcpy(&y, &bits, sizeof y);
    for (int i = 0; i < 2; ++i) {
        const float y3 = y * y * y;
        y = y * (y3 + 2.0f * t) / (2.0f * y3 + t);
    }
    return y;
}

inline float labF(float t) { return t > kEpsilon ? cubeRoot(t) : t * kSlope + kOffset; }
inline float labFInverse(float u) { return u > kDelta ? u * u * u : (u - kOffset) / kSlope; }

inline float reciprocalAlpha(float alpha) { return alpha > 0.0f ? 1.0f / alpha : 0.0f; }

}  // namespace

void addLabKernels(KernelRegistry& r) {
    // c = rgb / a; (fx, fy, fz) = f(M·c / white); out = ((116 fy − 16) / 100, 500 (fx − fy) / 255, 200 (fy − fz) / 255) · a, alpha a
    addColorKernel(r, "zr_to_lab", [](const ColorRow& row) {
        static constexpr Rows m = rowsOf(kToXYZ);
        imaging::forEachPixel<1>(row, [](float4 p) {
            const float alpha = p[3];
            const float4 c = p * reciprocalAlpha(alpha);
            const float fx = labF(imaging::dot3(m.r0, c));
            const float fy = labF(imaging::dot3(m.r1, c));
            const float fz = labF(imaging::dot3(m.r2, c));
            const float4 lab = {(116.0f * fy - 16.0f) / 100.0f, 500.0f * (fx - fy) / 255.0f, 200.0f * (fy - fz) / 255.0f, 1.0f};
            return lab * alpha;
        });
    });

    // The inverse of zr_to_lab: Lab / a back to XYZ through f⁻¹, then M⁻¹ to linear sRGB, times a; alpha a
    addColorKernel(r, "zr_from_lab", [](const ColorRow& row) {
        static constexpr Rows m = rowsOf(kFromXYZ);
        imaging::forEachPixel<1>(row, [](float4 p) {
            const float alpha = p[3];
            const float4 lab = p * reciprocalAlpha(alpha);
            const float fy = (lab[0] * 100.0f + 16.0f) / 116.0f;
            const float4 xyz = {labFInverse(fy + lab[1] * (255.0f / 500.0f)), labFInverse(fy),
                                labFInverse(fy - lab[2] * (255.0f / 200.0f)), 0.0f};
            const float4 rgb = {imaging::dot3(m.r0, xyz), imaging::dot3(m.r1, xyz), imaging::dot3(m.r2, xyz), 1.0f};
            return rgb * alpha;
        });
    });
}

}  // namespace zr::kernels
