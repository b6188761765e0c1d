#include "engine/export/InPlaceSaving.h"

#include <cerrno>

#include "engine/export/ExportOptions.h"
#include "engine/export/ImageFileProperties.h"
#include "engine/ImageIOError.h"
#include "engine/loading/ImageProperties.h"
#include "engine/loading/ImageTypeSniffer.h"
#include "platform/Files.h"

namespace zr::engine {
namespace {

std::string extensionOf(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    return extension;
}

std::optional<ExportFormat> applyRules(const std::filesystem::path& file, const std::string& type,
                                       const nlohmann::json& properties) {
    auto format = formatFromFileExtension(extensionOf(file));
    if (!format || !formatMatches(type, *format)) return std::nullopt;
    if (properties.is_object()) {
        // Grey, CMYK and Lab files stay as they are; files that state no colour model pass.
        auto model = properties.find(imageproperty::colorModel);
        if (model != properties.end() && model->is_string() &&
            model->get<std::string>() != imageproperty::colorModelRGB) {
            return std::nullopt;
        }
        auto depth = properties.find(imageproperty::depth);
        if (depth != properties.end() && depth->is_number_integer() && depth->get<long long>() > 16)
            return std::nullopt;
    }
    return format;
}

}  // namespace

std::optional<ExportFormat> inPlaceFormatForImage(const LoadedImage& source) {
    return applyRules(source.url, source.type, source.properties);
}

std::optional<ExportFormat> inPlaceFormat(const std::filesystem::path& file) {
    auto type = sniffImageType(file);
    if (!type) return std::nullopt;
    return applyRules(file, *type, readImageFileProperties(file, *type));
}

bool canReplaceInPlace(const std::filesystem::path& file) {
    if (!inPlaceFormat(file)) return false;
    std::filesystem::path folder = std::filesystem::absolute(file).parent_path();
    return platform::mayWrite(file) && platform::mayWrite(folder);
}

// Extension, then what stands at the destination: nothing, an empty file, a folder, or an
// image whose content must be of the same format.
void ResolvedExport::checkOverwrite(const std::filesystem::path& destination,
                                    const std::filesystem::path& shownAs) const {
    const std::string name = shownAs.filename().string();
    auto extensionType = fileTypeFromExtension(extensionOf(destination));
    if (!extensionType || isCameraRawIdentifier(*extensionType) || !formatMatches(*extensionType, format)) {
        throw ImageIOError::formatMismatch(name);
    }
    std::error_code error;
    auto status = std::filesystem::status(destination, error);
    if (error || !std::filesystem::exists(status)) return;
    if (std::filesystem::is_directory(status)) throw ImageIOError::writeFailed(name);
    // A pipe, socket or device is never replaced by a file (nor read to learn its type).
    if (!std::filesystem::is_regular_file(status)) {
        throw ImageIOError::writeFailed(name, "на этом месте не файл, а канал, сокет или устройство",
                                        shownAs.parent_path().string());
    }
    // As cp does without -f: a file the user may not write is not replaced, and neither is one
    // in a folder the user may not write.
    const std::filesystem::path folder = destination.parent_path().empty() ? "." : destination.parent_path();
    if (!platform::mayWrite(destination) || !platform::mayWrite(folder))
        throw ImageIOError::writeFailed(shownAs, EACCES);
    auto size = std::filesystem::file_size(destination, error);
    if (error || size < 1) return;
    auto contentType = sniffImageType(destination);
    if (!contentType || !formatMatches(*contentType, format)) throw ImageIOError::formatMismatch(name);
}

}  // namespace zr::engine
