#pragma once

#include <cmath>
#include <cstring>

// A four-lane float vector for kernel bodies: one RGBA pixel in one SIMD register, with the
// small set of helpers shader code is written with (min, max, clamp, mix, smoothstep, dot).
namespace zr::imaging {

typedef float float4 __attribute__((vector_size(16)));

inline float4 make4(float r, float g, float b, float a) { return float4{r, g, b, a}; }
inline float4 splat4(float v) { return float4{v, v, v, v}; }

// Unaligned load and store of one pixel.
inline float4 load4(const float* p) {
    float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(float* p, float4 v) { std::memcpy(p, &v, sizeof v); }

inline float4 min4(float4 a, float4 b) { return a < b ? a : b; }
inline float4 max4(float4 a, float4 b) { return a > b ? a : b; }
inline float4 clamp4(float4 v, float lo, float hi) { return min4(max4(v, splat4(lo)), splat4(hi)); }
inline float4 saturate4(float4 v) { return clamp4(v, 0.0f, 1.0f); }
inline float4 abs4(float4 v) { return max4(v, -v); }
inline float4 mix4(float4 a, float4 b, float t) { return a + (b - a) * t; }
inline float4 mix4(float4 a, float4 b, float4 t) { return a + (b - a) * t; }
inline float dot3(float4 a, float4 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float dot4(float4 a, float4 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

inline float saturate(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline float mix(float a, float b, float t) { return a + (b - a) * t; }
inline float smoothstep(float e0, float e1, float x) {
    float t = saturate((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace zr::imaging
