// CIELab's f(t) and its inverse on eight pixels at a time, shared by the Lab conversions and
// the compose pass, so both give the same bits.
#pragma once

#include <cstring>

#include "kernels/LabConstants.h"
#include "kernels/PixelPlanes.h"

// Always inlined: no wide vector crosses a call, so the ABI note about returning them does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zr::kernels::planes {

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
    const float8 root = cubeRoot(t > lab::kEpsilon ? t : float8{} + 1.0f);
    return t > lab::kEpsilon ? root : t * lab::kSlope + lab::kOffset;
}

ZR_INLINE float8 labFInverse(const float8& u) {
    return u > lab::kDelta ? u * u * u : (u - lab::kOffset) * (1.0f / lab::kSlope);
}

}  // namespace zr::kernels::planes

#pragma GCC diagnostic pop
