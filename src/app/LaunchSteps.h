#pragma once
// What the running application does at each point of its start and of its quit. `launch`
// (ApplicationLaunch.h) calls them in their order; the process implements them on its
// services, tests on fakes.
namespace zr::app {

class LaunchSteps {
public:
    virtual ~LaunchSteps() = default;

    // ---- Start, in this order.
    virtual void makeUpdates() = 0;
    // False when no workspace can be made (no runtime): the steps that need one are skipped.
    virtual bool makeWorkspace() = 0;
    virtual void attachEditSessions() = 0;
    virtual void showMainWindow() = 0;
    virtual void removeStaleSessions() = 0;
    virtual void startBridge() = 0;
    virtual void refreshPlugins() = 0;
    virtual void startPerformance() = 0;
    virtual void attachFeedback() = 0;

    // ---- Quit steps.
    virtual void writeArchive() = 0;
    virtual void cancelBatch() = 0;
    virtual void cancelEditSessions() = 0;
    virtual void stopBridge() = 0;
};

}  // namespace zr::app
