/*
 * Tells whether an image carries this program's name as its Software entry. For a file, the
 * sniffed type goes to the property reader, and the result passes through the same check as
 * properties already in memory.
 */
#include "engine/export/AppOutput.h"

#include "engine/export/ExportMetadata.h"
#include "engine/export/ImageFileProperties.h"
#include "engine/loading/ImageProperties.h"
#include "engine/loading/ImageTypeSniffer.h"

namespace zr::engine {
namespace {

// The pointer refers into `properties` and lasts only as long as that object is unchanged. The
// value's type is not checked, so callers test is_string() before get, which throws on other
// types.
const nlohmann::json* softwareEntry(const nlohmann::json& properties, const char* dictionary) {
    if (!properties.is_object()) return nullptr;
    auto it = properties.find(dictionary);
    if (it == properties.end() || !it->is_object()) return nullptr;
    auto software = it->find(imageproperty::software);
    return software == it->end() ? nullptr : &*software;
}

}  // namespace

bool isAppOutput(const nlohmann::json& properties) {
    const nlohmann::json* tiff = softwareEntry(properties, imageproperty::tiffDictionary);
    if (tiff && tiff->is_string() && tiff->get<std::string>() == appSoftwareName) return true;
    const nlohmann::json* png = softwareEntry(properties, imageproperty::pngDictionary);
    return png && png->is_string() && png->get<std::string>() == appSoftwareName;
}

bool isAppOutputFile(const std::filesystem::path& file) {
    auto type = sniffImageType(file);
    if (!type) return false;
    return isAppOutput(readImageFileSoftware(file, *type));
}

}  // namespace zr::engine
