#include "platform/imaging/detail/AlignedMemory.h"

#include "platform/imaging/Context.h"
#include "platform/imaging/Errors.h"

#include <atomic>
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

struct Pool {
    struct Block {
        void* data;
        std::size_t capacity;
    };
    std::mutex mutex;
    std::vector<Block> blocks;
    std::size_t total = 0;

    // The smallest pooled block that holds `bytes` without wasting more than half; when none
    // fits, the pool is emptied so that it never adds to a peak.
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
        release.swap(blocks);
        total = 0;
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

void freeBlock(void* data) { ::operator delete(data, std::align_val_t(64)); }

} // namespace

std::size_t bytesAllocated() { return gAllocated.load(std::memory_order_relaxed); }

namespace detail {

AlignedMemory::AlignedMemory(std::size_t bytes) {
    if (bytes == 0) return;
    if (bytes >= kPoolMinBlock) {
        std::vector<Pool::Block> release;
        Pool::Block b = pool().take(bytes, release);
        for (const Pool::Block& r : release) freeBlock(r.data);
        if (b.data) {
            data_ = b.data;
            capacity_ = b.capacity;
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
    if (capacity_ < kPoolMinBlock || !pool().give(data_, capacity_)) freeBlock(data_);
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
    for (const Pool::Block& r : release) freeBlock(r.data);
}

} // namespace detail
} // namespace zr::imaging
