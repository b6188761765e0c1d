/*
 * Turns the drag events of the object it filters into one hover flag and, on a drop, an import
 * into the workspace. That flag and the workspace's own drop-targeted flag meet in refresh(),
 * which creates the overlay when either turns on and dismisses it when both are off. The overlay
 * pointer thus doubles as the record of what is shown.
 */
#include "app/WindowDropTarget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "app/DropOverlay.h"
#include "workspace/DropImport.h"

namespace zr::app {

WindowDropTarget::WindowDropTarget(workspace::WorkspaceModel& workspace, std::function<void(QWidget*)> placeOverlay,
                                   QObject* parent)
    : QObject(parent), workspace_(workspace), placeOverlay_(std::move(placeOverlay)) {
    connect(&workspace_, &workspace::WorkspaceModel::dropTargetedChanged, this, &WindowDropTarget::refresh);
    connect(&workspace_, &workspace::WorkspaceModel::modeChanged, this, [this] {
        // The wording follows the mode: the next overlay is made with it.
        if (overlay_ && overlay_->isBatch() != (workspace_.mode() == workspace::WorkspaceMode::batch)) {
            overlay_->dismiss();
            overlay_ = nullptr;
        }
        // Makes the replacement if something still hovers; with no overlay wanted it does nothing.
        refresh();
    });
}

WindowDropTarget::~WindowDropTarget() {
    // A QPointer: if the overlay has already gone with its parent, there is nothing to delete.
    if (overlay_) overlay_->deleteLater();
}

bool WindowDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter: {
            auto* enter = static_cast<QDragEnterEvent*>(event);
            if (enter->mimeData() == nullptr || !workspace::canAcceptDrop(*enter->mimeData())) {
                enter->ignore();
                return true;
            }
            enter->acceptProposedAction();
            setHovered(true);
            return true;
        }
        case QEvent::DragMove: {
            auto* move = static_cast<QDragMoveEvent*>(event);
            // Moves reuse the answer given on enter, so the data is not examined again each time.
            if (hovered_)
                move->acceptProposedAction();
            else
                move->ignore();
            return true;
        }
        case QEvent::DragLeave:
            setHovered(false);
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Qt sends no DragLeave before a drop, so the hover ends here, even when the drop is
            // then refused.
            setHovered(false);
            if (drop->mimeData() == nullptr || !workspace::canAcceptDrop(*drop->mimeData())) {
                drop->ignore();
                return true;
            }
            // Taken at once; the workspace reads the data now and stores image data off the main
            // thread.
            drop->acceptProposedAction();
            workspace_.importDrop(*drop->mimeData());
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

void WindowDropTarget::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    refresh();
}

void WindowDropTarget::refresh() {
    const bool shown = hovered_ || workspace_.dropTargeted();
    // Stops when the overlay already matches; past this line a hide has an overlay to dismiss and
    // a show has none yet.
    if (shown == bool(overlay_)) return;
    if (!shown) {
        overlay_->dismiss();
        overlay_ = nullptr;
        return;
    }
    overlay_ = new DropOverlay(workspace_.mode() == workspace::WorkspaceMode::batch);
    if (placeOverlay_) placeOverlay_(overlay_);
    overlay_->show();
}

}  // namespace zr::app
