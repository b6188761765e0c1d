#pragma once
// The metadata an output file carries: the source's blocks made true of the output, or only
// the program's mark.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/loading/ImageMetadata.h"

namespace zr::engine {

// The program's name as written into, and searched in, the Software field of output files.
inline constexpr const char* appSoftwareName = "Zorvika Davurod AI";

// Blocks in the form the encoders write them.
struct OutputMetadata {
    std::vector<std::uint8_t> exif;  // a TIFF structure ("II*\0" or "MM\0*" first)
    std::vector<std::uint8_t> iptc;  // IPTC IIM datasets
    std::string xmp;                 // an XMP packet

    friend bool operator==(const OutputMetadata&, const OutputMetadata&) = default;
};

// The source's metadata for an output of the given pixel size: orientation 1, the new pixel
// size, Software set to the program's name, an Exif colour space that agrees with the output's
// (sRGB or not); the embedded thumbnail, the image structure, colour encoding and raw tags, a
// raw converter's develop settings and the source's colour profile are left behind. Throws
// std::runtime_error when a block cannot be parsed or encoded.
OutputMetadata outputMetadata(const ImageMetadata& source, int width, int height, bool sRGBOutput);

// Only the program's mark: an Exif block with orientation 1 and Software.
OutputMetadata softwareTagMetadata();

// The XMP packet with the IPTC fields it lacks filled in from the IPTC block, for containers
// that hold no IPTC block. Throws std::runtime_error when a block cannot be parsed.
std::string xmpWithIptc(const OutputMetadata& metadata);

}  // namespace zr::engine
