#pragma once
// Where the workspace's notice appears: a layer over the working area that takes no mouse and
// holds the toast of the current notice, bottom-centred, 124 points above the bottom in an editor
// with photographs and 24 otherwise. A notice with another id replaces the shown toast by a new
// one even when its text is the same: the old one slides down and fades while the new one rises.
#include <QPointer>
#include <QWidget>

#include "app/NoticeToast.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::design {
class ZRMotion;
}

namespace zr::app {

class NoticeLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int editorDistance = 124;
    static constexpr int otherDistance = 24;
    static constexpr int widestText = 520;

    explicit NoticeLayer(workspace::WorkspaceModel& workspace, QWidget* parent = nullptr);
    ~NoticeLayer() override;

    // The toast of the current notice; none while there is none.
    NoticeToast* toast() const { return current_.toast; }
    // Distance of the capsule's bottom from the layer's bottom, at rest.
    int bottomDistance() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Shown {
        QPointer<NoticeToast> toast;
        ui::design::ZRMotion* motion = nullptr;
    };

    void noticeDidChange();
    void place(const Shown& shown);
    void placeAll();

    workspace::WorkspaceModel& workspace_;
    Shown current_;
};

}  // namespace zr::app
