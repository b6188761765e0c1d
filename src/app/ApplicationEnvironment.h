#pragma once
// The long-lived services of the running application, made once and in the order `launch`
// asks for them: the update manager, the workspace with its batch, the edit sessions on it,
// the window's content and menus, the bridge; and their ends, as quit steps.
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/ApplicationBridge.h"
#include "app/ApplicationShell.h"
#include "app/ApplicationWorkspace.h"
#include "app/LaunchSteps.h"
#include "app/MainWindow.h"
#include "app/OpeningRouter.h"
#include "app/QtFileDialogs.h"
#include "desktop/Clock.h"
#include "desktop/DesktopOpener.h"
#include "desktop/Lane.h"
#include "app/SettingsOpener.h"
#include "updates/UpdateManager.h"

namespace zr::host {
class EditSessionCenter;
class WorkspaceEditSessions;
namespace bridge {
class BridgeEditSessions;
}
}  // namespace zr::host

namespace zr::app {

class ApplicationEnvironment final : public LaunchSteps {
public:
    struct Ports {
        desktop::Clock& clock;
        MainWindow& window;
        QtFileDialogs& dialogs;
        desktop::DesktopOpener& opener;
        host::EditSessionCenter& editSessions;
        std::shared_ptr<host::bridge::BridgeEditSessions> bridgeSessions;
        OpeningRouter& router;
        desktop::Lane& pluginWork;
        // The quit the person asked for (it asks first while a batch runs).
        std::function<void()> quitRequest;
    };

    explicit ApplicationEnvironment(Ports ports);
    ~ApplicationEnvironment() override;

    updates::UpdateManager* updates() const { return updates_.get(); }
    ApplicationWorkspace* workspace() const { return workspace_.get(); }
    ApplicationShell* shell() const { return shell_.get(); }
    bool batchBusy() const;

    void makeUpdates() override;
    bool makeWorkspace() override;
    void attachEditSessions() override;
    void showMainWindow() override;
    void removeStaleSessions() override;
    void startBridge() override;
    void refreshPlugins() override;
    void startPerformance() override;
    void attachFeedback() override;
    void writeArchive() override;
    void cancelBatch() override;
    void cancelEditSessions() override;
    void stopBridge() override;

private:
    SettingsWindow::Services settingsServices();
    void addBannersAndFeedbackSheet();

    Ports ports_;
    std::unique_ptr<updates::UpdateManager> updates_;
    std::unique_ptr<ApplicationWorkspace> workspace_;
    // Goes before the workspace it looks at.
    std::shared_ptr<host::WorkspaceEditSessions> sessionWorkspace_;
    std::unique_ptr<ApplicationShell> shell_;
    std::unique_ptr<SettingsOpener> settings_;
    std::optional<ApplicationBridge> bridge_;
    std::unique_ptr<desktop::Clock::Timer> performanceTimer_;
};

}  // namespace zr::app
