// The canvas's fields, its events handed to its input, and what its parts paint over the
// picture: the brush's outlines and cursor, the decision map, its legend and tag.
#include "ui/canvas/CanvasView.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include "ui/canvas/CanvasAccessible.h"

namespace zr::ui::canvas {

CanvasView::CanvasView(desktop::Lane& lane, desktop::Clock& clock, QWidget* parent)
    : CanvasRasterView(lane, clock, parent) {
    installCanvasAccessibility();
    setAccessibleName(tr("Фото"));
    setMouseTracking(true);
    setAcceptDrops(true);
    addOverlay(this);
    // Switching to another application with the hold key down never leaves the original shown.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) input_.windowDeactivated();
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
    input_.updateCursorShape();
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

void CanvasView::repaintRegion(const QRegion& region) {
    const QRegion rest = region - exposedRegion();
    if (!rest.isEmpty()) update(rest);
}

std::optional<double> CanvasView::splitShown() const {
    if (!splitEnabled()) return std::nullopt;
    return splitFraction();
}

std::optional<QPointF> CanvasView::pointer() const {
    if (!input_.inside()) return std::nullopt;
    return input_.location();
}

void CanvasView::laySpot(ZoomPoint point, double radius, settings::BrushMode mode) {
    emit spotLaid(point, radius, mode);
}

void CanvasView::tellWalkedDecision(std::size_t index, bool moved) { canvas::tellWalkedDecision(*this, index, moved); }

void CanvasView::paintOverlay(QPainter& painter, const CanvasRasterView&) {
    brush_.refreshMarks();
    // The circle follows a zoom made without moving the pointer.
    if (brush_.active()) updateBrushCursor();
    map_.refresh();
    brush_.paint(painter, exposedRegion());
    map_.paint(painter, exposedRegion());
}

// ---- Events, handed to the input.

bool CanvasView::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::WindowDeactivate:
            input_.windowDeactivated();
            break;
        case QEvent::NativeGesture: {
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                input_.pinch(gesture->value(), gesture->position());
                event->accept();
                return true;
            }
            break;
        }
        default:
            break;
    }
    return CanvasRasterView::event(event);
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
    if (input_.keyPress(*event)) {
        event->accept();
        return;
    }
    CanvasRasterView::keyPressEvent(event);
}

void CanvasView::keyReleaseEvent(QKeyEvent* event) {
    if (input_.keyRelease(*event)) {
        event->accept();
        return;
    }
    CanvasRasterView::keyReleaseEvent(event);
}

void CanvasView::mousePressEvent(QMouseEvent* event) { input_.press(*event, 1); }
void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) { input_.press(*event, 2); }
void CanvasView::mouseMoveEvent(QMouseEvent* event) { input_.move(*event); }
void CanvasView::mouseReleaseEvent(QMouseEvent* event) { input_.release(*event); }

void CanvasView::enterEvent(QEnterEvent* event) {
    CanvasRasterView::enterEvent(event);
    input_.enter(event->position());
}

void CanvasView::leaveEvent(QEvent* event) {
    CanvasRasterView::leaveEvent(event);
    input_.leave();
}

void CanvasView::wheelEvent(QWheelEvent* event) { input_.wheel(*event); }
void CanvasView::dragEnterEvent(QDragEnterEvent* event) { input_.dragEnter(*event); }
void CanvasView::dragMoveEvent(QDragMoveEvent* event) { input_.dragMove(*event); }
void CanvasView::dragLeaveEvent(QDragLeaveEvent* event) { input_.dragLeave(*event); }
void CanvasView::dropEvent(QDropEvent* event) { input_.drop(*event); }

}  // namespace zr::ui::canvas
