/*
 * Collects a few facts about an image file into one JSON object: its colour model, its depth and
 * the software that wrote it. readImageFileSoftware goes first and handles HEIF completely through
 * libheif; for other types it asks Exiv2, and for PNG the text chunks as well.
 * readImageFileProperties builds on that result and adds the header facts of JPEG, PNG and TIFF
 * through OpenImageIO. Each step adds to the same object, and both entry points catch standard
 * exceptions, so a step that fails keeps what earlier ones found.
 */
#include "engine/export/ImageFileProperties.h"

#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include "engine/loading/ImageDecoder.h"
#include "engine/loading/ImageProperties.h"
#include "engine/loading/ImageTypeSniffer.h"
#include "engine/loading/OpenImageIO.h"
#include "engine/loading/SourceMetadata.h"

namespace zr::engine {
namespace {

// The bytes 00 00 01 2C give 300. Each byte is widened before its shift, so a top byte of 0x80 or
// more does not overflow a signed int.
std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// The "Software" text of a PNG file (tEXt, or uncompressed iTXt), found by walking the chunks
// without inflating the image data.
std::optional<std::string> pngSoftware(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 8> signature{};
    if (!in.read(reinterpret_cast<char*>(signature.data()), 8) ||
        std::memcmp(signature.data(), "\x89PNG\r\n\x1a\n", 8) != 0) {
        return std::nullopt;
    }
    // The explicit length keeps the zero in the keyword, so a longer keyword that merely begins
    // with "Software" does not match.
    constexpr std::string_view keyword{"Software\0", 9};
    // The bound ends the walk in a file made of endless tiny chunks.
    for (int chunk = 0; chunk < 100000; ++chunk) {
        // Each turn must begin exactly at a chunk's head: four bytes of length, four of type.
        std::array<unsigned char, 8> head{};
        if (!in.read(reinterpret_cast<char*>(head.data()), 8)) return std::nullopt;
        const std::uint32_t length = bigEndian32(head.data());
        const std::string_view type(reinterpret_cast<const char*>(head.data() + 4), 4);
        if (type == "IEND") return std::nullopt;
        // A chunk shorter than the keyword cannot match, and the 1 MiB cap keeps a false length
        // from causing a huge allocation. Chunks that fail the test are skipped by the seek at the
        // loop's end.
        if ((type == "tEXt" || type == "iTXt") && length >= keyword.size() && length < (1u << 20)) {
            std::string data(length, '\0');
            if (!in.read(data.data(), length)) return std::nullopt;
            // Done before the keyword is compared, so that `continue` lands on the next chunk's
            // head.
            in.seekg(4, std::ios::cur);  // CRC
            if (data.compare(0, keyword.size(), keyword) != 0) continue;
            std::string_view rest(data);
            rest.remove_prefix(keyword.size());
            // tEXt has no further fields: all that follows the keyword's zero is the text.
            if (type == "tEXt") return std::string(rest);
            // iTXt: compression flag, method, language tag\0, translated keyword\0, text.
            if (rest.size() < 2 || rest[0] != 0) return std::nullopt;
            rest.remove_prefix(2);
            // One pass for the language tag, one for the translated keyword. Either may be empty,
            // which leaves just its zero to remove; a missing zero means a malformed chunk.
            for (int skip = 0; skip < 2; ++skip) {
                auto end = rest.find('\0');
                if (end == std::string_view::npos) return std::nullopt;
                rest.remove_prefix(end + 1);
            }
            return std::string(rest);
        }
        // The length counts the data alone, so the four CRC bytes are added. A seek beyond the end
        // makes the next read fail, which ends the walk.
        in.seekg(static_cast<std::streamoff>(length) + 4, std::ios::cur);
    }
    return std::nullopt;
}

// `data` must begin at the TIFF header, whose byte order mark decides whether the block can be
// parsed.
std::optional<std::string> exifSoftware(const std::uint8_t* data, std::size_t size) {
    Exiv2::ExifData exif;
    if (Exiv2::ExifParser::decode(exif, data, static_cast<std::uint32_t>(size)) == Exiv2::invalidByteOrder) {
        return std::nullopt;
    }
    auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Software"));
    // A tag of another type is treated as absent, as in readSoftware.
    if (it == exif.end() || it->typeId() != Exiv2::asciiString) return std::nullopt;
    return it->toString();
}

// Each early return keeps the entries already made: a file without Exif still reports its colour
// model and depth.
void readHeif(const std::filesystem::path& file, nlohmann::json& properties) {
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    if (!context || heif_context_read_from_file(context.get(), file.c_str(), nullptr).code != heif_error_Ok) return;
    heif_image_handle* raw = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok) return;
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(raw, heif_image_handle_release);
    properties[imageproperty::colorModel] = imageproperty::colorModelRGB;
    int bits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
    // libheif gives a negative number when the depth is unknown; the entry is then left out.
    if (bits > 0) properties[imageproperty::depth] = bits;

    heif_item_id id = 0;
    // Room for one ID, so only the first Exif block is looked at.
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) != 1) return;
    std::vector<std::uint8_t> item(heif_image_handle_get_metadata_size(handle.get(), id));
    // Four bytes are needed for the offset; the check also keeps the `size() - 4` below from
    // wrapping around.
    if (item.size() < 4 || heif_image_handle_get_metadata(handle.get(), id, item.data()).code != heif_error_Ok) return;
    // The item starts with the offset of the TIFF header after these four bytes.
    std::uint32_t offset = bigEndian32(item.data());
    // In an item of 104 bytes with offset 6, the TIFF header stands at byte 10 and 94 bytes
    // remain. An offset above 100 would point past the end.
    if (offset > item.size() - 4) return;
    if (auto software = exifSoftware(item.data() + 4 + offset, item.size() - 4 - offset)) {
        properties[imageproperty::tiffDictionary][imageproperty::software] = *software;
    }
}

// Null tells readImageFileProperties to leave the header unread.
const char* oiioFormatName(const std::string& type) {
    if (type == imagetype::jpeg) return "jpeg";
    if (type == imagetype::png) return "png";
    if (type == imagetype::tiff) return "tiff";
    return nullptr;
}

void readHeader(const std::filesystem::path& file, const char* format, nlohmann::json& properties) {
    // Comes before openImageIO(), so a file turned away here does not cause the module to be
    // loaded.
    if (unsafeForOpenImageIO(file, format)) return;
    const openimageio::ModuleTable* module = nullptr;
    try {
        module = &openImageIO();
    } catch (const DecoderUnavailable& unavailable) {
        // The header's facts are missing; the software tag is still read.
        logLibraryWarning("openimageio", unavailable.what());
        return;
    }
    openimageio::FileHeaderFacts facts;
    if (!module->readFileHeader(file.c_str(), format, &facts)) return;
    // One or two channels count as grey. This is a first guess, which the CMYK flag and then the
    // photometric value may replace.
    std::string model = facts.channels < 3 ? imageproperty::colorModelGray : imageproperty::colorModelRGB;
    if (facts.cmykJpeg) model = imageproperty::colorModelCMYK;
    // Has the last word, since the channel count cannot tell these models apart: three-channel Lab
    // would pass as RGB. Other values keep the guess.
    switch (facts.photometric) {
        case 0:
        case 1:
            model = imageproperty::colorModelGray;
            break;
        case 5:
            model = imageproperty::colorModelCMYK;
            break;
        case 8:
        case 9:
        case 10:
            model = imageproperty::colorModelLab;
            break;
        default:
            break;
    }
    properties[imageproperty::colorModel] = model;
    // Falls back to the size of the sample type when no bit count is stated: 2 bytes give 16.
    properties[imageproperty::depth] = facts.bitsPerSample > 0 ? facts.bitsPerSample : facts.sampleBytes * 8;
}

void readSoftware(const std::filesystem::path& file, nlohmann::json& properties) {
    // Called before the first use of Exiv2 in this function.
    prepareExiv2();
    auto image = Exiv2::ImageFactory::open(file.string());
    if (!image.get()) return;
    image->readMetadata();
    const auto& exif = image->exifData();
    auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Software"));
    if (it != exif.end() && it->typeId() == Exiv2::asciiString) {
        properties[imageproperty::tiffDictionary][imageproperty::software] = it->toString();
    }
}

}  // namespace

// PNG can yield two entries, one from its text under pngDictionary and one from Exif under
// tiffDictionary. The text is read first, so it survives an exception from Exiv2.
nlohmann::json readImageFileSoftware(const std::filesystem::path& file, const std::string& type) {
    nlohmann::json properties = nlohmann::json::object();
    try {
        if (typeConformsTo(type, imagetype::heif)) {
            readHeif(file, properties);
            return properties;
        }
        if (type == imagetype::png) {
            if (auto software = pngSoftware(file))
                properties[imageproperty::pngDictionary][imageproperty::software] = *software;
        }
        readSoftware(file, properties);
    } catch (const std::exception&) {
        // Unreadable metadata leaves what was read so far.
    }
    return properties;
}

nlohmann::json readImageFileProperties(const std::filesystem::path& file, const std::string& type) {
    nlohmann::json properties = readImageFileSoftware(file, type);
    if (typeConformsTo(type, imagetype::heif)) return properties;  // its header came with it
    // A try of its own: an exception from the header must not cost the caller the software
    // entries.
    try {
        if (const char* format = oiioFormatName(type)) readHeader(file, format, properties);
    } catch (const std::exception&) {
        // The header's facts are missing; the software entries stay.
    }
    return properties;
}

}  // namespace zr::engine
