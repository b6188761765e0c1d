#pragma once
// One photograph's retouch and write, filled on the main thread and run on a worker's lane.
// It reads no shared model state: everything it needs is in the record and the engine.
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/export/ExportOptions.h"
#include "engine/export/ExportTarget.h"
#include "settings/DavurodSettings.h"
#include "settings/SettingsAdoption.h"

namespace zr::engine {
class DavurodEngine;
}

namespace zr::batch {

struct BatchJob {
    std::filesystem::path source;
    std::filesystem::path destination;   // the source itself when an original is replaced
    settings::DavurodSettings settings;  // when automatic: the base the automatic settings start from
    bool automatic = false;
    std::optional<settings::SettingsAdoption> adoption;  // applied over the settings
    engine::ExportOptions exportOptions;
    bool sideCopy = false;  // counted by the worker, not read here
    bool firstOpen = false;

    // Loads, analyses, settles the settings and exports; throws the first failure. Clears the
    // engine's caches after a successful export.
    engine::ExportResult run(const std::shared_ptr<engine::DavurodEngine>& engine) const;
};

}  // namespace zr::batch
