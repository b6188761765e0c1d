#pragma once
// The workspace of the running application on the process's own services: the runtime's
// engine, looks, presets and interactive lane, the standard user defaults, a session cache
// sized to the machine and watching its memory pressure, and the prefetcher doing the
// program's work. Until the batch exists its port is a stand-in.
#include <memory>

#include "app/FeedbackWorkspaceAdapter.h"
#include "desktop/Clock.h"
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
    // `hostSessions`, when given, outlives this object.
    ApplicationWorkspace(session::Runtime& runtime, desktop::Clock& clock,
                         workspace::HostEditSessionsPort* hostSessions = nullptr);
    ~ApplicationWorkspace();
    ApplicationWorkspace(const ApplicationWorkspace&) = delete;
    ApplicationWorkspace& operator=(const ApplicationWorkspace&) = delete;

    workspace::WorkspaceModel& model() { return *model_; }
    // What the feedback centre reads of the model; it holds it weakly, so it goes with this.
    std::weak_ptr<feedback::FeedbackWorkspace> feedbackWorkspace() const { return feedback_; }

private:
    work::WorkQueue detailQueue_;
    work::WorkQueue probeQueue_;
    desktop::WorkQueueLane interactiveLane_;
    desktop::WorkQueueLane detailLane_;
    desktop::WorkQueueLane probeLane_;
    std::unique_ptr<workspace::WorkspaceModel> model_;
    // Declared after the model: it goes first.
    std::shared_ptr<FeedbackWorkspaceAdapter> feedback_;
};

}  // namespace zr::app
