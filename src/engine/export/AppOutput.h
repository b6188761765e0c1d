#pragma once
// Recognising image files that this program wrote, by the Software entry it leaves in them.
#include <filesystem>

#include <nlohmann/json.hpp>

namespace zr::engine {

// True when the "{TIFF}" Software entry is exactly the program's name, or, failing that, when
// the "{PNG}" Software entry is.
bool isAppOutput(const nlohmann::json& properties);

// isAppOutput of the file's properties; false when the file is no image we can read.
bool isAppOutputFile(const std::filesystem::path& file);

}  // namespace zr::engine
