#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zr::host::plugins::detail {

// The names in a folder, hidden ones included; empty when it cannot be listed.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

// The file's text when it can be read (marker files are small).
std::optional<std::string> readSmallText(const std::filesystem::path& file);

// Copies a folder with everything below it to `to`, which must not exist; links stay links.
void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace zr::host::plugins::detail
