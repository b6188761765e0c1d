// The canvas's fields, its callbacks and what its parts paint over the picture: the brush's
// outlines and cursor, the decision map, its legend and tag.
#include "ui/canvas/CanvasView.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zr::ui::canvas {

CanvasView::CanvasView(desktop::Lane& lane, desktop::Clock& clock, QWidget* parent)
    : CanvasRasterView(lane, clock, parent) {
    setAccessibleName(tr("Фото"));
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
    // The marks' outlines, the legend's hint and the cursor change, each repainting its own
    // region: the picture under them stays as it was.
    if (!brush_.setActive(active)) return;
    updateBrushCursor();
    map_.refresh();
    map_.updateHover();
    updateCursorShape();
}

void CanvasView::setBrushDiameter(double diameter) {
    if (brush_.setDiameter(diameter)) updateBrushCursor();
}

void CanvasView::setBrushMode(settings::BrushMode mode) {
    if (brush_.setMode(mode)) updateBrushCursor();
}

void CanvasView::setSpots(SpotsSource spots) {
    brush_.setSpots(std::move(spots));
    update();
}

void CanvasView::requestDraw() {
    // The workspace changed what it shows: marks and decisions are read again.
    brush_.markDirty();
    map_.markDirty();
    CanvasRasterView::requestDraw();
}

void CanvasView::requestOverlayDraw() {
    brush_.markDirty();
    map_.markDirty();
    // Decisions lie all over the picture: a map shown, or about to show, repaints it whole.
    const workspace::DecisionMapSource* source = map_.source();
    if (map_.overlay().shown() || (source != nullptr && source->canShowDecisionMap())) {
        CanvasRasterView::requestOverlayDraw();
        return;
    }
    // Otherwise only the brush's marks may have changed: they repaint where they came or went.
    brush_.refreshMarks();
}

void CanvasView::send(const CanvasKey& key) {
    if (onKey_) onKey_(key);
}

void CanvasView::repaintRegion(const QRegion& region) {
    const QRegion rest = region - exposedRegion();
    if (!rest.isEmpty()) update(rest);
}

void CanvasView::paintOverlay(QPainter& painter, const CanvasRasterView&) {
    brush_.refreshMarks();
    // The circle follows a zoom made without moving the pointer.
    if (brush_.active()) updateBrushCursor();
    map_.refresh();
    brush_.paint(painter, exposedRegion());
    map_.paint(painter, exposedRegion());
}

}  // namespace zr::ui::canvas
