#pragma once
// What the kernels that convert to and from CIELab share: the linear working space's matrix to
// XYZ with each row divided by the D65 white (so white has X = Y = Z = 1 and a = b = 0 exactly),
// its inverse, and the joints of the Lab curve. Lab is scaled L = L*/100, a = a*/255, b = b*/255.
#include <array>

namespace zr::kernels::lab {

using Matrix = std::array<std::array<double, 3>, 3>;
struct FloatMatrix {
    float m[3][3];
};

constexpr Matrix kToXYZ = [] {
    Matrix m = {
        {{0.4124564, 0.3575761, 0.1804375}, {0.2126729, 0.7151522, 0.0721750}, {0.0193339, 0.1191920, 0.9503041}}};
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
    return {
        {{c00 / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det, (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det},
         {c01 / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det, (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det},
         {c02 / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det, (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det}}};
}
constexpr Matrix kFromXYZ = inverted(kToXYZ);

constexpr FloatMatrix narrowed(const Matrix& m) {
    FloatMatrix out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.m[i][j] = float(m[i][j]);
    return out;
}

// f(t) = t^(1/3) above kEpsilon, t·kSlope + kOffset below; kDelta = f(kEpsilon).
constexpr float kDelta = 6.0f / 29.0f;
constexpr float kEpsilon = kDelta * kDelta * kDelta;
constexpr float kSlope = 1.0f / (3.0f * kDelta * kDelta);
constexpr float kOffset = 4.0f / 29.0f;

}  // namespace zr::kernels::lab
