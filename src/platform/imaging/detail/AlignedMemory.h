#pragma once

#include <cstddef>

namespace zr::imaging::detail {

// Owned, 64-byte aligned memory counted in bytesAllocated(). Throws AllocationError when the
// memory cannot be had.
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
};

} // namespace zr::imaging::detail
