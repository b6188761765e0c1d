/*
 * Builds small image headers in memory and checks which type sniffImageType() reads from their
 * content. The builders write the bytes field by field, and the first test runs them through one
 * table of expected types. The tests of damaged directories then overwrite single bytes at
 * computed offsets, so they depend on the layout that TiffBuilder::build() produces, above all on
 * the main directory starting at byte 16. The last tests cover the relations between types and the
 * sniffing of paths on disk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/loading/ImageTypeSniffer.h"
#include "support/TempHome.h"

namespace zr::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A little-endian TIFF: the main directory, optionally a sub-directory (named by tag 330),
// values that do not fit an entry stored after the directories.
class TiffBuilder {
public:
    // A tag with text is stored as text and its number is ignored; an empty text selects the
    // number.
    struct Tag {
        std::uint16_t tag;
        std::uint32_t value = 0;  // SHORT or LONG
        std::string text;         // ASCII when not empty
    };

    TiffBuilder& main(std::vector<Tag> tags) {
        main_ = std::move(tags);
        return *this;
    }
    TiffBuilder& sub(std::vector<Tag> tags) {
        sub_ = std::move(tags);
        return *this;
    }
    // Bytes 8 and 9, where Canon's CR2 puts its mark.
    TiffBuilder& magic(std::uint16_t value) {
        magic_ = value;
        return *this;
    }

    // The offsets are worked out before anything is written. With one main tag and no
    // sub-directory, the directory takes 2 + 12 + 4 bytes from 16, so the text starts at 34. With
    // two main tags and one sub tag, the pointer makes three main entries: the sub-directory
    // starts at 16 + 2 + 36 + 4 = 58 and the text at 76.
    Bytes build() const {
        // The pointer entry goes into a copy, so build() leaves the builder as it was.
        std::vector<Tag> main = main_;
        std::uint32_t mainAt = 16;
        std::uint32_t subAt = mainAt + 2 + std::uint32_t(main.size() + (sub_.empty() ? 0 : 1)) * 12 + 4;
        std::uint32_t dataAt = subAt + (sub_.empty() ? 0 : 2 + std::uint32_t(sub_.size()) * 12 + 4);
        if (!sub_.empty()) main.push_back({330, subAt, {}});
        Bytes out{'I', 'I', std::uint8_t(magic_), std::uint8_t(magic_ >> 8)};
        put32(out, mainAt);
        // Leaves bytes 8 to 15 zero; the CR2 case writes its mark into this gap.
        out.resize(mainAt, 0);
        Bytes data;
        // The directories must be written in the order their offsets assume, main first. Both
        // collect their texts in the same buffer, which is appended last, so dataAt plus the
        // buffer's size is where the next text will lie.
        directory(out, main, dataAt, data);
        if (!sub_.empty()) directory(out, sub_, dataAt, data);
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }

    // 42 is the number of an ordinary TIFF.
    std::uint16_t magic_ = 42;

private:
    static void put16(Bytes& out, std::uint16_t v) {
        out.push_back(v & 0xFF);
        out.push_back(v >> 8);
    }
    static void put32(Bytes& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
    }
    // Writes an entry count, then 12 bytes per tag (tag, type, count, value or offset) and a zero
    // for "no next directory". Numbers are stored as LONG, whatever type the tag usually has.
    static void directory(Bytes& out, const std::vector<Tag>& tags, std::uint32_t dataAt, Bytes& data) {
        put16(out, std::uint16_t(tags.size()));
        for (const Tag& tag : tags) {
            put16(out, tag.tag);
            if (!tag.text.empty()) {
                put16(out, 2);
                // The count includes the closing NUL. TIFF keeps values of up to four bytes inside
                // the entry, so a text stored by offset needs at least four letters: "SONY" with
                // its NUL takes five bytes and just qualifies.
                put32(out, std::uint32_t(tag.text.size() + 1));
                put32(out, dataAt + std::uint32_t(data.size()));
                data.insert(data.end(), tag.text.begin(), tag.text.end());
                data.push_back(0);
            } else {
                put16(out, 4);
                put32(out, 1);
                put32(out, tag.value);
            }
        }
        put32(out, 0);
    }

    std::vector<Tag> main_;
    std::vector<Tag> sub_;
};

constexpr std::uint16_t kMake = 271, kPhotometric = 262, kCompression = 259, kDngVersion = 50706;

// The main directory describes an ordinary picture and the sub-directory holds the sensor data
// (32803), so the sniffer finds a raw file only by following tag 330. The maker's name then
// decides which raw type it is.
TiffBuilder cameraTiff(const std::string& make) {
    return TiffBuilder().main({{kMake, 0, make}, {kPhotometric, 6, {}}}).sub({{kPhotometric, 32803, {}}});
}

Bytes isoMedia(std::string_view major, std::initializer_list<std::string_view> compatible) {
    Bytes box(4, 0);
    // The box size counts its own four bytes, "ftyp", the major brand, the version and four bytes
    // per compatible brand: two brands give 24. Only the lowest byte is set, which is enough for
    // up to 59 brands.
    box[3] = std::uint8_t(16 + 4 * compatible.size());
    auto append = [&](std::string_view text) { box.insert(box.end(), text.begin(), text.end()); };
    append("ftyp");
    append(major);
    box.insert(box.end(), 4, 0);
    for (auto brand : compatible) append(brand);
    return box;
}

// A little-endian BigTIFF whose one directory holds the photometric interpretation.
Bytes bigTiff(bool sensorData) {
    // Magic 43, offset size 8, two reserved bytes, then the directory's offset, 16, which is right
    // behind this header.
    Bytes out{'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
    auto put = [&](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
    };
    put(1, 8);                                                                   // one entry
    put(kPhotometric, 2), put(3, 2), put(1, 8), put(sensorData ? 32803 : 2, 8);  // SHORT, inline
    put(0, 8);                                                                   // no next directory
    return out;
}

TEST(ImageTypeSnifferTest, TellsTheTypeFromTheContent) {
    Bytes cr2 = TiffBuilder().main({{kMake, 0, "Canon"}}).build();
    cr2[8] = 'C';
    cr2[9] = 'R';
    // Stored low byte first, 0x4F52 makes the file begin with "IIRO", and 0x0055 below makes it
    // begin with "IIU".
    Bytes orf = TiffBuilder().main({{kMake, 0, "OLYMPUS"}}).magic(0x4F52).build();
    Bytes rw2 = TiffBuilder().main({{kMake, 0, "Panasonic"}}).magic(0x0055).build();
    // A string_view made from a bare literal ends at the first NUL, so the CRW, MRW and WebP rows
    // pass an explicit length to keep their zero bytes.
    struct Case {
        const char* what;
        Bytes bytes;
        const char* type;  // nullptr: not an image
    } cases[] = {
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, imagetype::jpeg},
        {"PNG", bytesOf("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"), imagetype::png},
        {"plain TIFF", TiffBuilder().main({{kPhotometric, 2, {}}}).build(), imagetype::tiff},
        // BigTIFF: magic 43, 8-byte offsets, an 8-byte entry count and 20-byte entries.
        {"BigTIFF", bigTiff(false), imagetype::tiff},
        {"BigTIFF of a camera's sensor data", bigTiff(true), imagetype::cameraRaw},
        {"BigTIFF with a bad offset size",
         [] {
             auto b = bigTiff(false);
             // Byte 4 is the offset size, which has to be 8 in a BigTIFF.
             b[4] = 4;
             return b;
         }(),
         nullptr},
        {"a camera's own TIFF (RGB, no sensor data)",
         TiffBuilder().main({{kMake, 0, "NIKON CORPORATION"}, {kPhotometric, 2, {}}}).build(), imagetype::tiff},
        {"DNG", TiffBuilder().main({{kMake, 0, "Leica"}, {kDngVersion, 0x00000401, {}}}).build(), imagetype::dng},
        {"DNG version in a sub-directory",
         TiffBuilder().main({{kPhotometric, 2, {}}}).sub({{kDngVersion, 1, {}}}).build(), imagetype::dng},
        {"CR2", cr2, imagetype::cr2},
        {"NEF", cameraTiff("NIKON CORPORATION").build(), imagetype::nef},
        {"ARW by its compression", TiffBuilder().main({{kMake, 0, "SONY"}, {kCompression, 32767, {}}}).build(),
         imagetype::arw},
        {"PEF", cameraTiff("PENTAX").build(), imagetype::pef},
        {"SRW", TiffBuilder().main({{kMake, 0, "SAMSUNG"}, {kCompression, 32770, {}}}).build(), imagetype::srw},
        {"3FR", cameraTiff("Hasselblad").build(), imagetype::threeFR},
        {"IIQ in a TIFF", cameraTiff("Phase One").build(), imagetype::iiq},
        {"ERF", cameraTiff("SEIKO EPSON CORP.").build(), imagetype::erf},
        {"MOS", cameraTiff("Leaf").build(), imagetype::mos},
        {"KDC", TiffBuilder().main({{kMake, 0, "EASTMAN KODAK COMPANY"}, {kCompression, 65000, {}}}).build(),
         imagetype::kdc},
        {"raw of an unknown maker", cameraTiff("Obscura").build(), imagetype::cameraRaw},
        {"ORF", orf, imagetype::orf},
        {"RW2", rw2, imagetype::rw2},
        {"CRW", bytesOf(std::string_view("II\x1a\0\0\0HEAPCCDR", 14)), imagetype::crw},
        {"RAF", bytesOf("FUJIFILMCCD-RAW 0201"), imagetype::raf},
        {"X3F", bytesOf("FOVb\0\0\0\0"), imagetype::x3f},
        {"MRW", bytesOf(std::string_view("\0MRM\0\0\0\0", 8)), imagetype::mrw},
        {"CR3 by its brand", isoMedia("crx ", {"crx ", "isom"}), imagetype::cr3},
        {"HEIC", isoMedia("heic", {"mif1", "heic"}), imagetype::heic},
        {"HEIC named by a compatible brand", isoMedia("mif1", {"mif1", "heic"}), imagetype::heic},
        {"HEIF", isoMedia("mif1", {"mif1"}), imagetype::heif},
        {"AVIF", isoMedia("avif", {"mif1", "avif"}), imagetype::avif},
        {"an MP4 video", isoMedia("isom", {"isom", "mp41"}), nullptr},
        {"Photoshop", bytesOf("8BPS\0\x01"), imagetype::photoshop},
        {"WebP", bytesOf(std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16)), imagetype::webp},
        {"GIF", bytesOf("GIF89a\x10\0"), imagetype::gif},
        {"text", bytesOf("not a photograph\n"), nullptr},
        {"empty", {}, nullptr},
        {"a TIFF header cut short", {'I', 'I', 42, 0}, nullptr},
    };
    for (const auto& c : cases) {
        auto type = sniffImageType(std::span<const std::uint8_t>(c.bytes));
        if (c.type == nullptr) {
            EXPECT_FALSE(type.has_value()) << c.what << " gave " << type.value_or("");
        } else {
            EXPECT_EQ(type.value_or("none"), c.type) << c.what;
        }
    }
}

TEST(ImageTypeSnifferTest, CraftedDirectoriesEndTheWalk) {
    // A directory whose "next" points at itself, and one that claims 60000 entries.
    Bytes loop = TiffBuilder().main({{kPhotometric, 2, {}}}).build();
    // Byte 30 follows the entry count and the single entry: it is the low byte of the
    // next-directory offset. The other three bytes are zero, so writing 16 here points the
    // directory back at itself.
    std::size_t next = 16 + 2 + 12;
    loop[next] = 16;
    EXPECT_EQ(sniffImageType(std::span<const std::uint8_t>(loop)).value_or(""), imagetype::tiff);
    Bytes huge = TiffBuilder().main({{kPhotometric, 2, {}}}).build();
    // 0x60, 0xEA is 60000 in little-endian order, in a file of 34 bytes. The one entry that exists
    // must still be used.
    huge[16] = 0x60;
    huge[17] = 0xEA;
    EXPECT_EQ(sniffImageType(std::span<const std::uint8_t>(huge)).value_or(""), imagetype::tiff);
}

TEST(ImageTypeSnifferTest, EntriesWithoutValuesGiveNothing) {
    // An orientation entry of count 0, as damaged Exif blocks carry: no value, and no read at all.
    Bytes exif = TiffBuilder().main({{274, 6, {}}}).build();
    // An entry begins with a two-byte tag and a two-byte type, so its count starts at byte 22 of
    // the file plus... 4 bytes into the entry; clearing the low byte turns the count from 1 to 0.
    exif[16 + 2 + 4] = 0;
    MemoryByteSource source{std::span<const std::uint8_t>(exif)};
    TiffStructure tiff(source);
    auto directory = tiff.readDirectory(tiff.firstDirectoryOffset());
    // The entry stays listed; it is only its value that is absent.
    ASSERT_EQ(directory.size(), 1u);
    EXPECT_FALSE(tiff.integer(directory, 274).has_value());
    std::uint8_t none[1];
    EXPECT_EQ(source.readAt(0, none, 0), 0u);
}

// Conformance runs one way, from the special type to the general one. Sharing a container is not
// enough: a plain TIFF is no camera raw, and AVIF does not count as HEIF.
TEST(ImageTypeSnifferTest, ConformanceFollowsTheTypeTree) {
    EXPECT_TRUE(typeConformsTo(imagetype::nef, imagetype::cameraRaw));
    EXPECT_TRUE(typeConformsTo(imagetype::dng, imagetype::cameraRaw));
    EXPECT_TRUE(typeConformsTo(imagetype::heic, imagetype::heif));
    EXPECT_FALSE(typeConformsTo(imagetype::heif, imagetype::heic));
    EXPECT_FALSE(typeConformsTo(imagetype::tiff, imagetype::cameraRaw));
    EXPECT_FALSE(typeConformsTo(imagetype::avif, imagetype::heif));
}

TEST(ImageTypeSnifferTest, ReadsFilesAndRefusesFolders) {
    EXPECT_EQ(sniffImageType(test::fixturePath("loading/raw_minimal.dng")).value_or(""), imagetype::dng);
    EXPECT_EQ(sniffImageType(test::fixturePath("loading/heic8.heic")).value_or(""), imagetype::heic);
    EXPECT_EQ(sniffImageType(test::fixturePath("loading/psd_rle.psd")).value_or(""), imagetype::photoshop);
    test::TempDir folder;
    // A folder and a missing file both give an empty result, not an exception.
    EXPECT_FALSE(sniffImageType(folder.path()).has_value());
    EXPECT_FALSE(sniffImageType(folder.path() / "missing.jpg").has_value());
}

}  // namespace
}  // namespace zr::engine
