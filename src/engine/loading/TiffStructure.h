#pragma once
// Reading the directory structure of TIFF-shaped data: TIFF and raw files, and the Exif
// block of JPEG, PNG and HEIC files. Every read is bounded and checked, so crafted or cut
// files give "nothing found", never a read out of bounds.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zr::engine {

// Random access to the bytes of a file or of a block in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Copies up to `count` bytes from `offset`; returns how many were copied.
    virtual std::size_t readAt(std::uint64_t offset, void* out, std::size_t count) const = 0;

    bool readExactly(std::uint64_t offset, void* out, std::size_t count) const {
        return readAt(offset, out, count) == count;
    }
};

class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t readAt(std::uint64_t offset, void* out, std::size_t count) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

class FileByteSource final : public ByteSource {
public:
    explicit FileByteSource(const std::filesystem::path& path);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The open regular file (-1 when none); a later read by name goes through /proc to it.
    int descriptor() const { return fd_; }
    std::uint64_t size() const override { return size_; }
    std::size_t readAt(std::uint64_t offset, void* out, std::size_t count) const override;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

namespace tifftag {
inline constexpr std::uint16_t imageWidth = 256;
inline constexpr std::uint16_t imageLength = 257;
inline constexpr std::uint16_t bitsPerSample = 258;
inline constexpr std::uint16_t compression = 259;
inline constexpr std::uint16_t photometric = 262;
inline constexpr std::uint16_t imageDescription = 270;
inline constexpr std::uint16_t make = 271;
inline constexpr std::uint16_t model = 272;
inline constexpr std::uint16_t orientation = 274;
inline constexpr std::uint16_t samplesPerPixel = 277;
inline constexpr std::uint16_t software = 305;
inline constexpr std::uint16_t dateTime = 306;
inline constexpr std::uint16_t artist = 315;
inline constexpr std::uint16_t subIFDs = 330;
inline constexpr std::uint16_t copyright = 33432;
inline constexpr std::uint16_t exifIFD = 34665;
inline constexpr std::uint16_t dngVersion = 50706;
}  // namespace tifftag

// One TIFF structure starting at `base` within the source (0 for a TIFF file; the start of
// the TIFF header inside an Exif block). Classic TIFF and BigTIFF (64-bit offsets and counts).
class TiffStructure {
public:
    struct Entry {
        std::uint16_t tag = 0;
        std::uint16_t type = 0;
        std::uint64_t count = 0;
        std::uint64_t valueOffset = 0;  // absolute offset of the value in the source
    };
    using Directory = std::vector<Entry>;

    TiffStructure(const ByteSource& source, std::uint64_t base = 0);

    // A readable header: "II" or "MM" and a 16-bit magic number (42 for TIFF, 43 for BigTIFF;
    // raw formats use their own).
    bool isValid() const { return valid_; }
    std::uint16_t magic() const { return magic_; }
    bool isBigTiff() const { return big_; }
    bool littleEndian() const { return little_; }
    std::uint64_t firstDirectoryOffset() const { return first_; }

    // The directory at `offset` (relative to base); empty when it cannot be read. `next`
    // receives the offset of the following directory (0 at the end).
    Directory readDirectory(std::uint64_t offset, std::uint64_t* next = nullptr) const;

    static const Entry* find(const Directory& directory, std::uint16_t tag);
    // BYTE, SHORT, LONG, LONG8 or IFD values as unsigned integers (at most `limit` of them).
    std::vector<std::uint64_t> integers(const Entry& entry, std::size_t limit = 64) const;
    std::optional<std::uint64_t> integer(const Directory& directory, std::uint16_t tag) const;
    // An ASCII value without its trailing NULs and blanks.
    std::optional<std::string> text(const Directory& directory, std::uint16_t tag) const;
    // RATIONAL or SRATIONAL values as doubles.
    std::optional<double> rational(const Directory& directory, std::uint16_t tag) const;

private:
    std::uint16_t u16(const std::uint8_t* p) const;
    std::uint32_t u32(const std::uint8_t* p) const;
    std::uint64_t u64(const std::uint8_t* p) const;

    const ByteSource& source_;
    std::uint64_t base_;
    bool valid_ = false;
    bool little_ = true;
    bool big_ = false;
    std::uint16_t magic_ = 0;
    std::uint64_t first_ = 0;
};

}  // namespace zr::engine
