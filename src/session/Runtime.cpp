/*
 * Builds the process's shared services, registers itself as the current runtime and takes the
 * services down in a fixed order. The engine and the face detector stay empty until first asked
 * for, each behind its own once flag. Opening a photograph asks for both: the session options
 * bring the detector and the caches, and the engine is passed beside them.
 */
#include "session/Runtime.h"

#include <atomic>

#include "analysis/FaceDetection.h"
#include "corrections/planner/PixelAllocator.h"
#include "engine/DavurodEngine.h"
#include "engine/PerformanceMonitor.h"
#include "engine/routes/OptionalKernelCache.h"
#include "looks/LookChoice.h"
#include "looks/LookLibrary.h"
#include "looks/LookStore.h"
#include "looks/LookTextureCache.h"
#include "platform/AppFolder.h"
#include "platform/MachineFacts.h"
#include "platform/Paths.h"
#include "platform/vision/FaceModels.h"
#include "platform/work/BatchMemoryGate.h"
#include "platform/work/WorkQueue.h"
#include "settings/PresetStore.h"

namespace zr::session {
namespace {

// Does not own the runtime; each runtime remembers the one it replaced, so nested ones form a
// chain.
std::atomic<Runtime*> currentRuntime{nullptr};

}  // namespace

// Members are made in the header's order, whatever the order here: the catalog refers to the
// library and must come after it. Registering comes last, so a constructor that throws earlier
// leaves the previous runtime current.
Runtime::Runtime()
    : faceModels_(std::make_shared<vision::FaceModelLoader>()),
      pixelBlocks_(std::make_shared<corrections::PixelBlockPool>()),
      optionalKernels_(std::make_unique<engine::OptionalKernelCache>()),
      lookTextures_(looks::LookTextureCache::make(looks::LookTextureCache::capacityFor(platform::physicalMemory()))),
      looks_(std::make_unique<looks::LookLibrary>(
          platform::resourceDirectory(), std::make_shared<looks::LookStore>(looks::LookStore::defaultDirectory()))),
      lookCatalog_(std::make_unique<looks::LibraryLookCatalog>(*looks_)),
      presets_(std::make_unique<settings::PresetStore>(platform::appSupportDirectory() / "Presets")),
      memoryGate_(std::make_unique<work::BatchMemoryGate>()),
      interactiveLane_(std::make_unique<work::WorkQueue>(work::WorkQueue::interactiveLabel,
                                                         work::WorkQueue::Priority::userInitiated)),
      performance_(engine::PerformanceMonitor::program()), previous_(currentRuntime.exchange(this)) {}

Runtime::~Runtime() {
    Runtime* self = this;
    // Steps back only if this runtime is still the current one; if a newer one is registered, the
    // exchange fails and leaves it there. The failed exchange writes the value it found into its
    // first argument, hence the local copy.
    currentRuntime.compare_exchange_strong(self, previous_);
    // A face-model load still running when the process tears its statics down would call into
    // destroyed objects (a fast failure ends before the load does).
    faceModels_->finish();
    // Bodies still queued end with CancellationError; the one running finishes, then the
    // thread is joined.
    interactiveLane_.reset();
    // Read directly, since engine() would make one here just to clear it.
    if (engine_) engine_->clearCaches();
    lookTextures_->relieve();
    faceDetector_.reset();
}

Runtime* Runtime::current() { return currentRuntime.load(); }

const std::shared_ptr<engine::DavurodEngine>& Runtime::engine() {
    // A null result is kept and not tried again; an exception leaves the flag unset, so the next
    // call retries.
    std::call_once(engineMade_, [this] { engine_ = engine::DavurodEngine::makeShared(); });
    return engine_;
}

const std::shared_ptr<vision::FaceDetector>& Runtime::faceDetector() {
    std::call_once(faceDetectorMade_, [this] { faceDetector_ = analysis::makeProgramFaceDetector(faceModels_); });
    return faceDetector_;
}

SessionOptions Runtime::sessionOptions() {
    SessionOptions options;
    options.sharedDetector = faceDetector();
    options.pixelBlocks = pixelBlocks_;
    // Plain pointers, still owned by the runtime, which must outlive their use.
    options.optionalKernels = optionalKernels_.get();
    options.lookTextures = lookTextures_.get();
    return options;
}

std::shared_ptr<DavurodSession> Runtime::open(const std::filesystem::path& url) {
    return DavurodSession::open(url, engine(), *looks_, sessionOptions());
}

}  // namespace zr::session
