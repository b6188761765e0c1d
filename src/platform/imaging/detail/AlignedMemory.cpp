#include "platform/imaging/detail/AlignedMemory.h"

#include "platform/imaging/Context.h"
#include "platform/imaging/Errors.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace zr::imaging {

namespace {

std::atomic<std::size_t> gAllocated{0};

// Blocks smaller than this come and go through the allocator cheaply.
constexpr std::size_t kPoolMinBlock = std::size_t(1) << 20;
constexpr std::size_t kPoolCapacity = std::size_t(1) << 30;
// Large blocks are whole huge pages: a fresh 70 MB intermediate faulted in 4 KB at a time spent
// about as long in the kernel as its pass spent computing (heal stage, 2579 × 1719 work size).
constexpr std::size_t kHugePage = std::size_t(2) << 20;

struct Pool {
    struct Block {
        void* data;
        std::size_t capacity;
    };
    std::mutex mutex;
    std::vector<Block> blocks; // oldest first
    std::size_t total = 0;

    // The smallest pooled block that holds `bytes` without wasting more than half. When none
    // fits, the oldest blocks go back to the system until as many bytes as are asked for are
    // freed: resident memory then never grows while the pool could pay for a request, so the
    // pool never adds to a peak, and the blocks left stay warm for the next request of their
    // size (renders alternate between a few sizes).
    Block take(std::size_t bytes, std::vector<Block>& release) {
        std::lock_guard lock(mutex);
        std::size_t best = blocks.size();
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const std::size_t c = blocks[i].capacity;
            if (c >= bytes && c <= bytes + bytes / 2 && (best == blocks.size() || c < blocks[best].capacity)) best = i;
        }
        if (best < blocks.size()) {
            Block b = blocks[best];
            blocks.erase(blocks.begin() + std::ptrdiff_t(best));
            total -= b.capacity;
            return b;
        }
        std::size_t freed = 0, n = 0;
        while (n < blocks.size() && freed < bytes) freed += blocks[n++].capacity;
        release.assign(blocks.begin(), blocks.begin() + std::ptrdiff_t(n));
        blocks.erase(blocks.begin(), blocks.begin() + std::ptrdiff_t(n));
        total -= freed;
        return {nullptr, 0};
    }

    bool give(void* data, std::size_t capacity) {
        std::lock_guard lock(mutex);
        if (total + capacity > kPoolCapacity) return false;
        blocks.push_back({data, capacity});
        total += capacity;
        return true;
    }
};

Pool& pool() {
    static Pool* p = new Pool; // never destroyed: blocks may be freed during exit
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
    if (const std::size_t tail = kHugePage - (aligned - start)) ::munmap(reinterpret_cast<void*>(aligned + capacity), tail);
    void* block = reinterpret_cast<void*>(aligned);
    ::madvise(block, capacity, MADV_HUGEPAGE); // advice only: without huge pages the block still works
    return block;
}

void freeBlock(void* data, std::size_t capacity) {
    if (capacity >= kPoolMinBlock) ::munmap(data, capacity);
    else ::operator delete(data, std::align_val_t(64));
}

} // namespace

std::size_t bytesAllocated() { return gAllocated.load(std::memory_order_relaxed); }

namespace detail {

AlignedMemory::AlignedMemory(std::size_t bytes) {
    if (bytes == 0) return;
    if (bytes >= kPoolMinBlock) {
        std::vector<Pool::Block> release;
        Pool::Block b = pool().take(bytes, release);
        for (const Pool::Block& r : release) freeBlock(r.data, r.capacity);
        if (b.data) {
            data_ = b.data;
            capacity_ = b.capacity;
        } else {
            const std::size_t capacity = largeCapacity(bytes);
            data_ = mapLarge(capacity);
            if (!data_) throw AllocationError(bytes);
            capacity_ = capacity;
        }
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
    if (capacity_ < kPoolMinBlock || !pool().give(data_, capacity_)) freeBlock(data_, capacity_);
    data_ = nullptr;
    bytes_ = 0;
    capacity_ = 0;
}

void releasePooledMemory() {
    std::vector<Pool::Block> release;
    {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        release.swap(p.blocks);
        p.total = 0;
    }
    for (const Pool::Block& r : release) freeBlock(r.data, r.capacity);
}

} // namespace detail
} // namespace zr::imaging
