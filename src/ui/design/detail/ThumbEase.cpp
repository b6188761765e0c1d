/*
 * Turns the surface's reported state into smooth levels for painting the thumbs. `follow` only
 * sets targets; the motions then run by themselves and call `changed`, and `levels` reads how far
 * they have come.
 */
#include "ui/design/detail/ThumbEase.h"

#include <QWidget>

#include "ui/design/Motion.h"

namespace zr::ui::design::detail {
namespace {

ZRMotion* thumbMotion(QWidget* owner, const std::function<void()>& changed) {
    auto* motion = new ZRMotion(owner, thumbEaseTime, QEasingCurve(QEasingCurve::OutQuad));
    QObject::connect(motion, &ZRMotion::changed, owner, changed);
    return motion;
}

// The owner may destroy its motions first; the pointer is then null and the level counts as 0.
double levelOf(const QPointer<ZRMotion>& motion) { return motion ? motion->value() : 0.0; }

}  // namespace

ThumbEase::ThumbEase(QWidget* owner, int thumbs, const std::function<void()>& changed)
    : hovering_(thumbMotion(owner, changed)), focused_(thumbMotion(owner, changed)) {
    for (int i = 0; i < thumbs; ++i) live_.emplace_back(thumbMotion(owner, changed));
}

void ThumbEase::follow(const ZRSurfaceState& state) {
    for (std::size_t i = 0; i < live_.size(); ++i) {
        // With two thumbs and `active` at 1, the second rises and the first falls; an index
        // matching neither releases both.
        if (live_[i]) live_[i]->moveTo(state.active == static_cast<int>(i) ? 1 : 0);
    }
    if (hovering_) hovering_->moveTo(state.hovering ? 1 : 0);
    if (focused_) focused_->moveTo(state.focused ? 1 : 0);
}

ZRThumb::Levels ThumbEase::levels(int thumb) const {
    ZRThumb::Levels levels;
    if (thumb >= 0 && static_cast<std::size_t>(thumb) < live_.size()) levels.live = levelOf(live_[thumb]);
    levels.hovering = levelOf(hovering_);
    levels.focused = levelOf(focused_);
    return levels;
}

}  // namespace zr::ui::design::detail
