/*
 * Holds a 3×3 matrix with its inverse, product and tolerance comparison; the operations return new
 * matrices and leave their operands unchanged.
 */
#pragma once
// A 3×3 matrix of doubles for colour conversions (row-major, applied to column vectors).
#include <cmath>

namespace zr::color {

struct Matrix3 {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    double determinant() const {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    }
    // The limit is absolute, not relative to the entries: a uniform scale of 1e-5 has determinant
    // 1e-15 and counts as singular.
    bool isInvertible() const { return std::fabs(determinant()) > 1e-12; }

    // Divides the transposed cofactors by the determinant, so check isInvertible() first; a zero
    // determinant gives infinities or NaN. For diag(2, 4, 5) the determinant is 40 and r.m[0][0]
    // is 20 / 40 = 0.5.
    Matrix3 inverted() const {
        double d = determinant();
        Matrix3 r;
        r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / d;
        r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / d;
        r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / d;
        r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / d;
        r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / d;
        r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / d;
        r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / d;
        r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / d;
        r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / d;
        return r;
    }

    // this · other
    Matrix3 multiplied(const Matrix3& other) const {
        Matrix3 r;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                r.m[i][j] = m[i][0] * other.m[0][j] + m[i][1] * other.m[1][j] + m[i][2] * other.m[2][j];
            }
        }
        return r;
    }

    bool nearlyEquals(const Matrix3& other, double tolerance) const {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                if (std::fabs(m[i][j] - other.m[i][j]) > tolerance) return false;
            }
        }
        return true;
    }

    // Compares with a default-built matrix, whose initialiser is the identity.
    bool isIdentity(double tolerance) const { return nearlyEquals(Matrix3{}, tolerance); }
};

}  // namespace zr::color
