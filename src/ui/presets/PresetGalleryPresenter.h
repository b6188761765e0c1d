#pragma once
// What a view that opens the preset gallery keeps: its own open state, the popover below its
// anchor with a fresh gallery in it, and the deferral of the gallery's actions that lead to a
// sheet, a panel or a question. The gallery's close, an outside click and Escape all end the
// open state; the deferral outlives the popover.
#include <QObject>
#include <QPointer>

#include "ui/presets/DeferredAction.h"
#include "ui/presets/PresetGalleryMode.h"
#include "ui/presets/PresetPopover.h"

class QWidget;

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::presets {

class PresetGallery;

class PresetGalleryPresenter : public QObject {
    Q_OBJECT
public:
    PresetGalleryPresenter(QWidget* anchor, workspace::WorkspaceModel& model, PresetGalleryMode mode,
                           desktop::Clock& clock);
    ~PresetGalleryPresenter() override;

    bool isOpen() const { return open_; }
    void toggle();
    void open();
    void close();

    // While open.
    PresetPopover* popover() const { return popover_; }
    PresetGallery* gallery() const;
    DeferredAction& deferral() { return deferral_; }

signals:
    void openChanged(bool open);

private:
    void setOpen(bool open);

    QWidget* anchor_;
    workspace::WorkspaceModel& model_;
    PresetGalleryMode mode_;
    DeferredAction deferral_;
    QPointer<PresetPopover> popover_;
    bool open_ = false;
};

}  // namespace zr::ui::presets
