#pragma once

#include <cstddef>

namespace zr::imaging {

// Large per-pixel arrays kept outside images (a planner's maps, read-back bitmaps) share the
// layer's pool of freed pixel buffers: what one of them frees, the next render or array reuses
// instead of faulting fresh pages in, and memory pooled by one is never held beside fresh memory
// of the other. Blocks of a megabyte or more are aligned to 2 MiB, smaller ones to 64 bytes.
// With `zeroed` the block reads zero. Throws AllocationError when the memory cannot be had.
void* allocatePixelBlock(std::size_t bytes, bool zeroed);
// A block whose bytes from `reused` on read zero (pages mapped afresh and not yet touched); those
// before it may hold what an earlier user left. Lets a caller that wants zeros clear only what
// needs it, across its own cores, and leave fresh pages unfaulted until written.
struct PixelBlock {
    void* data = nullptr;
    std::size_t reused = 0;
};
PixelBlock takePixelBlock(std::size_t bytes);
// Gives a block back; `bytes` is what it was allocated with.
void freePixelBlock(void* block, std::size_t bytes) noexcept;

// Bytes of freed buffers the pool keeps for reuse.
std::size_t pooledPixelBytes();

}  // namespace zr::imaging
