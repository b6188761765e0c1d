/*
 * Builds the window that slider tests run in and sends made-up pointer and wheel events directly
 * to a chosen widget. The events carry explicit time stamps: a drag takes its own from a
 * program-wide clock that moves forward, while hover and wheel take theirs from the caller. A
 * filter on the scrolling column counts the presses that arrive there without stopping them. Open
 * the window before relying on focus or on laid-out positions.
 */
#include "SliderFixture.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include "ui/design/ZRSurfaceView.h"

namespace zr::test {
namespace {

// Records presses that reach the column below the controls.
class PressCounter : public QObject {
public:
    PressCounter(int& count, QObject* owner) : QObject(owner), count_(count) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) ++count_;
        return false;
    }

private:
    int& count_;
};

ulong clockMs = 1'000'000;

}  // namespace

SliderWindow::SliderWindow()
    : button(new QPushButton(QStringLiteral("Before"), this)), area(new QScrollArea(this)), column(new QWidget),
      layout(new QVBoxLayout(column)) {
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(button);
    outer->addWidget(area);
    button->setFocusPolicy(Qt::StrongFocus);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addStretch(1);
    column->setMinimumHeight(1600);
    area->setWidget(column);
    area->setWidgetResizable(true);
    // The filter writes to the window's counter through a reference and belongs to the column, so
    // it goes when the column does.
    column->installEventFilter(new PressCounter(pressesBelow, column));
    resize(320, 400);
}

// The stretch stays last, so controls gather at the top in the order added: the first goes to
// index 0, the second to index 1.
void SliderWindow::add(QWidget* control) { layout->insertWidget(layout->count() - 1, control); }

void SliderWindow::open() {
    show();
    activateWindow();
    (void)QTest::qWaitForWindowActive(this);
    button->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
}

ulong freshTime() {
    // The step has to exceed the longest drag. One with 400 moves sends 402 events 8 ms apart, or
    // 3216 ms, well short of the next fresh time.
    clockMs += 60'000;
    return clockMs;
}

QPoint surfacePoint(const ui::design::ZRSurfaceView& surface, double fraction, double inset) {
    // For a width of 216 and an inset of 8 the track is 200 long, and fraction 0.5 gives x = 108.
    // The floor of 1 keeps the length positive on a very narrow surface.
    const double length = std::max(1.0, surface.width() - 2 * inset);
    return QPoint(static_cast<int>(std::lround(inset + fraction * length)), surface.height() / 2);
}

void hoverAt(ui::design::ZRSurfaceView& surface, QPointF at, ulong time) {
    QEnterEvent enter(at, surface.mapTo(surface.window(), at), surface.mapToGlobal(at));
    enter.setTimestamp(time);
    QApplication::sendEvent(&surface, &enter);
    QMouseEvent move(QEvent::MouseMove, at, surface.mapTo(surface.window(), at), surface.mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    move.setTimestamp(time);
    QApplication::sendEvent(&surface, &move);
}

void dragAcross(ui::design::ZRSurfaceView& surface, QPointF from, QPointF to, int moves,
                Qt::KeyboardModifiers modifiers) {
    ulong time = freshTime();
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, surface.mapTo(surface.window(), at), surface.mapToGlobal(at), button, buttons,
                          modifiers);
        event.setTimestamp(time += 8);
        QApplication::sendEvent(&surface, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= moves; ++i) {
        // The last move has i equal to moves and lands on the end point, so the release adds no
        // further distance.
        send(QEvent::MouseMove, from + (to - from) * (static_cast<double>(i) / moves), Qt::NoButton, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

bool sendWheel(QWidget& target, QPoint angle, QPoint pixels, Qt::ScrollPhase phase, ulong time,
               Qt::KeyboardModifiers modifiers) {
    const QPointF at(target.width() / 2.0, target.height() / 2.0);
    QWheelEvent event(at, target.mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers, phase, false);
    event.setTimestamp(time);
    QApplication::sendEvent(&target, &event);
    return event.isAccepted();
}

}  // namespace zr::test
