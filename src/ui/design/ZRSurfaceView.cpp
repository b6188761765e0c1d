/*
 * Turns Qt events into plain values for a state machine and carries out its answers: a delayed
 * click, a focus change, or a wheel event kept or sent on. A press runs through the input check,
 * the focus step and the machine, while its release may start a timer that a new press stops. The
 * focus handlers and the press path share a record of who had focus before, which decides where
 * focus and unhandled keys go back. When another control holds the focus, an event filter feeds
 * that control's events into the same handlers. Wheel events may be stored as clones and later
 * replayed in order to the enclosing scroll area.
 */
#include "ui/design/ZRSurfaceView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>

#include "ui/design/ControlClock.h"
#include "ui/design/FocusMemory.h"
#include "ui/design/FocusRing.h"
#include "ui/design/InteractiveKey.h"
#include "ui/design/ScrollWheelClock.h"

namespace zr::ui::design {
namespace {

using Machine = ZRSurfaceMachine;

// Qt stamps input events in milliseconds, so a stamp of 1500 becomes 1.5.
double seconds(const QInputEvent& event) { return static_cast<double>(event.timestamp()) / 1000.0; }

// Control and Meta both count as control, so the machine can't tell them apart.
ZRModifiers modifiersOf(Qt::KeyboardModifiers modifiers) {
    return {.shift = modifiers.testFlag(Qt::ShiftModifier),
            .alt = modifiers.testFlag(Qt::AltModifier),
            .control = modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier)};
}

Machine::Pointer pointerOf(const QSinglePointEvent& event, int clickCount) {
    return {.local = event.position(),
            .window = event.scenePosition(),
            .modifiers = modifiersOf(event.modifiers()),
            .clickCount = clickCount,
            .time = seconds(event)};
}

// A wheel event is precise when it carries pixels or a fraction of a notch; a notch is 120.
Machine::Wheel wheelOf(const QWheelEvent& event, bool momentumRunning) {
    Machine::Wheel wheel;
    const QPoint angle = event.angleDelta();
    const QPoint pixels = event.pixelDelta();
    // With no pixels, an angle of 120 is one whole notch and gives 1 line. An angle of 60 leaves a
    // remainder, so it is precise and gives 60 / 8 = 7.5 points.
    wheel.precise = !pixels.isNull() || angle.x() % 120 != 0 || angle.y() % 120 != 0;
    if (!pixels.isNull()) {
        wheel.dx = pixels.x();
        wheel.dy = pixels.y();
    } else if (wheel.precise) {
        wheel.dx = angle.x() / 8.0;
        wheel.dy = angle.y() / 8.0;
    } else {
        wheel.dx = angle.x() / 120.0;
        wheel.dy = angle.y() / 120.0;
    }
    switch (event.phase()) {
        case Qt::NoScrollPhase:
            break;
        case Qt::ScrollBegin:
            wheel.phase = Machine::Phase::began;
            break;
        case Qt::ScrollUpdate:
            wheel.phase = Machine::Phase::changed;
            break;
        case Qt::ScrollEnd:
            // Qt has one end phase for both the finger part and the inertial part. The flag from
            // earlier events tells which of them is ending.
            if (momentumRunning) {
                wheel.momentum = Machine::Phase::ended;
            } else {
                wheel.phase = Machine::Phase::ended;
            }
            break;
        case Qt::ScrollMomentum:
            wheel.momentum = Machine::Phase::changed;
            break;
    }
    wheel.inverted = event.inverted();
    wheel.modifiers = modifiersOf(event.modifiers());
    wheel.time = seconds(event);
    wheel.previousWheelTime = ScrollWheelClock::previous();
    return wheel;
}

Machine::Key keyOf(int key) {
    switch (key) {
        case Qt::Key_Left:
            return Machine::Key::left;
        case Qt::Key_Right:
            return Machine::Key::right;
        case Qt::Key_Up:
            return Machine::Key::up;
        case Qt::Key_Down:
            return Machine::Key::down;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return Machine::Key::tab;
        case Qt::Key_Escape:
            return Machine::Key::escape;
        default:
            return Machine::Key::other;
    }
}

// Callers pass guarded pointers, which read as null once their widget is destroyed, so a deleted
// target fails here too.
bool canTakeFocus(const QWidget* widget) {
    return widget != nullptr && widget->isEnabled() && widget->isVisible() && widget->focusPolicy() != Qt::NoFocus;
}

}  // namespace

ZRSurfaceView::ZRSurfaceView(QWidget* parent) : QWidget(parent) {
    // No focus is accepted until setSurface brings a description.
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves with no button held would not arrive and hover could not follow the
    // pointer.
    setMouseTracking(true);
    ScrollWheelClock::install();
    ring_ = FocusRingFrame::attach(this, 6);
    // Qt gives focus on a press before the pressed widget sees it: to the surface itself when it
    // takes click focus (else to a scroll area around it). What had focus then is the hand-off.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // The target is looked up at each change, so this keeps working after holdFocusIn hands
        // the focus to a control.
        if (now == focusTarget()) focusBefore_ = old;
    });
}

ZRSurfaceView::~ZRSurfaceView() = default;

void ZRSurfaceView::holdFocusIn(QWidget* control) {
    if (control == nullptr || control == holder_) return;
    // Read the policy before holder_ changes: afterwards focusTarget() is the control, and the
    // surface's own policy would be lost.
    const Qt::FocusPolicy policy = focusTarget()->focusPolicy();
    holder_ = control;
    setFocusPolicy(Qt::NoFocus);
    // With the proxy set, setFocus() and hasFocus() on the surface act on the control.
    setFocusProxy(control);
    control->setFocusPolicy(policy);
    control->installEventFilter(this);
    // The ring stays round the surface while the control that holds its focus has it.
    ring_->followFocusOf(control);
}

QWidget* ZRSurfaceView::focusTarget() const { return holder_ ? holder_.data() : const_cast<ZRSurfaceView*>(this); }

ZRSurfaceView* ZRSurfaceView::holdingFocus(QWidget* widget) {
    if (widget == nullptr) return nullptr;
    if (auto* surface = qobject_cast<ZRSurfaceView*>(widget)) return surface;
    // Direct children are enough, because the holding control is the surface's parent.
    for (auto* surface : widget->findChildren<ZRSurfaceView*>(Qt::FindDirectChildrenOnly)) {
        if (surface->holder_ == widget) return surface;
    }
    return nullptr;
}

bool ZRSurfaceView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != holder_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::FocusIn:
            // Returning false after the call lets the control handle its own focus event as well.
            focusInEvent(static_cast<QFocusEvent*>(event));
            return false;
        case QEvent::FocusOut:
            focusOutEvent(static_cast<QFocusEvent*>(event));
            return false;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Tab moves focus before a widget sees the key, as it did while the surface held focus.
            const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
            if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
            // keyPressEvent only ever ignores a key, so it must start out accepted. A key still
            // accepted afterwards stops here; an ignored one goes on to the control.
            key->accept();
            keyPressEvent(key);
            return key->isAccepted();
        }
        default:
            return false;
    }
}

void ZRSurfaceView::setSurface(std::optional<ZRSurface> surface) {
    // The policy depends on there being a description, not on its enabled flag, so a disabled
    // surface can keep its focus.
    focusTarget()->setFocusPolicy(surface ? Qt::StrongFocus : Qt::NoFocus);
    const QString help = surface ? surface->help : QString();
    if (toolTip() != help) setToolTip(help);
    if (machine_.setSurface(std::move(surface))) {
        // The queued call runs after the current event handler returns, and Qt drops it if the
        // view is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { machine_.cancelInteraction(); }, Qt::QueuedConnection);
    }
}

bool ZRSurfaceView::takesInput() const {
    return machine_.surface() && machine_.surface()->enabled && isInteractive(this);
}

void ZRSurfaceView::enterEvent(QEnterEvent* event) {
    if (!isInteractive(this)) return;
    machine_.enter(pointerOf(*event, 0));
}

void ZRSurfaceView::leaveEvent(QEvent*) { machine_.leave(); }

void ZRSurfaceView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::NoButton) {
        // The interaction switch is looked up only when hover would begin.
        if (!machine_.state().hovering && !isInteractive(this)) return;
        machine_.hover(pointerOf(*event, 0));
        return;
    }
    // A held thumb means the press passed every check already.
    if (!machine_.activeIndex()) {
        // Ignoring the move lets Qt offer it to the parent widget.
        event->ignore();
        return;
    }
    machine_.drag(pointerOf(*event, 0), size());
}

void ZRSurfaceView::mousePressEvent(QMouseEvent* event) { press(event, 1); }

void ZRSurfaceView::mouseDoubleClickEvent(QMouseEvent* event) { press(event, 2); }

void ZRSurfaceView::press(QMouseEvent* event, int clickCount) {
    if (!takesInput() || event->button() != Qt::LeftButton) {
        // Qt may have given this surface focus for the press it does not take: give it back.
        if (focusedByPress_ && hasFocus()) {
            focusedByPress_ = false;
            if (canTakeFocus(focusBefore_) && focusBefore_ != focusTarget()) {
                focusBefore_->setFocus(Qt::OtherFocusReason);
            } else {
                focusTarget()->clearFocus();
            }
        }
        event->ignore();
        return;
    }
    // A second press before the timer fires cancels the waiting single click, so a double click
    // doesn't deliver both.
    if (clickTimer_) clickTimer_->stop();
    takeFocus();
    machine_.press(pointerOf(*event, clickCount), size());
}

void ZRSurfaceView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (!machine_.release(pointerOf(*event, 1))) return;
    if (!clickTimer_) clickTimer_ = controlClock().makeTimer();
    // The wait is capped: a system interval of 500 ms gives 300, while one of 200 stays 200.
    const int interval = std::min(QGuiApplication::styleHints()->mouseDoubleClickInterval(), 300);
    // The size is read when the timer fires, so a resize during the wait is taken into account.
    clickTimer_->startOnce(std::chrono::milliseconds(interval), [this] { machine_.deliverClick(size()); });
}

void ZRSurfaceView::takeFocus() {
    QWidget* focus = QApplication::focusWidget();
    // If Qt moved focus here for this very press, the current focus widget says nothing about the
    // user's earlier place. With a list focused before the press, focusBefore_ is that list, and
    // it becomes the hand-off below.
    if (focus == focusTarget() && focusedByPress_) focus = focusBefore_;
    focusedByPress_ = false;
    // Focus was already here before the press, so the existing hand-off stays.
    if (focus == focusTarget()) return;
    if (auto* surface = holdingFocus(focus)) {
        // Coming from another surface, take over its hand-off. Escape then leaves the controls
        // altogether instead of stepping back to the previous one.
        handoff_ = surface->handoff_;
    } else if (focus != nullptr && !isTextWidget(focus)) {
        handoff_ = focus;
    }
    setFocus(Qt::MouseFocusReason);
    // The setFocus call above can run focusInEvent, which sets the flag again for a mouse reason.
    // Clear it so a later press doesn't mistake this focus for one Qt has just given.
    focusedByPress_ = false;
}

void ZRSurfaceView::giveFocusBack() {
    if (canTakeFocus(handoff_) && handoff_ != focusTarget()) {
        handoff_->setFocus(Qt::OtherFocusReason);
    } else {
        focusTarget()->clearFocus();
    }
}

void ZRSurfaceView::focusInEvent(QFocusEvent* event) {
    focusedByPress_ = event->reason() == Qt::MouseFocusReason;
    // Coming back to the window keeps what the focus was.
    const bool byKeyboard = event->reason() == Qt::ActiveWindowFocusReason
                                ? keyboardBeforeLeaving_
                                : event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    machine_.focusIn(byKeyboard);
}

void ZRSurfaceView::focusOutEvent(QFocusEvent* event) {
    // Only losing focus to another window saves the keyboard state; any other loss resets it to
    // false.
    keyboardBeforeLeaving_ = event->reason() == Qt::ActiveWindowFocusReason && machine_.keyboardFocus();
    machine_.focusOut();
}

void ZRSurfaceView::keyPressEvent(QKeyEvent* event) {
    if (!takesInput()) {
        event->ignore();
        return;
    }
    switch (machine_.key(keyOf(event->key()), modifiersOf(event->modifiers()))) {
        case Machine::KeyOutcome::handled:
            return;
        case Machine::KeyOutcome::giveFocusBack:
            giveFocusBack();
            return;
        case Machine::KeyOutcome::handOff:
            if (canTakeFocus(handoff_) && handoff_ != focusTarget()) {
                // Changing focus runs other widgets' handlers, which may delete the target, so it
                // is guarded and checked again before the key is sent.
                QPointer<QWidget> target = handoff_;
                target->setFocus(Qt::OtherFocusReason);
                QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                               static_cast<quint16>(event->count()));
                if (target) QCoreApplication::sendEvent(target, &copy);
                return;
            }
            event->ignore();
            return;
        case Machine::KeyOutcome::defaultHandling:
            event->ignore();
            return;
    }
}

bool ZRSurfaceView::sendOn(const QWheelEvent& event) {
    QWidget* target = nullptr;
    // The walk stops at the nearest scroll area, so with nested areas the innermost one gets the
    // event.
    for (QWidget* at = parentWidget(); at != nullptr && target == nullptr; at = at->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(at)) target = area->viewport();
    }
    if (target == nullptr) return false;
    // The viewport expects its own coordinates; the global position stays the same for both
    // widgets.
    const QPointF position = target->mapFromGlobal(event.globalPosition());
    QWheelEvent copy(position, event.globalPosition(), event.pixelDelta(), event.angleDelta(), event.buttons(),
                     event.modifiers(), event.phase(), event.inverted(), event.source(), event.pointingDevice());
    // The constructor takes no time stamp, so it is copied separately.
    copy.setTimestamp(event.timestamp());
    // This object must live until sendEvent returns, so that it spans the whole delivery.
    ScrollWheelClock::Forwarding forwarding;
    QCoreApplication::sendEvent(target, &copy);
    return true;
}

void ZRSurfaceView::wheelEvent(QWheelEvent* event) {
    if (!isInteractive(this)) {
        event->setAccepted(sendOn(*event));
        return;
    }
    // Convert before updating the flag: the end of an inertial scroll is recognised only while the
    // flag is still true.
    const Machine::Wheel wheel = wheelOf(*event, momentumRunning_);
    if (event->phase() == Qt::ScrollMomentum) momentumRunning_ = true;
    if (event->phase() == Qt::ScrollBegin ||
        (event->phase() == Qt::ScrollEnd && wheel.momentum != Machine::Phase::none))
        momentumRunning_ = false;
    const Machine::WheelOutcome outcome = machine_.wheel(wheel);
    if (outcome.dropHeld) held_.clear();
    // Qt's event is valid only during this handler, so the list owns a clone. Holding comes before
    // replaying, so an event marked for both goes out last in the batch.
    if (outcome.hold) held_.emplace_back(static_cast<QWheelEvent*>(event->clone()));
    if (outcome.replay) {
        // The scroll area gets the whole gesture from its first event, in order.
        std::vector<std::unique_ptr<QWheelEvent>> held = std::move(held_);
        held_.clear();
        for (const auto& copy : held) (void)sendOn(*copy);
    }
    if (!outcome.pass) {
        event->accept();
        return;
    }
    // Straight to the scroll area: the rest of a gesture whose beginning the surface kept comes
    // only here, so it must be sent on; elsewhere the parents may take it.
    event->setAccepted(sendOn(*event));
}

}  // namespace zr::ui::design
