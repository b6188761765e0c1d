#pragma once
// Storage for the planner's per-pixel arrays. A planner map has millions of pixels and every
// call allocates several such arrays afresh; on 4 KiB pages the first touch of each page
// costs a fault (measured: 0.3 s to zero 72 MB here, 7 ms with 2 MiB pages), so large
// arrays come from the image layer's pool of huge-page buffers. Freed large arrays go back to it:
// a page the kernel has to clear afresh still cost 0.6 s for the 214 MB of a 2579 × 1719 plan on
// a shared machine, while memory already in the process is only overwritten, and a pool of the
// planner's own held 320 MB beside the renders' buffers at the heal stage's peak.
#include <cstddef>
#include <cstdint>

#include "platform/imaging/PixelVector.h"

namespace zr::corrections {

using imaging::PixelAllocator;
using imaging::PixelBlockPool;
using imaging::PixelVector;

// `count` copies of `value`, as assign makes them, written across the cores.
void assignAcrossCores(PixelVector<float>& vector, std::size_t count, float value);
void assignAcrossCores(PixelVector<std::int32_t>& vector, std::size_t count, std::int32_t value);
void assignAcrossCores(PixelVector<std::uint16_t>& vector, std::size_t count, std::uint16_t value);
void assignAcrossCores(PixelVector<std::uint8_t>& vector, std::size_t count, std::uint8_t value);

}  // namespace zr::corrections
