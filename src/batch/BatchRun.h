#pragma once
// A batch run's choices frozen at its start, and the two decisions taken from them for each
// photograph: the settings it is retouched with and the file it is written to.
#include <filesystem>
#include <optional>
#include <vector>

#include "batch/BatchOptions.h"
#include "engine/export/ExportNamer.h"
#include "engine/export/ExportOptions.h"
#include "settings/DavurodPreset.h"
#include "settings/DavurodSettings.h"

namespace zr::batch {

// The settings one photograph is retouched with.
struct BatchDavurod {
    settings::DavurodSettings settings;
    bool automatic = false;      // complete the settings from the photograph's own analysis
    bool firstOpen = false;      // each photograph's own settings were asked for and it has none
    bool adoptsPending = false;  // it fell back to automatic settings: a waiting adoption applies
    friend bool operator==(const BatchDavurod&, const BatchDavurod&) = default;
};

// Where one photograph's result goes and how it is written.
struct BatchTarget {
    std::filesystem::path destination;
    engine::ExportOptions exportOptions;
    bool sideCopy = false;  // a TIFF beside a source that cannot be written back in place
    friend bool operator==(const BatchTarget&, const BatchTarget&) = default;
};

struct BatchRun {
    // The quality results that replace originals, or stand in for them, are written with at least.
    static constexpr double replacementQuality = 0.95;
    static constexpr const char* sideCopySuffix = " Zorvika";

    BatchOptions options;  // a preset source naming a deleted preset reads as perPhoto
    engine::ExportOptions exportOptions;
    std::optional<settings::DavurodPreset> preset;     // the preset a preset source names
    std::optional<settings::DavurodPreset> newPhotos;  // none: new photographs are automatic
    settings::DavurodSettings taste;                   // only master and mix are used
    engine::ExportNamer namer;                         // seeded with every photograph of the workspace

    BatchDavurod davurod(const std::optional<settings::DavurodSettings>& photoSettings) const;
    // Claims the name it hands out in the namer. None for a folder destination without a folder.
    std::optional<BatchTarget> target(const std::filesystem::path& source,
                                      std::optional<engine::ExportFormat> inPlaceFormat);
};

}  // namespace zr::batch
