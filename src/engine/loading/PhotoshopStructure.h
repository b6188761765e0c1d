#pragma once
// The structure of a Photoshop file (PSD, and PSB with its 8-byte lengths) walked before
// OpenImageIO reads it: every section, image resource, layer record and channel the library
// reads is bounded by the file, so that no length or rectangle makes it allocate more than a
// small multiple of the file's size.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/loading/TiffStructure.h"

namespace zr::engine {

struct PhotoshopResource {
    std::uint16_t id = 0;
    std::uint64_t at = 0;  // of the data
    std::uint64_t length = 0;
};

struct PhotoshopStructure {
    std::uint16_t version = 1;  // 2: the large document format (PSB)
    std::uint16_t channels = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t depth = 8;
    std::uint16_t colorMode = 3;
    std::vector<PhotoshopResource> resources;
};

// The file's structure, or why it is unsafe to hand to OpenImageIO. Embedded thumbnails over
// `maximumPixels` are refused with the rest.
struct PhotoshopCheck {
    std::optional<PhotoshopStructure> structure;
    std::string problem;
};
PhotoshopCheck checkPhotoshopStructure(const ByteSource& source, long long maximumPixels);

}  // namespace zr::engine
