#pragma once
// std::vector storage for per-pixel arrays kept outside images: large arrays come from and go back
// to the layer's pool of pixel buffers (memory already faulted in, where there is some), and
// resizing leaves the elements unset, so an array a render or a parallel loop fills is never
// first cleared on one thread.
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/imaging/PixelMemory.h"

namespace zr::imaging {

// Where large per-pixel arrays (a planner's maps, read-back bitmaps) come from and go back to:
// the image layer's pool of pixel buffers, which the renders before and after a plan share, so
// arrays freed after a plan are the next render's intermediates (and the other way round)
// instead of memory kept aside for the next build. Kept as a type so that callers may still
// hand one to a plan.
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
    void* take(std::size_t bytes) { return allocatePixelBlock(bytes, false); }
    void give(void* p, std::size_t bytes) noexcept { freePixelBlock(p, bytes); }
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
    PixelAllocator(const PixelAllocator<U>& other) noexcept : pool_(other.pool_), heap_(other.heap_) {}

    // Arrays from the heap alone, uncleared all the same: for arrays a cache keeps between
    // builds, which would otherwise hold the pool's memory away from the renders and plans.
    static PixelAllocator heap() noexcept {
        PixelAllocator allocator;
        allocator.heap_ = true;
        return allocator;
    }

    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (heap_ || bytes < largeBytes) return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(pool().take(bytes));
    }

    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (heap_ || bytes < largeBytes) {
            ::operator delete(p);
        } else {
            pool().give(p, bytes);
        }
    }

    // Elements are default-initialised: an array of millions of trivial elements is filled
    // across the cores by its user, not one element at a time here. A resize leaves them unset.
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    // Any pool may take back any block; the heap only its own.
    template <class U>
    bool operator==(const PixelAllocator<U>& other) const noexcept {
        return heap_ == other.heap_;
    }

private:
    template <class U>
    friend struct PixelAllocator;

    PixelBlockPool& pool() const { return pool_ ? *pool_ : *PixelBlockPool::shared(); }

    std::shared_ptr<PixelBlockPool> pool_;
    bool heap_ = false;
};

template <class T>
using PixelVector = std::vector<T, PixelAllocator<T>>;

}  // namespace zr::imaging
