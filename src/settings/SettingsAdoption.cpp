/*
 * Carries selected parts of one settings value over to another and stores such a selection as
 * JSON. apply() starts from a copy of the target and overwrites what the tool set and the three
 * flags select. encode() and initFromDecoder() form a pair: both use the same five keys, and the
 * reader insists on a usable source while a bad tool list or flag simply selects nothing.
 */
#include "settings/SettingsAdoption.h"

#include "settings/SettingsDecodeError.h"

namespace zr::settings {
namespace {

using Json = platform::ordered_json;
using Reason = SettingsDecodeError::Reason;

// A missing key, null or the number 1 reads as false. The type is tested first because get<bool>()
// throws on anything but a boolean.
bool flag(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Texts that name no tool are skipped; anything but an array of texts gives no tools.
std::set<DavurodTool> readTools(const Json& object) {
    auto it = object.find("tools");
    if (it == object.end() || !it->is_array()) return {};
    std::set<DavurodTool> tools;
    for (const auto& element : *it) {
        // One element of another type also discards the tools gathered before it, so a known tool
        // followed by 5 gives an empty set.
        if (!element.is_string()) return {};
        if (auto tool = fromRawValue<DavurodTool>(element.get_ref<const std::string&>())) tools.insert(*tool);
    }
    return tools;
}

}  // namespace

DavurodSettings SettingsAdoption::apply(const DavurodSettings& target) const {
    DavurodSettings out = target;
    for (DavurodTool tool : tools) {
        DavurodSettings::withToolRecord(tool, [&](auto member) { out.*member = source.*member; });
    }
    // A copied heal record brings the source's spots with it, so this must stay after the loop to
    // put the target's own back.
    out.heal.spots = target.heal.spots;
    if (taste) {
        out.master = source.master;
        out.mix = source.mix;
    }
    if (powder) out.powder = source.powder;
    if (look) out.look = source.look;
    return out;
}

platform::ordered_json SettingsAdoption::encode() const {
    Json out = Json::object();
    Json names = Json::array();
    for (DavurodTool tool : allCases<DavurodTool>()) {
        if (tools.contains(tool)) names.push_back(std::string(rawValue(tool)));
    }
    out["tools"] = std::move(names);
    out["taste"] = taste;
    out["powder"] = powder;
    out["look"] = look;
    // Only the written copy is sanitised; the source in memory keeps its raw numbers.
    out["source"] = source.sanitize().encode();
    return out;
}

SettingsAdoption SettingsAdoption::initFromDecoder(const platform::ordered_json& value) {
    if (!value.is_object()) throw SettingsDecodeError(Reason::wrongType, "", "expected an object");
    auto source = value.find("source");
    if (source == value.end()) throw SettingsDecodeError(Reason::missingKey, "source", "missing key");
    if (!source->is_object())
        throw SettingsDecodeError(Reason::dataCorrupted, "source", "source is not a settings object");
    SettingsAdoption adoption;
    adoption.tools = readTools(value);
    adoption.taste = flag(value, "taste");
    adoption.powder = flag(value, "powder");
    adoption.look = flag(value, "look");
    adoption.source = DavurodSettings::initFromPartialJSONValue(*source);
    return adoption;
}

}  // namespace zr::settings
