#pragma once
// The process verb's run over photographs: settings and inputs resolved, each photograph
// retouched and exported in turn with one line of its own, the engine's health last.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cli/CommandLineRequest.h"
#include "cli/PrintLine.h"
#include "engine/export/ExportDestination.h"
#include "settings/DavurodSettings.h"

namespace zr::engine {
class DavurodEngine;
}
namespace zr::session {
class Runtime;
}
namespace zr::settings {
class PresetStore;
}

namespace zr::cli {

// One photograph of the run, as the run hands it to the step that retouches it.
struct PhotographJob {
    const std::filesystem::path& url;
    std::size_t index;  // 0-based
    std::size_t count;
    const std::shared_ptr<engine::DavurodEngine>& engine;
    const std::optional<settings::DavurodSettings>& explicitSettings;  // none: automatic
    const settings::DavurodSettings& taste;                            // master and mix for automatic settings
    const CommandLineRequest& request;
    engine::ExportDestination& destination;
};

// Retouches and exports one photograph and prints its DONE or ERROR line; false when it failed.
using PhotographStep = std::function<bool(const PhotographJob& job, const PrintLine& print)>;

// The exit code: 0 all done, 1 failures, 4 no engine, 64 unusable settings, 65 only refusals
// to write in place, 66 nothing to do.
int runImages(const CommandLineRequest& request, const PrintLine& print, session::Runtime& runtime);
// The same on the caller's engine (none: no engine), presets and photograph step.
int runImages(const CommandLineRequest& request, const PrintLine& print,
              const std::shared_ptr<engine::DavurodEngine>& engine, settings::PresetStore& presets,
              const PhotographStep& step);
// The same with the process's preset store (tests).
int runImages(const CommandLineRequest& request, const PrintLine& print,
              const std::shared_ptr<engine::DavurodEngine>& engine, const PhotographStep& step);

// The program's photograph step, on the runtime's looks and caches.
bool processImage(const PhotographJob& job, const PrintLine& print, session::Runtime& runtime);

}  // namespace zr::cli
