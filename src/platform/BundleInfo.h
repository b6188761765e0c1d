#pragma once
// The program's bundle information: Info.json installed beside the executable.
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zr::platform {

class BundleInfo {
public:
    // Reads the given file; a missing or unreadable file gives an empty object.
    static BundleInfo load(const std::filesystem::path& file);
    // Info.json beside the running executable, read once per process.
    static const BundleInfo& main();

    explicit BundleInfo(nlohmann::json values) : values_(std::move(values)) {}

    // The value under key when it is a string; nothing for a missing key or another kind.
    std::optional<std::string> string(const std::string& key) const;
    // The raw value under key (null when missing).
    const nlohmann::json& value(const std::string& key) const;

private:
    nlohmann::json values_;
};

}  // namespace zr::platform
