// Reading settings documents that may hold only some keys, or keys of the wrong kind: the
// document is merged into the JSON form of the defaults and the result is read strictly.
#include "settings/DavurodSettings.h"
#include "settings/SettingsDecodeError.h"

namespace zr::settings {
namespace {

using Json = platform::ordered_json;

// Flags and numbers are both numeric, but one never stands in for the other.
bool isNumeric(const Json& value) { return value.is_number() || value.is_boolean(); }

bool sameKind(const Json& a, const Json& b) {
    if (a.is_number() && b.is_number()) return true;
    return a.type() == b.type();
}

}  // namespace

platform::ordered_json mergeJSONObjects(const platform::ordered_json& base, const platform::ordered_json& overlay) {
    if (base.is_array() && overlay.is_array()) return overlay;
    if (base.is_object() && overlay.is_object()) {
        Json merged = base;
        for (auto& [key, value] : merged.items()) {
            if (auto it = overlay.find(key); it != overlay.end()) value = mergeJSONObjects(value, *it);
        }
        return merged;
    }
    if (base.is_string() && overlay.is_string()) return overlay;
    if (isNumeric(base) && isNumeric(overlay)) return base.is_boolean() == overlay.is_boolean() ? overlay : base;
    return sameKind(base, overlay) ? overlay : base;
}

DavurodSettings DavurodSettings::initFromPartialJSON(std::string_view data) {
    Json overlay;
    try {
        overlay = platform::parseJson(data);
    } catch (const nlohmann::json::exception& error) {
        // Parse errors, nesting too deep and numbers too large for a double.
        throw SettingsDecodeError(SettingsDecodeError::Reason::notJSON, "", error.what());
    }
    return initFromPartialJSONValue(overlay);
}

DavurodSettings DavurodSettings::initFromPartialJSONValue(const platform::ordered_json& document) {
    if (!document.is_object() && !document.is_array()) {
        throw SettingsDecodeError(SettingsDecodeError::Reason::wrongTopLevel, "",
                                  "the top level must be an object or an array");
    }
    static const Json base = defaults().encode();
    Json merged = mergeJSONObjects(base, document);
    // A face entry that is not an object is dropped rather than failing the whole document.
    if (auto faces = merged.find("faces"); faces != merged.end() && faces->is_array()) {
        Json kept = Json::array();
        for (auto& element : *faces) {
            if (element.is_object()) kept.push_back(std::move(element));
        }
        *faces = std::move(kept);
    }
    return initFromDecoder(merged).sanitize();
}

}  // namespace zr::settings
