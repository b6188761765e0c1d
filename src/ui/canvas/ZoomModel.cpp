/*
 * Keeps the zoom and the focus, the image point at the view's centre, consistent with each other.
 * Zoom changes are limited first, then move the focus, and end by clamping it to the image. Both
 * coordinate conversions use that focus and the effective zoom, so they are inverses of each
 * other.
 */
#include "ui/canvas/ZoomModel.h"

#include <algorithm>
#include <cmath>

namespace zr::ui::canvas {

double ZoomModel::fitZoom() const {
    if (!image_.isPositive() || !view_.isPositive()) return 1;
    // A view no larger than the margin would give a zoom of zero or below: the image keeps a
    // sliver instead, so every division by the zoom stays finite.
    const double roomX = std::max(minFitRoom, view_.width - fitMargin);
    const double roomY = std::max(minFitRoom, view_.height - fitMargin);
    // The tighter axis decides: a 1000 x 500 image in an 848 x 648 view gives min(0.8, 1.2) = 0.8.
    return std::min(roomX / image_.width, roomY / image_.height);
}

double ZoomModel::lowerLimit() const { return std::min(unitZoom(), fitZoom()); }

double ZoomModel::upperLimit() const { return std::max(fitZoom(), maxZoom); }

void ZoomModel::fit() {
    fitMode_ = true;
    focus_ = imageCentre();
    clampFocus();
}

bool ZoomModel::setZoom(double requested, std::optional<ZoomPoint> anchor) {
    if (image_.width <= 0 || !std::isfinite(requested)) return false;
    const double current = effectiveZoom();
    const double fit = fitZoom();
    // The limits always enclose the fit zoom, so fit mode stays reachable.
    const double next = std::min(std::max(requested, lowerLimit()), upperLimit());
    if (anchor) {
        const double dx = anchor->x - view_.width / 2;
        const double dy = anchor->y - view_.height / 2;
        // The anchored image point is focus + d / zoom before and after: with dx 100, going from 1
        // to 2 shifts the focus by 50.
        focus_ = {focus_.x + dx / current - dx / next, focus_.y + dy / current - dy / next};
    } else if (fitMode_) {
        focus_ = imageCentre();
    }
    zoom_ = next;
    fitMode_ = std::abs(next - fit) <= fitTolerance * fit;
    if (fitMode_) focus_ = imageCentre();
    // Comes last because clamping reads the new zoom and mode.
    clampFocus();
    return true;
}

void ZoomModel::clampFocus() {
    const double z = effectiveZoom();
    const auto clampAxis = [](double focus, double extent, double half) {
        // With extent 1000 and half 100 the focus stays within 100 to 900.
        if (extent <= 2 * half) return extent / 2;
        return std::min(extent - half, std::max(half, focus));
    };
    focus_.x = clampAxis(focus_.x, image_.width, view_.width / 2 / z);
    focus_.y = clampAxis(focus_.y, image_.height, view_.height / 2 / z);
}

ZoomPoint ZoomModel::imagePoint(ZoomPoint v) const {
    const double z = effectiveZoom();
    return {focus_.x + (v.x - view_.width / 2) / z, focus_.y + (v.y - view_.height / 2) / z};
}

ZoomPoint ZoomModel::viewPoint(ZoomPoint p) const {
    const double z = effectiveZoom();
    return {view_.width / 2 + (p.x - focus_.x) * z, view_.height / 2 + (p.y - focus_.y) * z};
}

}  // namespace zr::ui::canvas
