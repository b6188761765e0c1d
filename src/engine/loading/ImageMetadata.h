#pragma once
// The metadata blocks of a photograph, kept as the file holds them so that an export can copy
// them (Exiv2 reads every one of them).
#include <cstdint>
#include <vector>

namespace zr::engine {

struct ImageMetadata {
    // The Exif TIFF structure, from its "II"/"MM" header on (no "Exif\0\0" prefix).
    std::vector<std::uint8_t> exif;
    // The XMP packet (UTF-8 XML).
    std::vector<std::uint8_t> xmp;
    // IPTC-IIM records as JPEG and TIFF keep them (a Photoshop image-resource block for JPEG).
    std::vector<std::uint8_t> iptc;
    // The embedded ICC profile.
    std::vector<std::uint8_t> icc;

    bool empty() const { return exif.empty() && xmp.empty() && iptc.empty() && icc.empty(); }
    friend bool operator==(const ImageMetadata&, const ImageMetadata&) = default;
};

}  // namespace zr::engine
