/*
 * Keeps at most one popover with a newly built gallery and announces each change of the open state
 * once. Closing is a round trip: close() asks the popover to close, and its closed signal then
 * drops the pointer, schedules the deletion and resets the state.
 */
#include "ui/presets/PresetGalleryPresenter.h"

#include <QWidget>

#include "ui/presets/PresetGallery.h"
#include "ui/presets/PresetGalleryHeader.h"
#include "ui/presets/PresetPopover.h"

namespace zr::ui::presets {

PresetGalleryPresenter::PresetGalleryPresenter(QWidget* anchor, workspace::WorkspaceModel& model,
                                               PresetGalleryMode mode, desktop::Clock& clock)
    : QObject(anchor), anchor_(anchor), model_(model), mode_(mode), deferral_(clock) {}

PresetGalleryPresenter::~PresetGalleryPresenter() {
    if (popover_) {
        // Disconnecting first keeps a closed signal sent during deletion from running the handler
        // on a presenter that is being destroyed.
        popover_->disconnect(this);
        delete popover_;
    }
}

PresetGallery* PresetGalleryPresenter::gallery() const {
    return popover_ ? qobject_cast<PresetGallery*>(popover_->content()) : nullptr;
}

void PresetGalleryPresenter::toggle() {
    if (open_)
        close();
    else
        open();
}

void PresetGalleryPresenter::open() {
    if (open_) return;
    auto* popover = new PresetPopover(anchor_);
    auto* gallery =
        new PresetGallery(model_, mode_, [this](std::function<void()> action) { deferral_.run(std::move(action)); });
    connect(gallery, &PresetGallery::closeRequested, this, &PresetGalleryPresenter::close);
    popover->setContent(gallery);
    // Its own window is named by its title: nameless, a screen reader names it after the
    // application's main window each time it opens.
    popover->setAccessibleName(gallery->header()->title());
    popover_ = popover;
    // The captured pointer is compared so that a late signal from an earlier popover cannot end a
    // newer one. The member is cleared before setOpen(false), so a listener may open the gallery
    // again at once.
    connect(popover, &PresetPopover::closed, this, [this, popover] {
        if (popover_ == popover) {
            popover_ = nullptr;
            popover->deleteLater();
            setOpen(false);
        }
    });
    // Set before the popover opens, so a close during opening is announced after the opening.
    setOpen(true);
    popover->open();
}

void PresetGalleryPresenter::close() {
    if (popover_)
        popover_->close();
    else
        setOpen(false);
}

void PresetGalleryPresenter::setOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    emit openChanged(open_);
}

}  // namespace zr::ui::presets
