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
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/imaging/PixelMemory.h"

namespace zr::corrections {

// Where a planner's large arrays come from and go back to: the image layer's pool of pixel
// buffers, which the renders before and after a plan share, so arrays freed after a plan are the
// next render's intermediates (and the other way round) instead of memory kept aside for the
// next build. Kept as a type so that callers may still hand one to a plan.
class PixelBlockPool {
public:
    PixelBlockPool() = default;
    PixelBlockPool(const PixelBlockPool&) = delete;
    PixelBlockPool& operator=(const PixelBlockPool&) = delete;

    // The pool of arrays made without one; never destroyed: arrays may be freed during exit.
    static const std::shared_ptr<PixelBlockPool>& shared() {
        static auto* pool = new std::shared_ptr<PixelBlockPool>(std::make_shared<PixelBlockPool>());
        return *pool;
    }

    // Throws std::bad_alloc when the memory cannot be had.
    void* take(std::size_t bytes) { return imaging::allocatePixelBlock(bytes, false); }
    void give(void* p, std::size_t bytes) noexcept { imaging::freePixelBlock(p, bytes); }
};

template <class T>
struct PixelAllocator {
    using value_type = T;
    static constexpr std::size_t largeBytes = std::size_t(4) << 20;

    // The arrays travel with their allocator, so each is given back to a pool it may go to.
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    // Null: PixelBlockPool::shared().
    PixelAllocator() = default;
    explicit PixelAllocator(std::shared_ptr<PixelBlockPool> pool) noexcept : pool_(std::move(pool)) {}
    template <class U>
    PixelAllocator(const PixelAllocator<U>& other) noexcept : pool_(other.pool_) {}

    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < largeBytes) return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(pool().take(bytes));
    }

    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < largeBytes) {
            ::operator delete(p);
        } else {
            pool().give(p, bytes);
        }
    }

    // Elements are default-initialised: an array of millions of trivial elements is set across
    // the cores by assignAcrossCores, not one element at a time here. A resize leaves them unset.
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    // Any pool may take back any block.
    template <class U>
    bool operator==(const PixelAllocator<U>&) const noexcept {
        return true;
    }

private:
    template <class U>
    friend struct PixelAllocator;

    PixelBlockPool& pool() const { return pool_ ? *pool_ : *PixelBlockPool::shared(); }

    std::shared_ptr<PixelBlockPool> pool_;
};

template <class T>
using PixelVector = std::vector<T, PixelAllocator<T>>;

// `count` copies of `value`, as assign makes them, written across the cores.
void assignAcrossCores(PixelVector<float>& vector, std::size_t count, float value);
void assignAcrossCores(PixelVector<std::int32_t>& vector, std::size_t count, std::int32_t value);
void assignAcrossCores(PixelVector<std::uint16_t>& vector, std::size_t count, std::uint16_t value);
void assignAcrossCores(PixelVector<std::uint8_t>& vector, std::size_t count, std::uint8_t value);

}  // namespace zr::corrections
