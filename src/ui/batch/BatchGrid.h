#pragma once
// The grid of the batch screen: an icon-mode list that builds nothing per cell, with adaptive
// columns 180 to 210 pt wide, 12 pt between columns, 14 pt between rows and 16 pt around. A
// double click opens the photograph in the editor; the context menu opens it, reveals a written
// result in the file manager, or removes the photograph from the list (not while a run goes).
#include <QListView>
#include <QMenu>
#include <QPointer>

#include <utility>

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

namespace zr::ui::design {
class ZRLoop;
}

namespace zr::ui::batch {

class BatchCellDelegate;
class BatchGridModel;
class BatchThumbnails;

class BatchGrid : public QListView {
    Q_OBJECT
public:
    static constexpr int minColumn = 180;
    static constexpr int maxColumn = 210;
    static constexpr int columnGap = 12;
    static constexpr int rowGap = 14;
    static constexpr int inset = 16;

    BatchGrid(workspace::WorkspaceModel& workspace, zr::batch::BatchController& batch,
              desktop::FileManager* fileManager, session::ThumbnailCache& thumbnails, QWidget* parent = nullptr);
    ~BatchGrid() override;

    BatchGridModel& gridModel() const { return *model_; }
    BatchThumbnails& thumbnails() const { return *thumbnails_; }
    BatchCellDelegate& cellDelegate() const { return *delegate_; }
    // Columns and their width for a viewport this wide.
    static std::pair<int, int> columnsFor(int viewportWidth);
    int columnWidth() const { return columnWidth_; }

    // The context menu of a row, shown by the grid on a right click; the caller owns it.
    QMenu* menuFor(const QModelIndex& index);
    // The menu shown last, while it is open.
    QMenu* shownMenu() const { return shownMenu_; }
    // Opens the photograph of the row in the editor.
    void openInEditor(const QModelIndex& index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void layoutColumns();
    void repaintPhoto(const QUuid& id);
    // After painting: lets go of pictures of rows off screen and runs the sweep while needed.
    void followVisibleRows();
    // The rows [first, last) that the viewport shows now.
    std::pair<int, int> visibleRows() const;
    void sweep();

    workspace::WorkspaceModel& workspace_;
    zr::batch::BatchController& batch_;
    desktop::FileManager* fileManager_;
    BatchGridModel* model_;
    BatchThumbnails* thumbnails_;
    BatchCellDelegate* delegate_;
    design::ZRLoop* sweep_;
    QPointer<QMenu> shownMenu_;
    int columnWidth_ = minColumn;
    bool followQueued_ = false;
};

}  // namespace zr::ui::batch
