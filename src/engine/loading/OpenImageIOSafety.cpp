// What OpenImageIO must not be given: files whose lengths or embedded profile would make it
// read or allocate past their data.
#include <algorithm>
#include <optional>
#include <string_view>

#include "engine/loading/ImageDecoder.h"
#include "engine/loading/LoadedImage.h"
#include "engine/loading/PhotoshopStructure.h"
#include "engine/loading/TiffStructure.h"

namespace zr::engine {
namespace {

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

std::vector<std::uint8_t> readBytes(const ByteSource& source, std::uint64_t at, std::uint64_t length) {
    if (length == 0 || length > source.size()) return {};
    std::vector<std::uint8_t> bytes(length);
    if (!source.readExactly(at, bytes.data(), bytes.size())) return {};
    return bytes;
}

// The ICC profile of a TIFF's first directory; empty when there is none or it cannot be read.
std::vector<std::uint8_t> tiffProfile(const ByteSource& source) {
    TiffStructure tiff(source);
    auto directory = tiff.readDirectory(tiff.firstDirectoryOffset());
    const TiffStructure::Entry* entry = TiffStructure::find(directory, 34675);
    if (entry == nullptr || (entry->type != 1 && entry->type != 7)) return {};
    return readBytes(source, entry->valueOffset, entry->count);
}

}  // namespace

// OpenImageIO 2.4 trusts lengths inside an embedded profile when it describes it: a "text" or
// "desc" tag shorter than its own header, or a multi-language text whose name lies outside the
// profile, makes it read far past the data. Such a profile is damaged and its file is refused
// before the library parses it.
bool iccProfileIsIntact(const std::vector<std::uint8_t>& icc) {
    const std::uint64_t size = icc.size();
    if (size == 0) return true;
    if (size < 132) return false;
    const std::uint64_t count = bigEndian32(&icc[128]);
    for (std::uint64_t i = 0; i < count && 132 + 12 * (i + 1) <= size; ++i) {
        const std::uint8_t* entry = &icc[132 + 12 * i];
        const std::uint64_t offset = bigEndian32(entry + 4);
        const std::uint64_t length = bigEndian32(entry + 8);
        if (offset + std::max<std::uint64_t>(4, length) > size) return false;
        std::string_view type(reinterpret_cast<const char*>(&icc[offset]), 4);
        if ((type == "text" && length < 8) || (type == "desc" && length < 12)) return false;
        if (type != "mluc") continue;
        // Records of 12 bytes (language, country, length, offset from the tag) after a 16-byte head.
        if (length < 16 || bigEndian32(&icc[offset + 12]) != 12) return false;
        const std::uint64_t records = bigEndian32(&icc[offset + 8]);
        for (std::uint64_t r = 0; r < records; ++r) {
            const std::uint64_t record = offset + 16 + 12 * r;
            if (record + 12 > size) return false;
            if (offset + bigEndian32(&icc[record + 8]) + bigEndian32(&icc[record + 4]) > size) return false;
        }
    }
    return true;
}

std::optional<std::string> unsafeForOpenImageIO(const std::filesystem::path& path, const std::string& format) {
    FileByteSource source(path);
    std::vector<std::uint8_t> icc;
    if (format == "tiff") icc = tiffProfile(source);
    if (format == "psd") {
        PhotoshopCheck check = checkPhotoshopStructure(source, LoadedImage::maximumPixels);
        if (!check.structure) return check.problem;
        for (const PhotoshopResource& resource : check.structure->resources) {
            if (resource.id == 1039) icc = readBytes(source, resource.at, resource.length);
        }
    }
    if (!iccProfileIsIntact(icc)) return "damaged ICC profile";
    return std::nullopt;
}

}  // namespace zr::engine
