/*
 * Visibility changes go through setShown, which either jumps or starts the motion, and finish
 * settles the part in its final state and is the one place that hides it.
 */
#include "ui/toolcolumn/detail/CardFade.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include "ui/design/Motion.h"

namespace zr::ui::toolcolumn::detail {

CardFade::CardFade(QWidget* part, QWidget* owner) : QObject(part), part_(part), shown_(!part->isHidden()) {
    motion_ =
        new design::ZRMotion(owner, std::chrono::milliseconds(0), QEasingCurve(QEasingCurve::OutQuad), shown_ ? 1 : 0);
    connect(motion_, &design::ZRMotion::changed, this, [this] {
        if (effect_ != nullptr) effect_->setOpacity(motion_->value());
    });
    connect(motion_, &design::ZRMotion::finished, this, &CardFade::finish);
}

double CardFade::opacity() const { return motion_->value(); }

void CardFade::setShown(bool shown, std::chrono::milliseconds duration, const QEasingCurve& curve) {
    // A repeated request leaves a running fade alone instead of restarting it.
    if (shown == shown_) return;
    shown_ = shown;
    const double target = shown ? 1 : 0;
    // A widget holds one graphics effect and deletes the old one when another is set, so fading
    // would destroy a foreign effect.
    const bool foreignEffect = part_->graphicsEffect() != nullptr && part_->graphicsEffect() != effect_;
    if (duration.count() <= 0 || foreignEffect) {
        motion_->jumpTo(target);
        finish();
        return;
    }
    // A hidden part would fade in unseen, so it becomes visible first.
    if (shown) part_->setVisible(true);
    motion_->setDuration(duration, curve);
    motion_->moveTo(target);
    // With the animation factor 0 or the card hidden the motion has already arrived.
    if (motion_->value() == target) return;
    // A fade reversed midway reuses its effect.
    if (effect_ == nullptr) {
        effect_ = new QGraphicsOpacityEffect(part_);
        part_->setGraphicsEffect(effect_);
    }
    effect_->setOpacity(motion_->value());
}

void CardFade::finish() {
    if (effect_ != nullptr) {
        // Deletes the effect: the part at rest paints without an offscreen pass.
        part_->setGraphicsEffect(nullptr);
        effect_ = nullptr;
    }
    // The target is 0 or 1, so this reads the direction of the last request.
    part_->setVisible(motion_->target() >= 0.5);
}

}  // namespace zr::ui::toolcolumn::detail
