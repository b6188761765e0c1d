#pragma once
// The scalar helpers of the kernel bodies (std::min, std::max, std::clamp, saturate,
// smoothstep) on eight pixels at a time, each lane giving the scalar helper's result to the bit:
// the same comparisons pick the same operand and the same operations run in the same order.
// With them a colour kernel written per pixel runs on planes and keeps its values.
#include "kernels/PixelPlanes.h"
#include "platform/imaging/Kernel.h"

// Always inlined: no wide vector crosses a call, so the ABI note about returning them does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zr::kernels::planes {

// std::max(a, b): b where a < b, else a.
ZR_INLINE float8 max8(const float8& a, const float8& b) { return a < b ? b : a; }
// std::min(a, b): b where b < a, else a.
ZR_INLINE float8 min8(const float8& a, const float8& b) { return b < a ? b : a; }
// std::clamp(v, lo, hi) as libstdc++ has it: min(max(v, lo), hi).
ZR_INLINE float8 clamp8(const float8& v, const float8& lo, const float8& hi) { return min8(max8(v, lo), hi); }
// imaging::saturate: 0 below 0, 1 above 1.
ZR_INLINE float8 saturate8(const float8& v) {
    const float8 zero{}, one = splat8(1.0f);
    return v < zero ? zero : (v > one ? one : v);
}
// imaging::smoothstep.
ZR_INLINE float8 smoothstep8(const float8& e0, const float8& e1, const float8& x) {
    const float8 t = saturate8((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// The row loop of an N-input colour kernel on planes.
template <int N, class F>
ZR_INLINE void forEightPixelsOfRow(const imaging::ColorRow& row, F&& f) {
    forEightPixelsOf<N>(row.inputs, row.out, row.width, f);
}

}  // namespace zr::kernels::planes

#pragma GCC diagnostic pop
