/*
 * Tells the type of an image from its first 256 bytes and, for TIFF containers, from their
 * directories, and reads size and orientation from a header without decoding pixels.
 * sniffImageType tries the signatures in a fixed order and hands TIFF-like files to sniffTiff; the
 * type string it returns is what probeImageHeader uses to choose a parser. All reading goes
 * through a ByteSource, so a file and a block of memory take the same path, and no state is kept
 * between calls.
 */
#include "engine/loading/ImageTypeSniffer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string_view>

namespace zr::engine {
namespace {

// The length is tested before the comparison, so a signature longer than the bytes read is a
// mismatch and not a read past them.
bool startsWith(const std::uint8_t* head, std::size_t size, std::string_view magic, std::size_t at = 0) {
    return size >= at + magic.size() && std::memcmp(head + at, magic.data(), magic.size()) == 0;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The raw type of a camera maker's TIFF-based files.
std::string rawTypeOfMake(const std::string& make) {
    // These are lower-case prefixes of the make, so "NIKON CORPORATION" is found under "nikon".
    // The first match wins: an entry that begins with another entry's text would have to stand
    // before it.
    static constexpr std::array<std::pair<std::string_view, const char*>, 15> makers{{
        {"nikon", imagetype::nef},
        {"sony", imagetype::arw},
        {"pentax", imagetype::pef},
        {"ricoh", imagetype::pef},
        {"samsung", imagetype::srw},
        {"hasselblad", imagetype::threeFR},
        {"phase one", imagetype::iiq},
        {"seiko epson", imagetype::erf},
        {"epson", imagetype::erf},
        {"leaf", imagetype::mos},
        {"kodak", imagetype::kdc},
        {"eastman kodak", imagetype::kdc},
        {"canon", imagetype::cr2},
        {"olympus", imagetype::orf},
        {"fujifilm", imagetype::raf},
    }};
    std::string name = lower(make);
    for (const auto& [prefix, type] : makers) {
        if (name.rfind(prefix, 0) == 0) return type;
    }
    // An unknown or empty make still gives a raw type, the general one.
    return imagetype::cameraRaw;
}

// Compression schemes found only in camera sensor data (Sony, Epson, Samsung, Nikon,
// Kodak, Pentax).
bool isRawCompression(std::uint64_t compression) {
    switch (compression) {
        case 32767:
        case 32769:
        case 32770:
        case 32867:
        case 34713:
        case 65000:
        case 65535:
            return true;
        default:
            return false;
    }
}

// A directory of sensor data: a colour filter array or linear raw, or raw-only compression.
bool holdsSensorData(const TiffStructure& tiff, const TiffStructure::Directory& directory) {
    auto photometric = tiff.integer(directory, tifftag::photometric);
    if (photometric && (*photometric == 32803 || *photometric == 34892)) return true;
    auto compression = tiff.integer(directory, tifftag::compression);
    return compression && isRawCompression(*compression);
}

// The strongest marks decide first: the magic number, the CR2 mark at byte 8, then a DNG version
// in a directory reached by the walk. When none of these is found, sensor data makes the file raw
// and the make names its type. A file without sensor data is a plain TIFF whatever its make, so an
// ordinary TIFF exported by a camera maker's program stays one.
std::string sniffTiff(const ByteSource& source, const std::uint8_t* head, std::size_t size) {
    TiffStructure tiff(source);
    if (tiff.magic() == 0x4F52 || tiff.magic() == 0x5352) return imagetype::orf;  // "IIRO", "IIRS"
    if (tiff.magic() == 0x0055) return imagetype::rw2;                            // "IIU\0"
    if (startsWith(head, size, "CR", 8) && tiff.littleEndian()) return imagetype::cr2;

    // The main directory chain and the sub-directories it names, bounded against loops.
    constexpr int kMaxDirectories = 16;
    // A stack of directory offsets still to visit; the visited ones move to the list below, whose
    // length also limits the walk.
    std::vector<std::uint64_t> pending{tiff.firstDirectoryOffset()};
    std::vector<std::uint64_t> seen;
    std::optional<std::string> make;
    bool sensorData = false;
    while (!pending.empty() && int(seen.size()) < kMaxDirectories) {
        std::uint64_t offset = pending.back();
        pending.pop_back();
        // Offset 0 ends a chain, and an offset met before would send the walk round in a loop.
        if (offset == 0 || std::find(seen.begin(), seen.end(), offset) != seen.end()) continue;
        seen.push_back(offset);
        std::uint64_t next = 0;
        TiffStructure::Directory directory = tiff.readDirectory(offset, &next);
        if (directory.empty()) continue;
        // A DNG version settles the type at once, even if an earlier directory already held sensor
        // data.
        if (TiffStructure::find(directory, tifftag::dngVersion) != nullptr) return imagetype::dng;
        // The first make found stays; later directories do not replace it.
        if (!make) make = tiff.text(directory, tifftag::make);
        sensorData = sensorData || holdsSensorData(tiff, directory);
        if (const auto* sub = TiffStructure::find(directory, tifftag::subIFDs)) {
            for (std::uint64_t child : tiff.integers(*sub, 8)) pending.push_back(child);
        }
        // Pushed last and so taken first: the main chain is followed before the sub-directories,
        // which matters because the walk stops after 16 directories.
        pending.push_back(next);
    }
    if (sensorData) return rawTypeOfMake(make.value_or(""));
    return imagetype::tiff;
}

// ISO base media files: the brands of the "ftyp" box tell HEIC, HEIF, AVIF and Canon's CR3.
std::optional<std::string> sniffIsoMedia(const std::uint8_t* head, std::size_t size) {
    if (!startsWith(head, size, "ftyp", 4)) return std::nullopt;
    std::uint32_t boxSize = std::uint32_t(head[0]) << 24 | std::uint32_t(head[1]) << 16 | std::uint32_t(head[2]) << 8 |
                            std::uint32_t(head[3]);
    // The brands end with the box or with the bytes read, whichever comes first. A box size below
    // 16 counts as 16, which leaves the major brand at byte 8 and no others; a size of 24 gives
    // the brands at 8, 16 and 20. Bytes 12 to 15 hold a version number and are passed over.
    std::size_t end = std::min<std::size_t>(size, boxSize < 16 ? 16 : boxSize);
    std::vector<std::string_view> brands;
    if (end >= 12) brands.emplace_back(reinterpret_cast<const char*>(head + 8), 4);
    for (std::size_t at = 16; at + 4 <= end; at += 4) brands.emplace_back(reinterpret_cast<const char*>(head + at), 4);
    auto has = [&](std::initializer_list<std::string_view> wanted) {
        return std::any_of(brands.begin(), brands.end(), [&](std::string_view brand) {
            return std::find(wanted.begin(), wanted.end(), brand) != wanted.end();
        });
    };
    // From the most specific brand to the most general: a file that lists both "mif1" and "heic"
    // has to come out as HEIC, so the general HEIF brands are asked for last.
    if (has({"crx "})) return imagetype::cr3;
    if (has({"heic", "heix", "heim", "heis", "hevc", "hevx"})) return imagetype::heic;
    if (has({"avif", "avis"})) return imagetype::avif;
    if (has({"mif1", "msf1"})) return imagetype::heif;
    return std::nullopt;
}

// Two letters are a weak signature, so the header length at byte 14 must also be one of the listed
// values.
bool isBmp(const std::uint8_t* head, std::size_t size) {
    if (!startsWith(head, size, "BM") || size < 18) return false;
    std::uint32_t dibSize = head[14] | head[15] << 8 | head[16] << 16 | std::uint32_t(head[17]) << 24;
    return dibSize == 12 || dibSize == 40 || dibSize == 52 || dibSize == 56 || dibSize == 108 || dibSize == 124;
}

// Takes up to 4 bytes, the most the result can hold; the bytes 0x01 0x02 give 258.
std::uint32_t bigEndian(const std::uint8_t* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
    return value;
}

// A missing or invalid orientation becomes 1, so the stored pixels count as upright.
int validOrientation(std::optional<std::uint64_t> value) {
    return value && *value >= 1 && *value <= 8 ? int(*value) : 1;
}

// The range 0xC0 to 0xCF holds the frame headers, except for 0xC4 (Huffman tables), 0xC8
// (reserved) and 0xCC (arithmetic coding conditions), which carry no image size.
bool isFrameMarker(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks from segment to segment, beginning after the two bytes of the start marker, and returns at
// the first frame header. The orientation is picked up from an Exif segment passed on the way, so
// one that follows the frame header has no effect.
std::optional<ImageHeader> probeJpeg(const ByteSource& source) {
    ImageHeader header;
    std::uint64_t at = 2;
    // The bound covers every step, fill bytes included, so a file of endless padding ends with no
    // header.
    for (int segments = 0; segments < 1000; ++segments) {
        std::uint8_t head[4];
        if (!source.readExactly(at, head, 2)) return std::nullopt;
        if (head[0] != 0xFF) return std::nullopt;
        std::uint8_t marker = head[1];
        if (marker == 0xFF) {  // fill byte
            // One byte and not two, because the second 0xFF may itself be the start of the marker.
            at += 1;
            continue;
        }
        // These markers stand alone, without a length field, so there is no segment to skip.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before the scan
        if (!source.readExactly(at + 2, head + 2, 2)) return std::nullopt;
        std::uint32_t length = bigEndian(head + 2, 2);
        // The length counts its own two bytes, so less than 2 is invalid. The marker's two bytes
        // are not counted: a length of 16 moves the walk on by 18.
        if (length < 2) return std::nullopt;
        // The length field, the 6-byte prefix and the 8-byte TIFF header already take 16 bytes, so
        // a shorter segment has no room for a directory.
        if (marker == 0xE1 && length > 16) {
            std::uint8_t prefix[6];
            if (source.readExactly(at + 4, prefix, 6) && std::memcmp(prefix, "Exif\0\0", 6) == 0) {
                // Offsets inside Exif count from its TIFF header, which lies 10 bytes after the
                // segment's start: marker 2, length 2, prefix 6.
                TiffStructure exif(source, at + 10);
                if (exif.isValid()) {
                    auto directory = exif.readDirectory(exif.firstDirectoryOffset());
                    header.orientation = validOrientation(exif.integer(directory, tifftag::orientation));
                }
            }
        }
        if (isFrameMarker(marker)) {
            std::uint8_t frame[5];
            if (!source.readExactly(at + 4, frame, 5)) return std::nullopt;
            // The sample precision comes first, in frame[0], then the height before the width.
            header.height = bigEndian(frame + 1, 2);
            header.width = bigEndian(frame + 3, 2);
            return header;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

// The first 30 bytes reach the size fields of all three chunk kinds, told apart by the name at
// byte 12. The orientation is not looked up here and stays 1.
std::optional<ImageHeader> probeWebp(const ByteSource& source) {
    std::uint8_t head[30];
    if (!source.readExactly(0, head, sizeof head)) return std::nullopt;
    ImageHeader header;
    auto little = [&](int at, int bytes) {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = value << 8 | head[at + i];
        return value;
    };
    if (std::memcmp(head + 12, "VP8X", 4) == 0) {
        // Each side is stored less one in three bytes: 3999 means 4000.
        header.width = little(24, 3) + 1;
        header.height = little(27, 3) + 1;
    } else if (std::memcmp(head + 12, "VP8 ", 4) == 0) {
        // The low 14 bits are the size; the upper two are a scaling hint and are masked off.
        header.width = little(26, 2) & 0x3FFF;
        header.height = little(28, 2) & 0x3FFF;
    } else if (std::memcmp(head + 12, "VP8L", 4) == 0 && head[20] == 0x2F) {
        // Width and height, each less one, are packed into 14 bits apiece, the width in the
        // lowest.
        std::uint32_t bits = little(21, 4);
        header.width = (bits & 0x3FFF) + 1;
        header.height = ((bits >> 14) & 0x3FFF) + 1;
    } else {
        return std::nullopt;
    }
    return header;
}

}  // namespace

// Expects the type sniffed from the same content, as the parsers do not test the whole signature
// again. Types are compared exactly, so HEIC and the raw types give none.
std::optional<ImageHeader> probeImageHeader(const ByteSource& source, const std::string& type) {
    if (type == imagetype::jpeg) return probeJpeg(source);
    if (type == imagetype::webp) return probeWebp(source);
    if (type == imagetype::png) {
        std::uint8_t head[24];
        // The IHDR chunk has to come first in a PNG, which puts its name at byte 12 and the two
        // sides at 16 and 20.
        if (!source.readExactly(0, head, sizeof head) || std::memcmp(head + 12, "IHDR", 4) != 0) return std::nullopt;
        return ImageHeader{bigEndian(head + 16, 4), bigEndian(head + 20, 4), 1};
    }
    if (type == imagetype::photoshop) {
        std::uint8_t head[22];
        if (!source.readExactly(0, head, sizeof head)) return std::nullopt;
        // Photoshop stores the height, at byte 14, before the width, at byte 18.
        return ImageHeader{bigEndian(head + 18, 4), bigEndian(head + 14, 4), 1};
    }
    if (type == imagetype::tiff) {
        TiffStructure tiff(source);
        auto directory = tiff.readDirectory(tiff.firstDirectoryOffset());
        auto width = tiff.integer(directory, tifftag::imageWidth);
        auto height = tiff.integer(directory, tifftag::imageLength);
        if (!width || !height) return std::nullopt;
        // Capped before the conversion to a signed type, so a huge 64-bit value stays a huge
        // positive size and does not turn negative.
        return ImageHeader{(long long)std::min<std::uint64_t>(*width, 1ULL << 40),
                           (long long)std::min<std::uint64_t>(*height, 1ULL << 40),
                           validOrientation(tiff.integer(directory, tifftag::orientation))};
    }
    return std::nullopt;
}

std::optional<std::string> sniffImageType(const ByteSource& source) {
    std::uint8_t head[256] = {};
    std::size_t size = source.readAt(0, head, sizeof head);
    if (size < 4) return std::nullopt;

    if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return imagetype::jpeg;
    if (startsWith(head, size, "\x89PNG\r\n\x1a\n")) return imagetype::png;
    if (startsWith(head, size, "II\x1a\0\0\0HEAPCCDR")) return imagetype::crw;
    // The byte-order letters alone prove little: without a valid structure and a known magic
    // number the content goes on to the tests below.
    if (startsWith(head, size, "II") || startsWith(head, size, "MM")) {
        TiffStructure tiff(source);
        if (tiff.isValid() && (tiff.magic() == 42 || tiff.isBigTiff() || tiff.magic() == 0x4F52 ||
                               tiff.magic() == 0x5352 || tiff.magic() == 0x0055)) {
            return sniffTiff(source, head, size);
        }
    }
    if (auto iso = sniffIsoMedia(head, size)) return iso;
    if (startsWith(head, size, "8BPS")) return imagetype::photoshop;
    // RIFF is a container for sound and video too, so the form name at byte 8 has to match as
    // well.
    if (startsWith(head, size, "RIFF") && startsWith(head, size, "WEBP", 8)) return imagetype::webp;
    if (startsWith(head, size, "FUJIFILMCCD-RAW")) return imagetype::raf;
    if (startsWith(head, size, "FOVb")) return imagetype::x3f;
    // The length is given because the signature begins with a zero byte, at which a plain literal
    // would end.
    if (startsWith(head, size, std::string_view("\0MRM", 4))) return imagetype::mrw;
    if (startsWith(head, size, "GIF87a") || startsWith(head, size, "GIF89a")) return imagetype::gif;
    if (isBmp(head, size)) return imagetype::bmp;
    return std::nullopt;
}

std::optional<std::string> sniffImageType(const std::filesystem::path& path) {
    FileByteSource source(path);
    if (!source.isOpen()) return std::nullopt;
    return sniffImageType(source);
}

std::optional<std::string> sniffImageType(std::span<const std::uint8_t> bytes) {
    MemoryByteSource source(bytes);
    return sniffImageType(source);
}

// Works by the ending, which "com.adobe.raw-image" and "com.canon.cr2-raw-image" share, so a new
// raw type must end the same way to be recognised.
bool isCameraRawIdentifier(const std::string& type) {
    constexpr std::string_view suffix = "raw-image";
    return type == imagetype::cameraRaw ||
           (type.size() >= suffix.size() && type.compare(type.size() - suffix.size(), suffix.size(), suffix) == 0);
}

// The relation runs one way: HEIC counts as HEIF, but HEIF does not count as HEIC.
bool typeConformsTo(const std::string& type, const std::string& parent) {
    if (type == parent) return true;
    if (parent == imagetype::cameraRaw) return isCameraRawIdentifier(type);
    if (parent == imagetype::heif) return type == imagetype::heic;
    return false;
}

}  // namespace zr::engine
