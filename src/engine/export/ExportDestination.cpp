#include "engine/export/ExportDestination.h"

#include <system_error>
#include <utility>

#include "engine/ImageIOError.h"
#include "platform/Files.h"

namespace zr::engine {
namespace {

namespace fs = std::filesystem;

std::string extensionOf(const fs::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    return extension;
}

}  // namespace

ExportDestination::ExportDestination(ExportDestinationRequest request, const std::vector<fs::path>& photographs)
    : request_(std::move(request)), namer_(photographs) {}

bool ExportDestination::outputIsFile(std::size_t count) const {
    if (!request_.output || request_.output->extension().empty() || count != 1) return false;
    // An existing folder is a folder, whatever its name looks like ("shoot.2024"); another
    // user's link is not followed to see what it names, and is then refused as a file.
    if (!platform::mayFollowLink(*request_.output)) return true;
    std::error_code error;
    return !std::filesystem::is_directory(*request_.output, error);
}

ExportOptions ExportDestination::options(const ExportOptions& asked, std::size_t count) const {
    ExportOptions options = asked;
    if (!request_.overwrite && outputIsFile(count) && options.format == ExportFormat::original) {
        if (auto named = formatFromFileExtension(extensionOf(*request_.output))) options.format = *named;
    }
    return options;
}

fs::path ExportDestination::target(const fs::path& url, std::size_t count, const std::string& fileExtension) {
    if (request_.overwrite) return url;
    if (outputIsFile(count)) return *request_.output;
    // A folder another user's link stands for in a shared folder is never written into.
    if (request_.output && !platform::mayFollowLink(*request_.output))
        throw ImageIOError::linkAtDestination(*request_.output);
    const fs::path folder = request_.output ? *request_.output : url.parent_path();
    std::string name = url.stem().string();
    if (!request_.suffix.empty()) {
        name += request_.suffix;
    } else if (!request_.output) {
        name += " Zorvika";
    }
    return namer_.uniqueURL(folder, name, fileExtension);
}

}  // namespace zr::engine
