/*
 * Keeps a source's decision markers placed over the picture and turns clicks and keys into changes
 * of that source. refresh runs before a pass: it reads the markers when stale, places them when
 * the layout changed, then settles the highlight, where a marker walked to by keyboard wins over
 * the one under the pointer. A changed decision goes to the source, marks the markers stale and
 * asks for a full repaint, so the next refresh shows it. Walked and pressed markers are kept by
 * centre or by value, so they survive a new placement.
 */
#include "ui/canvas/CanvasDecisionMap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include "ui/canvas/CanvasHost.h"

namespace zr::ui::canvas {

void CanvasDecisionMap::setSource(workspace::DecisionMapSource* source) {
    if (source == source_) return;
    source_ = source;
    markersDirty_ = true;
    view_.repaintWhole();
}

void CanvasDecisionMap::refresh() {
    // An image width of zero or less counts as nothing to place on. The markers are left stale
    // here, so they are read again once the map can show.
    if (!source_ || !source_->canShowDecisionMap() || view_.originalOn() || view_.viewZoom().imageSize().width <= 0) {
        if (map_.shown()) hide();
        markersDirty_ = true;
        return;
    }
    if (markersDirty_ || !map_.shown()) {
        markers_ = source_->decisionMarkers();
        markersDirty_ = false;
        // Fresh markers at an unchanged zoom and size would compare as the same layout, so the old
        // one is dropped to force a placement.
        placedLayout_.reset();
    }
    const QSize points = view_.viewSize();
    const QSizeF size(points);
    // Markers belong to the retouched side, right of the split line.
    QRectF clip(QPointF(), size);
    if (const std::optional<double> split = view_.splitShown()) {
        // Width 801 with the split at 0.5 gives 400.5, rounded to 401, so the clip is the
        // right-hand 400 points.
        const double x0 = std::round(points.width() * *split);
        clip = QRectF(x0, 0, std::max(0.0, points.width() - x0), points.height());
    }
    const Layout layout{view_.viewZoom().effectiveZoom(), view_.viewZoom().focus(), points, clip};
    // An empty placedLayout_ equals no layout, so the first pass after a reset places the markers.
    if (layout != placedLayout_) {
        map_.place(markers_, view_.viewZoom(), size, clip);
        placedLayout_ = layout;
        // The tag follows its marker's new place.
        view_.repaintRegion(map_.setTag(nullptr, size));
    }
    view_.repaintRegion(map_.setFocus(hovered_));
    view_.repaintRegion(map_.setLegend(workspace::countDecisions(markers_), !view_.brushOn(), size));
    updateHover();
}

void CanvasDecisionMap::paint(QPainter& painter, const QRegion& exposed) { map_.paint(painter, exposed); }

void CanvasDecisionMap::hide() {
    // Read before the map is hidden, as these rectangles say which area has to be repainted
    // afterwards.
    const std::optional<QRectF> legend = map_.legendRect(), tag = map_.tagRect();
    map_.hide();
    placedLayout_.reset();
    QRegion region;
    if (legend) region += legend->toAlignedRect().adjusted(-20, -20, 20, 20);
    if (tag) region += tag->toAlignedRect().adjusted(-1, -1, 1, 1);
    view_.repaintRegion(region);
    // The walk and what was told of it are forgotten together, so the first marker walked to on a
    // map shown again is told as a focus move.
    walked_.reset();
    toldWalk_.reset();
    setHovered(nullptr);
}

void CanvasDecisionMap::updateHover() {
    if (const DecisionMapOverlay::Placed* walked = walkedPlaced()) {
        setHovered(walked);
        tellWalked();
        return;
    }
    const DecisionMapOverlay::Placed* hit = nullptr;
    const std::optional<QPointF> mouse = view_.pointer();
    if (!view_.brushOn() && map_.shown() && mouse && map_.clip().contains(*mouse)) hit = map_.hitTest(*mouse);
    setHovered(hit);
}

void CanvasDecisionMap::setHovered(const DecisionMapOverlay::Placed* placed) {
    std::optional<workspace::DecisionMarker> marker;
    if (placed) marker = placed->marker;
    // The ring and the pointer's shape change just when the marker's value does. The tag below is
    // set on each call, because the same marker may have a new place.
    if (marker != hovered_) {
        hovered_ = marker;
        view_.repaintRegion(map_.setFocus(marker));
        if (marker) {
            view_.showPointingHand();
        } else if (view_.pointer()) {
            view_.restorePointer();
        }
    }
    view_.repaintRegion(map_.setTag(placed, QSizeF(view_.viewSize())));
}

const DecisionMapOverlay::Placed* CanvasDecisionMap::walkedPlaced() const {
    if (!walked_ || !map_.shown()) return nullptr;
    // Matching by centre finds the marker again after its decision was reversed. If the source no
    // longer gives one there, the result is null and the pointer decides the highlight.
    for (const DecisionMapOverlay::Placed& placed : map_.placed())
        if (placed.marker.center == *walked_) return &placed;
    return nullptr;
}

std::vector<const DecisionMapOverlay::Placed*> CanvasDecisionMap::readingOrder() const {
    std::vector<const DecisionMapOverlay::Placed*> order;
    if (!map_.shown()) return order;
    for (const DecisionMapOverlay::Placed& placed : map_.placed()) order.push_back(&placed);
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        // Rounding puts markers of nearly equal height in one row: y 99.8 and 100.2 both become
        // 100 and are ordered by x.
        const double ay = std::round(a->center.y()), by = std::round(b->center.y());
        return ay != by ? ay < by : a->center.x() < b->center.x();
    });
    return order;
}

std::optional<std::size_t> CanvasDecisionMap::walkedIndex() const {
    const DecisionMapOverlay::Placed* walked = walkedPlaced();
    if (!walked) return std::nullopt;
    const auto order = readingOrder();
    // Both pointers lead into the map's own list of placed markers, so comparing addresses finds
    // the walked one.
    const auto found = std::find(order.begin(), order.end(), walked);
    return std::size_t(found - order.begin());
}

bool CanvasDecisionMap::walk(int offset) {
    const auto order = readingOrder();
    if (order.empty()) return false;
    const std::optional<std::size_t> at = walkedIndex();
    const auto last = std::ptrdiff_t(order.size()) - 1;
    // Signed arithmetic lets index 0 with offset -1 become -1 and be clamped to 0 instead of
    // wrapping. With 4 markers, +1 from index 3 stays at 3, and -1 from none starts at 3.
    const std::ptrdiff_t next =
        at ? std::clamp(std::ptrdiff_t(*at) + offset, std::ptrdiff_t(0), last) : (offset > 0 ? 0 : last);
    walked_ = order[std::size_t(next)]->marker.center;
    updateHover();
    return true;
}

bool CanvasDecisionMap::reverse(std::size_t index) {
    const auto order = readingOrder();
    if (!source_ || index >= order.size()) return false;
    // The index may come from a screen reader's press on a marker that was not walked to, so the
    // walk moves there too.
    walked_ = order[index]->marker.center;
    source_->toggleDecision(order[index]->marker);
    markersDirty_ = true;
    view_.repaintWhole();
    return true;
}

void CanvasDecisionMap::tellWalked() {
    const DecisionMapOverlay::Placed* walked = walkedPlaced();
    // Called on every hover update, so a marker already told with the same decision is skipped
    // here.
    if (!walked || walked->marker == toldWalk_) return;
    // A new place is a focus move; the same place with a new decision is a new name.
    const bool moved = !toldWalk_ || !(toldWalk_->center == walked->marker.center);
    toldWalk_ = walked->marker;
    if (const std::optional<std::size_t> index = walkedIndex()) view_.tellWalkedDecision(*index, moved);
}

bool CanvasDecisionMap::toggle() {
    if (!source_) return false;
    source_->toggleDecisionMap();
    markersDirty_ = true;
    view_.repaintWhole();
    return true;
}

bool CanvasDecisionMap::press(QPointF point, bool markersOnly) {
    if (!map_.shown() || !map_.clip().contains(point)) return false;
    const DecisionMapOverlay::Placed* hit = map_.hitTest(point);
    if (markersOnly && !hit) return false;
    // A press without a marker is one on the open map, which on release may add a removal mark.
    press_ = Press{hit ? std::optional(hit->marker) : std::nullopt, point};
    return true;
}

bool CanvasDecisionMap::drag(QPointF point) {
    if (!press_) return false;
    // A move of 3 by 4 is exactly 5 and still a click; 4 by 4 is about 5.7 and drops the marker
    // for the rest of the press, even if the pointer comes back.
    if (press_->marker && std::hypot(point.x() - press_->point.x(), point.y() - press_->point.y()) > pressSlop)
        press_->marker.reset();
    return true;
}

bool CanvasDecisionMap::release(int clickCount, bool brushActive) {
    if (!press_) return false;
    const Press held = *press_;
    // Cleared before the checks below, so no way out leaves a press behind. A release that changes
    // nothing still returns true, as the press was the map's.
    press_.reset();
    if (clickCount > 1 || !map_.shown() || !source_ || (brushActive && !held.marker)) return true;
    if (held.marker) {
        source_->toggleDecision(*held.marker);
    } else {
        // The mark goes where the press began, not where the button was let go, with y flipped for
        // the zoom model.
        const ZoomPoint image =
            view_.viewZoom().imagePoint({held.point.x(), view_.viewSize().height() - held.point.y()});
        source_->addRemovalMark(image.x, image.y);
    }
    markersDirty_ = true;
    view_.repaintWhole();
    return true;
}

}  // namespace zr::ui::canvas
