/*
 * Turns an edit session request into a JSON object and back. Decoding uses one helper for text
 * that must be there and one for text that may be missing, and the first key that fails ends it
 * with none, so a half-filled request is not handed out. Values are not judged here: an empty id
 * or a relative path decodes.
 */
#include "host/files/EditSessionRequest.h"

namespace zr::host {
namespace {

using platform::ordered_json;

// False when the key holds something other than text; an absent or null key leaves `out` empty.
bool readOptionalText(const ordered_json& object, const char* key, std::optional<std::string>& out) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return true;
    if (!found->is_string()) return false;
    out = found->get<std::string>();
    return true;
}

// Unlike in readOptionalText, null is a failure here, because it is not text.
bool readText(const ordered_json& object, const char* key, std::string& out) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return false;
    out = found->get<std::string>();
    return true;
}

}  // namespace

ordered_json EditSessionRequest::toJson() const {
    ordered_json value = ordered_json::object();
    value["id"] = id;
    value["input"] = input;
    value["output"] = output;
    // An unset field leaves no key, which fromJson reads back as unset.
    if (host) value["host"] = *host;
    if (returnBundleID) value["returnBundleID"] = *returnBundleID;
    if (preset) value["preset"] = *preset;
    value["createdAt"] = createdAt;
    return value;
}

std::optional<EditSessionRequest> EditSessionRequest::fromJson(const ordered_json& value) {
    if (!value.is_object()) return std::nullopt;
    EditSessionRequest request;
    if (!readText(value, "id", request.id) || !readText(value, "input", request.input) ||
        !readText(value, "output", request.output) || !readOptionalText(value, "host", request.host) ||
        !readOptionalText(value, "returnBundleID", request.returnBundleID) ||
        !readOptionalText(value, "preset", request.preset)) {
        return std::nullopt;
    }
    auto createdAt = value.find("createdAt");
    // Whole numbers count as well as fractions, so 1700000000 decodes to the same value as
    // 1700000000.0.
    if (createdAt == value.end() || !createdAt->is_number()) return std::nullopt;
    request.createdAt = createdAt->get<double>();
    return request;
}

}  // namespace zr::host
