#pragma once
// A photograph's first look made ahead by the prefetcher, before the photograph is selected: the
// small retouched picture alone (its small session is not kept: a neighbour's would cost far more
// memory than its picture), with what it was made of, so that an open shows it at once.
#include <optional>
#include <string>

#include "engine/loading/LoadedImage.h"
#include "platform/imaging/Image.h"
#include "session/FileIdentity.h"
#include "settings/DavurodSettings.h"
#include "settings/SettingsAdoption.h"

namespace zr::session {

struct PreparedFirstLook {
    std::string photo;
    FileIdentity identity;
    // The first look: stored pixels in the working space, origin at (0, 0).
    imaging::Image image;
    // What it was retouched with: the automatic settings at its size, tuned.
    settings::DavurodSettings settings;
    // Those automatic settings as measured, before tuning: the full size's as well, so an open
    // that shows this first look does not measure them again.
    std::optional<settings::DavurodSettings> automatic;
    // The photograph's pixel size.
    engine::LoadedImage::Size size;
    // What the automatic settings were tuned with (the taste's master and mix, the adoption):
    // an open tuning them otherwise makes a first look of its own.
    settings::DavurodSettings taste;
    std::optional<settings::SettingsAdoption> adoption;

    bool tunedAlike(const settings::DavurodSettings& otherTaste,
                    const std::optional<settings::SettingsAdoption>& otherAdoption) const {
        return taste.master == otherTaste.master && taste.mix == otherTaste.mix && adoption == otherAdoption;
    }
};

}  // namespace zr::session
