/*
 * Lays brush dabs along a drag and keeps the overlay's outlines and circle in step with them. A
 * press stamps one dab, and a move stamps as many as fit since the last one; each goes to the view
 * through laySpot and marks the outlines stale, so refreshMarks reads them from the source again.
 * Overlay changes return a region, which is passed on to the view to repaint.
 */
#include "ui/canvas/CanvasBrush.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/canvas/CanvasHost.h"

namespace zr::ui::canvas {

bool CanvasBrush::setActive(bool active) {
    if (active == active_) return false;
    active_ = active;
    view_.repaintRegion(overlay_.setOutlinesShown(active, view_.viewZoom(), view_.viewSize().height()));
    if (active) {
        spotsDirty_ = true;
        refreshMarks();
    }
    stroking_ = stroking_ && active;
    return true;
}

bool CanvasBrush::setDiameter(double diameter) {
    if (diameter == diameter_) return false;
    diameter_ = diameter;
    return true;
}

bool CanvasBrush::setMode(settings::BrushMode mode) {
    if (mode == mode_) return false;
    mode_ = mode;
    return true;
}

void CanvasBrush::setSpots(SpotsSource spots) {
    spots_ = std::move(spots);
    spotsDirty_ = true;
}

void CanvasBrush::stamp(settings::BrushMode mode, QPointF point) {
    // Widget y runs down and the zoom model's runs up: in a view 600 high, y 100 becomes 500.
    const ZoomPoint image = view_.viewZoom().imagePoint({point.x(), view_.viewSize().height() - point.y()});
    view_.laySpot(image, diameter_ * 0.5, mode);
    lastSpot_ = point;
    spotsDirty_ = true;
}

void CanvasBrush::beginStroke(QPointF point, settings::BrushMode mode) {
    stroking_ = true;
    stamp(mode, point);
    refreshMarks();
}

void CanvasBrush::strokeTo(QPointF point, settings::BrushMode mode) {
    // Diameter 36 at zoom 1 gives steps of 10.8 points. At zoom 0.1 that would be 1.08, so the
    // floor of 2 applies; it also keeps the division by distance below away from zero.
    const double step = std::max(2.0, diameter_ * view_.viewZoom().effectiveZoom() * spacing);
    const QPointF d = point - lastSpot_;
    const double distance = std::hypot(d.x(), d.y());
    if (distance < step) return;
    // Dabs at whole steps along the way; the remainder waits for the next move.
    const QPointF start = lastSpot_;
    const int steps = int(std::floor(distance / step));
    // With step 10 and a move of 35, dabs land at 10, 20 and 30. stamp moves lastSpot_ each time,
    // so places are measured from the saved start.
    for (int i = 1; i <= steps; ++i) stamp(mode, start + d * (i * step / distance));
    refreshMarks();
}

bool CanvasBrush::endStroke() {
    if (!stroking_) return false;
    stroking_ = false;
    return true;
}

void CanvasBrush::refreshMarks() {
    if (!spotsDirty_) return;
    spotsDirty_ = false;
    if (!active_ || !spots_) {
        view_.repaintRegion(overlay_.setMarks({}, view_.viewZoom(), view_.viewSize().height()));
        return;
    }
    view_.repaintRegion(overlay_.setMarks(spots_(), view_.viewZoom(), view_.viewSize().height()));
}

void CanvasBrush::updateCursor(bool protect) {
    std::optional<BrushOverlay::Cursor> cursor;
    const std::optional<QPointF> pointer = view_.pointer();
    // Otherwise the cursor stays empty, which takes the circle away.
    if (active_ && pointer) {
        const settings::BrushMode mode = protect ? settings::BrushMode::protect : mode_;
        cursor = BrushOverlay::cursorAt(*pointer, diameter_, view_.viewZoom().effectiveZoom(), mode,
                                        QSizeF(view_.viewSize()));
    }
    view_.repaintRegion(overlay_.setCursor(std::move(cursor)));
}

void CanvasBrush::paint(QPainter& painter, const QRegion& exposed) const {
    overlay_.paint(painter, view_.viewZoom(), QSizeF(view_.viewSize()), exposed);
}

}  // namespace zr::ui::canvas
