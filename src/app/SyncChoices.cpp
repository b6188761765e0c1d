/*
 * Translates the choices to and from user defaults. Reading falls back field by field, so one bad
 * key does not disturb the others, and writing stores all five keys.
 */
#include "app/SyncChoices.h"

#include <algorithm>

namespace zr::app {
namespace {

constexpr const char* toolsKey = "syncTools";
constexpr const char* tasteKey = "syncTaste";
constexpr const char* powderKey = "syncPowder";
constexpr const char* lookKey = "syncLook";
constexpr const char* scopeKey = "syncScope";

// The types are checked in a pass of their own because one element that is not a string discards
// the whole list and yields every tool. A string that names no tool drops only itself, so a list
// of nothing but such names yields an empty set.
std::set<settings::DavurodTool> storedTools(const platform::UserDefaults& defaults) {
    const auto value = defaults.value(toolsKey);
    if (!value || !value->is_array()) return SyncChoices::allTools();
    for (const auto& element : *value)
        if (!element.is_string()) return SyncChoices::allTools();
    std::set<settings::DavurodTool> tools;
    for (const auto& element : *value)
        if (const auto tool = settings::fromRawValue<settings::DavurodTool>(element.get<std::string>()))
            tools.insert(*tool);
    return tools;
}

}  // namespace

std::set<settings::DavurodTool> SyncChoices::allTools() {
    const auto cases = settings::allCases<settings::DavurodTool>();
    return {cases.begin(), cases.end()};
}

// The set is ordered by the tools' values, not by their names, so the names need a sort of their
// own.
std::vector<std::string> SyncChoices::sortedNames(const std::set<settings::DavurodTool>& tools) {
    std::vector<std::string> names;
    for (const auto tool : tools) names.emplace_back(settings::rawValue(tool));
    std::sort(names.begin(), names.end());
    return names;
}

SyncChoices SyncChoices::read(const platform::UserDefaults& defaults) {
    SyncChoices choices;
    choices.tools = storedTools(defaults);
    choices.taste = defaults.boolean(tasteKey).value_or(true);
    choices.powder = defaults.boolean(powderKey).value_or(true);
    choices.look = defaults.boolean(lookKey).value_or(true);
    // Only the exact text "untouched" narrows the scope; a missing key or other text means all.
    choices.scope =
        defaults.string(scopeKey) == "untouched" ? workspace::SyncScope::untouched : workspace::SyncScope::all;
    return choices;
}

void SyncChoices::write(platform::UserDefaults& defaults) const {
    platform::ordered_json names = platform::ordered_json::array();
    for (const auto& name : sortedNames(tools)) names.push_back(name);
    defaults.set(toolsKey, names);
    defaults.setBool(tasteKey, taste);
    defaults.setBool(powderKey, powder);
    defaults.setBool(lookKey, look);
    defaults.setString(scopeKey, scope == workspace::SyncScope::untouched ? "untouched" : "all");
}

}  // namespace zr::app
