#pragma once
// Storage for the planner's per-pixel arrays. A planner map has millions of pixels and every
// call allocates several such arrays afresh; on 4 KiB pages the first touch of each page
// costs a fault (measured: 0.3 s to zero 72 MB here, 7 ms with 2 MiB pages), so large
// arrays are aligned to 2 MiB and advised to use transparent huge pages. Freed large arrays
// are kept for the next plan (the arrays of one working size come back every build): a page
// the kernel has to clear afresh still cost 0.6 s for the 214 MB of a 2579 × 1719 plan on a
// shared machine, while memory already in the process is only overwritten.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace zr::corrections {

// Freed large arrays by size (whole huge pages). A request takes a block of its size; when none
// is kept, the oldest blocks are freed until as many bytes as it asks
// for are, so resident memory never grows while the pool could pay for it (the pool never adds
// to a peak). Blocks are plain aligned allocations: one pool may free what another handed out.
// The runtime owns the program's; every array keeps the pool it came from alive.
class PixelBlockPool {
public:
    PixelBlockPool() = default;
    ~PixelBlockPool() {
        for (const auto& [p, bytes] : blocks_) std::free(p);
    }
    PixelBlockPool(const PixelBlockPool&) = delete;
    PixelBlockPool& operator=(const PixelBlockPool&) = delete;

    // The pool of arrays made without one; never destroyed: arrays may be freed during exit.
    static const std::shared_ptr<PixelBlockPool>& shared() {
        static auto* pool = new std::shared_ptr<PixelBlockPool>(std::make_shared<PixelBlockPool>());
        return *pool;
    }

    void* take(std::size_t bytes) {
        std::vector<void*> release;
        void* found = nullptr;
        {
            std::lock_guard lock(mutex_);
            std::size_t best = 0;
            while (best < blocks_.size() && blocks_[best].second != bytes) ++best;
            if (best < blocks_.size()) {
                found = blocks_[best].first;
                total_ -= blocks_[best].second;
                blocks_.erase(blocks_.begin() + std::ptrdiff_t(best));
            } else {
                std::size_t freed = 0, n = 0;
                for (; n < blocks_.size() && freed < bytes; ++n) {
                    freed += blocks_[n].second;
                    release.push_back(blocks_[n].first);
                }
                blocks_.erase(blocks_.begin(), blocks_.begin() + std::ptrdiff_t(n));
                total_ -= freed;
            }
        }
        for (void* p : release) std::free(p);
        return found;
    }

    // Keeps the block unless the pool is full; false: the caller frees it.
    bool give(void* p, std::size_t bytes) {
        std::lock_guard lock(mutex_);
        if (total_ + bytes > kCapacity) return false;
        blocks_.emplace_back(p, bytes);
        total_ += bytes;
        return true;
    }

private:
    static constexpr std::size_t kCapacity = std::size_t(512) << 20;
    std::mutex mutex_;
    std::vector<std::pair<void*, std::size_t>> blocks_;  // oldest first
    std::size_t total_ = 0;
};

template <class T>
struct PixelAllocator {
    using value_type = T;
    static constexpr std::size_t hugePage = std::size_t(2) << 20;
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
        const std::size_t rounded = (bytes + hugePage - 1) & ~(hugePage - 1);
        if (void* kept = pool().take(rounded)) return static_cast<T*>(kept);
        void* p = std::aligned_alloc(hugePage, rounded);
        if (!p) throw std::bad_alloc();
        // Advice only: without huge pages the memory works the same, only slower to touch.
        (void)::madvise(p, rounded, MADV_HUGEPAGE);
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < largeBytes) {
            ::operator delete(p);
        } else if (!pool().give(p, (bytes + hugePage - 1) & ~(hugePage - 1))) {
            std::free(p);
        }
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

}  // namespace zr::corrections
