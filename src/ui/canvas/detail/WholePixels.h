#pragma once
// Where a scaled tile lands: its target rounded to whole device pixels, so neighbours round
// their shared edge alike and no row or column between them is left to the surround. The nudge
// keeps an edge computed a hair either side of a half pixel on one side.
#include <QRectF>

#include <cmath>

namespace zr::ui::canvas::detail {

inline QRectF wholePixels(const QRectF& target) {
    constexpr double nudge = 1e-6;
    const double left = std::round(target.left() + nudge), top = std::round(target.top() + nudge);
    const double right = std::round(target.right() + nudge), bottom = std::round(target.bottom() + nudge);
    return {left, top, right - left, bottom - top};
}

}  // namespace zr::ui::canvas::detail
