/*
 * Turns a batch run's choice into text and back, and resolves it into the settings one photograph
 * starts from. The text form also serves as the JSON form, so both readers end in fromRawText.
 * Resolving falls through in order: the chosen preset, the photograph's own settings, the preset
 * for new photographs, then the defaults with the automatic flag set.
 */
#include "settings/BatchDavurodSource.h"

#include "settings/SettingsDecodeError.h"

namespace zr::settings {
namespace {

constexpr std::string_view presetPrefix = "preset:";

}  // namespace

std::string BatchDavurodSource::rawText() const {
    switch (kind_) {
        case Kind::preset:
            return std::string(presetPrefix) + presetID_;
        case Kind::perPhoto:
            return "perPhoto";
        case Kind::automatic:
            break;
    }
    return "auto";
}

BatchDavurodSource BatchDavurodSource::fromRawText(std::string_view text) {
    if (text == "auto") return automatic();
    // A bare "preset:" has no id and falls through to perPhoto.
    if (text.size() > presetPrefix.size() && text.starts_with(presetPrefix)) {
        return preset(std::string(text.substr(presetPrefix.size())));
    }
    return perPhoto();
}

BatchDavurodSource BatchDavurodSource::initFromDecoder(const platform::ordered_json& value) {
    if (!value.is_string()) throw SettingsDecodeError(SettingsDecodeError::Reason::wrongType, "", "expected a string");
    return fromRawText(value.get_ref<const std::string&>());
}

DavurodPlan BatchDavurodSource::resolvePlan(const std::optional<DavurodSettings>& photo,
                                            const std::optional<DavurodPreset>& newPhotoPreset,
                                            const std::vector<DavurodPreset>& presets) const {
    const DavurodSettings& base = photo ? *photo : DavurodSettings::defaults();
    if (kind_ == Kind::automatic) {
        // Every tool starts again; the photograph keeps its marks, overrides and look.
        DavurodSettings settings = DavurodSettings::defaults();
        // Only the spots are carried over; the other heal values stay at their defaults.
        settings.heal.spots = base.heal.spots;
        settings.faces = base.faces;
        settings.look = base.look;
        return {std::move(settings), true};
    }
    if (kind_ == Kind::preset) {
        // An id that matches no preset is no error: control goes on as for perPhoto.
        for (const auto& candidate : presets) {
            if (candidate.id == presetID_) return {candidate.apply(base), false};
        }
    }
    if (photo) return {*photo, false};
    if (newPhotoPreset) return {withoutPhotoMarks(newPhotoPreset->settings), false};
    return {DavurodSettings::defaults(), true};
}

}  // namespace zr::settings
