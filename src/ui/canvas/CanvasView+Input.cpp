// The canvas's input: keys, the pointer (brush strokes, presses on the decision map, pans, the
// split line, double clicks), wheels and pinches, cursors and drops. Widget points are y down;
// the zoom model's are y up.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "ui/canvas/CanvasView.h"
#include "ui/canvas/detail/KeyText.h"
#include "workspace/DropImport.h"

namespace zr::ui::canvas {

namespace {

// Shift is absent from this set, so a shifted letter still acts; with Ctrl, Alt or Meta down the
// key is left to whoever handles it next.
constexpr Qt::KeyboardModifiers commandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
// Wheels: size and zoom per pixel of a touchpad's delta; a mouse wheel's notch (120 units of
// angle, or part of one on a high-resolution wheel) sizes the brush as eight such pixels, zooms
// by a viewer's step and pans the desktop's lines per notch at 20 points a line.
constexpr double brushWheelBase = 1.008;
// Used as base to the power of the scroll distance, so equal distances scale by equal ratios: 100
// pixels give 1.0018^100, about 1.2 times.
constexpr double zoomWheelBase = 1.0018;
// One notch is 1.008^8, about 1.066, so a brush of 100 becomes about 106.6.
constexpr double notchBrushUnits = 8;
constexpr double notchZoomFactor = 1.15;
constexpr double linePanPoints = 20;
// The split line stays grabbable inside the view: in a canvas 1000 points wide it stops at 20 and
// at 980.
constexpr double minSplit = 0.02;
constexpr double maxSplit = 0.98;
// Half-width in points of the zone that shows the resize cursor; a press tests splitGrab instead.
constexpr double splitCursorHalf = 6;

}  // namespace

// ---- Keys.

bool CanvasView::handleKeyPress(const QKeyEvent& event) {
    // False means the key was not used, and keyPressEvent then hands it to the base class.
    if (event.modifiers() & commandModifiers) return false;
    const QString text = event.text().toLower();
    const int key = event.key();
    // Matched by key code or by typed text. The step multiplies the diameter, so it feels alike at
    // small and large sizes, and at the limit the key is still consumed.
    if (key == Qt::Key_BracketRight || detail::typesBrushLarger(text)) {
        send(CanvasKey::brushSize(std::min(brush_.diameter() * brushStep, maxBrush)));
        return true;
    }
    if (key == Qt::Key_BracketLeft || detail::typesBrushSmaller(text)) {
        send(CanvasKey::brushSize(std::max(brush_.diameter() / brushStep, minBrush)));
        return true;
    }
    switch (key) {
        case Qt::Key_Space:
            // Auto-repeats are swallowed, so a long hold sends holdOriginal(true) once.
            if (event.isAutoRepeat()) return true;
            holdingOriginal_ = true;
            send(CanvasKey::holdOriginal(true));
            return true;
        case Qt::Key_Escape:
            // Without an active brush Escape is not consumed and stays free for other handlers.
            if (!brush_.active()) return false;
            send(CanvasKey::of(CanvasKey::Kind::exitBrush));
            return true;
        case Qt::Key_Left:
            send(CanvasKey::of(CanvasKey::Kind::previous));
            return true;
        case Qt::Key_Right:
            send(CanvasKey::of(CanvasKey::Kind::next));
            return true;
        default:
            break;
    }
    // Each pair is the Latin letter and the Cyrillic one on the same physical key, so the
    // shortcuts work in both layouts. The text was lowercased above, so Caps Lock does not matter.
    if (detail::typed(text, {u'y', u'н'})) {
        send(CanvasKey::of(CanvasKey::Kind::toggleSplit));
    } else if (detail::typed(text, {u'\\'})) {
        send(CanvasKey::of(CanvasKey::Kind::toggleOriginal));
    } else if (detail::typed(text, {u'z', u'я'})) {
        zoomToggle(std::nullopt);
    } else if (detail::typed(text, {u'b', u'и'})) {
        send(CanvasKey::of(CanvasKey::Kind::toggleBrush));
    } else if (detail::typed(text, {u'o', u'щ'})) {
        // The map is switched directly; no key is sent for it, unlike the split and the brush.
        map_.toggle();
    } else {
        return false;
    }
    return true;
}

// Shared by the Space release and the loss of the window's activation; whichever comes first ends
// the hold.
void CanvasView::releaseHold() {
    holdingOriginal_ = false;
    send(CanvasKey::holdOriginal(false));
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Alt) {
        // Alt is added by hand so that the press counts as held whatever flags the event carries.
        // The event still goes on to the base class.
        takeModifiers(event->modifiers() | Qt::AltModifier);
    } else if (handleKeyPress(*event)) {
        event->accept();
        return;
    }
    CanvasRasterView::keyPressEvent(event);
}

void CanvasView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        // A held key's repeats come as release and press pairs: only the last release counts.
        if (!event->isAutoRepeat()) releaseHold();
        event->accept();
        return;
    }
    // The mirror of the press: Alt is masked out, so its own release can't leave it counted as
    // held.
    if (event->key() == Qt::Key_Alt) takeModifiers(event->modifiers() & ~Qt::AltModifier);
    CanvasRasterView::keyReleaseEvent(event);
}

void CanvasView::takeModifiers(Qt::KeyboardModifiers modifiers) {
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    // Pointer and wheel events also pass their modifiers here, which catches an Alt change whose
    // key event went elsewhere. Only a real change goes further, so frequent moves cost nothing.
    if (alt == altHeld_) return;
    altHeld_ = alt;
    // Holding Alt shows the protect mode.
    if (brush_.active()) updateBrushCursor();
}

bool CanvasView::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::WindowDeactivate:
            // The window lost the keyboard: the original never sticks.
            if (holdingOriginal_) releaseHold();
            break;
        case QEvent::NativeGesture: {
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                pinch(gesture->value(), gesture->position());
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

// ---- Pointer.

void CanvasView::zoomToggle(std::optional<QPointF> anchor) {
    if (zoomModel().fitMode()) {
        // Zoom is in points per image pixel, so this shows one image pixel per device pixel: at a
        // device ratio of 2 it is 0.5.
        setZoom(1 / devicePixelRatioF(), anchor);
    } else {
        fitImage();
    }
}

void CanvasView::mousePressEvent(QMouseEvent* event) { press(event, 1); }

// Qt delivers the second press of a double click as this event instead of a press, so it takes the
// same path with a count of 2.
void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) { press(event, 2); }

void CanvasView::press(QMouseEvent* event, int clickCount) {
    // Any press takes the keyboard, so Space and the letters reach the canvas.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    takeModifiers(event->modifiers());
    pressed_ = true;
    clickCount_ = clickCount;
    const QPointF p = event->position();
    // The order sets the priority: with the brush on, a marker, then a stroke; otherwise the map,
    // a double click, the split line and last a pan.
    if (brush_.active()) {
        // A press on a marker changes its decision with the brush on too, as the inspector says.
        if (map_.press(p, true)) return;
        brush_.beginStroke(p, protectHeld() ? settings::BrushMode::protect : brush_.mode());
        return;
    }
    // Inside the map a press never pans or zooms.
    if (map_.press(p, false)) return;
    if (clickCount == 2) {
        zoomToggle(p);
        return;
    }
    lastDrag_ = p;
    draggingSplit_ = splitEnabled() && !showOriginal() && std::abs(p.x() - splitX()) < splitGrab;
    // In fit mode there is nothing to pan, so the hand is not shown; a drag there moves the split
    // line from wherever it began.
    if (draggingSplit_ || zoomModel().fitMode()) return;
    setCursor(Qt::ClosedHandCursor);
    // While this is set, updateCursorShape leaves the closed hand alone.
    pushedHand_ = true;
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    takeModifiers(event->modifiers());
    const QPointF p = event->position();
    // Both conditions are needed: the press must have been taken by press(), and the left button
    // must still be down.
    if (pressed_ && event->buttons().testFlag(Qt::LeftButton)) {
        drag(p, event->modifiers());
        return;
    }
    // Hover counts only while the window has the keyboard.
    if (!isActiveWindow()) return;
    mouseLocation_ = p;
    mouseInside_ = true;
    if (brush_.active()) updateBrushCursor();
    map_.updateHover();
    if (!map_.hovered()) updateCursorShape();
}

void CanvasView::drag(QPointF p, Qt::KeyboardModifiers modifiers) {
    // A stroke under way owns the drag, so neither the map nor a pan sees it. The mode is chosen
    // again at each move, so Alt can change it mid-stroke.
    if (brush_.stroking()) {
        mouseLocation_ = p;
        mouseInside_ = true;
        brush_.strokeTo(p, modifiers.testFlag(Qt::AltModifier) ? settings::BrushMode::protect : brush_.mode());
        updateBrushCursor();
        return;
    }
    if (map_.drag(p)) return;
    const bool fit = zoomModel().fitMode();
    if (!draggingSplit_ && !fit) {
        // Dividing by the zoom turns points into image pixels: at 0.5, a drag 30 points right
        // moves the focus 60 pixels left, and the picture follows the pointer.
        const double z = zoomModel().effectiveZoom();
        const ZoomPoint focus = zoomModel().focus();
        // y down on screen, up in the image.
        panTo({focus.x - (p.x() - lastDrag_.x()) / z, focus.y + (p.y() - lastDrag_.y()) / z});
        // Each move adds only its own step, so the start point must advance with it.
        lastDrag_ = p;
        return;
    }
    if (draggingSplit_ || (fit && splitEnabled() && !showOriginal())) {
        // The guard avoids dividing by a zero width. At 1000 points wide, x = 990 gives 0.99,
        // which is clamped to 0.98.
        const double fraction = width() > 1 ? p.x() / width() : p.x();
        setSplitFraction(std::clamp(fraction, minSplit, maxSplit));
    }
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = false;
    if (brush_.endStroke()) return;
    // The release carries no click count, so the one stored by the press is passed on.
    if (map_.release(clickCount_, brush_.active())) return;
    if (pushedHand_) {
        // Cleared before the call, since updateCursorShape returns at once while it is set.
        pushedHand_ = false;
        updateCursorShape();
    }
    draggingSplit_ = false;
}

void CanvasView::enterEvent(QEnterEvent* event) {
    CanvasRasterView::enterEvent(event);
    // Position and inside flag are stored first, because the cursor shape below is worked out from
    // the position.
    mouseLocation_ = event->position();
    mouseInside_ = true;
    if (brush_.active()) updateBrushCursor();
    map_.updateHover();
    if (!map_.hovered()) updateCursorShape();
}

void CanvasView::leaveEvent(QEvent* event) {
    CanvasRasterView::leaveEvent(event);
    mouseInside_ = false;
    updateBrushCursor();
    map_.updateHover();
}

void CanvasView::updateCursorShape() {
    // A pan's closed hand and the cursor over a hovered marker take precedence over the shapes
    // below.
    if (pushedHand_ || map_.hovered()) return;
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (brush_.active()) {
        shape = Qt::CrossCursor;
    } else if (splitEnabled() && !showOriginal()) {
        // Away from the line the arrow stays, even when zoomed in: the open hand appears only
        // without a visible split.
        if (std::abs(mouseLocation_.x() - splitX()) <= splitCursorHalf) shape = Qt::SizeHorCursor;
    } else if (!zoomModel().fitMode()) {
        shape = Qt::OpenHandCursor;
    }
    setCursor(shape);
}

// ---- Wheels and pinches.

void CanvasView::wheelEvent(QWheelEvent* event) {
    takeModifiers(event->modifiers());
    wheel(event);
    event->accept();
}

void CanvasView::wheel(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    const QPoint pixels = event->pixelDelta();
    // An angle that is not a multiple of 120, such as 30, marks a high-resolution wheel; such
    // input neither zooms with Alt nor has its axes swapped.
    const bool precise = !pixels.isNull() || angle.x() % 120 != 0 || angle.y() % 120 != 0;
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    // Touchpads move by their pixels; wheels by notches, whole or in part.
    const bool touchpad = !pixels.isNull();
    double dx = 0, dy = 0;
    if (touchpad) {
        dx = pixels.x();
        dy = pixels.y();
    } else {
        // Whole notches become 1, partial ones fractions: 30 units give 0.25.
        dx = angle.x() / 120.0;
        dy = angle.y() / 120.0;
        // X11 turns a wheel turned with Alt held into a horizontal one.
        if (!precise && alt && dy == 0) dy = dx;
    }
    // Tested before zooming, so with the brush on Ctrl and the wheel size the brush instead.
    if (brush_.active() && ctrl) {
        const double size = brush_.diameter() * std::pow(brushWheelBase, touchpad ? dy : dy * notchBrushUnits);
        send(CanvasKey::brushSize(std::clamp(size, minBrush, maxBrush)));
        return;
    }
    const double z = zoomModel().effectiveZoom();
    if (ctrl || (!precise && alt)) {
        // The exponent makes steps compound: two notches give 1.15 squared, about 1.32, and two
        // back undo them. The pointer is the anchor.
        setZoom(z * std::pow(touchpad ? zoomWheelBase : notchZoomFactor, dy), event->position());
        return;
    }
    if (zoomModel().fitMode()) return;
    // With 3 lines per notch, one notch pans 60 points, which at a zoom of 0.5 is 120 image
    // pixels.
    const double n = touchpad ? 1 : linePanPoints * QApplication::wheelScrollLines();
    const ZoomPoint focus = zoomModel().focus();
    panTo({focus.x - dx * n / z, focus.y + dy * n / z});
}

void CanvasView::pinch(double magnification, QPointF at) {
    // The gesture's value is a relative change since the last event: 0.1 enlarges the present zoom
    // by a tenth.
    setZoom((magnification + 1) * zoomModel().effectiveZoom(), at);
}

// ---- Drops.

void CanvasView::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData() || !workspace::canAcceptDrop(*event->mimeData())) {
        event->ignore();
        return;
    }
    // Told only for data that can be accepted, so a refused drag never lights the target.
    if (onDropTargeted_) onDropTargeted_(true);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CanvasView::dragMoveEvent(QDragMoveEvent* event) {
    // Checked again at each move, as every move event is accepted or ignored by itself.
    if (event->mimeData() && workspace::canAcceptDrop(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CanvasView::dragLeaveEvent(QDragLeaveEvent* event) {
    if (onDropTargeted_) onDropTargeted_(false);
    event->accept();
}

void CanvasView::dropEvent(QDropEvent* event) {
    const bool accepted = event->mimeData() && workspace::canAcceptDrop(*event->mimeData());
    if (accepted) {
        // The receiver gets a reference to the event's own data and must copy what it needs beyond
        // the call.
        if (onDropped_) onDropped_(*event->mimeData());
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    // The drag has ended either way.
    if (onDropTargeted_) onDropTargeted_(false);
}

}  // namespace zr::ui::canvas
