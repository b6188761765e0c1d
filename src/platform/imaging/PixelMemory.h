#pragma once

#include <cstddef>

namespace zr::imaging {

// Large per-pixel arrays kept outside images (a planner's maps, read-back bitmaps) share the
// layer's pool of freed pixel buffers: what one of them frees, the next render or array reuses
// instead of faulting fresh pages in, and memory pooled by one is never held beside fresh memory
// of the other. Blocks of a megabyte or more are aligned to 2 MiB, smaller ones to 64 bytes.
// With `zeroed` the block reads zero. Throws AllocationError when the memory cannot be had.
void* allocatePixelBlock(std::size_t bytes, bool zeroed);
// Gives a block back; `bytes` is what it was allocated with.
void freePixelBlock(void* block, std::size_t bytes) noexcept;

// Bytes of freed buffers the pool keeps for reuse.
std::size_t pooledPixelBytes();
// Bytes of blocks given out by allocatePixelBlock and not yet freed.
std::size_t pixelArrayBytes();
// Bytes of large blocks mapped afresh since the start (their pages fault in when first touched).
std::size_t freshPixelBytes();

}  // namespace zr::imaging
