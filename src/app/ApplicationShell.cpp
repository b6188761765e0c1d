/*
 * Fills the main window in one pass and empties it again on destruction. The constructor builds
 * the main view, hangs the header, notices, drop target, sync sheet and mode views on it, and
 * finally hands the command services to the menu bar. Editor and batch draw their empty state from
 * one setup function, so both share the same news state and plug-in installer. Several closures
 * given to the widgets capture this object and use its lanes, so the view must not outlive it; the
 * destructor therefore deletes the view while the lanes still exist.
 */
#include "app/ApplicationShell.h"

#include <QMenuBar>

#include "app/AboutDialog.h"
#include "app/HeaderBar.h"
#include "app/NoticeLayer.h"
#include "app/SyncSheet.h"
#include "app/WindowDropTarget.h"
#include "engine/PerformanceMonitor.h"
#include "feedback/FeedbackCenter.h"
#include "looks/LookChoice.h"
#include "looks/LooksSwitch.h"
#include "platform/UserDefaults.h"
#include "host/PluginInstallation.h"
#include "session/Runtime.h"
#include "session/cache/ThumbnailCache.h"
#include "ui/batch/BatchView.h"
#include "ui/canvas/CanvasRasterView.h"
#include "ui/canvas/CanvasView.h"
#include "ui/editor/EditorView.h"
#include "ui/editor/EmptyWorkspaceView.h"
#include "ui/updates/WhatsNewCard.h"
#include "ui/updates/WhatsNewState.h"

namespace zr::app {

// The window is used again in the destructor and the workspace is held by reference in closures,
// so both must outlive this object. The canvas queue is declared before its lane, which keeps the
// lane's target alive from construction to destruction.
ApplicationShell::ApplicationShell(Services services)
    : window_(services.window), version_(services.version), build_(services.build),
      canvasQueue_(ui::canvas::CanvasRasterView::laneLabel, work::WorkQueue::Priority::userInitiated),
      canvasLane_(canvasQueue_) {
    mainView_ = new MainView(services.workspace);
    // The window's chrome goes in here, one line each: the header bar (mainView_->setHeader),
    // the banners (addBanner), the toast and the drop overlay (addOverlay), the window's drop
    // target (installDropTarget) and the synchronisation sheet (setSyncSheetPresenter).
    HeaderBar::Actions header;
    header.hostLabel = services.hostLabel;
    auto* bar = new HeaderBar(services.workspace, std::move(header));
    QObject::connect(bar, &HeaderBar::addPhotosRequested, &services.workspace,
                     &workspace::WorkspaceModel::showAddPhotosPanel);
    // The handler keeps its own copy of openFeedback, because services.commands is moved away at
    // the end of this constructor.
    QObject::connect(bar, &HeaderBar::feedbackRequested, bar, [open = services.commands.openFeedback] {
        // Without the application's own form: the shared feedback centre's.
        if (open)
            open(false);
        else
            feedback::FeedbackCenter::shared().open(false);
    });
    if (services.commands.openSettings)
        QObject::connect(bar, &HeaderBar::settingsRequested, bar, services.commands.openSettings);
    mainView_->setHeader(bar);
    mainView_->addOverlay(new NoticeLayer(services.workspace), {});
    mainView_->installDropTarget(new WindowDropTarget(
        services.workspace, [view = mainView_.data()](QWidget* overlay) { view->addOverlay(overlay, {}); }, mainView_));
    // The capture binds to the workspace itself, not to the services parameter, which is gone once
    // the constructor returns. Defaults and the looks switch are read at each presentation.
    mainView_->setSyncSheetPresenter(
        [&workspace = services.workspace, window = &window_](const workspace::SyncRequest& request) {
            SyncSheet::present(workspace, request, platform::UserDefaults::standard(), looks::looksEnabled(), window);
        });
    // One stored state behind every what's-new card: closing one closes them all.
    news_ = new ui::updates::WhatsNewState(platform::UserDefaults::standard(), mainView_);
    // Must follow the creation of news_: the setup copies that pointer, so a view built earlier
    // would give its cards a null state.
    mainView_->setModeView(workspace::WorkspaceMode::editor, makeEditorView(services.workspace, services.clock));
    if (services.batch)
        mainView_->setModeView(workspace::WorkspaceMode::batch,
                               makeBatchView(services.workspace, *services.batch, services.fileManager));
    window_.setCentralWidget(mainView_);

    // Moved only after the header has copied its handlers. The three fields set next replace
    // whatever the caller put there.
    AppCommandServices commands = std::move(services.commands);
    commands.workspace = &services.workspace;
    commands.mainWindow = [window = &window_]() -> QWidget* { return window; };
    commands.showAbout = [this] { showAbout(); };
    commands_ = std::make_unique<AppCommands>(*window_.menuBar(), std::move(commands));
}

ui::editor::EmptyWorkspaceView::Setup ApplicationShell::emptyWorkspaceSetup() {
    ui::editor::EmptyWorkspaceView::Setup empty;
    empty.whatsNew = [news = news_](QWidget* parent) { return new ui::updates::WhatsNewCard(*news, parent); };
    empty.plugins.statuses = [] { return host::shownPluginStatuses(host::productPluginInstaller()->pluginStatuses()); };
    // Goes through this object, so the lane and the main view are looked up when an installation
    // is asked for, not when the setup is made.
    empty.plugins.install = [this](host::plugins::PluginHost target, std::function<void(std::optional<QString>)> done) {
        host::installPlugin(target, host::productPluginInstaller(), pluginLane_, mainView_, std::move(done));
    };
    empty.thumbnails = &session::ThumbnailCache::shared();
    return empty;
}

QWidget* ApplicationShell::makeEditorView(workspace::WorkspaceModel& workspace, desktop::Clock& clock) {
    ui::editor::EditorView::Setup editor;
    editor.defaults = &platform::UserDefaults::standard();
    editor.canvasLane = &canvasLane_;
    editor.clock = &clock;
    // The inspector shows the what's-new card too, and the empty workspace what the batch shows.
    ui::editor::EmptyWorkspaceView::Setup empty = emptyWorkspaceSetup();
    editor.whatsNew = std::move(empty.whatsNew);
    editor.plugins = std::move(empty.plugins);
    editor.thumbnails = empty.thumbnails;
    editor.looksEnabled = looks::looksEnabled();
    // Without a current runtime the editor gets no look catalogue, no lane to list looks on and no
    // draw timing.
    session::Runtime* runtime = session::Runtime::current();
    if (runtime) {
        editor.lookCatalog = &runtime->lookCatalog();
        editor.lookListLane = &lookListLane_;
    }
    auto* view = new ui::editor::EditorView(workspace, std::move(editor));
    // ZR_PERF's draw figures come from the editor's canvas.
    if (runtime) {
        engine::PerformanceMonitor* monitor = &runtime->performance();
        // The view is the connection's context, so the connection ends with it; the monitor is a
        // bare pointer into the runtime, which has to last as long.
        QObject::connect(view->canvasView(), &ui::canvas::CanvasRasterView::drawPassTimed, view,
                         [monitor](double drawStart) { monitor->recordDraw(drawStart); });
    }
    return view;
}

QWidget* ApplicationShell::makeBatchView(workspace::WorkspaceModel& workspace, batch::BatchController& batch,
                                         desktop::FileManager* fileManager) {
    ui::batch::BatchViewServices services;
    services.fileManager = fileManager;
    // Each call builds a new widget with a fresh setup and passes no parent, so the caller has to
    // place it.
    services.makeEmptyBody = [this, &workspace] {
        auto* empty = new ui::editor::EmptyWorkspaceView(workspace, emptyWorkspaceSetup());
        QObject::connect(empty, &ui::editor::EmptyWorkspaceView::addPhotosRequested, &workspace,
                         &workspace::WorkspaceModel::showAddPhotosPanel);
        return empty;
    };
    return new ui::batch::BatchView(workspace, batch, std::move(services));
}

// The dialog is a child of the window and would otherwise stay behind; if it is already gone, the
// pointer is null and the delete does nothing. Taking the central widget passes its ownership
// here, hence the explicit delete, which runs before any member is destroyed.
ApplicationShell::~ApplicationShell() {
    delete about_.data();
    commands_.reset();
    window_.menuBar()->clear();
    delete window_.takeCentralWidget();
}

void ApplicationShell::showAbout() {
    // The guarded pointer turns null when the dialog is destroyed, so the next call makes a new
    // one; a dialog that was merely hidden is shown again.
    if (!about_) {
        about_ = new AboutDialog(version_, build_, &window_);
        about_->setWindowModality(Qt::NonModal);
    }
    about_->show();
    about_->raise();
    about_->activateWindow();
}

}  // namespace zr::app
