#pragma once
// A batch run's choice of settings (one preset for all, each photograph's own, or automatic
// settings) and what it gives for one photograph.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/DavurodPreset.h"

namespace zr::settings {

struct DavurodPlan {
    DavurodSettings settings;  // the settings to start from
    bool automatic = false;    // compute the automatic settings before rendering
    friend bool operator==(const DavurodPlan&, const DavurodPlan&) = default;
};

class BatchDavurodSource {
public:
    // The case "auto" of the choice is named automatic: auto is a C++ keyword.
    enum class Kind { preset, perPhoto, automatic };

    static BatchDavurodSource preset(std::string id) { return {Kind::preset, std::move(id)}; }
    static BatchDavurodSource perPhoto() { return {Kind::perPhoto, {}}; }
    static BatchDavurodSource automatic() { return {Kind::automatic, {}}; }

    Kind kind() const { return kind_; }
    const std::string& presetID() const { return presetID_; }  // empty unless kind is preset

    // "preset:<id>", "perPhoto" or "auto".
    std::string rawText() const;
    // Never fails: "auto", "preset:" with at least one character of id, else perPhoto.
    static BatchDavurodSource fromRawText(std::string_view text);
    // JSON form: one string holding the raw text; any other value throws SettingsDecodeError.
    platform::ordered_json encode() const { return rawText(); }
    static BatchDavurodSource initFromDecoder(const platform::ordered_json& value);

    // The settings a photograph starts from, given its own settings, the preset for new
    // photographs (absent: automatic settings) and the presets to look an id up in.
    DavurodPlan resolvePlan(const std::optional<DavurodSettings>& photo,
                            const std::optional<DavurodPreset>& newPhotoPreset,
                            const std::vector<DavurodPreset>& presets) const;

    friend bool operator==(const BatchDavurodSource&, const BatchDavurodSource&) = default;

private:
    BatchDavurodSource(Kind kind, std::string id) : kind_(kind), presetID_(std::move(id)) {}

    Kind kind_;
    std::string presetID_;
};

}  // namespace zr::settings

template <>
struct std::hash<zr::settings::BatchDavurodSource> {
    std::size_t operator()(const zr::settings::BatchDavurodSource& source) const noexcept {
        return std::hash<std::string>()(source.rawText());
    }
};
