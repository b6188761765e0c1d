/*
 * Folder helpers with two ways of failing: listing and reading turn an error into an empty list or
 * nothing, while copying throws and leaves behind whatever it had already written, so the caller
 * cleans up.
 */
#include "host/plugins/detail/FolderListing.h"

#include <system_error>

#include "platform/Files.h"

namespace zr::host::plugins::detail {

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return {};
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) return {};
        names.push_back(entries->path().filename().string());
    }
    return names;
}

std::optional<std::string> readSmallText(const std::filesystem::path& file) {
    platform::FileRead read = platform::readFile(file, 1 << 16);
    if (read.status != platform::ReadStatus::ok) return std::nullopt;
    // A member is not moved implicitly on return; the explicit move spares a copy of the text.
    return std::move(read.bytes);
}

void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
    using options = std::filesystem::copy_options;
    // Tested before the destination is created, so a missing payload leaves no empty folder
    // behind.
    if (!std::filesystem::is_directory(from))
        throw std::filesystem::filesystem_error("cannot copy the payload", from, to,
                                                std::make_error_code(std::errc::no_such_file_or_directory));
    // Makes one level only: the parent of `to` must already exist.
    std::filesystem::create_directory(to);
    std::filesystem::copy(from, to, options::recursive | options::copy_symlinks);
}

}  // namespace zr::host::plugins::detail
