#pragma once
// The knob's eases: held, hovered and focused each move 0…1 toward the state the surface
// reports, over 0.14 s easing out (the animation factor applies; hidden, they jump). One hold
// ease per thumb; hover and focus are shared, as both thumbs of a range show them together.
#include <QPointer>

#include <chrono>
#include <functional>
#include <vector>

#include "ui/design/ZRSurfaceState.h"
#include "ui/design/ZRThumb.h"

class QWidget;

namespace zr::ui::design {
class ZRMotion;
}

namespace zr::ui::design::detail {

inline constexpr std::chrono::milliseconds thumbEaseTime{140};

class ThumbEase {
public:
    // The motions belong to `owner`; `changed` runs on each of their steps.
    ThumbEase(QWidget* owner, int thumbs, const std::function<void()>& changed);

    void follow(const ZRSurfaceState& state);
    ZRThumb::Levels levels(int thumb) const;

private:
    std::vector<QPointer<ZRMotion>> live_;
    QPointer<ZRMotion> hovering_;
    QPointer<ZRMotion> focused_;
};

}  // namespace zr::ui::design::detail
