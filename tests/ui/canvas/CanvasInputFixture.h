/*
 * Tests built on the fixture call make() first, then send synthetic input and check what came of
 * it. Events go straight to the view through sendEvent, so its handlers have run by the time a
 * helper returns. What the view emits lands in keys and spots, what it asks of its source lands in
 * the fake's counters and lists, and the zoom is read back from the view's own model. Positions
 * are view points with y down, while the zoom model counts y up.
 */
#pragma once
// The canvas view on a fake picture and decision source that records what the view asks of it,
// with its callbacks recorded, and built input events (mouse with modifiers, wheels, keys with
// the texts of either keyboard layout).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <memory>
#include <optional>
#include <vector>

#include "CanvasFixture.h"
#include "support/EventLoop.h"
#include "ui/canvas/CanvasView.h"
#include "workspace/DecisionMapSource.h"

namespace zr::ui::canvas::test {

class FakeCanvasSource final : public workspace::CanvasImageProvider, public workspace::DecisionMapSource {
public:
    // Both recipes are cropped to 6000 × 4000 at construction, so a test that sets another size
    // changes only what imageSize() reports.
    engine::LoadedImage::Size size{6000, 4000};
    std::optional<imaging::Image> retouched = FakePictures::flat(0.3f, 0.3f, 0.3f, {6000, 4000});
    std::optional<imaging::Image> original = FakePictures::flat(0.25f, 0.25f, 0.25f, {6000, 4000});
    bool mapOn = false;
    std::vector<workspace::DecisionMarker> markers;
    int mapToggles = 0;
    std::vector<workspace::DecisionMarker> toggled;
    std::vector<ZoomPoint> removals;

    engine::LoadedImage::Size imageSize() const override { return size; }
    std::optional<imaging::Image> renderPreview(bool before, double) override { return before ? original : retouched; }
    bool canShowDecisionMap() const override { return mapOn; }
    // Markers are held back while the map is off, so a test can fill the list first and switch the
    // map on later.
    std::vector<workspace::DecisionMarker> decisionMarkers() const override {
        return mapOn ? markers : std::vector<workspace::DecisionMarker>{};
    }
    // Counts and flips: two calls leave mapToggles at 2 and the map as it was.
    void toggleDecisionMap() override {
        ++mapToggles;
        mapOn = !mapOn;
    }
    void toggleDecision(const workspace::DecisionMarker& marker) override { toggled.push_back(marker); }
    void addRemovalMark(double x, double y) override { removals.push_back({x, y}); }
};

inline workspace::DecisionMarker marker(corrections::HealDecision::Kind kind,
                                        corrections::HealDecision::Outcome outcome, double x, double y, double radius) {
    corrections::HealDecision decision;
    decision.kind = kind;
    decision.outcome = outcome;
    return {decision, {x, y}, radius};
}

struct SpotCall {
    ZoomPoint point;
    double radius = 0;
    settings::BrushMode mode = settings::BrushMode::remove;
};

class CanvasInputFixture : public testing::Test {
protected:
    zr::test::ManualLane lane;
    zr::test::SteppedClock clock;
    FakeCanvasSource source;
    // Declared after the lane, clock and source it is given, so it is destroyed before them.
    std::unique_ptr<CanvasView> view;
    std::vector<CanvasKey> keys;
    std::vector<SpotCall> spots;
    std::vector<workspace::BrushMark> marks;

    // A 1200 × 848 view of the 6000 × 4000 picture fits at 0.192 with the image at x 24 … 1176
    // and y 40 … 808 (points, y down).
    void make(int width = 1200, int height = 848) {
        view = std::make_unique<CanvasView>(lane, clock);
        view->resize(width, height);
        view->setProvider(&source);
        view->setDecisionMapSource(&source);
        QObject::connect(view.get(), &CanvasView::keyActed, [this](const CanvasKey& key) { keys.push_back(key); });
        QObject::connect(view.get(), &CanvasView::spotLaid, [this](ZoomPoint p, double radius, settings::BrushMode mode) {
            spots.push_back({p, radius, mode});
        });
        // Copies marks anew at each call, so a test may still fill the list after make().
        view->setSpots([this] { return marks; });
        view->show();
        view->activateWindow();
        // Waits two seconds at most and ignores the outcome: a desktop that never activates the
        // window does not fail the test here.
        zr::test::processEventsUntil([&] { return view->isActiveWindow(); }, std::chrono::seconds(2));
        // Paints at once instead of on a later turn of the event loop, so a draw pass precedes the
        // first input.
        view->repaint();
    }

    void mouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButton button = Qt::LeftButton) {
        // Qt's buttons() holds the state after the event: a release leaves none, while a drag
        // still carries the left button.
        Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        if (type == QEvent::MouseMove && button == Qt::NoButton) buttons = Qt::NoButton;
        const QPointF global = view->mapToGlobal(at);
        // A move names no button of its own; what is held shows only in buttons.
        QMouseEvent event(type, at, at, global, type == QEvent::MouseMove ? Qt::NoButton : button, buttons, modifiers);
        QApplication::sendEvent(view.get(), &event);
    }
    void press(QPointF at, Qt::KeyboardModifiers modifiers = {}) { mouse(QEvent::MouseButtonPress, at, modifiers); }
    void drag(QPointF at, Qt::KeyboardModifiers modifiers = {}) { mouse(QEvent::MouseMove, at, modifiers); }
    void release(QPointF at) { mouse(QEvent::MouseButtonRelease, at); }
    void hover(QPointF at) { mouse(QEvent::MouseMove, at, {}, Qt::NoButton); }
    // A press that moves by `by` before it lets go.
    void pressAndMove(QPointF at, QPointF by) {
        press(at);
        drag(at + by);
        release(at + by);
    }
    void click(QPointF at) {
        press(at);
        release(at);
    }
    // Qt sends the double-click event in place of the second press, hence press, release, double
    // click, release.
    void doubleClick(QPointF at) {
        click(at);
        mouse(QEvent::MouseButtonDblClick, at);
        release(at);
    }

    // Returns whether the view took the key. QWidget's own handler ignores a key press, so false
    // means it was passed on.
    bool key(int code, const QString& text, Qt::KeyboardModifiers modifiers = {}, bool repeat = false,
             QEvent::Type type = QEvent::KeyPress) {
        QKeyEvent event(type, code, modifiers, text, repeat);
        QApplication::sendEvent(view.get(), &event);
        return event.isAccepted();
    }

    // Takes the angle before the pixels, while QWheelEvent wants the pixels first. An angle of 120
    // is one notch, and null pixels stand for a wheel without precise deltas.
    void wheel(QPointF at, QPoint angle, QPoint pixels = {}, Qt::KeyboardModifiers modifiers = {},
               Qt::ScrollPhase phase = Qt::NoScrollPhase) {
        QWheelEvent event(at, view->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers, phase, false);
        QApplication::sendEvent(view.get(), &event);
    }

    double z() const { return view->zoomModel().effectiveZoom(); }
    ZoomPoint focus() const { return view->zoomModel().focus(); }
};

}  // namespace zr::ui::canvas::test
