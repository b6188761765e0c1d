/*
 * Runs one motion between 0 and 1 and applies it to the part as opacity and, if asked, as a height
 * limit. setShown starts it, follow applies each step, and finish removes the effect and settles
 * visibility.
 */
#include "ui/design/ZRFade.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "ui/design/Motion.h"

namespace zr::ui::design {

// isHidden() is false for a part merely waiting for its parent to be shown, so such a part starts
// as shown.
ZRFade::ZRFade(QWidget* part, QWidget* owner, Room room)
    : QObject(part), part_(part), room_(room), shown_(!part->isHidden()) {
    motion_ = new ZRMotion(owner, std::chrono::milliseconds(0), QEasingCurve(QEasingCurve::OutQuad), shown_ ? 1 : 0);
    connect(motion_, &ZRMotion::changed, this, &ZRFade::follow);
    connect(motion_, &ZRMotion::finished, this, &ZRFade::finish);
}

double ZRFade::opacity() const { return motion_->value(); }

int ZRFade::naturalHeight() const {
    if (part_->isVisible() && part_->height() > 0 && effect_ != nullptr) return part_->height();
    const int width = part_->width();
    if (part_->hasHeightForWidth() && width > 0) return part_->heightForWidth(width);
    return part_->sizeHint().height();
}

void ZRFade::setShown(bool shown, std::chrono::milliseconds duration, const QEasingCurve& curve) {
    if (shown == shown_) return;
    shown_ = shown;
    const double target = shown ? 1 : 0;
    // Installing an effect deletes the one already there, so the part's own is left alone.
    const bool foreignEffect = part_->graphicsEffect() != nullptr && part_->graphicsEffect() != effect_;
    if (duration.count() <= 0 || foreignEffect) {
        motion_->jumpTo(target);
        finish();
        return;
    }
    const bool wasFading = effect_ != nullptr;
    if (shown) part_->setVisible(true);
    motion_->setDuration(duration, curve);
    motion_->moveTo(target);
    // With the animation factor 0 or the owner hidden the motion has already arrived.
    if (motion_->value() == target) return;
    // A fade turned round midway keeps the heights saved at its start: the maximum is then the
    // animated one, and saving it would leave the part squeezed afterwards.
    if (room_ == Room::follows && !wasFading) {
        // A part fading out keeps the height it stands at; one fading in grows to what it needs.
        fullHeight_ = shown ? naturalHeight() : part_->height();
        ownMaximumHeight_ = part_->maximumHeight();
    }
    if (effect_ == nullptr) {
        effect_ = new QGraphicsOpacityEffect(part_);
        part_->setGraphicsEffect(effect_);
    }
    follow();
}

void ZRFade::follow() {
    if (effect_ == nullptr) return;
    effect_->setOpacity(motion_->value());
    // A full height of 80 at opacity 0.25 allows 20.
    if (room_ == Room::follows)
        part_->setMaximumHeight(static_cast<int>(std::lround(fullHeight_ * std::clamp(motion_->value(), 0.0, 1.0))));
}

void ZRFade::finish() {
    if (effect_ != nullptr) {
        // Deletes the effect: the part at rest paints without an offscreen pass.
        part_->setGraphicsEffect(nullptr);
        effect_ = nullptr;
        if (room_ == Room::follows) part_->setMaximumHeight(ownMaximumHeight_);
    }
    // Decided by the target, so a finished fade-out hides the part.
    part_->setVisible(motion_->target() >= 0.5);
    emit settled();
}

}  // namespace zr::ui::design
