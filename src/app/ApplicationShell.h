#pragma once
// The main window's content once the workspace exists: the main view with its places filled,
// the menu bar's commands and the about dialog. The chrome of the window (header bar, notice
// toast, drop overlay, drop target, synchronisation sheet) is plugged in here.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QUrl>

#include "app/AppCommands.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "desktop/Clock.h"
#include "desktop/DesktopOpener.h"
#include "desktop/Lane.h"
#include "platform/work/WorkQueue.h"
#include "ui/editor/EmptyWorkspaceView.h"
#include "workspace/WorkspaceModel.h"

namespace zr::batch {
class BatchController;
}
namespace zr::desktop {
class FileManager;
}
namespace zr::ui::updates {
class WhatsNewState;
}

namespace zr::app {

class ApplicationShell {
public:
    struct Services {
        MainWindow& window;
        workspace::WorkspaceModel& workspace;
        desktop::Clock& clock;
        // The menus' services; `workspace`, `mainWindow` and `showAbout` are filled in here.
        AppCommandServices commands;
        QString version;
        QString build;
        // The batch screen's controller and the file manager that reveals its results; without a
        // controller the batch mode keeps an empty area.
        batch::BatchController* batch = nullptr;
        desktop::FileManager* fileManager = nullptr;
        // The host application a photograph came from for editing, named on the header's button.
        std::function<std::optional<std::string>(const std::filesystem::path&)> hostLabel;
    };

    explicit ApplicationShell(Services services);
    // Takes the content out of the window first: the canvas renders on this object's lane.
    ~ApplicationShell();
    ApplicationShell(const ApplicationShell&) = delete;
    ApplicationShell& operator=(const ApplicationShell&) = delete;

    MainView& mainView() { return *mainView_; }
    AppCommands& commands() { return *commands_; }
    // Shows the about dialog, or brings the one open forward.
    void showAbout();

private:
    // The editor's working area with its stage, cards and inspector.
    QWidget* makeEditorView(workspace::WorkspaceModel& workspace, desktop::Clock& clock);
    // What the editor's and the batch's empty workspaces offer: the what's-new card on the shared
    // state, the plug-in offer and the resume card's thumbnails (their add button is wired apart).
    ui::editor::EmptyWorkspaceView::Setup emptyWorkspaceSetup();
    // The batch screen, with the editor's empty workspace while there are no photographs.
    QWidget* makeBatchView(workspace::WorkspaceModel& workspace, batch::BatchController& batch,
                           desktop::FileManager* fileManager);

    MainWindow& window_;
    QString version_;
    QString build_;
    work::WorkQueue canvasQueue_;
    desktop::WorkQueueLane canvasLane_;
    // Plug-in installations the editor's offer asks for, never on the canvas's queue.
    work::WorkQueue pluginQueue_{"net.zorvika.davurod.plugins.install", work::WorkQueue::Priority::userInitiated};
    desktop::WorkQueueLane pluginLane_{pluginQueue_};
    // The look panel lists the user's looks here, off the main thread.
    work::WorkQueue lookListQueue_{"net.zorvika.davurod.looks.list", work::WorkQueue::Priority::userInitiated};
    desktop::WorkQueueLane lookListLane_{lookListQueue_};
    QPointer<MainView> mainView_;
    ui::updates::WhatsNewState* news_ = nullptr;
    std::unique_ptr<AppCommands> commands_;
    QPointer<QDialog> about_;
};

}  // namespace zr::app
