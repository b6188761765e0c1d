/*
 * Carries out the process verb: checks the engine, resolves the settings and collects the
 * photographs, any of which can end the run before a photograph is touched, then hands the
 * photographs one by one to a step. The overload taking a runtime builds that step around
 * processImage, another fills in the shared preset store, and both lead to the last one, which
 * holds the loop. Failures and refusals are counted along the way and decide the exit code.
 */
#include "cli/ProcessRun.h"

#include <mutex>
#include <string>

#include "cli/ProcessInputs.h"
#include "engine/DavurodEngine.h"
#include "engine/ImageIOError.h"
#include "engine/export/InPlaceSaving.h"
#include "platform/TerminationCleanup.h"
#include "platform/UserDefaults.h"
#include "platform/vision/FaceModels.h"
#include "session/Runtime.h"
#include "settings/DavurodPreset.h"
#include "settings/PresetStore.h"
#include "settings/StickyTaste.h"

namespace zr::cli {
namespace {

// Built-in presets come first, so in resolveSettings' first-match search they win over a stored
// preset of the same id or name.
std::vector<settings::DavurodPreset> presetList(settings::PresetStore& store) {
    std::vector<settings::DavurodPreset> presets = settings::DavurodPreset::makeBuiltIns();
    std::vector<settings::DavurodPreset> stored;
    {
        // Held just for the load; joining the lists works on local copies.
        std::lock_guard guard(store.lock());
        stored = store.loadAll();
    }
    presets.insert(presets.end(), stored.begin(), stored.end());
    return presets;
}

std::string position(std::size_t index, std::size_t count) {
    return std::to_string(index + 1) + "/" + std::to_string(count);
}

// The engine's degradation as last published while a run lasts; the observer is set for the
// run and removed after it.
class ObservedDegradation {
public:
    explicit ObservedDegradation(const engine::DavurodEngine& engine) : engine_(engine) {
        // The state returned on registering is kept too, so a run without any change still has one
        // to report. Should a change arrive before it is kept, the sequence check in keep stops
        // the older state from replacing it.
        keep(engine_.setDegradationObserver([this](const engine::DegradationChange& change) { keep(change); }));
    }
    // The observer captures this object, so it must be gone before the object is; copying is ruled
    // out for the same reason.
    ~ObservedDegradation() { engine_.setDegradationObserver(nullptr); }
    ObservedDegradation(const ObservedDegradation&) = delete;
    ObservedDegradation& operator=(const ObservedDegradation&) = delete;

    engine::Degradation latest() const {
        std::lock_guard guard(lock_);
        return latest_.degradation;
    }

private:
    void keep(const engine::DegradationChange& change) {
        std::lock_guard guard(lock_);
        // Changes may come out of order: with sequence 5 held, a late 4 is dropped.
        if (change.sequence >= latest_.sequence) latest_ = change;
    }

    const engine::DavurodEngine& engine_;
    mutable std::mutex lock_;
    engine::DegradationChange latest_;
};

void reportDegradation(const engine::Degradation& degradation, const engine::DavurodEngine& engine,
                       const PrintLine& print) {
    // A run on the default route with nothing disabled prints no health lines at all.
    if (degradation.route == engine::EngineRoute::defaultRoute() && degradation.disabled.empty()) return;
    print("DEGRADED " + degradation.logLine());
    if (auto message = degradation.userMessage()) print("NOTICE " + *message);
    for (const std::string& line : engine.diagnosticLines()) print("HEALTH " + line);
}

// Without its face models the program still retouches, but finds no face and so leaves the
// face tools out; a run says so once instead of only printing faces=0.
void reportMissingFaceModels(session::Runtime& runtime, const PrintLine& print) {
    if (runtime.faceModels()->loadTimes().loaded) return;
    print("NOTICE face models missing or unreadable in " + vision::defaultModelFolder().string() +
          ": faces are not detected");
}

}  // namespace

// The lambda borrows the flag and the runtime from this frame, which is sound because the step is
// called only while the inner runImages runs.
int runImages(const CommandLineRequest& request, const PrintLine& print, session::Runtime& runtime) {
    bool modelsChecked = false;
    return runImages(request, print, runtime.engine(), runtime.presets(),
                     [&runtime, &modelsChecked](const PhotographJob& job, const PrintLine& line) {
                         const bool done = processImage(job, line, runtime);
                         // After the first photograph: the models load beside its decode.
                         if (!modelsChecked) {
                             // Counts the first photograph that reaches the step, even one that
                             // failed; those refused in the loop never get here.
                             modelsChecked = true;
                             reportMissingFaceModels(runtime, line);
                         }
                         return done;
                     });
}

int runImages(const CommandLineRequest& request, const PrintLine& print,
              const std::shared_ptr<engine::DavurodEngine>& engine, const PhotographStep& step) {
    return runImages(request, print, engine, settings::PresetStore::shared(), step);
}

int runImages(const CommandLineRequest& request, const PrintLine& print,
              const std::shared_ptr<engine::DavurodEngine>& engine, settings::PresetStore& presets,
              const PhotographStep& step) {
    if (!engine) {
        print("ERROR engine");
        return 4;
    }
    std::optional<settings::DavurodSettings> explicitSettings;
    try {
        explicitSettings = resolveSettings(request, [&presets] { return presetList(presets); });
    } catch (const CommandLineRequest::Failure& failure) {
        print(std::string("ERROR usage: ") + failure.what());
        return 64;
    }
    // An interrupted run leaves no half-written file and no changed original behind.
    platform::installTerminationCleanup();
    const ProcessInputs inputs = collectInputs(request.inputs);
    for (const auto& rejected : inputs.rejected)
        print("ERROR " + rejected.string() + " is missing or is not a supported image");
    // Reached even when rejected inputs were already reported: with no photograph left, the code
    // is 66, not 1.
    if (inputs.images.empty()) {
        print("ERROR no supported images");
        return 66;
    }
    const settings::DavurodSettings taste = settings::StickyTaste::load(platform::UserDefaults::standard());
    // One destination, made from the whole image list, is lent to every job of the run.
    engine::ExportDestination destination({request.output, request.suffix, request.overwrite}, inputs.images);
    // Set up before the loop so that a degradation during the first photograph is already
    // observed.
    const ObservedDegradation degradation(*engine);

    // Rejected inputs count as failures from the start: if every photograph succeeds but one
    // argument was missing, the run still returns 1.
    int failures = static_cast<int>(inputs.rejected.size());
    int refusals = 0;
    const std::size_t count = inputs.images.size();
    for (std::size_t i = 0; i < count; ++i) {
        const auto& url = inputs.images[i];
        // Tested before the step, so no time goes into retouching a photograph whose format cannot
        // be written back in place.
        if (request.overwrite && !engine::inPlaceFormat(url)) {
            ++failures;
            ++refusals;
            print("ERROR " + position(i, count) + " " + url.string() + " " +
                  engine::ImageIOError::notReplaceable(url.filename().string()).userMessage());
            continue;
        }
        // The job holds references to this frame's variables, so a step must not keep it after
        // returning. A failure is counted and the next photograph still gets its turn.
        if (!step({url, i, count, engine, explicitSettings, taste, request, destination}, print)) ++failures;
    }
    reportDegradation(degradation.latest(), *engine, print);
    if (failures == 0) return 0;
    // Two refusals and nothing else gone wrong compare 2 with 2 and give 65; one missing input on
    // top makes it 3 against 2, so 1.
    return failures == refusals ? 65 : 1;
}

}  // namespace zr::cli
