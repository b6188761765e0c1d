/*
 * Makes the application's services one launch step at a time and ends them in the quit steps. The
 * steps build on each other through the members: makeUpdates must precede showMainWindow for the
 * settings and the update items to appear, and makeWorkspace must precede whatever uses the model.
 * When there is no workspace, the window is still shown, only empty, and the bridge, batch and
 * archive steps do nothing. The menu callbacks built here capture this and look at the members
 * when called.
 */
#include "app/ApplicationEnvironment.h"

#include <QApplication>
#include <QPointer>

#include <chrono>

#include "app/MainView.h"
#include "app/Relaunch.h"
#include "app/WorkspaceBridgeAdapter.h"
#include "engine/DavurodEngine.h"
#include "engine/PerformanceMonitor.h"
#include "feedback/FeedbackCenter.h"
#include "host/EditSessionCenter.h"
#include "host/PluginInstallation.h"
#include "host/WorkspaceEditSessions.h"
#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"
#include "session/Runtime.h"
#include "settings/AppVersion.h"
#include "ui/feedback/FeedbackBanner.h"
#include "ui/feedback/FeedbackSheetPresenter.h"
#include "ui/presets/MessageBoxQuestions.h"
#include "ui/updates/UpdateBanner.h"
#include "updates/FeedUpdater.h"

namespace zr::app {
namespace {

// The support chat: the messenger's link, and its web address where no messenger takes it.
QUrl bundleAddress(const char* key) {
    // A key missing from the bundle gives an empty URL, which AppCommands takes as no address: it
    // passes over the messenger, or posts its notice when the web address is empty too.
    const auto value = platform::BundleInfo::main().string(key);
    return value ? QUrl(QString::fromStdString(*value)) : QUrl();
}

}  // namespace

ApplicationEnvironment::ApplicationEnvironment(Ports ports) : ports_(std::move(ports)) {}

ApplicationEnvironment::~ApplicationEnvironment() {
    // The window's content and menus reach the workspace: they go first.
    shell_.reset();
    // The bridge's adapter refers to the workspace's model, so the bridge has to end before the
    // workspace.
    bridge_.reset();
    workspace_.reset();
}

bool ApplicationEnvironment::batchBusy() const { return workspace_ && workspace_->batch().isBusy(); }

void ApplicationEnvironment::makeUpdates() {
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const platform::BundleInfo& bundle = platform::BundleInfo::main();
    // Filled by position, so these values must keep the order of the struct's fields.
    updates::UpdateManager::Services services{ports_.clock,
                                              ports_.window,
                                              ports_.opener,
                                              defaults,
                                              settings::appVersion(),
                                              settings::appBuild(),
                                              bundleAddress("ZRUpdateFeedURL"),
                                              {}};
    updates_ = std::make_unique<updates::UpdateManager>(std::move(services),
                                                        updates::feedUpdaterFactory(bundle, ports_.opener, defaults));
}

// Returns false and leaves workspace_ null when there is no current runtime; the steps that test
// workspace_ then go without it.
bool ApplicationEnvironment::makeWorkspace() {
    session::Runtime* runtime = session::Runtime::current();
    if (!runtime) return false;
    workspace_ = std::make_unique<ApplicationWorkspace>(*runtime, ports_.clock, &ports_.editSessions, &ports_.dialogs,
                                                        &ports_.window);
    return true;
}

// Call only after makeWorkspace returned true, as workspace_ is dereferenced without a test.
void ApplicationEnvironment::attachEditSessions() {
    sessionWorkspace_ = std::make_shared<host::WorkspaceEditSessions>(workspace_->model());
    ports_.editSessions.setWorkspace(sessionWorkspace_);
    ports_.router.setWorkspace(&workspace_->model());
}

void ApplicationEnvironment::showMainWindow() {
    if (workspace_) {
        AppCommandServices commands;
        commands.batchBusy = [this] { return batchBusy(); };
        commands.startBatch = [this] {
            if (workspace_) workspace_->batch().requestStart();
        };
        // A build the system updates has no check to offer.
        if (updates_ && updates_->hasFeed())
            commands.checkForUpdates = [this] {
                if (updates_) updates_->checkForUpdates();
            };
        commands.openFeedback = [](bool problem) { feedback::FeedbackCenter::shared().open(problem); };
        commands.supportMessage = [] { return feedback::FeedbackCenter::shared().supportMessage(); };
        commands.opener = &ports_.opener;
        commands.supportChat = bundleAddress("ZRSupportChatURL");
        commands.supportWeb = bundleAddress("ZRSupportWebURL");
        commands.quit = ports_.quitRequest;
        // The settings window needs the update manager, which settingsServices dereferences.
        // Without one openSettings stays empty, and AppCommands keeps its item disabled.
        if (updates_) {
            settings_ = std::make_unique<SettingsOpener>(settingsServices(), [this]() -> QWidget* { return &ports_.window; });
            commands.openSettings = [this] { settings_->open(); };
        }
        // The commands are moved in here, and AppCommands decides at construction which items
        // exist, so every callback must be set before this.
        shell_ = std::make_unique<ApplicationShell>(ApplicationShell::Services{
            ports_.window, workspace_->model(), ports_.clock, std::move(commands),
            QString::fromStdString(settings::appVersion()), QString::fromStdString(settings::appBuild()),
            &workspace_->batch(), &workspace_->fileManager(),
            [this](const std::filesystem::path& photo) { return ports_.editSessions.hostName(photo); }});
        // The model's signals do not tell of the batch's phase, so this connection is what
        // disables "Обработать все фото…" during a run and enables it again afterwards.
        QObject::connect(&workspace_->batch(), &batch::BatchController::phaseChanged, &shell_->commands(),
                         &AppCommands::refresh);
        addBannersAndFeedbackSheet();
    }
    // Shown last, so the window appears with its content and menus already in place.
    ports_.window.show();
}

// Needs both workspace_ and updates_; showMainWindow calls it only where both exist.
SettingsWindow::Services ApplicationEnvironment::settingsServices() {
    return {
        workspace_->model(),
        *updates_,
        platform::UserDefaults::standard(),
        ui::presets::MessageBoxQuestions::shared(),
        [] { return host::shownPluginStatuses(host::productPluginInstaller()->pluginStatuses()); },
        [this](host::plugins::PluginHost target, std::function<void(QString)> done) {
            // settings_ is read when an installation starts, not captured beforehand: it is still
            // null while this list is built, since the opener is made from it. A result without a
            // message reaches done as an empty string.
            host::installPlugin(
                target, host::productPluginInstaller(), ports_.pluginWork, settings_.get(),
                [done = std::move(done)](std::optional<QString> message) { done(message.value_or(QString())); });
        },
        [] {
            // Asked on each call; without an engine the text says why instead of naming a device.
            const auto engine = engine::DavurodEngine::shared();
            return QString::fromStdString(engine ? engine->device().name : engine::DavurodEngine::unavailableMessage());
        },
        [quit = ports_.quitRequest] { relaunchApplication(quit); },
        settings::appVersion(),
        settings::appBuild()};
}

void ApplicationEnvironment::addBannersAndFeedbackSheet() {
    MainView& view = shell_->mainView();
    if (updates_) view.addBanner(new ui::updates::UpdateBanner(*updates_));
    auto& model = workspace_->model();
    auto& centre = feedback::FeedbackCenter::shared();
    // The banner can ask whether the editor is shown but is not told when that changes, so
    // modeChanged has to refresh it.
    auto* invitation =
        new ui::feedback::FeedbackBanner(centre, [&model] { return model.mode() == workspace::WorkspaceMode::editor; });
    QObject::connect(&model, &workspace::WorkspaceModel::modeChanged, invitation,
                     &ui::feedback::FeedbackBanner::refresh);
    view.addBanner(invitation);
    auto* sheets = new ui::feedback::FeedbackSheetPresenter(centre, view.window(), workspace_->probeLane(), &view);
    QObject::connect(&model, &workspace::WorkspaceModel::sessionChanged, sheets,
                     &ui::feedback::FeedbackSheetPresenter::refreshPhotoButton);
}

void ApplicationEnvironment::removeStaleSessions() { host::EditSessionCenter::removeStaleSessions(); }

void ApplicationEnvironment::startBridge() {
    session::Runtime* runtime = session::Runtime::current();
    if (!runtime || !workspace_) return;
    bridge_.emplace(*runtime, ports_.clock, std::make_shared<WorkspaceBridgeAdapter>(workspace_->model()));
    // Set before start, so the server has the edit sessions from its first request on.
    bridge_->server().setEditSessions(ports_.bridgeSessions);
    bridge_->server().start();
}

void ApplicationEnvironment::refreshPlugins() {
    host::refreshInstalledPlugins(host::productPluginInstaller(), ports_.pluginWork);
}

void ApplicationEnvironment::startPerformance() {
    session::Runtime* runtime = session::Runtime::current();
    if (!runtime) return;
    engine::PerformanceMonitor& monitor = runtime->performance();
    // The monitor names the interval and this callback supplies the timer. Casting from seconds
    // held as a double keeps fractions: 0.5 stays half a second. performanceTimer_ owns the timer,
    // so another call replaces the earlier one.
    monitor.start([this, &monitor](double intervalSeconds) {
        performanceTimer_ = ports_.clock.makeTimer();
        performanceTimer_->startRepeating(
            std::chrono::duration_cast<desktop::Clock::Duration>(std::chrono::duration<double>(intervalSeconds)),
            [&monitor] { monitor.tick(); });
    });
}

void ApplicationEnvironment::attachFeedback() {
    // Without a workspace the centre still sends queued feedback, but reports no photo.
    feedback::FeedbackCenterDesktop desktop;
    desktop.dialogs = &ports_.dialogs;
    // Given as functions because the centre asks later, when the answers may have changed.
    desktop.applicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    desktop.modalOpen = [] { return QApplication::activeModalWidget() != nullptr; };
    std::weak_ptr<feedback::FeedbackWorkspace> feedbackWorkspace;
    if (workspace_) {
        // Held weakly, so the shared centre does not keep the workspace alive past its end.
        feedbackWorkspace = workspace_->feedbackWorkspace();
        desktop.input = workspace_->model().inputActivity();
        workspace_->model().setOnSaved([] { feedback::FeedbackCenter::shared().noteExport(); });
    }
    feedback::FeedbackCenter::shared().attach(std::move(feedbackWorkspace), std::move(desktop));
}

void ApplicationEnvironment::writeArchive() {
    if (workspace_) workspace_->model().writeArchive();
}

void ApplicationEnvironment::cancelBatch() {
    if (workspace_) workspace_->batch().cancel();
}

void ApplicationEnvironment::cancelEditSessions() { ports_.editSessions.cancelAll(); }

void ApplicationEnvironment::stopBridge() {
    // Only stops the server; the bridge object stays until the destructor, which calls stop once
    // more, so stopping twice has to remain harmless.
    if (bridge_) bridge_->server().stop();
}

}  // namespace zr::app
