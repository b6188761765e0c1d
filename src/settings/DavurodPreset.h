#pragma once
// A named DavurodSettings the user applies in one step: the seven built-in presets and the
// user's own, which travel as .zrpreset files. The id "auto" is not a preset: wherever a preset
// id is expected it asks for automatic settings per photograph.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateText.h"
#include "settings/DavurodSettings.h"

namespace zr::settings {

inline constexpr std::string_view automaticPresetID = "auto";
inline constexpr std::size_t maxPresetFileBytes = 1024 * 1024;

// The settings as a preset holds them: heal spots and face overrides belong to a photograph.
DavurodSettings withoutPhotoMarks(DavurodSettings settings);

struct DavurodPreset {
    std::string id;
    std::string name;
    DavurodSettings settings;  // never holds heal spots or face overrides
    bool isBuiltIn = false;
    std::optional<platform::SystemTime> createdAt;  // user presets only
    std::optional<std::string> note;                // not empty when present

    friend bool operator==(const DavurodPreset&, const DavurodPreset&) = default;
    bool isEqual(const DavurodPreset& other) const { return *this == other; }

    // The built-in presets in their fixed order, made anew on each call.
    static std::vector<DavurodPreset> makeBuiltIns();
    // The one-line description of a built-in preset or of "auto"; nothing for other ids.
    static std::optional<std::string> builtInDescription(std::string_view id);
    // The first preset of the list with the id; nothing for "auto", whatever the list holds.
    static std::optional<DavurodPreset> findByID(std::string_view id, const std::vector<DavurodPreset>& presets);

    // The settings a photograph gets: the preset's, keeping the photograph's heal spots and face
    // overrides, and its look when the preset has none. Nothing is clamped.
    DavurodSettings apply(const DavurodSettings& photo) const;

    // The .zrpreset bytes: pretty-printed JSON with sorted keys. Throws platform::JsonWriteError.
    std::string makeExchangeData() const;
    // The user preset in .zrpreset bytes, with the given id; nothing for any defect of the file.
    static std::optional<DavurodPreset> initFromExchangeData(std::string_view bytes, std::string id);
    // The name a preset is exported under, e.g. "Portrait-2.zrpreset".
    std::string exportFileName() const;

    // The record's own keyed form: id, name, settings, isBuiltIn, then createdAt (ISO 8601) and
    // note when present. Reading throws SettingsDecodeError.
    platform::ordered_json encode() const;
    static DavurodPreset initFromDecoder(const platform::ordered_json& document);
};

}  // namespace zr::settings
