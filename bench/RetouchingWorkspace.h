#pragma once
// A workspace model on the real core for the benches: the bench kernels' engine, no looks, user
// defaults and presets under the bench's scratch folder, a session cache of four, the shared work
// queue as its interactive lane, and probes held until the photographs are added.
// oneTBB's headers first: Qt's "emit" keyword would clash with them.
#include "HeldLane.h"

#include <QCoreApplication>

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "analysis/FaceDetection.h"
#include "desktop/Clock.h"
#include "desktop/Lane.h"
#include "engine/DavurodEngine.h"
#include "platform/vision/FaceModels.h"
#include "platform/work/WorkQueue.h"
#include "session/cache/SessionCache.h"
#include "session/cache/SessionPrefetcher.h"
#include "settings/PresetStore.h"
#include "support/TestKernelSource.h"
#include "workspace/DavurodSessionBackend.h"
#include "workspace/WorkspaceModel.h"

namespace zr::bench {

struct RetouchingWorkspace {
    class NoLooks final : public looks::LookResolving {
    public:
        looks::LookResolution resolve(const looks::LookSettings&) override { return looks::LookResolution::none(); }
    };

    NoLooks looks;
    std::shared_ptr<engine::DavurodEngine> engine;
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<settings::PresetStore> presets;
    std::shared_ptr<session::SessionCache> cache;
    desktop::QtClock clock;
    HeldLane probes;
    std::unique_ptr<desktop::WorkQueueLane> interactive;
    // The program's lane for edits retouched small, beside the full-size builds.
    std::unique_ptr<work::WorkQueue> smallRetouchQueue;
    std::unique_ptr<desktop::WorkQueueLane> smallRetouch;
    std::unique_ptr<workspace::WorkspaceModel> model;
    // Set before makeWorkspace to give the model a prefetcher (none by default: background work
    // would run beside what a bench times).
    std::function<std::shared_ptr<session::SessionPrefetcher>(session::SessionCache&,
                                                              std::shared_ptr<engine::DavurodEngine>)>
        makePrefetcher;

    // The model over `photos`, already in `folder`, added and probed.
    void makeWorkspace(const std::filesystem::path& folder, std::vector<std::filesystem::path> photos) {
        engine = std::make_shared<engine::DavurodEngine>(
            engine::test::makeTestKernelSource({}, engine::test::builtInBodies()));
        analysis::prepareFaceDetection();
        defaults = std::make_unique<platform::UserDefaults>(folder / "defaults.json");
        presets = std::make_unique<settings::PresetStore>(folder / "Presets");
        cache = std::make_shared<session::SessionCache>(session::SessionCache::Limits{4, 1LL << 40});
        interactive = std::make_unique<desktop::WorkQueueLane>(work::WorkQueue::shared());
        smallRetouchQueue =
            std::make_unique<work::WorkQueue>("bench.small-retouch", work::WorkQueue::Priority::userInitiated);
        smallRetouch = std::make_unique<desktop::WorkQueueLane>(*smallRetouchQueue);
        workspace::WorkspaceServices s;
        s.defaults = defaults.get();
        s.presets = presets.get();
        s.appFolder = folder / "app";
        s.engine = engine;
        s.sessionCache = cache;
        s.probeLane = &probes;
        s.interactiveLane = interactive.get();
        s.smallRetouchLane = smallRetouch.get();
        s.clock = &clock;
        s.registerRelief = false;
        s.makePrefetcher = makePrefetcher;
        model = std::make_unique<workspace::WorkspaceModel>(std::move(s));
        model->useSessionBackend(std::make_shared<workspace::DavurodSessionBackend>(engine, looks));
        model->addPhotos(std::move(photos), workspace::PhotoItem::Origin::added, false);
        probes.runAll();
        QCoreApplication::processEvents();
    }

    // The face models load on a thread of their own; one still loading when the program's
    // statics are torn down (a run that only lists its benchmarks ends that soon) calls into
    // destroyed objects.
    static void finishLoads() { vision::FaceModelLoader::shared()->finish(); }
};

}  // namespace zr::bench
