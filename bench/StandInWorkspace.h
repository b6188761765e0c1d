#pragma once
// A workspace model for the view benches, on stand-ins: user defaults and presets under a
// scratch folder, manual lanes, a small session cache, no engine, every folder writable. The
// owner writes what the model should find before it calls makeModel.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>

#include "platform/UserDefaults.h"
#include "platform/work/BatchMemoryGate.h"
#include "session/cache/SessionCache.h"
#include "settings/PresetStore.h"
#include "support/ManualLane.h"
#include "workspace/WorkspaceModel.h"

namespace zr::bench {

template <class Clock>
struct StandInWorkspace {
    explicit StandInWorkspace(std::filesystem::path folder)
        : root(std::move(folder)), defaults(root / "defaults.json"), presets(root / "Presets") {}

    void makeModel() {
        workspace::WorkspaceServices services;
        services.defaults = &defaults;
        services.presets = &presets;
        services.appFolder = root / "app";
        services.sessionCache = std::make_shared<session::SessionCache>(
            session::SessionCache::Limits{4, std::int64_t(1) << 40}, nullptr, &gate);
        services.interactiveLane = &interactive;
        services.probeLane = &probes;
        services.clock = &clock;
        services.registerRelief = false;
        services.gate = &gate;
        services.isWritable = [](const std::filesystem::path&) { return true; };
        model = std::make_unique<workspace::WorkspaceModel>(std::move(services));
    }

    std::filesystem::path root;
    platform::UserDefaults defaults;
    settings::PresetStore presets;
    work::BatchMemoryGate gate;
    test::ManualLane probes;
    test::ManualLane interactive;
    Clock clock;
    std::unique_ptr<workspace::WorkspaceModel> model;
};

}  // namespace zr::bench
