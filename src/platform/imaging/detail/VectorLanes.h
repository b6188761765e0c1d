#pragma once

#include <cstddef>
#include <cstring>

// Float vectors of 4, 8 or 16 lanes for loops compiled once per instruction set (SimdLevel.h)
// and chosen at run time. The helpers are always inlined, also without optimisation: a call
// passing a vector between code of different targets would disagree on the ABI.
namespace zr::imaging::detail {

// Vectors are passed only between functions of the same target (see above).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

#define ZR_AVX512 "avx512f,avx512vl,avx512bw,avx512dq,avx2,fma"
#define ZR_AVX2 "avx2,fma"

template <int L>
struct VecOf;
template <>
struct VecOf<4> {
    typedef float type __attribute__((vector_size(16)));
};
template <>
struct VecOf<8> {
    typedef float type __attribute__((vector_size(32)));
};
template <>
struct VecOf<16> {
    typedef float type __attribute__((vector_size(64)));
};

template <class V>
[[gnu::always_inline]] inline V loadV(const float* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
[[gnu::always_inline]] inline void storeV(float* p, V v) {
    std::memcpy(p, &v, sizeof v);
}
// The first n floats, zeros after.
template <class V>
[[gnu::always_inline]] inline V loadPartial(const float* p, int n) {
    float lanes[sizeof(V) / sizeof(float)] = {};
    std::memcpy(lanes, p, sizeof(float) * std::size_t(n));
    return loadV<V>(lanes);
}
template <class V>
[[gnu::always_inline]] inline void storePartial(float* p, V v, int n) {
    float lanes[sizeof(V) / sizeof(float)];
    storeV(lanes, v);
    std::memcpy(p, lanes, sizeof(float) * std::size_t(n));
}

#pragma GCC diagnostic pop

}  // namespace zr::imaging::detail
