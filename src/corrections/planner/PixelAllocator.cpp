/*
 * Fills a per-pixel array in two steps, sizing it without writing the elements and then storing
 * the value from parallel tasks, with one template behind the public overloads.
 */
#include "corrections/planner/PixelAllocator.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace zr::corrections {
namespace {

template <class T>
void fillAcrossCores(PixelVector<T>& vector, std::size_t count, T value) {
    // Emptied first, so a resize that has to grow the storage carries no old elements over.
    vector.clear();
    vector.resize(count);  // unset: the allocator default-initialises
    T* data = vector.data();
    // A range of 262144 elements or fewer is not split, so small arrays are filled in one piece.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, std::size_t(1) << 18),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          std::fill(data + range.begin(), data + range.end(), value);
                      });
}

}  // namespace

// The template is local to this source, so another element type needs its own overload here and in
// the header.
void assignAcrossCores(PixelVector<float>& vector, std::size_t count, float value) {
    fillAcrossCores(vector, count, value);
}
void assignAcrossCores(PixelVector<std::int32_t>& vector, std::size_t count, std::int32_t value) {
    fillAcrossCores(vector, count, value);
}
void assignAcrossCores(PixelVector<std::uint16_t>& vector, std::size_t count, std::uint16_t value) {
    fillAcrossCores(vector, count, value);
}
void assignAcrossCores(PixelVector<std::uint8_t>& vector, std::size_t count, std::uint8_t value) {
    fillAcrossCores(vector, count, value);
}

}  // namespace zr::corrections
