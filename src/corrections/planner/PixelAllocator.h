#pragma once
// Storage for the planner's per-pixel arrays. A planner map has millions of pixels and every
// call allocates several such arrays afresh; on 4 KiB pages the first touch of each page
// costs a fault (measured: 0.3 s to zero 72 MB here, 7 ms with 2 MiB pages), so large
// arrays are aligned to 2 MiB and advised to use transparent huge pages.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace zr::corrections {

template <class T>
struct PixelAllocator {
    using value_type = T;
    static constexpr std::size_t hugePage = std::size_t(2) << 20;
    static constexpr std::size_t largeBytes = std::size_t(4) << 20;

    PixelAllocator() = default;
    template <class U>
    PixelAllocator(const PixelAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < largeBytes) return static_cast<T*>(::operator new(bytes));
        const std::size_t rounded = (bytes + hugePage - 1) & ~(hugePage - 1);
        void* p = std::aligned_alloc(hugePage, rounded);
        if (!p) throw std::bad_alloc();
        // Advice only: without huge pages the memory works the same, only slower to touch.
        (void)::madvise(p, rounded, MADV_HUGEPAGE);
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < largeBytes) {
            ::operator delete(p);
        } else {
            std::free(p);
        }
    }

    template <class U>
    bool operator==(const PixelAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using PixelVector = std::vector<T, PixelAllocator<T>>;

}  // namespace zr::corrections
