#pragma once

#include <cstddef>

namespace zr::imaging {

// Large per-pixel arrays kept outside images (a planner's maps, read-back bitmaps) share the
// layer's pool of freed pixel buffers: what one of them frees, the next render or array reuses
// instead of faulting fresh pages in, and memory pooled by one is never held beside fresh memory
// of the other. Blocks of a megabyte or more are aligned to 2 MiB, smaller ones to 64 bytes.
// With `zeroed` the block reads zero. Throws AllocationError when the memory cannot be had.
void* allocatePixelBlock(std::size_t bytes, bool zeroed);
// A block of fresh pages that read zero, faulted in only where written, that never comes from
// or goes to the pool: for large arrays written round a few places. Pooled pages would have to be
// cleared whole, and a mostly unwritten block given to the pool would stand in for pages it holds.
// Throws AllocationError when the memory cannot be had.
void* mapZeroedPixelBlock(std::size_t bytes);
// Gives a block of mapZeroedPixelBlock back to the system; `bytes` is what it was asked with.
void unmapPixelBlock(void* block, std::size_t bytes) noexcept;
// Gives a block back; `bytes` is what it was allocated with.
void freePixelBlock(void* block, std::size_t bytes) noexcept;

// Bytes of freed buffers the pool keeps for reuse.
std::size_t pooledPixelBytes();

}  // namespace zr::imaging
