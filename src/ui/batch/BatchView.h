#pragma once
// The batch screen: the list column (the header and the grid, or the editor's empty workspace
// while there are no photographs) and the settings panel at its right. It carries the window's
// presenters of the workspace's questions and preset sheets, so confirmations that start or stop
// a run appear while the screen is shown.
#include <QPointer>
#include <QWidget>

#include <functional>

namespace zr::batch {
class BatchController;
}
namespace zr::desktop {
class FileManager;
}
namespace zr::session {
class ThumbnailCache;
}
namespace zr::workspace {
class WorkspaceModel;
}
namespace zr::ui::presets {
class QuestionPort;
}

class QStackedWidget;

namespace zr::ui::batch {

class BatchGrid;
class BatchListHeader;
class BatchSettingsPanel;

struct BatchViewServices {
    // Reveals written results; none: the menu entry is disabled.
    desktop::FileManager* fileManager = nullptr;
    // None: the shared cache.
    session::ThumbnailCache* thumbnails = nullptr;
    // Where questions are put; none: message boxes over the window.
    presets::QuestionPort* questions = nullptr;
    // The body while the workspace holds no photographs (the editor's empty workspace); none: a
    // blank area.
    std::function<QWidget*()> makeEmptyBody;
};

class BatchView : public QWidget {
    Q_OBJECT
public:
    BatchView(workspace::WorkspaceModel& workspace, zr::batch::BatchController& batch, BatchViewServices services = {},
              QWidget* parent = nullptr);

    BatchListHeader* header() const { return header_; }
    BatchGrid* grid() const { return grid_; }
    QWidget* emptyBody() const { return empty_; }
    BatchSettingsPanel* panel() const { return panel_; }
    // The body shown now: the grid or the empty workspace.
    QWidget* body() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void attachPresenters();

    workspace::WorkspaceModel& workspace_;
    BatchViewServices services_;
    BatchListHeader* header_;
    QStackedWidget* body_;
    QWidget* empty_;
    BatchGrid* grid_;
    BatchSettingsPanel* panel_;
};

}  // namespace zr::ui::batch
