#pragma once
// The properties of an image file that export's file checks read, taken from its header and
// metadata without decoding a pixel, under the names of a loaded image's properties.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace zr::engine {

// "ColorModel" and "Depth" of JPEG, PNG, TIFF and HEIF files, the Software entry of the Exif
// main directory under "{TIFF}" and of PNG text under "{PNG}". `type` is the file's content
// type. An empty object when the file cannot be read; never throws.
nlohmann::json readImageFileProperties(const std::filesystem::path& file, const std::string& type);
// The Software entries alone, as above (HEIF files bring their header's facts too). Read without
// OpenImageIO, so that telling an earlier output of this program from someone else's file does
// not load it and the hundreds of libraries it pulls in.
nlohmann::json readImageFileSoftware(const std::filesystem::path& file, const std::string& type);

}  // namespace zr::engine
