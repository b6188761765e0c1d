#pragma once
// The workspace of the running application on the process's own services: the runtime's
// engine, looks, presets and interactive lane, the standard user defaults, a session cache
// sized to the machine and watching its memory pressure, and the prefetcher doing the
// program's work, and its batch controller on the freedesktop ports.
#include <memory>

#include "app/FeedbackWorkspaceAdapter.h"
#include "batch/BatchController.h"
#include "batch/BatchEngine.h"
#include "batch/BatchPortRelay.h"
#include "desktop/FreedesktopNotifications.h"
#include "desktop/LogindSleepInhibitor.h"
#include "desktop/UnityLauncherProgress.h"
#include "desktop/Clock.h"
#include "desktop/FreedesktopFileManager.h"
#include "desktop/QtInputActivity.h"
#include "desktop/Lane.h"
#include "platform/work/WorkQueue.h"
#include "workspace/WorkspaceModel.h"

namespace zr::session {
class Runtime;
}

namespace zr::app {

class ApplicationWorkspace {
public:
    // Main thread, with the event loop's application alive; `runtime` outlives this object.
    // `hostSessions`, `dialogs` and `window`, when given, outlive this object.
    ApplicationWorkspace(session::Runtime& runtime, desktop::Clock& clock,
                         workspace::HostEditSessionsPort* hostSessions = nullptr,
                         desktop::FileDialogs* dialogs = nullptr, desktop::Window* window = nullptr);
    ~ApplicationWorkspace();
    ApplicationWorkspace(const ApplicationWorkspace&) = delete;
    ApplicationWorkspace& operator=(const ApplicationWorkspace&) = delete;

    workspace::WorkspaceModel& model() { return *model_; }
    batch::BatchController& batch() { return *batch_; }
    // Reveals files for the views (the batch grid's written results).
    desktop::FileManager& fileManager() { return fileManager_; }
    // Short reads of files the person hands over (probes, attached pictures).
    desktop::Lane& probeLane() { return probeLane_; }
    // What the feedback centre reads of the model; it holds it weakly, so it goes with this.
    std::weak_ptr<feedback::FeedbackWorkspace> feedbackWorkspace() const { return feedback_; }

private:
    work::WorkQueue detailQueue_;
    work::WorkQueue probeQueue_;
    work::WorkQueue smallRetouchQueue_;
    desktop::WorkQueueLane interactiveLane_;
    desktop::WorkQueueLane detailLane_;
    desktop::WorkQueueLane probeLane_;
    desktop::WorkQueueLane smallRetouchLane_;
    // The workspace's batch port, pointed at the controller once both exist.
    batch::BatchPortRelay batchRelay_;
    desktop::FreedesktopFileManager fileManager_;
    desktop::QtInputActivity input_;
    std::unique_ptr<workspace::WorkspaceModel> model_;
    desktop::FreedesktopNotifications notifications_;
    desktop::UnityLauncherProgress launcher_;
    desktop::LogindSleepInhibitor sleepInhibitor_;
    std::unique_ptr<batch::DavurodBatchEngine> batchEngine_;
    std::unique_ptr<batch::BatchController> batch_;
    // Declared after the model: it goes first.
    std::shared_ptr<FeedbackWorkspaceAdapter> feedback_;
};

}  // namespace zr::app
