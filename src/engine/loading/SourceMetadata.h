#pragma once
// Reading a file's Exif, XMP and IPTC blocks with Exiv2, for the formats whose decoder does not
// hand them over itself.
#include <filesystem>

#include "engine/loading/ImageMetadata.h"

namespace zr::engine {

// Fills the blocks of `into` that are still empty; leaves them empty when the file has none
// or Exiv2 cannot read it. Never throws.
void readSourceMetadata(const std::filesystem::path& path, ImageMetadata& into);

// Exiv2's one-time set-up, before any thread uses it: the XMP toolkit with a lock around its
// namespace registry, warnings to the engine's log. Every user of Exiv2 calls it first.
void prepareExiv2();

}  // namespace zr::engine
