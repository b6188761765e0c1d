// The canvas's input: keys, the pointer, wheels and pinches, cursors and drops. Widget points are
// y down; the zoom model's are y up.
#include "ui/canvas/CanvasInput.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include "ui/canvas/CanvasBrush.h"
#include "ui/canvas/CanvasDecisionMap.h"
#include "ui/canvas/CanvasView.h"
#include "ui/canvas/detail/KeyText.h"
#include "workspace/DropImport.h"

namespace zr::ui::canvas {

namespace {

// Shift is left out, so shifted characters still reach the canvas's keys.
constexpr Qt::KeyboardModifiers commandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
// Wheels: size and zoom per pixel of a touchpad's delta; a mouse wheel's notch (120 units of
// angle, or part of one on a high-resolution wheel) sizes the brush as eight such pixels, zooms
// by a viewer's step and pans the desktop's lines per notch at 20 points a line.
constexpr double brushWheelBase = 1.008;
constexpr double zoomWheelBase = 1.0018;
constexpr double notchBrushUnits = 8;
constexpr double notchZoomFactor = 1.15;
constexpr double linePanPoints = 20;
// The split line can't be dragged out of reach: in a view 1000 points wide it stays between 20 and
// 980.
constexpr double minSplit = 0.02;
constexpr double maxSplit = 0.98;
constexpr double splitCursorHalf = 6;

}  // namespace

// ---- Keys.

bool CanvasInput::keyPress(const QKeyEvent& event) {
    // Marker keys come first. When the map has nothing to walk or reverse, the key falls through
    // to the ordinary ones.
    if (walkKey(event)) return true;
    if (event.key() != Qt::Key_Alt) return actOnKey(event);
    // The Alt bit is set by hand here and cleared by hand in keyRelease, so the result doesn't
    // depend on whether the event's flags already count the key itself. False lets Alt travel on
    // to others.
    takeModifiers(event.modifiers() | Qt::AltModifier);
    return false;
}

bool CanvasInput::actOnKey(const QKeyEvent& event) {
    // Combinations with Ctrl, Alt or Meta are declined, which leaves them to shortcuts elsewhere.
    if (event.modifiers() & commandModifiers) return false;
    const QString text = event.text().toLower();
    const int key = event.key();
    if (key == Qt::Key_BracketRight || detail::typesBrushLarger(text)) {
        // The new size is announced, not set here; whoever handles the signal applies it.
        send(CanvasKey::brushSize(std::min(brush_.diameter() * brushStep, maxBrush)));
        return true;
    }
    if (key == Qt::Key_BracketLeft || detail::typesBrushSmaller(text)) {
        send(CanvasKey::brushSize(std::max(brush_.diameter() / brushStep, minBrush)));
        return true;
    }
    switch (key) {
        case Qt::Key_Space:
            // Repeats are swallowed, so holding Space sends one hold and the repeats don't reach a
            // parent widget.
            if (event.isAutoRepeat()) return true;
            holdingOriginal_ = true;
            send(CanvasKey::holdOriginal(true));
            return true;
        case Qt::Key_Escape:
            // With the brush off Escape is declined, so a parent may use it.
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
    // Each Latin letter is paired with the Cyrillic one on the same key of the Russian layout, so
    // the keys work in either. The text was lowered above, so Caps Lock doesn't matter.
    if (detail::typed(text, {u'y', u'н'})) {
        send(CanvasKey::of(CanvasKey::Kind::toggleSplit));
    } else if (detail::typed(text, {u'\\'})) {
        send(CanvasKey::of(CanvasKey::Kind::toggleOriginal));
    } else if (detail::typed(text, {u'z', u'я'})) {
        zoomToggle(std::nullopt);
    } else if (detail::typed(text, {u'b', u'и'})) {
        send(CanvasKey::of(CanvasKey::Kind::toggleBrush));
    } else if (detail::typed(text, {u'o', u'щ'})) {
        // The result is ignored: the key counts as handled even when there is no source to switch.
        map_.toggle();
    } else {
        return false;
    }
    return true;
}

bool CanvasInput::walkKey(const QKeyEvent& event) {
    // The keypad's Enter and arrows carry KeypadModifier, so it is allowed; with any other
    // modifier, Shift included, the markers are not walked.
    if (event.modifiers() & ~Qt::KeypadModifier) return false;
    switch (event.key()) {
        case Qt::Key_Down:
            return map_.walk(1);
        case Qt::Key_Up:
            return map_.walk(-1);
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const std::optional<std::size_t> walked = map_.walkedIndex();
            // Enter is declined unless a marker shown is walked to, so it keeps its usual meaning
            // otherwise.
            return walked && map_.reverse(*walked);
        }
        default:
            return false;
    }
}

void CanvasInput::releaseHold() {
    holdingOriginal_ = false;
    send(CanvasKey::holdOriginal(false));
}

bool CanvasInput::keyRelease(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Space) {
        // A held key's repeats come as release and press pairs: only the last release counts.
        if (!event.isAutoRepeat()) releaseHold();
        return true;
    }
    if (event.key() == Qt::Key_Alt) takeModifiers(event.modifiers() & ~Qt::AltModifier);
    return false;
}

void CanvasInput::windowDeactivated() {
    // Once another window has the keyboard, the release of Space may not arrive here, and the
    // original would stay on show.
    if (holdingOriginal_) releaseHold();
}

void CanvasInput::takeModifiers(Qt::KeyboardModifiers modifiers) {
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    // Key and pointer events both report here, so an Alt change missed while the keyboard was
    // elsewhere is caught at the next pointer event. Equal states stop here to spare the cursor's
    // redraw.
    if (alt == altHeld_) return;
    altHeld_ = alt;
    // Holding Alt shows the protect mode.
    if (brush_.active()) updateBrushCursor();
}

void CanvasInput::send(const CanvasKey& key) {
    emit view_.keyActed(key);
}

// ---- Pointer.

void CanvasInput::zoomToggle(std::optional<QPointF> anchor) {
    if (view_.zoomModel().fitMode()) {
        // One image pixel per device pixel: on a screen with ratio 2 that is a zoom of 0.5, as
        // zoom counts in points.
        view_.setZoom(1 / view_.devicePixelRatioF(), anchor);
    } else {
        view_.fitImage();
    }
}

double CanvasInput::splitX() const { return view_.width() * view_.splitFraction(); }

void CanvasInput::updateBrushCursor() { brush_.updateCursor(protectHeld()); }

void CanvasInput::press(QMouseEvent& event, int clickCount) {
    // Any press takes the keyboard, so Space and the letters reach the canvas.
    view_.setFocus(Qt::MouseFocusReason);
    if (event.button() != Qt::LeftButton) {
        event.ignore();
        return;
    }
    takeModifiers(event.modifiers());
    pressed_ = true;
    clickCount_ = clickCount;
    const QPointF p = event.position();
    // The order decides who owns the press: marker, brush stroke, open map, double click, split
    // line, then panning. drag and release rely on the state the winner leaves.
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
    // The split line wins over panning when the press is close enough to it.
    draggingSplit_ = view_.splitEnabled() && !view_.showOriginal() && std::abs(p.x() - splitX()) < splitGrab;
    // A fitted picture has nowhere to pan, so the closed hand is not shown.
    if (draggingSplit_ || view_.zoomModel().fitMode()) return;
    view_.setCursor(Qt::ClosedHandCursor);
    pushedHand_ = true;
}

void CanvasInput::move(QMouseEvent& event) {
    takeModifiers(event.modifiers());
    const QPointF p = event.position();
    // Both tests are needed: a button held down from a press elsewhere, or a release that never
    // arrived, must not count as a drag.
    if (pressed_ && event.buttons().testFlag(Qt::LeftButton)) {
        drag(p, event.modifiers());
        return;
    }
    // Hover counts only while the window has the keyboard.
    if (!view_.isActiveWindow()) return;
    location_ = p;
    inside_ = true;
    if (brush_.active()) updateBrushCursor();
    // Must come before updateHover, which would otherwise pick the walked marker again and ignore
    // the pointer.
    map_.pointerMoved();
    map_.updateHover();
    // Over a marker the map has already set the pointing hand.
    if (!map_.hovered()) updateCursorShape();
}

void CanvasInput::drag(QPointF p, Qt::KeyboardModifiers modifiers) {
    if (brush_.stroking()) {
        location_ = p;
        inside_ = true;
        // The mode is chosen at each move, so pressing or letting go of Alt changes the action in
        // mid-stroke.
        brush_.strokeTo(p, modifiers.testFlag(Qt::AltModifier) ? settings::BrushMode::protect : brush_.mode());
        updateBrushCursor();
        return;
    }
    if (map_.drag(p)) return;
    const ZoomModel& zoom = view_.zoomModel();
    const bool fit = zoom.fitMode();
    if (!draggingSplit_ && !fit) {
        // Dividing by the zoom turns points into image pixels: at zoom 2, dragging 10 points right
        // moves the focus 5 pixels left, so the picture follows the pointer.
        const double z = zoom.effectiveZoom();
        const ZoomPoint focus = zoom.focus();
        // y down on screen, up in the image.
        view_.panTo({focus.x - (p.x() - lastDrag_.x()) / z, focus.y + (p.y() - lastDrag_.y()) / z});
        // The focus is read afresh at each move, so the distance must be counted from the last
        // move and not from the press.
        lastDrag_ = p;
        return;
    }
    // In a fitted view a drag from anywhere moves the split, not just one that began on the line,
    // as there is nothing to pan.
    if (draggingSplit_ || (fit && view_.splitEnabled() && !view_.showOriginal())) {
        const double width = view_.width();
        // A view without a real width skips the division; the clamp bounds whatever comes out.
        const double fraction = width > 1 ? p.x() / width : p.x();
        view_.setSplitFraction(std::clamp(fraction, minSplit, maxSplit));
    }
}

void CanvasInput::release(QMouseEvent& event) {
    if (event.button() != Qt::LeftButton) {
        event.ignore();
        return;
    }
    pressed_ = false;
    if (brush_.endStroke()) return;
    if (map_.release(clickCount_, brush_.active())) return;
    if (pushedHand_) {
        // Cleared before the call, because updateCursorShape returns at once while the closed hand
        // is held.
        pushedHand_ = false;
        updateCursorShape();
    }
    draggingSplit_ = false;
}

void CanvasInput::enter(QPointF point) {
    location_ = point;
    inside_ = true;
    if (brush_.active()) updateBrushCursor();
    map_.updateHover();
    if (!map_.hovered()) updateCursorShape();
}

void CanvasInput::leave() {
    inside_ = false;
    // Needs no check for an active brush, as updateCursor yields no circle when it is off.
    updateBrushCursor();
    map_.updateHover();
}

void CanvasInput::updateCursorShape() {
    // The closed hand of a pan and the map's pointing hand take precedence and must not be
    // overwritten.
    if (pushedHand_ || map_.hovered()) return;
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (brush_.active()) {
        shape = Qt::CrossCursor;
    } else if (view_.splitEnabled() && !view_.showOriginal()) {
        // With the split on, the pointer away from the line stays an arrow even when zoomed in;
        // the open hand appears just without the split.
        if (std::abs(location_.x() - splitX()) <= splitCursorHalf) shape = Qt::SizeHorCursor;
    } else if (!view_.zoomModel().fitMode()) {
        shape = Qt::OpenHandCursor;
    }
    view_.setCursor(shape);
}

// ---- Wheels and pinches.

void CanvasInput::wheel(QWheelEvent& event) {
    takeModifiers(event.modifiers());
    event.accept();
    const QPoint angle = event.angleDelta();
    const QPoint pixels = event.pixelDelta();
    // An angle that isn't a whole number of notches, such as 40, marks a fine-grained wheel. It is
    // still counted in notches, here a third of one.
    const bool precise = !pixels.isNull() || angle.x() % 120 != 0 || angle.y() % 120 != 0;
    const bool ctrl = event.modifiers().testFlag(Qt::ControlModifier);
    const bool alt = event.modifiers().testFlag(Qt::AltModifier);
    // Touchpads move by their pixels; wheels by notches, whole or in part.
    const bool touchpad = !pixels.isNull();
    double dx = 0, dy = 0;
    if (touchpad) {
        dx = pixels.x();
        dy = pixels.y();
    } else {
        dx = angle.x() / 120.0;
        dy = angle.y() / 120.0;
        // X11 turns a wheel turned with Alt held into a horizontal one.
        if (!precise && alt && dy == 0) dy = dx;
    }
    if (brush_.active() && ctrl) {
        // Sizes grow by a factor, so equal turns up and down cancel out. One notch is 1.008 to the
        // 8th, about 1.066, and takes 36 to about 38.4.
        const double size = brush_.diameter() * std::pow(brushWheelBase, touchpad ? dy : dy * notchBrushUnits);
        send(CanvasKey::brushSize(std::clamp(size, minBrush, maxBrush)));
        return;
    }
    const ZoomModel& zoom = view_.zoomModel();
    const double z = zoom.effectiveZoom();
    // Ctrl zooms with any device, but Alt just with whole notches, so Alt with a touchpad or fine
    // wheel still pans.
    if (ctrl || (!precise && alt)) {
        view_.setZoom(z * std::pow(touchpad ? zoomWheelBase : notchZoomFactor, dy), event.position());
        return;
    }
    if (zoom.fitMode()) return;
    // With the desktop at 3 lines, a notch is 60 points, which at zoom 2 moves the focus by 30
    // image pixels.
    const double n = touchpad ? 1 : linePanPoints * QApplication::wheelScrollLines();
    const ZoomPoint focus = zoom.focus();
    view_.panTo({focus.x - dx * n / z, focus.y + dy * n / z});
}

void CanvasInput::pinch(double magnification, QPointF at) {
    // The magnification is a change, not a factor: 0.1 enlarges by a tenth and -0.1 shrinks by a
    // tenth.
    view_.setZoom((magnification + 1) * view_.zoomModel().effectiveZoom(), at);
}

// ---- Drops.

void CanvasInput::dragEnter(QDragEnterEvent& event) {
    if (!event.mimeData() || !workspace::canAcceptDrop(*event.mimeData())) {
        event.ignore();
        return;
    }
    // Sent just for data that can be taken; dragLeave and drop send the matching false.
    emit view_.dropTargeted(true);
    // The action is forced to copy, so a source that proposed a move isn't told its files were
    // moved.
    event.setDropAction(Qt::CopyAction);
    event.accept();
}

void CanvasInput::dragMove(QDragMoveEvent& event) {
    if (event.mimeData() && workspace::canAcceptDrop(*event.mimeData())) {
        event.setDropAction(Qt::CopyAction);
        event.accept();
    } else {
        event.ignore();
    }
}

void CanvasInput::dragLeave(QDragLeaveEvent& event) {
    emit view_.dropTargeted(false);
    event.accept();
}

void CanvasInput::drop(QDropEvent& event) {
    const bool accepted = event.mimeData() && workspace::canAcceptDrop(*event.mimeData());
    if (accepted) {
        // The data belongs to the drag, so a receiver has to take what it needs while the signal
        // is being handled.
        emit view_.dropped(*event.mimeData());
        event.setDropAction(Qt::CopyAction);
        event.accept();
    } else {
        event.ignore();
    }
    // The drag has ended either way.
    emit view_.dropTargeted(false);
}

}  // namespace zr::ui::canvas
