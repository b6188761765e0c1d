#pragma once
// The canvas view's input: keys (the brush's size, the hold key, the letters of either layout),
// the pointer (brush strokes, presses on the decision map, pans, the split line, double clicks),
// wheels and pinches, the cursor's shape and drops. A part of the canvas view, which hands it
// its events; it decides only about the view, and what changes the workspace goes out as the
// view's signals.
#include <QPointF>

#include <optional>

#include "ui/canvas/CanvasKey.h"

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace zr::ui::canvas {

class CanvasBrush;
class CanvasDecisionMap;
class CanvasView;

class CanvasInput {
public:
    static constexpr double brushStep = 1.18;
    static constexpr double minBrush = 2;
    static constexpr double maxBrush = 400;
    // A press this close to the split line (points) takes the line at any zoom.
    static constexpr double splitGrab = 12;

    CanvasInput(CanvasView& view, CanvasBrush& brush, CanvasDecisionMap& map) : view_(view), brush_(brush), map_(map) {}

    // ---- Keys. Each returns false when the key is not the canvas's (passed on).
    // A key the canvas has the keyboard for; Alt shows the protect mode and is passed on. Up and
    // Down walk the decision map's markers, Return reverses the walked one's decision.
    bool keyPress(const QKeyEvent& event);
    // Acts on a key press as the canvas does, wherever it was typed (the window's photo keys).
    bool actOnKey(const QKeyEvent& event);
    bool keyRelease(const QKeyEvent& event);
    // The hold key went up: the unretouched photograph is no longer held.
    void releaseHold();
    bool holdingOriginal() const { return holdingOriginal_; }
    // The window lost the keyboard: the original never sticks.
    void windowDeactivated();

    // ---- The pointer.
    void press(QMouseEvent& event, int clickCount);
    void move(QMouseEvent& event);
    void release(QMouseEvent& event);
    void enter(QPointF point);
    void leave();
    bool inside() const { return inside_; }
    QPointF location() const { return location_; }
    // Alt held: the brush protects whatever its mode.
    bool protectHeld() const { return altHeld_; }
    void updateCursorShape();

    // ---- Wheels and pinches.
    void wheel(QWheelEvent& event);
    void pinch(double magnification, QPointF at);

    // ---- Drops of photographs.
    void dragEnter(QDragEnterEvent& event);
    void dragMove(QDragMoveEvent& event);
    void dragLeave(QDragLeaveEvent& event);
    void drop(QDropEvent& event);

private:
    bool walkKey(const QKeyEvent& event);
    void send(const CanvasKey& key);
    void drag(QPointF point, Qt::KeyboardModifiers modifiers);
    void zoomToggle(std::optional<QPointF> anchor);
    void takeModifiers(Qt::KeyboardModifiers modifiers);
    void updateBrushCursor();
    double splitX() const;

    CanvasView& view_;
    CanvasBrush& brush_;
    CanvasDecisionMap& map_;

    bool holdingOriginal_ = false;
    bool altHeld_ = false;
    bool inside_ = false;
    QPointF location_;
    bool pressed_ = false;
    int clickCount_ = 0;
    bool draggingSplit_ = false;
    bool pushedHand_ = false;
    QPointF lastDrag_;
};

}  // namespace zr::ui::canvas
