#pragma once
// An owned CPU pixel buffer: rows padded to 256 bytes, memory aligned to 16 KiB and zeroed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zr::engine {

// A copy of a bitmap's bytes with the stride to read them by.
struct BitmapData {
    std::shared_ptr<const std::uint8_t> bytes;  // owns the memory
    std::size_t size = 0;
    std::size_t stride = 0;
};

class AlignedBitmap {
public:
    static constexpr std::size_t rowAlignment = 256;
    static constexpr std::size_t memoryAlignment = 16384;

    // Null when an argument is below 1. Throws EngineError::textureAllocation when the memory
    // cannot be had (never a silent empty result).
    static std::shared_ptr<AlignedBitmap> make(int width, int height, int bytesPerPixel);

    ~AlignedBitmap();
    AlignedBitmap(const AlignedBitmap&) = delete;
    AlignedBitmap& operator=(const AlignedBitmap&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int bytesPerPixel() const { return bytesPerPixel_; }
    std::size_t rowBytes() const { return rowBytes_; }
    std::uint8_t* base() { return base_; }
    const std::uint8_t* base() const { return base_; }
    std::size_t packedRowBytes() const { return static_cast<std::size_t>(width_) * bytesPerPixel_; }

    // The contents as floats without row padding: width × height × bytesPerPixel / 4 values.
    std::vector<float> floatValues() const;
    // Rows without padding.
    std::vector<std::uint8_t> packedBytes() const;
    // Copies the rows without padding into `destination` (at least width × bytesPerPixel ×
    // height bytes), row after row.
    void copyPacked(void* destination) const;
    // A copy, padding included, in new aligned memory with stride rowBytes; when that memory
    // cannot be had, the packed bytes with stride width × bytesPerPixel.
    BitmapData makeData() const;

    // Bytes held by every live bitmap of the process.
    static std::size_t bytesHeld();

private:
    AlignedBitmap(int width, int height, int bytesPerPixel, std::size_t rowBytes, std::uint8_t* base,
                  std::size_t mapped);

    int width_;
    int height_;
    int bytesPerPixel_;
    std::size_t rowBytes_;
    std::uint8_t* base_;
    std::size_t mapped_;  // bytes of the allocation
};

}  // namespace zr::engine
