#pragma once
// The render of one background job, on the bridge's render lane: the photograph read from its
// folder without following any link, retouched with the preset or automatic settings with the
// user's taste, and written as a TIFF beside it in that same folder.
#include <functional>
#include <memory>
#include <optional>

#include "host/bridge/BridgePathPolicy.h"
#include "session/DavurodSession.h"
#include "settings/DavurodSettings.h"

namespace zr::host::bridge {

struct BridgeRenderRequest {
    ResolvedPaths paths;                              // as submission resolved them
    std::optional<settings::DavurodSettings> preset;  // none: automatic settings
    settings::DavurodSettings taste;                  // master and mix for automatic settings
};

struct BridgeRenderHooks {
    // Runs after the last check of the paths, just before the output is written (tests put a
    // link in the output's place here).
    std::function<void(const ResolvedPaths&)> beforeWrite;
};

// The export every background job makes: TIFF, automatic depth, the source's colour space and
// metadata.
engine::ExportOptions bridgeExportOptions();

// Renders and writes the job's output; returns false when there was nothing to do (nothing to
// change, and the output is the TIFF input itself). Throws BridgeError when the paths stop
// passing the policy, and the errors of loading, analysis, settings, look, render and write.
// The engine's caches are cleared on every way out.
bool renderBridgeJob(const BridgeRenderRequest& request, const std::shared_ptr<engine::DavurodEngine>& engine,
                     looks::LookResolving& looks, const session::SessionOptions& options,
                     const BridgeRenderHooks& hooks = {});

}  // namespace zr::host::bridge
