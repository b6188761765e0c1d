#pragma once

#include <cstddef>

namespace zr::imaging::detail {

// Owned, 64-byte aligned pixel memory counted in bytesAllocated(). Throws AllocationError
// when the memory cannot be had. Large blocks go back to a small pool when freed: renders of
// the same size reuse them instead of faulting fresh pages in (the pool is emptied whenever a
// request does not fit it, so it never adds to a peak; see releasePooledMemory).
class AlignedMemory {
public:
    AlignedMemory() = default;
    explicit AlignedMemory(std::size_t bytes);
    ~AlignedMemory();
    AlignedMemory(AlignedMemory&& other) noexcept;
    AlignedMemory& operator=(AlignedMemory&& other) noexcept;
    AlignedMemory(const AlignedMemory&) = delete;
    AlignedMemory& operator=(const AlignedMemory&) = delete;

    void* data() const { return data_; }
    std::size_t size() const { return bytes_; }
    void reset();

private:
    void* data_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t capacity_ = 0;
};

// Frees every pooled block.
void releasePooledMemory();

}  // namespace zr::imaging::detail
