#pragma once
// The main view as the window's drop target: a drag of local files or folders, or of image data,
// is taken and shows the drop overlay (in the batch wording in the batch mode) while it hovers;
// the drop hands its data at once to the workspace, in every mode. Anything else (a text, a web
// link) is refused and shows nothing. The overlay also shows while the editor's own target is
// hovered (the workspace's flag).
#include <QObject>
#include <QPointer>

#include <functional>

#include "app/DropOverlay.h"
#include "workspace/WorkspaceModel.h"

namespace zr::app {

class WindowDropTarget : public QObject {
    Q_OBJECT
public:
    // `placeOverlay` puts a new overlay over the view's content (the main view's overlay layer).
    WindowDropTarget(workspace::WorkspaceModel& workspace, std::function<void(QWidget*)> placeOverlay,
                     QObject* parent = nullptr);
    ~WindowDropTarget() override;

    bool isHovered() const { return hovered_; }
    // The overlay shown now; none while nothing hovers.
    DropOverlay* overlay() const { return overlay_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovered(bool hovered);
    void refresh();

    workspace::WorkspaceModel& workspace_;
    std::function<void(QWidget*)> placeOverlay_;
    bool hovered_ = false;
    QPointer<DropOverlay> overlay_;
};

}  // namespace zr::app
