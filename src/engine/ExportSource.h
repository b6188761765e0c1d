#pragma once
// What export reads of a loaded photograph: its file, content type, size, depth, alpha and
// raw flag, its properties (for the in-place rules) and the metadata an output may carry on.
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/ImageMetadata.h"

namespace zr::engine {

struct ExportSource {
    std::filesystem::path url;
    std::string type;  // uniform type of the content, not of the name
    int width = 0;
    int height = 0;
    int bitDepth = 8;  // 16 for camera raw
    bool hasAlpha = false;
    bool isRAW = false;
    // The properties of the file's first image ("ColorModel", "Depth", "{TIFF}", …).
    nlohmann::json properties = nlohmann::json::object();
    std::optional<ImageMetadata> metadata;  // absent when the file has none
};

}  // namespace zr::engine
