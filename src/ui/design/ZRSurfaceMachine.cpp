/*
 * Turns pointer, key and wheel events into the moves, nudges and resets of a ZRSurface. A press
 * picks the thumb and the origin that later drags measure from, and the release ends it; keyIndex_
 * outlives the press, so keys and wheel act on the thumb last used. Hovering, the active thumb and
 * focus sit together in state_, which the owner hears of through the changed callback. Wheel
 * events run through a state of their own, scroll_, and each answer tells the caller whether to
 * hold, replay, drop or pass events.
 */
#include "ui/design/ZRSurfaceMachine.h"

#include <algorithm>
#include <cmath>

namespace zr::ui::design {
namespace {

// A press within this many points beyond the inset of a thumb's centre is a press on it.
constexpr double thumbReach = 2;
constexpr double trackDragThreshold = 0.5;
constexpr double dialDragThreshold = 2;
constexpr double fineFactor = 0.2;
constexpr double burstGap = 0.35;          // seconds between phase-less wheel bursts
constexpr double restBeforeWheel = 0.3;    // the pointer rested on the control this long
constexpr double quietBeforeWheel = 0.45;  // no wheel anywhere this long before the gesture
constexpr double pointsPerStep = 2.5;
// Time stamps are whole milliseconds turned into seconds: a pause of exactly the threshold counts.
constexpr double stampTolerance = 1e-6;

bool isEnd(ZRSurfaceMachine::Phase phase) {
    return phase == ZRSurfaceMachine::Phase::ended || phase == ZRSurfaceMachine::Phase::cancelled;
}

// At least 1, so the divisions by it stay finite in a view narrower than its two insets. A width
// of 200 with an inset of 8 gives 184.
double usableLength(const ZRSurfaceKind& kind, QSizeF size) { return std::max(size.width() - 2 * kind.amount, 1.0); }

}  // namespace

// Only swaps the surface. True tells the caller that a disabled one arrived in the middle of an
// interaction, which cancelInteraction can then end; no surface at all gives false.
bool ZRSurfaceMachine::setSurface(std::optional<ZRSurface> surface) {
    surface_ = std::move(surface);
    return surface_ && !surface_->enabled && (!state_.isRest() || activeIndex_);
}

// Without an active index, drags that still arrive are ignored. The value reached so far stays, as
// nothing is moved back.
void ZRSurfaceMachine::cancelInteraction() {
    activeIndex_.reset();
    moved_ = false;
    tie_ = false;
    if (!state_.isRest()) report({});
}

// Equal states are dropped here, so callers can report without comparing first. The state is
// stored before the callback runs, so code called from it meets the new one.
void ZRSurfaceMachine::report(const ZRSurfaceState& state) {
    if (state == state_) return;
    state_ = state;
    if (surface_ && surface_->changed) surface_->changed(state_);
}

void ZRSurfaceMachine::enter(const Pointer& pointer) {
    still_ = pointer.time;
    pointer_ = pointer.window;
    if (!accepting()) {
        report({});
    } else if (!state_.hovering) {
        ZRSurfaceState next = state_;
        next.hovering = true;
        report(next);
    }
}

void ZRSurfaceMachine::hover(const Pointer& pointer) {
    const QPointF step = pointer.window - pointer_;
    // Up to 2 points of jitter count as rest. pointer_ stays at the last counted spot, so a slow
    // creep adds up and restarts the rest time that wantsWheel asks for.
    if (std::hypot(step.x(), step.y()) > 2) {
        still_ = pointer.time;
        pointer_ = pointer.window;
    }
    if (state_.hovering) return;
    if (accepting()) {
        ZRSurfaceState next = state_;
        next.hovering = true;
        report(next);
    } else {
        report({});
    }
}

void ZRSurfaceMachine::leave() {
    ZRSurfaceState next;
    // A drag that leaves the view keeps its active thumb and its focus; only hovering ends. When
    // input is not accepted, all three are cleared.
    if (accepting()) {
        next.active = state_.active;
        next.focused = state_.focused;
    }
    if (!state_.hovering && next.active == state_.active && next.focused == state_.focused) return;
    // Stored even without a surface; reported only to one.
    state_ = next;
    if (surface_ && surface_->changed) surface_->changed(state_);
}

void ZRSurfaceMachine::press(const Pointer& pointer, QSizeF size) {
    if (!accepting()) return;
    // The second press of a double click resets instead of taking hold of a thumb, and with no
    // active index the movement that follows it is ignored.
    if (pointer.clickCount >= 2) {
        activeIndex_.reset();
        moved_ = true;  // the release is no click
        if (surface_->reset) surface_->reset();
        report({state_.hovering, std::nullopt, state_.focused});
        return;
    }
    const std::vector<double> positions = surface_->positions ? surface_->positions() : std::vector<double>{};
    if (positions.empty()) return;
    origin_ = pointer.window;
    anchor_ = QPointF();
    anchorFactor_ = pointer.modifiers.alt ? fineFactor : 1.0;
    moved_ = false;
    tie_ = false;
    const ZRSurfaceKind kind = surface_->kind;
    // A dial uses its first position and has no place to jump to: the press notes where it stands,
    // and only travel turns it. The active thumb is reported once a drag passes the threshold.
    if (!kind.isTrack()) {
        activeIndex_ = 0;
        keyIndex_ = 0;
        start_ = positions[0];
        report({state_.hovering, state_.active, false});
        return;
    }
    const double inset = kind.amount;
    const double length = usableLength(kind, size);
    const double x = pointer.local.x();
    const double f = std::clamp((x - inset) / length, 0.0, 1.0);
    int nearest = 0;
    for (int i = 1; i < static_cast<int>(positions.size()); ++i) {
        if (std::abs(positions[i] - f) < std::abs(positions[nearest] - f)) nearest = i;
    }
    const int last = static_cast<int>(positions.size()) - 1;
    // When the first and last thumb coincide, distance cannot choose between them. A press on them
    // leaves the choice to the direction of the drag. Beside them the side decides: with both at
    // 0.5, a press at 0.7 takes the last and one at 0.3 the first.
    if (positions.size() >= 2 && std::abs(positions.front() - positions.back()) < 1e-9) {
        tie_ = std::abs(f - positions[0]) * length <= inset + thumbReach;
        nearest = (tie_ || f > positions[0]) ? last : 0;
    }
    activeIndex_ = nearest;
    keyIndex_ = nearest;
    // With an inset of 8, a press up to 10 points from the thumb's centre takes hold of it without
    // moving it, and one farther out makes it jump to the pointer. With Alt there is no jump, so a
    // fine drag starts from where the thumb stands.
    const bool onThumb = std::abs(x - (length * positions[nearest] + inset)) <= inset + thumbReach;
    if (onThumb || anchorFactor_ < 1) {
        start_ = positions[nearest];
    } else {
        // Drags are measured from the pressed fraction, even if the owner rounds the value it is
        // given.
        start_ = f;
        if (surface_->move) surface_->move(nearest, f, ZRMove::jump, pointer.modifiers);
    }
    report({state_.hovering, nearest, false});
}

void ZRSurfaceMachine::drag(const Pointer& pointer, QSizeF size) {
    if (!accepting() || !activeIndex_) return;
    const QPointF delta = pointer.window - origin_;
    const ZRSurfaceKind kind = surface_->kind;
    if (!moved_) {
        const double threshold = kind.isTrack() ? trackDragThreshold : dialDragThreshold;
        // Below the threshold the press can still become a click. Once passed, moved_ stays set
        // for the whole press, even if the pointer returns to its origin.
        if (std::hypot(delta.x(), delta.y()) < threshold) return;
        moved_ = true;
        if (tie_) {
            const std::vector<double> positions = surface_->positions ? surface_->positions() : std::vector<double>{};
            // Of coinciding thumbs, a drag to the right takes the last and one to the left the
            // first, so each can move away from the other. Purely vertical travel counts as to the
            // right.
            const int index = delta.x() >= 0 && !positions.empty() ? static_cast<int>(positions.size()) - 1 : 0;
            activeIndex_ = index;
            keyIndex_ = index;
            tie_ = false;
        }
        report({state_.hovering, activeIndex_, state_.focused});
    }
    const std::vector<double> positions = surface_->positions ? surface_->positions() : std::vector<double>{};
    const int index = *activeIndex_;
    // The owner may have fewer thumbs by now than at the press.
    if (index >= static_cast<int>(positions.size())) return;
    const double factor = pointer.modifiers.alt ? fineFactor : 1.0;
    if (factor != anchorFactor_) {
        // The speed changes from where the thumb stands, so it never jumps.
        start_ = positions[index];
        anchor_ = delta;
        anchorFactor_ = factor;
    }
    double distance = 0;
    if (kind.isTrack()) {
        distance = (delta.x() - anchor_.x()) / usableLength(kind, size);
    } else {
        // Window y grows downwards here: moving up turns the dial up.
        distance = ((delta.x() - anchor_.x()) - (delta.y() - anchor_.y())) / std::max(kind.amount, 1.0);
    }
    // Over 184 usable points, a travel of 46 adds 0.25, or 0.05 with Alt. The value is worked out
    // from the start each time, not added up, so at a constant speed a pointer that overran the
    // end has to come back to it before the thumb leaves.
    const double value = std::clamp(start_ + anchorFactor_ * distance, 0.0, 1.0);
    if (surface_->move) surface_->move(index, value, ZRMove::drag, pointer.modifiers);
}

bool ZRSurfaceMachine::release(const Pointer& pointer) {
    // Read before the index is cleared below. A true result asks the caller to deliver the click
    // later through deliverClick, for which the point is kept.
    const bool click = !moved_ && activeIndex_.has_value();
    activeIndex_.reset();
    tie_ = false;
    if (accepting()) {
        report({state_.hovering, std::nullopt, state_.focused});
    } else {
        report({});
    }
    if (click && pointer.clickCount == 1 && surface_ && surface_->click) {
        clickPoint_ = pointer.local;
        return true;
    }
    return false;
}

void ZRSurfaceMachine::deliverClick(QSizeF size) {
    if (surface_ && surface_->click) surface_->click(clickPoint_, size);
}

void ZRSurfaceMachine::focusIn(bool byKeyboard) {
    keyboardFocus_ = byKeyboard;
    // Focus that came by pointer is not reported as focused; the first arrow key makes up for it.
    if (byKeyboard && accepting()) report({state_.hovering, state_.active, true});
}

void ZRSurfaceMachine::focusOut() {
    keyboardFocus_ = false;
    if (accepting()) {
        report({state_.hovering, state_.active, false});
    } else {
        report({});
    }
}

ZRSurfaceMachine::KeyOutcome ZRSurfaceMachine::key(Key key, ZRModifiers modifiers) {
    if (!accepting()) return KeyOutcome::defaultHandling;
    if (modifiers.control) return KeyOutcome::handOff;
    switch (key) {
        case Key::left:
        case Key::down:
        case Key::right:
        case Key::up: {
            const double sign = (key == Key::left || key == Key::down) ? -1 : 1;
            // Shift wins over Alt when both are down: 10 steps, against 0.2 for Alt and 1 for a
            // plain key.
            const double step = modifiers.shift ? 10 : (modifiers.alt ? fineFactor : 1);
            if (surface_->nudge) surface_->nudge(keyIndex_, sign * step);
            // Asked again because the nudge runs the owner's code, which may have disabled or
            // replaced the surface.
            if (accepting()) report({state_.hovering, state_.active, true});
            return KeyOutcome::handled;
        }
        case Key::tab:
            return KeyOutcome::defaultHandling;
        case Key::escape:
            return KeyOutcome::giveFocusBack;
        case Key::other:
            break;
    }
    return KeyOutcome::handOff;
}

bool ZRSurfaceMachine::wantsWheel(const Wheel& event) const {
    // Mostly sideways scrolling is taken without further conditions: 12 across against 10 down is
    // enough, 11 is not. The rest asks for a resting pointer and a quiet wheel, so a page scroll
    // that carries the control under the pointer leaves its value alone.
    if (std::abs(event.dx) > 1.15 * std::abs(event.dy)) return true;
    const bool mayHover = !surface_->kind.isTrack() || surface_->hoverScroll;
    return mayHover && state_.hovering && quiet_ >= quietBeforeWheel - stampTolerance &&
           event.time - still_ >= restBeforeWheel - stampTolerance;
}

void ZRSurfaceMachine::applyWheel(const Wheel& event) {
    const double sign = event.inverted ? -1 : 1;
    const double fine = event.modifiers.alt ? fineFactor : 1;
    double amount = 0;
    if (event.precise) {
        const double h = -event.dx * sign;
        const double v = event.dy * sign;
        // The larger axis counts, and 5 points make 2 steps. Wheels without precise deltas, below,
        // have theirs taken as steps directly.
        amount = (std::abs(v) <= std::abs(h) ? h : v) / pointsPerStep;
    } else {
        amount = sign * (event.dy != 0 ? event.dy : event.dx);
    }
    residue_ += fine * amount;
    // Small amounts are saved up until they reach a tenth of a step. With Alt, one point is 0.2 /
    // 2.5 = 0.08 and waits; a second makes 0.16, which is sent whole.
    if (std::abs(residue_) >= 0.1) {
        const double steps = residue_;
        residue_ = 0;
        if (surface_->nudge) surface_->nudge(keyIndex_, steps);
    }
}

// Settles a held gesture at its first event with movement. If captured, this event is applied and
// the held ones are dropped; otherwise they are to be replayed, so the view behind loses nothing.
ZRSurfaceMachine::WheelOutcome ZRSurfaceMachine::resolveGesture(const Wheel& event) {
    if (wantsWheel(event)) {
        scroll_ = Scroll::capturing;
        held_ = 0;
        applyWheel(event);
        return {.hold = false, .replay = false, .dropHeld = true, .pass = false};
    }
    scroll_ = Scroll::passing;
    held_ = 0;
    return {.hold = false, .replay = true, .dropHeld = false, .pass = false};
}

ZRSurfaceMachine::WheelOutcome ZRSurfaceMachine::wheel(const Wheel& event) {
    const WheelOutcome pass{.pass = true};
    const WheelOutcome keep{};
    if (!accepting() || !surface_->scrolls) return pass;
    if (event.momentum != Phase::none) {
        // Momentum that follows a captured gesture is swallowed up to its end, neither changing
        // the value nor scrolling what lies behind.
        if (!swallowMomentum_) return pass;
        if (isEnd(event.momentum)) swallowMomentum_ = false;
        return keep;
    }
    const bool hasDelta = event.dx != 0 || event.dy != 0;
    if (event.phase == Phase::none) {
        // Such wheels mark no start, so a pause of more than 0.35 s does. The choice made at the
        // first event holds for the whole burst, and quiet_ has to be set before wantsWheel reads
        // it.
        if (event.time - lastWheel_ > burstGap) {
            quiet_ = event.time - event.previousWheelTime;
            residue_ = 0;
            scroll_ = wantsWheel(event) ? Scroll::capturing : Scroll::passing;
        }
        lastWheel_ = event.time;
        if (scroll_ != Scroll::capturing) return pass;
        applyWheel(event);
        return keep;
    }
    if (event.phase == Phase::began || event.phase == Phase::mayBegin) {
        WheelOutcome outcome;
        // Anything but undecided means a new gesture, so what the last one left is cleared. When
        // began follows mayBegin, the state is still undecided and both events stay held.
        if (scroll_ != Scroll::undecided) {
            outcome.dropHeld = true;
            held_ = 0;
            quiet_ = event.time - event.previousWheelTime;
            residue_ = 0;
            swallowMomentum_ = false;
        }
        scroll_ = Scroll::undecided;
        ++held_;
        outcome.hold = true;
        if (hasDelta) {
            const WheelOutcome resolved = resolveGesture(event);
            outcome.replay = resolved.replay;
            outcome.dropHeld = outcome.dropHeld || resolved.dropHeld;
            // Dropping after holding forgets this event too: it was applied instead.
            if (resolved.dropHeld) outcome.hold = false;
        }
        return outcome;
    }
    switch (scroll_) {
        case Scroll::undecided:
            if (isEnd(event.phase)) {
                scroll_ = Scroll::idle;
                held_ = 0;
                // The gesture ended without movement: the held events are replayed and this one is
                // passed on.
                return {.hold = false, .replay = true, .dropHeld = false, .pass = true};
            }
            ++held_;
            if (!hasDelta) return {.hold = true};
            {
                WheelOutcome resolved = resolveGesture(event);
                // A captured event has been applied already and is not held; one that is to pass
                // joins the held ones and is replayed with them.
                resolved.hold = !resolved.dropHeld;
                return resolved;
            }
        case Scroll::capturing:
            applyWheel(event);
            if (isEnd(event.phase)) {
                scroll_ = Scroll::idle;
                // Set only by a captured gesture, and cleared by the end of the momentum or by the
                // next gesture.
                swallowMomentum_ = true;
            }
            return keep;
        case Scroll::idle:
        case Scroll::passing:
            if (isEnd(event.phase)) scroll_ = Scroll::idle;
            return pass;
    }
    return pass;
}

}  // namespace zr::ui::design
