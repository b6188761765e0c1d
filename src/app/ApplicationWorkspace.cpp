#include "app/ApplicationWorkspace.h"

#include <unistd.h>

#include <QGuiApplication>

#include "engine/DavurodEngine.h"
#include "platform/AppFolder.h"
#include "platform/MachineFacts.h"
#include "platform/UserDefaults.h"
#include "platform/work/ProcMemoryPressureSource.h"
#include "session/Runtime.h"
#include "session/cache/SessionPrefetcher.h"
#include "session/cache/ThumbnailCache.h"
#include "workspace/DavurodSessionBackend.h"

namespace zr::app {

namespace {

// The prefetcher gets an engine of its own from this much memory on.
constexpr std::uint64_t dedicatedPrefetchMemory = std::uint64_t(16) << 30;

// Whether the file could be written in place: root passes access(2) on read-only files too, so
// this only keeps out what the file system itself refuses.
bool isWritable(const std::filesystem::path& file) { return ::access(file.c_str(), W_OK) == 0; }

}  // namespace

ApplicationWorkspace::ApplicationWorkspace(session::Runtime& runtime, desktop::Clock& clock,
                                           workspace::HostEditSessionsPort* hostSessions, desktop::FileDialogs* dialogs,
                                           desktop::Window* window)
    : detailQueue_(work::WorkQueue::detailLabel, work::WorkQueue::Priority::userInitiated),
      probeQueue_("net.zorvika.davurod.add-photos", work::WorkQueue::Priority::userInitiated),
      smallRetouchQueue_("net.zorvika.davurod.small-retouch", work::WorkQueue::Priority::userInitiated),
      interactiveLane_(runtime.interactiveLane()), detailLane_(detailQueue_), probeLane_(probeQueue_),
      smallRetouchLane_(smallRetouchQueue_) {
    const std::uint64_t memory = platform::physicalMemory();
    workspace::WorkspaceServices services;
    services.defaults = &platform::UserDefaults::standard();
    services.presets = &runtime.presets();
    services.looks = &runtime.looks();
    services.appFolder = platform::appSupportDirectory();
    // Only this instance runs: whatever a killed write of the archive left is stale.
    workspace::WorkspaceArchive::removeStaleTemporaries(services.appFolder / workspace::WorkspaceArchive::fileName);
    services.engine = runtime.engine();
    services.sessionCache = std::make_shared<session::SessionCache>(
        session::SessionCache::Limits::recommended(memory),
        std::make_shared<work::ProcMemoryPressureSource>(work::ProcMemoryPressureSource::systemOptions()),
        &runtime.memoryGate());
    services.makePrefetcher = [&runtime, memory](session::SessionCache& cache,
                                                 std::shared_ptr<engine::DavurodEngine> shared) {
        return session::SessionPrefetcher::create(
            cache, std::move(shared), memory >= dedicatedPrefetchMemory,
            [] { return engine::DavurodEngine::makeShared(); }, session::PrefetchWork::program(runtime.looks()), {},
            &runtime.memoryGate());
    };
    services.interactiveLane = &interactiveLane_;
    services.detailLane = &detailLane_;
    services.smallRetouchLane = &smallRetouchLane_;
    services.probeLane = &probeLane_;
    services.clock = &clock;
    services.isWritable = isWritable;
    services.batch = &batchRelay_;
    services.gate = &runtime.memoryGate();
    services.fileManager = &fileManager_;
    services.input = &input_;
    services.hostSessions = hostSessions;
    services.dialogs = dialogs;
    services.thumbnails = &session::ThumbnailCache::shared();
    // A file written over or added again drops its thumbnails: the cells reload on the revision.
    services.forgetThumbnails = [](const std::filesystem::path& file) {
        session::ThumbnailCache::shared().invalidate(file);
    };
    services.performance = &runtime.performance();
    model_ = std::make_unique<workspace::WorkspaceModel>(std::move(services));
    // Without an engine the model keeps no backend: an open then says why it cannot run.
    if (runtime.engine())
        model_->useSessionBackend(std::make_shared<workspace::DavurodSessionBackend>(runtime.engine(), runtime.looks(),
                                                                                     runtime.sessionOptions()));
    else
        model_->useSessionBackend(nullptr);

    batchEngine_ =
        std::make_unique<batch::DavurodBatchEngine>(runtime.engine(), engine::DavurodEngine::unavailableMessage());
    batch::BatchServices batchServices;
    batchServices.defaults = &platform::UserDefaults::standard();
    batchServices.clock = &clock;
    batchServices.engine = batchEngine_.get();
    batchServices.gate = &runtime.memoryGate();
    batchServices.notifications = &notifications_;
    batchServices.launcher = &launcher_;
    batchServices.inhibitor = &sleepInhibitor_;
    // The folder panel, and the attention asked when a run ends behind other windows.
    batchServices.dialogs = dialogs;
    batchServices.window = window;
    batchServices.isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    batch_ = std::make_unique<batch::BatchController>(model_.get(), std::move(batchServices));
    batchRelay_.setController(batch_.get());
    feedback_ = std::make_shared<FeedbackWorkspaceAdapter>(*model_);
}

ApplicationWorkspace::~ApplicationWorkspace() {
    batchRelay_.setController(nullptr);
    batch_.reset();
}

}  // namespace zr::app
