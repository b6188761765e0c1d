/*
 * Keeps the toasts on screen in step with the workspace's notice. A change of notice sends the old
 * toast off and starts a new one, whose motion goes from 0 (below the bottom edge) to 1 (at rest)
 * and calls place as it changes. Changes of mode, photos or size place the toasts again at their
 * current progress, so a slide under way carries on from where it is.
 */
#include "app/NoticeLayer.h"

#include "app/NoticeToast.h"
#include "ui/design/Motion.h"

namespace zr::app {
namespace {

using namespace std::chrono_literals;

}  // namespace

NoticeLayer::NoticeLayer(workspace::WorkspaceModel& workspace, QWidget* parent)
    : QWidget(parent), workspace_(workspace) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&workspace_, &workspace::WorkspaceModel::noticeChanged, this, &NoticeLayer::noticeDidChange);
    connect(&workspace_, &workspace::WorkspaceModel::modeChanged, this, &NoticeLayer::placeAll);
    connect(&workspace_, &workspace::WorkspaceModel::photosChanged, this, &NoticeLayer::placeAll);
    noticeDidChange();
}

NoticeLayer::~NoticeLayer() = default;

int NoticeLayer::bottomDistance() const {
    const bool editing = workspace_.mode() == workspace::WorkspaceMode::editor && !workspace_.photos().empty();
    return editing ? editorDistance : otherDistance;
}

void NoticeLayer::noticeDidChange() {
    const auto& notice = workspace_.notice();
    // The toast already shows this notice, so a repeated signal must not restart its slide.
    if (current_.toast && notice && current_.toast->notice().id == notice->id) return;
    if (current_.toast) {
        // The leaving toast slides back down and fades, then goes.
        Shown leaving = current_;
        // Connected only when the toast leaves, so that the end of its rise cannot delete it.
        connect(leaving.motion, &ui::design::ZRMotion::finished, leaving.toast.data(), &QObject::deleteLater);
        leaving.motion->moveTo(0);
    }
    current_ = {};
    if (!notice) return;
    // A layer 600 wide leaves 600 - 48 - 48 - 36 = 468 for the text; from 652 on, the cap of 520
    // applies.
    const int room = std::min(widestText, width() - 2 * otherDistance - 2 * NoticeToast::shadowRoom - 36);
    auto* toast = new NoticeToast(*notice, room, this);
    auto* motion = new ui::design::ZRMotion(toast, 200ms, QEasingCurve(QEasingCurve::OutQuad));
    current_ = {toast, motion};
    Shown shown = current_;
    // The captured copy ties the motion to its own toast, even after current_ has gone on to the
    // next one.
    connect(motion, &ui::design::ZRMotion::changed, this, [this, shown] { place(shown); });
    place(shown);
    // A notification is spoken as it appears, whatever has focus.
    toast->show();
    motion->moveTo(1);
}

void NoticeLayer::place(const Shown& shown) {
    if (!shown.toast) return;
    const double progress = shown.motion->value();
    const QSize size = shown.toast->size();
    const QRectF capsule = shown.toast->capsuleRect();
    // At rest the capsule's bottom lies bottomDistance above the layer's bottom; it comes from
    // below the bottom edge.
    const double restingTop = height() - bottomDistance() - capsule.bottom();
    const double hiddenTop = height() - capsule.top();
    // With a height of 800, a distance of 124 and a capsule from 24 to 60 inside the toast, top
    // starts at 776, passes 696 halfway and rests at 616.
    const double top = hiddenTop + (restingTop - hiddenTop) * progress;
    shown.toast->move((width() - size.width()) / 2, int(std::lround(top)));
    shown.toast->setOpacity(progress);
}

void NoticeLayer::placeAll() {
    // Goes through the children and not just current_, so that a toast still sliding out is placed
    // too.
    for (QObject* child : children())
        if (auto* toast = qobject_cast<NoticeToast*>(child)) {
            auto* motion = toast->findChild<ui::design::ZRMotion*>();
            if (motion != nullptr) place({toast, motion});
        }
}

void NoticeLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeAll();
}

}  // namespace zr::app
