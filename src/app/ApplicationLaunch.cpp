#include "app/ApplicationLaunch.h"

namespace zr::app {

void launch(LaunchSteps& steps, QuitSteps& quitSteps, OpeningRouter& router) {
    // The update manager goes first: the menus and the window's banner reach it.
    steps.makeUpdates();
    const bool workspace = steps.makeWorkspace();
    if (workspace) steps.attachEditSessions();
    steps.showMainWindow();
    if (workspace) {
        // The list as it stands when the application ends, whatever the timer wrote last.
        quitSteps.add("archive", [&steps] { steps.writeArchive(); });
        // A running batch stops before the services it uses go.
        quitSteps.add("batch", [&steps] { steps.cancelBatch(); });
    }
    steps.removeStaleSessions();
    // Waiting requesters hear "cancelled" before the bridge stops answering.
    quitSteps.add("edit sessions", [&steps] { steps.cancelEditSessions(); });
    if (workspace) {
        steps.startBridge();
        quitSteps.add("bridge", [&steps] { steps.stopBridge(); });
    }
    // In the same turn as the PID file: once the file is there, the start's own URL has been
    // taken up.
    router.markReady();
    steps.refreshPlugins();
    steps.startPerformance();
    steps.attachFeedback();
}

}  // namespace zr::app
