#pragma once
// Which parts of one photograph's settings are carried over to another, with the settings they
// come from. Pending adoptions are kept in the workspace archive in the JSON form below.
#include <set>

#include "settings/DavurodSettings.h"

namespace zr::settings {

struct SettingsAdoption {
    std::set<DavurodTool> tools;  // whole tool records carried over
    bool taste = false;           // master and mix
    bool powder = false;
    bool look = false;
    DavurodSettings source;

    friend bool operator==(const SettingsAdoption&, const SettingsAdoption&) = default;

    // The target with the chosen parts replaced. The target keeps its heal spots and face
    // overrides. Nothing is clamped.
    DavurodSettings apply(const DavurodSettings& target) const;

    // {"tools": [...in tool order], "taste", "powder", "look", "source": sanitised settings}.
    // Throws platform::JsonWriteError.
    platform::ordered_json encode() const;
    // Lenient about tools and flags; throws SettingsDecodeError when the value is not an object,
    // "source" is missing or not an object, or the source cannot be read.
    static SettingsAdoption initFromDecoder(const platform::ordered_json& value);
};

}  // namespace zr::settings
