/*
 * Loads a JSON file and answers lookups by key. Failing to open or parse it leaves an empty
 * object, so callers meet missing keys and not exceptions.
 */
#include "platform/BundleInfo.h"

#include <fstream>

#include "platform/Paths.h"

namespace zr::platform {

BundleInfo BundleInfo::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return BundleInfo(nlohmann::json::object());
    auto parsed = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    // A failed parse gives a discarded value, which is no object either, so this covers both
    // broken text and, say, an array.
    if (!parsed.is_object()) return BundleInfo(nlohmann::json::object());
    return BundleInfo(std::move(parsed));
}

const BundleInfo& BundleInfo::main() {
    static const BundleInfo info = load(resourceDirectory() / "Info.json");
    return info;
}

std::optional<std::string> BundleInfo::string(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

const nlohmann::json& BundleInfo::value(const std::string& key) const {
    // Static, so the reference returned for a missing key stays valid.
    static const nlohmann::json null;
    auto it = values_.find(key);
    return it == values_.end() ? null : *it;
}

}  // namespace zr::platform
