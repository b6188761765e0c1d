#include "platform/imaging/detail/AlignedMemory.h"

#include "platform/imaging/Context.h"
#include "platform/imaging/Errors.h"
#include "platform/imaging/PixelMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace zr::imaging {

namespace {

std::atomic<std::size_t> gAllocated{0};
std::atomic<std::size_t> gFresh{0};
// Bytes of the per-pixel arrays kept outside images (allocatePixelBlock), live now.
std::atomic<std::size_t> gArrays{0};

// Blocks smaller than this come and go through the allocator cheaply.
constexpr std::size_t kPoolMinBlock = std::size_t(1) << 20;
constexpr std::size_t kPoolCapacity = std::size_t(1) << 30;
// Large blocks are whole huge pages: a fresh 70 MB intermediate faulted in 4 KB at a time spent
// about as long in the kernel as its pass spent computing (heal stage, 2579 × 1719 work size).
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Freed large blocks are kept as address ranges, so that a request is served from memory that
// is already faulted in: the smallest range that holds it is split, and neighbouring ranges join
// again when freed. Renders ask for many sizes in turn (70 MB intermediates, 35, 18 and 9 MB
// textures, reduced levels), and a pool of whole blocks of the sizes asked for missed on most
// requests: a cold heal stage faulted in and cleared 8 GB.
struct Pool {
    std::mutex mutex;
    std::map<std::uintptr_t, std::size_t> ranges;  // start → bytes, none adjacent
    std::size_t total = 0;

    // A range for `capacity` bytes (whole huge pages), or null. When no range is large enough,
    // the largest ranges are handed out in `release` until they hold as many bytes as are asked
    // for: the caller moves their pages into a new mapping, so resident memory never grows while
    // the pool could pay for a request (the pool never adds to a peak), and a request larger
    // than any one range still finds its pages faulted in.
    void* take(std::size_t capacity, std::vector<std::pair<std::uintptr_t, std::size_t>>& release) {
        std::lock_guard lock(mutex);
        auto best = ranges.end();
        for (auto it = ranges.begin(); it != ranges.end(); ++it)
            if (it->second >= capacity && (best == ranges.end() || it->second < best->second)) best = it;
        if (best != ranges.end()) {
            const auto [start, size] = *best;
            ranges.erase(best);
            if (size > capacity) ranges.emplace(start + capacity, size - capacity);
            total -= capacity;
            return reinterpret_cast<void*>(start);
        }
        std::size_t freed = 0;
        while (!ranges.empty() && freed < capacity) {
            auto largest = ranges.begin();
            for (auto it = ranges.begin(); it != ranges.end(); ++it)
                if (it->second > largest->second) largest = it;
            freed += largest->second;
            release.push_back(*largest);
            ranges.erase(largest);
        }
        total -= freed;
        return nullptr;
    }

    bool give(void* data, std::size_t capacity) {
        std::lock_guard lock(mutex);
        if (total + capacity > kPoolCapacity) return false;
        std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
        std::size_t size = capacity;
        auto next = ranges.lower_bound(start);
        if (next != ranges.end() && next->first == start + size) {
            size += next->second;
            next = ranges.erase(next);
        }
        if (next != ranges.begin()) {
            auto previous = std::prev(next);
            if (previous->first + previous->second == start) {
                start = previous->first;
                size += previous->second;
                ranges.erase(previous);
            }
        }
        ranges.emplace(start, size);
        total += capacity;
        return true;
    }
};

Pool& pool() {
    static Pool* p = new Pool;  // never destroyed: blocks may be freed during exit
    return *p;
}

// Large blocks are mapped directly, rounded up to whole huge pages.
std::size_t largeCapacity(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// Mapped with a huge page's slack, then trimmed to start on a huge page boundary.
void* mapLarge(std::size_t capacity) {
    void* p = ::mmap(nullptr, capacity + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (aligned > start) ::munmap(p, aligned - start);
    if (const std::size_t tail = kHugePage - (aligned - start))
        ::munmap(reinterpret_cast<void*>(aligned + capacity), tail);
    void* block = reinterpret_cast<void*>(aligned);
    ::madvise(block, capacity, MADV_HUGEPAGE);  // advice only: without huge pages the block still works
    return block;
}

void freeBlock(void* data, std::size_t capacity) {
    if (capacity >= kPoolMinBlock)
        ::munmap(data, capacity);
    else
        ::operator delete(data, std::align_val_t(64));
}

// Moves the pages of pooled pieces to the front of a fresh mapping (page tables move, pixels are
// neither copied nor cleared); what is left of the last piece goes back to the pool, and a piece
// that cannot be moved is freed (its part of the mapping is faulted in as usual).
void gatherPieces(char* base, std::size_t capacity, const std::vector<std::pair<std::uintptr_t, std::size_t>>& pieces) {
    std::size_t offset = 0;
    for (const auto& [start, size] : pieces) {
        const std::size_t n = std::min(size, capacity - offset);
        void* from = reinterpret_cast<void*>(start);
        if (n > 0 && ::mremap(from, n, n, MREMAP_MAYMOVE | MREMAP_FIXED, base + offset) != MAP_FAILED) {
            offset += n;
            if (n < size && !pool().give(reinterpret_cast<void*>(start + n), size - n))
                freeBlock(reinterpret_cast<void*>(start + n), size - n);
        } else {
            freeBlock(from, size);
            // A failed move may have unmapped the destination: map it again.
            if (n > 0) ::mmap(base + offset, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        }
    }
}

// A large block of `capacity` bytes (whole huge pages), from the pool when it can pay for it;
// `fresh` tells whether its pages are new (and so read zero). Null when no memory can be had.
void* takeLarge(std::size_t capacity, bool& fresh) {
    std::vector<std::pair<std::uintptr_t, std::size_t>> pieces;
    void* data = pool().take(capacity, pieces);
    fresh = data == nullptr;
    if (data) return data;
    data = mapLarge(capacity);
    if (!data) {
        for (const auto& [start, size] : pieces) freeBlock(reinterpret_cast<void*>(start), size);
        return nullptr;
    }
    fresh = pieces.empty();
    std::size_t gathered = 0;
    for (const auto& piece : pieces) gathered += piece.second;
    gFresh.fetch_add(capacity - std::min(gathered, capacity), std::memory_order_relaxed);
    gatherPieces(static_cast<char*>(data), capacity, pieces);
    return data;
}

void giveLarge(void* data, std::size_t capacity) {
    if (!pool().give(data, capacity)) freeBlock(data, capacity);
}

}  // namespace

std::size_t bytesAllocated() { return gAllocated.load(std::memory_order_relaxed); }

std::size_t freshPixelBytes() { return gFresh.load(std::memory_order_relaxed); }

std::size_t pixelArrayBytes() { return gArrays.load(std::memory_order_relaxed); }

std::size_t pooledPixelBytes() {
    std::lock_guard lock(pool().mutex);
    return pool().total;
}

void* allocatePixelBlock(std::size_t bytes, bool zeroed) {
    if (bytes == 0) return nullptr;
    if (bytes < kPoolMinBlock) {
        void* p = ::operator new(bytes, std::align_val_t(64), std::nothrow);
        if (!p) throw AllocationError(bytes);
        if (zeroed) std::memset(p, 0, bytes);
        gArrays.fetch_add(bytes, std::memory_order_relaxed);
        return p;
    }
    bool fresh = false;
    void* p = takeLarge(largeCapacity(bytes), fresh);
    if (!p) throw AllocationError(bytes);
    if (zeroed && !fresh) std::memset(p, 0, bytes);
    gArrays.fetch_add(bytes, std::memory_order_relaxed);
    return p;
}

void freePixelBlock(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    gArrays.fetch_sub(bytes, std::memory_order_relaxed);
    if (bytes < kPoolMinBlock)
        ::operator delete(block, std::align_val_t(64));
    else
        giveLarge(block, largeCapacity(bytes));
}

namespace detail {

AlignedMemory::AlignedMemory(std::size_t bytes) {
    if (bytes == 0) return;
    if (bytes >= kPoolMinBlock) {
        const std::size_t capacity = largeCapacity(bytes);
        bool fresh = false;
        data_ = takeLarge(capacity, fresh);
        if (!data_) throw AllocationError(bytes);
        capacity_ = capacity;
    }
    if (!data_) {
        void* p = ::operator new(bytes, std::align_val_t(64), std::nothrow);
        if (!p) throw AllocationError(bytes);
        data_ = p;
        capacity_ = bytes;
    }
    bytes_ = bytes;
    gAllocated.fetch_add(bytes, std::memory_order_relaxed);
}

AlignedMemory::~AlignedMemory() { reset(); }

AlignedMemory::AlignedMemory(AlignedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

AlignedMemory& AlignedMemory::operator=(AlignedMemory&& other) noexcept {
    if (this != &other) {
        reset();
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void AlignedMemory::reset() {
    if (!data_) return;
    gAllocated.fetch_sub(bytes_, std::memory_order_relaxed);
    if (capacity_ < kPoolMinBlock)
        freeBlock(data_, capacity_);
    else
        giveLarge(data_, capacity_);
    data_ = nullptr;
    bytes_ = 0;
    capacity_ = 0;
}

void releasePooledMemory() {
    std::map<std::uintptr_t, std::size_t> release;
    {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        release.swap(p.ranges);
        p.total = 0;
    }
    for (const auto& [start, size] : release) freeBlock(reinterpret_cast<void*>(start), size);
}

}  // namespace detail
}  // namespace zr::imaging
