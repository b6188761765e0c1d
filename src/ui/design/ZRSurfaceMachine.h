#pragma once
// The interaction surface's decisions, apart from any widget: fed with the values of pointer,
// key, focus and wheel events, it calls the surface's operations and tells its view what to do
// with the event (take focus, schedule a click, hold, replay or pass a wheel event).
#include <QPointF>
#include <QSizeF>

#include <optional>

#include "ui/design/ZRSurface.h"

namespace zr::ui::design {

class ZRSurfaceMachine {
public:
    // A pointer event: where it happened in the view and in the window (points), its modifiers,
    // click count and time stamp (seconds).
    struct Pointer {
        QPointF local;
        QPointF window;
        ZRModifiers modifiers;
        int clickCount = 1;
        double time = 0;
    };

    enum class Key { left, right, up, down, tab, escape, other };
    enum class KeyOutcome { handled, handOff, giveFocusBack, defaultHandling };

    enum class Phase { none, mayBegin, began, changed, stationary, ended, cancelled };
    struct Wheel {
        double dx = 0;  // precise deltas in points, else lines
        double dy = 0;
        bool precise = false;
        Phase phase = Phase::none;
        Phase momentum = Phase::none;  // a momentum phase when the event is inertial
        bool inverted = false;
        ZRModifiers modifiers;
        double time = 0;
        double previousWheelTime = 0;  // the application's wheel event before this one
    };
    // What the view does with a wheel event: keep a copy of it in its held list; then send the
    // held copies on in order (replay) or forget them (dropHeld); then pass this event to the
    // default handling, or keep it.
    struct WheelOutcome {
        bool hold = false;
        bool replay = false;
        bool dropHeld = false;
        bool pass = false;
    };

    enum class Scroll { idle, undecided, capturing, passing };

    // The current description (none: the surface takes no input). True when the surface just
    // became disabled while not at rest: the view then cancels the interaction on a later turn.
    bool setSurface(std::optional<ZRSurface> surface);
    const std::optional<ZRSurface>& surface() const { return surface_; }
    void cancelInteraction();

    void enter(const Pointer& pointer);
    void hover(const Pointer& pointer);
    void leave();

    // A press, after the view took focus; `size` is the view's.
    void press(const Pointer& pointer, QSizeF size);
    void drag(const Pointer& pointer, QSizeF size);
    // True when a single click is to be delivered later.
    bool release(const Pointer& pointer);
    void deliverClick(QSizeF size);

    void focusIn(bool byKeyboard);
    void focusOut();
    KeyOutcome key(Key key, ZRModifiers modifiers);

    WheelOutcome wheel(const Wheel& event);

    const ZRSurfaceState& state() const { return state_; }
    std::optional<int> activeIndex() const { return activeIndex_; }
    int keyIndex() const { return keyIndex_; }
    bool keyboardFocus() const { return keyboardFocus_; }
    Scroll scroll() const { return scroll_; }
    int heldCount() const { return held_; }

private:
    bool accepting() const { return surface_ && surface_->enabled; }
    void report(const ZRSurfaceState& state);
    bool wantsWheel(const Wheel& event) const;
    void applyWheel(const Wheel& event);
    WheelOutcome resolveGesture(const Wheel& event);

    std::optional<ZRSurface> surface_;
    ZRSurfaceState state_;
    std::optional<int> activeIndex_;
    int keyIndex_ = 0;
    QPointF origin_;
    double start_ = 0;
    QPointF anchor_;
    double anchorFactor_ = 1;
    bool moved_ = false;
    bool tie_ = false;
    QPointF clickPoint_;
    bool keyboardFocus_ = false;
    Scroll scroll_ = Scroll::idle;
    int held_ = 0;
    bool swallowMomentum_ = false;
    double lastWheel_ = 0;
    double quiet_ = 0;
    double still_ = 0;
    QPointF pointer_;
    double residue_ = 0;
};

}  // namespace zr::ui::design
