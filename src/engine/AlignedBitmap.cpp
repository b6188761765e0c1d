/*
 * Allocates zeroed pixel memory with padded rows and copies it out with or without the padding.
 * Small blocks come from the heap and large ones from the image layer's pool; the size alone
 * decides which, at allocation and again at release. A shared atomic counter follows the bytes of
 * live bitmaps and of the aligned copies that makeData hands out.
 */
#include "engine/AlignedBitmap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/EngineError.h"
#include "platform/imaging/PixelMemory.h"

namespace zr::engine {
namespace {

std::atomic<std::size_t> heldBytes{0};

// The comparison is strict, so a block of exactly this size comes from the pool. Allocation and
// release must use the same limit, or memory would go back to the wrong allocator.
constexpr std::size_t kLargeBitmap = std::size_t(1) << 20;

// The multiple must not be 0. With 400 and 256 this gives 655 / 256 * 256 = 512; an exact multiple
// stays as it is.
std::size_t roundUp(std::size_t value, std::size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// Zeroed memory aligned to 16 KiB, or null. Large buffers share the image layer's pool (aligned
// to 2 MiB): a read-back of a working-size map faulted in afresh cost more than its render, and
// memory freed by renders is reused instead of held beside it.
std::uint8_t* allocateZeroed(std::size_t size) {
    constexpr std::size_t align = AlignedBitmap::memoryAlignment;
    if (size < kLargeBitmap) {
        void* memory = std::aligned_alloc(align, size);
        if (memory != nullptr) std::memset(memory, 0, size);
        return static_cast<std::uint8_t*>(memory);
    }
    try {
        return static_cast<std::uint8_t*>(imaging::allocatePixelBlock(size, true));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The size must be the rounded one given to allocateZeroed, because it selects the allocator.
void release(std::uint8_t* memory, std::size_t size) {
    if (size < kLargeBitmap) {
        std::free(memory);
    } else {
        imaging::freePixelBlock(memory, size);
    }
}

// Size of an allocation for `bytes`: whole 16 KiB blocks, as aligned_alloc wants.
std::size_t allocationSize(std::size_t bytes) { return roundUp(bytes, AlignedBitmap::memoryAlignment); }

}  // namespace

// A 100 × 10 bitmap of 4 bytes per pixel has 400 packed bytes per row, 512 with padding, 5120 in
// total and one 16384-byte block.
std::shared_ptr<AlignedBitmap> AlignedBitmap::make(int width, int height, int bytesPerPixel) {
    if (width < 1 || height < 1 || bytesPerPixel < 1) return nullptr;
    std::size_t packed = 0, total = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(width), static_cast<std::size_t>(bytesPerPixel), &packed)) {
        throw EngineError::textureAllocation();
    }
    std::size_t rowBytes = roundUp(packed, rowAlignment);
    // The ceiling also keeps the rounding in allocationSize from wrapping around.
    if (__builtin_mul_overflow(rowBytes, static_cast<std::size_t>(height), &total) || total > (std::size_t(1) << 46)) {
        throw EngineError::textureAllocation();
    }
    std::size_t size = allocationSize(total);
    std::uint8_t* base = allocateZeroed(size);
    if (base == nullptr) throw EngineError::textureAllocation();
    return std::shared_ptr<AlignedBitmap>(new AlignedBitmap(width, height, bytesPerPixel, rowBytes, base, size));
}

AlignedBitmap::AlignedBitmap(int width, int height, int bytesPerPixel, std::size_t rowBytes, std::uint8_t* base,
                             std::size_t mapped)
    : width_(width), height_(height), bytesPerPixel_(bytesPerPixel), rowBytes_(rowBytes), base_(base), mapped_(mapped) {
    heldBytes += mapped_;
}

AlignedBitmap::~AlignedBitmap() {
    release(base_, mapped_);
    heldBytes -= mapped_;
}

std::size_t AlignedBitmap::bytesHeld() { return heldBytes.load(); }

void AlignedBitmap::copyPacked(void* destination) const {
    auto* out = static_cast<std::uint8_t*>(destination);
    std::size_t row = packedRowBytes();
    // Source and destination advance by different strides, which is what drops the padding.
    for (int y = 0; y < height_; ++y) std::memcpy(out + y * row, base_ + y * rowBytes_, row);
}

std::vector<std::uint8_t> AlignedBitmap::packedBytes() const {
    std::vector<std::uint8_t> bytes(packedRowBytes() * height_);
    copyPacked(bytes.data());
    return bytes;
}

std::vector<float> AlignedBitmap::floatValues() const {
    std::size_t bytes = packedRowBytes() * height_;
    std::vector<float> values(bytes / sizeof(float));
    if (bytes % sizeof(float) == 0) {
        copyPacked(values.data());
    } else {
        // Not a float bitmap: the whole floats only, never past the vector's end.
        auto packed = packedBytes();
        std::memcpy(values.data(), packed.data(), values.size() * sizeof(float));
    }
    return values;
}

BitmapData AlignedBitmap::makeData() const {
    std::size_t total = rowBytes_ * height_;
    std::size_t size = allocationSize(total);
    if (std::uint8_t* copy = allocateZeroed(size)) {
        std::memcpy(copy, base_, total);
        heldBytes += size;
        // The deleter carries the size, since both release and the counter need it after the
        // bitmap itself may be gone.
        std::shared_ptr<const std::uint8_t> owner(copy, [size](const std::uint8_t* memory) {
            release(const_cast<std::uint8_t*>(memory), size);
            heldBytes -= size;
        });
        return {std::move(owner), total, rowBytes_};
    }
    auto packed = std::make_shared<std::vector<std::uint8_t>>(packedBytes());
    // Shares ownership of the vector but points at its bytes, so the vector lives as long as the
    // data is held.
    std::shared_ptr<const std::uint8_t> owner(packed, packed->data());
    return {std::move(owner), packed->size(), packedRowBytes()};
}

}  // namespace zr::engine
