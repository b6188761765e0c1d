// The canvas's fields, its callbacks and what it paints over the picture: brush outlines and
// cursor, the decision map, its legend and tag.
#include "ui/canvas/CanvasView.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zr::ui::canvas {

CanvasView::CanvasView(desktop::Lane& lane, desktop::Clock& clock, QWidget* parent)
    : CanvasRasterView(lane, clock, parent) {
    setMouseTracking(true);
    setAcceptDrops(true);
    addOverlay(this);
    // Switching to another application with the hold key down never leaves the original shown.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && holdingOriginal_) releaseHold();
    });
}

CanvasView::~CanvasView() { removeOverlay(this); }

void CanvasView::setImageIdentity(const std::optional<QUuid>& identity) {
    if (identity == identity_) return;
    identity_ = identity;
    fitImage();
}

void CanvasView::setBrushActive(bool active) {
    if (active == brushActive_) return;
    brushActive_ = active;
    brush_.setOutlinesShown(active);
    if (active) {
        spotsDirty_ = true;
        refreshBrushMarks();
    }
    brushStroking_ = brushStroking_ && active;
    // Outlines, the legend's hint and the cursor all change.
    update();
    updateBrushCursor();
    updateHover();
    updateCursorShape();
}

void CanvasView::setBrushDiameter(double diameter) {
    if (diameter == brushDiameter_) return;
    brushDiameter_ = diameter;
    updateBrushCursor();
}

void CanvasView::setBrushMode(settings::BrushMode mode) {
    if (mode == brushMode_) return;
    brushMode_ = mode;
    updateBrushCursor();
}

void CanvasView::setSpots(SpotsSource spots) {
    spots_ = std::move(spots);
    spotsDirty_ = true;
    update();
}

void CanvasView::requestDraw() {
    // The workspace changed what it shows: marks and decisions are read again.
    spotsDirty_ = true;
    markersDirty_ = true;
    CanvasRasterView::requestDraw();
}

void CanvasView::requestOverlayDraw() {
    spotsDirty_ = true;
    markersDirty_ = true;
    CanvasRasterView::requestOverlayDraw();
}

void CanvasView::setDecisionMapSource(workspace::DecisionMapSource* source) {
    if (source == mapSource_) return;
    mapSource_ = source;
    markersDirty_ = true;
    update();
}

void CanvasView::send(const CanvasKey& key) {
    if (onKey_) onKey_(key);
}

void CanvasView::repaintRegion(const QRegion& region) {
    const QRegion rest = region - exposedRegion();
    if (!rest.isEmpty()) update(rest);
}

// ---- Brush.

void CanvasView::stampSpot(settings::BrushMode mode, QPointF v) {
    const ZoomPoint image = zoomModel().imagePoint({v.x(), height() - v.y()});
    if (onSpot_) onSpot_(image, brushDiameter_ * 0.5, mode);
    lastSpot_ = v;
    spotsDirty_ = true;
}

void CanvasView::refreshBrushMarks() {
    if (!spotsDirty_) return;
    spotsDirty_ = false;
    if (!brushActive_ || !spots_) {
        repaintRegion(brush_.setMarks({}, zoomModel(), height()));
        return;
    }
    repaintRegion(brush_.setMarks(spots_(), zoomModel(), height()));
}

void CanvasView::updateBrushCursor() {
    std::optional<BrushOverlay::Cursor> cursor;
    if (brushActive_ && mouseInside_) {
        const settings::BrushMode mode = protectHeld() ? settings::BrushMode::protect : brushMode_;
        cursor =
            BrushOverlay::cursorAt(mouseLocation_, brushDiameter_, zoomModel().effectiveZoom(), mode, QSizeF(size()));
    }
    repaintRegion(brush_.setCursor(std::move(cursor)));
}

// ---- Decision map.

void CanvasView::refreshDecisionMap() {
    workspace::DecisionMapSource* source = mapSource();
    if (!source || !source->canShowDecisionMap() || showOriginal() || zoomModel().imageSize().width <= 0) {
        if (map_.shown()) hideDecisionMap();
        markersDirty_ = true;
        return;
    }
    if (markersDirty_ || !map_.shown()) {
        markers_ = source->decisionMarkers();
        markersDirty_ = false;
        placedLayout_.reset();
    }
    // Markers belong to the retouched side, right of the split line.
    QRectF clip(rect());
    if (splitEnabled()) {
        const double x0 = std::round(width() * splitFraction());
        clip = QRectF(x0, 0, std::max(0.0, width() - x0), height());
    }
    const MapLayout layout{zoomModel().effectiveZoom(), zoomModel().focus(), size(), clip};
    if (layout != placedLayout_) {
        map_.place(markers_, zoomModel(), QSizeF(size()), clip);
        placedLayout_ = layout;
        // The tag follows its marker's new place.
        repaintRegion(map_.setTag(nullptr, QSizeF(size())));
    }
    repaintRegion(map_.setFocus(hovered_));
    repaintRegion(map_.setLegend(workspace::countDecisions(markers_), !brushActive_, QSizeF(size())));
    updateHover();
}

void CanvasView::hideDecisionMap() {
    const std::optional<QRectF> legend = map_.legendRect(), tag = map_.tagRect();
    map_.hide();
    placedLayout_.reset();
    QRegion region;
    if (legend) region += legend->toAlignedRect().adjusted(-20, -20, 20, 20);
    if (tag) region += tag->toAlignedRect().adjusted(-1, -1, 1, 1);
    repaintRegion(region);
    setHoveredDecision(nullptr);
}

void CanvasView::updateHover() {
    const DecisionMapOverlay::Placed* hit = nullptr;
    if (!brushActive_ && map_.shown() && mouseInside_ && map_.clip().contains(mouseLocation_))
        hit = map_.hitTest(mouseLocation_);
    setHoveredDecision(hit);
}

void CanvasView::setHoveredDecision(const DecisionMapOverlay::Placed* placed) {
    std::optional<workspace::DecisionMarker> marker;
    if (placed) marker = placed->marker;
    if (marker != hovered_) {
        hovered_ = marker;
        repaintRegion(map_.setFocus(marker));
        if (marker) {
            setCursor(Qt::PointingHandCursor);
        } else if (mouseInside_) {
            updateCursorShape();
        }
    }
    repaintRegion(map_.setTag(placed, QSizeF(size())));
}

void CanvasView::paintOverlay(QPainter& painter, const CanvasRasterView&) {
    refreshBrushMarks();
    // The circle follows a zoom made without moving the pointer.
    if (brushActive_) updateBrushCursor();
    refreshDecisionMap();
    brush_.paint(painter, zoomModel(), QSizeF(size()), exposedRegion());
    map_.paint(painter, exposedRegion());
}

}  // namespace zr::ui::canvas
