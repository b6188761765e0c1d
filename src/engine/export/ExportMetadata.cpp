#include "engine/export/ExportMetadata.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <exiv2/exiv2.hpp>

#include "engine/loading/SourceMetadata.h"

namespace zr::engine {
namespace {

Exiv2::ExifData decodeExif(const std::vector<std::uint8_t>& block, Exiv2::ByteOrder* order) {
    Exiv2::ExifData exif;
    if (block.empty()) return exif;
    Exiv2::ByteOrder found = Exiv2::ExifParser::decode(exif, block.data(), static_cast<std::uint32_t>(block.size()));
    if (found == Exiv2::invalidByteOrder) throw std::runtime_error("Exif block cannot be parsed");
    if (order) *order = found;
    return exif;
}

// IFD0 tags that describe the source's pixel layout and colour encoding, its strips and
// thumbnails, its raw data or its other metadata blocks; none of them is true of the output,
// whose colour the embedded profile describes.
bool isStructureTag(std::uint16_t tag) {
    static constexpr std::array<std::uint16_t, 48> tags{
        0x00fe, 0x00ff, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0107, 0x0108, 0x0109, 0x010a, 0x0111,
        0x0115, 0x0116, 0x0117, 0x0118, 0x0119, 0x011c, 0x0124, 0x0125, 0x012d, 0x013d, 0x013e, 0x013f,
        0x0140, 0x0142, 0x0143, 0x0144, 0x0145, 0x014a, 0x014c, 0x0152, 0x0153, 0x0154, 0x0155, 0x0200,
        0x0201, 0x0202, 0x0211, 0x0212, 0x0214, 0x02bc, 0x828d, 0x828e, 0x83bb, 0x8649, 0x8773, 0x935c};
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return true;
    // Canon raw slices and the whole DNG range; Windows padding.
    return (tag >= 0xc5d8 && tag <= 0xcfff) || tag == 0xea1c || tag == 0xea1d;
}

bool keepExifDatum(const Exiv2::Exifdatum& datum) {
    const std::string group = datum.groupName();
    if (group == "Image") return !isStructureTag(datum.tag());
    if (group == "Photo") return datum.tag() != 0xea1c && datum.tag() != 0xea1d;
    if (group == "GPSInfo" || group == "Iop") return true;
    // Maker notes go on; thumbnails, sub-images and raw-only directories stay behind, and so do
    // the previews some maker notes keep (Nikon's preview directory, Olympus's, Pentax's …):
    // pictures of the unretouched photograph.
    if (!Exiv2::ExifTags::isMakerGroup(group)) return false;
    auto isPicture = [](const std::string& name) {
        return name.find("Preview") != std::string::npos || name.find("Thumbnail") != std::string::npos;
    };
    return !isPicture(group) && !isPicture(datum.tagName());
}

// The XMP copies of the structure tags above.
constexpr std::array<const char*, 11> xmpStructureKeys{
    "Xmp.tiff.BitsPerSample",     "Xmp.tiff.Compression",          "Xmp.tiff.PhotometricInterpretation",
    "Xmp.tiff.SamplesPerPixel",   "Xmp.tiff.PlanarConfiguration",  "Xmp.tiff.YCbCrSubSampling",
    "Xmp.tiff.YCbCrCoefficients", "Xmp.tiff.ReferenceBlackWhite",  "Xmp.tiff.TransferFunction",
    "Xmp.tiff.WhitePoint",        "Xmp.tiff.PrimaryChromaticities"};

void setIfPresent(Exiv2::XmpData& xmp, const char* key, const std::string& value) {
    auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it != xmp.end()) it->setValue(value);
}

void eraseMatching(Exiv2::XmpData& xmp, std::string_view prefix) {
    for (auto it = xmp.begin(); it != xmp.end();) {
        if (it->key().compare(0, prefix.size(), prefix) == 0) {
            it = xmp.erase(it);
        } else {
            ++it;
        }
    }
}

std::string encodeXmp(const Exiv2::XmpData& xmp) {
    std::string packet;
    if (xmp.empty()) return packet;
    if (Exiv2::XmpParser::encode(packet, xmp) != 0) throw std::runtime_error("XMP cannot be encoded");
    return packet;
}

Exiv2::XmpData decodeXmp(const std::string& packet) {
    Exiv2::XmpData xmp;
    if (!packet.empty() && Exiv2::XmpParser::decode(xmp, packet) != 0) throw std::runtime_error("XMP cannot be parsed");
    return xmp;
}

Exiv2::IptcData decodeIptc(const std::vector<std::uint8_t>& block) {
    Exiv2::IptcData iptc;
    if (!block.empty() &&
        Exiv2::IptcParser::decode(iptc, block.data(), static_cast<std::uint32_t>(block.size())) != 0) {
        throw std::runtime_error("IPTC block cannot be parsed");
    }
    return iptc;
}

// The IPTC datasets of a block as files keep it: bare, or inside Photoshop image resources.
std::vector<std::uint8_t> iptcDatasets(const std::vector<std::uint8_t>& block) {
    if (block.empty() || block[0] == 0x1c) return block;
    constexpr std::string_view jpegPrefix{"Photoshop 3.0\0", 14};
    const Exiv2::byte* resources = block.data();
    long size = static_cast<long>(block.size());
    if (block.size() >= jpegPrefix.size() && std::memcmp(resources, jpegPrefix.data(), jpegPrefix.size()) == 0) {
        resources += jpegPrefix.size();
        size -= static_cast<long>(jpegPrefix.size());
    }
    const Exiv2::byte* record = nullptr;
    std::uint32_t headerSize = 0, dataSize = 0;
    if (Exiv2::Photoshop::locateIptcIrb(resources, size, &record, &headerSize, &dataSize) != 0 || record == nullptr) {
        return {};
    }
    const Exiv2::byte* begin = record + headerSize;
    if (begin + dataSize > resources + size) throw std::runtime_error("IPTC resource runs past its block");
    return {begin, begin + dataSize};
}

std::vector<std::uint8_t> encodeExif(const Exiv2::ExifData& exif, Exiv2::ByteOrder order) {
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, order, exif);
    return {blob.begin(), blob.end()};
}

}  // namespace

OutputMetadata outputMetadata(const ImageMetadata& source, int width, int height, bool sRGBOutput) {
    prepareExiv2();
    try {
        OutputMetadata out;
        Exiv2::ByteOrder order = Exiv2::littleEndian;
        Exiv2::ExifData exif = decodeExif(source.exif, &order);
        for (auto it = exif.begin(); it != exif.end();) {
            it = keepExifDatum(*it) ? std::next(it) : exif.erase(it);
        }
        exif["Exif.Image.Orientation"] = std::uint16_t(1);
        exif["Exif.Photo.PixelXDimension"] = std::uint32_t(width);
        exif["Exif.Photo.PixelYDimension"] = std::uint32_t(height);
        exif["Exif.Image.Software"] = std::string(appSoftwareName);
        // 1 is sRGB, 65535 "uncalibrated": the profile says what the pixels are.
        const std::uint16_t colorSpaceTag = sRGBOutput ? 1 : 65535;
        if (exif.findKey(Exiv2::ExifKey("Exif.Photo.ColorSpace")) != exif.end()) {
            exif["Exif.Photo.ColorSpace"] = colorSpaceTag;
        }
        out.exif = encodeExif(exif, order);

        out.iptc = iptcDatasets(source.iptc);
        // Refuse a block that does not parse rather than copy it blind.
        decodeIptc(out.iptc);

        Exiv2::XmpData xmp = decodeXmp(std::string(source.xmp.begin(), source.xmp.end()));
        if (!xmp.empty()) {
            setIfPresent(xmp, "Xmp.tiff.Orientation", "1");
            setIfPresent(xmp, "Xmp.exif.PixelXDimension", std::to_string(width));
            setIfPresent(xmp, "Xmp.exif.PixelYDimension", std::to_string(height));
            setIfPresent(xmp, "Xmp.tiff.ImageWidth", std::to_string(width));
            setIfPresent(xmp, "Xmp.tiff.ImageLength", std::to_string(height));
            setIfPresent(xmp, "Xmp.tiff.Software", appSoftwareName);
            setIfPresent(xmp, "Xmp.exif.ColorSpace", std::to_string(colorSpaceTag));
            for (const char* key : xmpStructureKeys) eraseMatching(xmp, key);
            eraseMatching(xmp, "Xmp.xmp.Thumbnails");
            // A raw converter's develop settings: an editor reading them would develop the
            // already rendered output a second time (exposure, crop, …).
            eraseMatching(xmp, "Xmp.crs.");
            eraseMatching(xmp, "Xmp.crss.");
            out.xmp = encodeXmp(xmp);
        }
        return out;
    } catch (const Exiv2::AnyError& error) {
        throw std::runtime_error(std::string("metadata: ") + error.what());
    }
}

OutputMetadata softwareTagMetadata() {
    prepareExiv2();
    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = std::uint16_t(1);
    exif["Exif.Image.Software"] = std::string(appSoftwareName);
    OutputMetadata out;
    out.exif = encodeExif(exif, Exiv2::littleEndian);
    return out;
}

std::string xmpWithIptc(const OutputMetadata& metadata) {
    prepareExiv2();
    if (metadata.iptc.empty()) return metadata.xmp;
    try {
        Exiv2::XmpData xmp = decodeXmp(metadata.xmp);
        Exiv2::XmpData fromIptc;
        Exiv2::copyIptcToXmp(decodeIptc(metadata.iptc), fromIptc);
        // Properties the XMP already holds are newer than the IPTC copies; only gaps are filled.
        for (const auto& datum : fromIptc) {
            if (xmp.findKey(Exiv2::XmpKey(datum.key())) == xmp.end()) xmp.add(datum);
        }
        return encodeXmp(xmp);
    } catch (const Exiv2::AnyError& error) {
        throw std::runtime_error(std::string("metadata: ") + error.what());
    }
}

}  // namespace zr::engine
