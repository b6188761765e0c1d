// The canvas's keys in either keyboard layout, its wheels and pinches, and drops.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QNativeGestureEvent>
#include <QUrl>

#include <cmath>
#include <fstream>

#include "CanvasInputFixture.h"
#include "support/TempHome.h"

namespace zr::ui::canvas::test {
namespace {

using Kind = CanvasKey::Kind;
using CanvasKeys = CanvasInputFixture;

// The Russian layout's letters come with Qt's key of their capital.
int cyrillic(const char16_t letter) { return QChar(letter).toUpper().unicode(); }

// Runs one table through a single view. Each row gives the key as either layout delivers it and
// the command it must send, or none when the view has to leave the key to others.
TEST_F(CanvasKeys, KeysOfBothLayoutsSendTheirCommands) {
    make();
    struct Case {
        const char* name;
        int code;
        QString text;
        Qt::KeyboardModifiers modifiers;
        double diameter;
        bool brush;
        std::optional<CanvasKey> sent;  // none: passed on
    };
    // A bracket scales the diameter by 1.18 and stops at 2 and 400: 380 × 1.18 = 448.4 is sent as
    // 400, and 2.2 / 1.18 ≈ 1.86 as 2, while 36 grows freely to 42.48. Shift does not block a
    // command, but the Ctrl, Alt and Meta rows are all passed on. Escape counts only while the
    // brush is on.
    const Case cases[] = {
        {"] at 380", Qt::Key_BracketRight, "]", {}, 380, false, CanvasKey::brushSize(400)},
        {"ъ at 380", cyrillic(u'ъ'), "ъ", {}, 380, false, CanvasKey::brushSize(400)},
        {"] at 36", Qt::Key_BracketRight, "]", {}, 36, false, CanvasKey::brushSize(36 * 1.18)},
        {"[ at 2.2", Qt::Key_BracketLeft, "[", {}, 2.2, false, CanvasKey::brushSize(2)},
        {"х at 2.2", cyrillic(u'х'), "х", {}, 2.2, false, CanvasKey::brushSize(2)},
        {"y", Qt::Key_Y, "y", {}, 36, false, CanvasKey::of(Kind::toggleSplit)},
        {"Shift+Y", Qt::Key_Y, "Y", Qt::ShiftModifier, 36, false, CanvasKey::of(Kind::toggleSplit)},
        {"н", cyrillic(u'н'), "н", {}, 36, false, CanvasKey::of(Kind::toggleSplit)},
        {"backslash", Qt::Key_Backslash, "\\", {}, 36, false, CanvasKey::of(Kind::toggleOriginal)},
        {"b", Qt::Key_B, "b", {}, 36, false, CanvasKey::of(Kind::toggleBrush)},
        {"и", cyrillic(u'и'), "и", {}, 36, false, CanvasKey::of(Kind::toggleBrush)},
        {"left", Qt::Key_Left, "", {}, 36, false, CanvasKey::of(Kind::previous)},
        {"right", Qt::Key_Right, "", {}, 36, false, CanvasKey::of(Kind::next)},
        {"Escape, brush on", Qt::Key_Escape, "\x1b", {}, 36, true, CanvasKey::of(Kind::exitBrush)},
        {"Escape, brush off", Qt::Key_Escape, "\x1b", {}, 36, false, std::nullopt},
        {"Ctrl+]", Qt::Key_BracketRight, "]", Qt::ControlModifier, 36, false, std::nullopt},
        {"Alt+y", Qt::Key_Y, "y", Qt::AltModifier, 36, false, std::nullopt},
        {"Ctrl+z", Qt::Key_Z, "z", Qt::ControlModifier, 36, false, std::nullopt},
        {"Meta+b", Qt::Key_B, "b", Qt::MetaModifier, 36, false, std::nullopt},
        {"Alt+left", Qt::Key_Left, "", Qt::AltModifier, 36, false, std::nullopt},
        {"q", Qt::Key_Q, "q", {}, 36, false, std::nullopt},
    };
    for (const Case& c : cases) {
        // The view is shared by all rows, so the record, the diameter and the brush are set afresh
        // before each key.
        keys.clear();
        view->setBrushDiameter(c.diameter);
        view->setBrushActive(c.brush);
        const bool accepted = key(c.code, c.text, c.modifiers);
        // Acceptance has to agree with sending: a key that is accepted but sends nothing would be
        // swallowed, and one that sends but is not accepted would travel on to a parent.
        EXPECT_EQ(accepted, c.sent.has_value()) << c.name;
        if (c.sent) {
            ASSERT_EQ(keys.size(), 1u) << c.name;
            // Kind and size are compared apart because the size is a computed double and needs a
            // tolerance.
            EXPECT_EQ(keys[0].kind, c.sent->kind) << c.name;
            EXPECT_NEAR(keys[0].size, c.sent->size, 1e-9) << c.name;
        } else {
            EXPECT_TRUE(keys.empty()) << c.name;
        }
    }
    // No key in the table may reach the map, which is switched through the source and would leave
    // no trace in keys.
    EXPECT_EQ(source.mapToggles, 0);
}

// The original is held from the first press to the real release, with one command for each end.
// The repeat flag alone tells an automatic release from the finger leaving the key.
TEST_F(CanvasKeys, SpaceHoldsTheOriginalOnceAndLeavingTheWindowLetsGo) {
    make();
    key(Qt::Key_Space, " ");
    for (int i = 0; i < 3; ++i) {
        // X11 repeats a held key as release and press pairs.
        key(Qt::Key_Space, " ", {}, true, QEvent::KeyRelease);
        key(Qt::Key_Space, " ", {}, true);
    }
    // Seven events so far, but only the first press may count; reacting to the repeats would make
    // the original flicker.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], CanvasKey::holdOriginal(true));
    EXPECT_TRUE(view->holdingOriginal());
    key(Qt::Key_Space, " ", {}, false, QEvent::KeyRelease);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1], CanvasKey::holdOriginal(false));

    keys.clear();
    key(Qt::Key_Space, " ");
    // Once the window is inactive, the release of Space goes elsewhere, so the deactivation itself
    // has to end the hold.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(view.get(), &deactivate);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1], CanvasKey::holdOriginal(false));
    EXPECT_FALSE(view->holdingOriginal());
    // Nothing more to let go of.
    QApplication::sendEvent(view.get(), &deactivate);
    EXPECT_EQ(keys.size(), 2u);
}

// Z is handled inside the view and O goes to the decision source, so neither may show up in keys.
TEST_F(CanvasKeys, ZTogglesFitAndActualSizeAndOTogglesTheMapThroughTheSource) {
    make();
    // Zoom is in points per image pixel, so one image pixel per device pixel is 1 / ratio, which
    // is 0.5 on a display with ratio 2.
    const double unit = 1 / view->devicePixelRatioF();
    // The second letter relies on the first having toggled back to fit, which the assertion at the
    // top of the loop checks.
    for (const auto& [code, text] :
         {std::pair{int(Qt::Key_Z), QStringLiteral("z")}, std::pair{cyrillic(u'я'), QStringLiteral("я")}}) {
        ASSERT_TRUE(view->zoomModel().fitMode());
        EXPECT_TRUE(key(code, text));
        EXPECT_FALSE(view->zoomModel().fitMode()) << text.toStdString();
        EXPECT_DOUBLE_EQ(z(), unit);
        EXPECT_TRUE(key(code, text));
        EXPECT_TRUE(view->zoomModel().fitMode());
        // Back in fit, the focus is the middle of the 6000-pixel width.
        EXPECT_DOUBLE_EQ(focus().x, 3000);
    }
    EXPECT_TRUE(key(Qt::Key_O, "o"));
    EXPECT_TRUE(key(cyrillic(u'щ'), "щ"));
    EXPECT_EQ(source.mapToggles, 2);
    EXPECT_TRUE(keys.empty());
}

// Each row sends one wheel event, which may size the brush, zoom or pan, and checks the other
// effects too, so that no event does two things at once.
TEST_F(CanvasKeys, WheelsSizeTheBrushZoomAboutThePointerOrPan) {
    make();
    const QPointF pointer(300, 200);
    // The zoom model counts y from the bottom edge, so the pointer's y is flipped: 200 in a view
    // 848 high becomes 648.
    const auto imageUnder = [&](QPointF p) { return view->zoomModel().imagePoint({p.x(), view->height() - p.y()}); };
    struct Case {
        const char* name;
        bool zoomed;  // starts at 0.5 points per pixel, else fitted
        bool brush;
        QPoint angle;
        QPoint pixels;
        Qt::KeyboardModifiers modifiers;
        std::optional<double> brushSize;  // sent, else nothing sent
        double zoomFactor;                // 1: unchanged
        double panX, panY;                // focus change in image pixels × z
        Qt::ScrollPhase phase = Qt::NoScrollPhase;
        int linesPerNotch = 3;
    };
    // Precise pixels win over the angle when both are given. With the brush on, Ctrl scales the
    // diameter by 1.008 per step: a notch is 8 steps (36 becomes about 38.37), 10 pixels are 10
    // steps. Otherwise a notch zooms by 1.15 and partial notches take that power, so an angle of
    // 60 gives √1.15. A panning notch moves 20 points per line, 60 for three lines. The focus
    // moves against the wheel in x but with it in y, since the model's y points up.
    const Case cases[] = {
        {"Ctrl+line, brush on", false, true, {0, 120}, {}, Qt::ControlModifier, 36 * std::pow(1.008, 8), 1, 0, 0},
        {"Ctrl+precise, brush on",
         false,
         true,
         {0, 30},
         {0, 10},
         Qt::ControlModifier,
         36 * std::pow(1.008, 10),
         1,
         0,
         0},
        {"Ctrl+half notch, brush on", false, true, {0, 60}, {}, Qt::ControlModifier, 36 * std::pow(1.008, 4), 1, 0, 0},
        {"Ctrl+notch, brush off", false, false, {0, 120}, {}, Qt::ControlModifier, {}, 1.15, 0, 0},
        {"Ctrl+two notches down, zoomed", true, false, {0, -240}, {}, Qt::ControlModifier, {}, 1 / (1.15 * 1.15), 0, 0},
        {"Ctrl+half notch of a hi-res wheel", true, false, {0, 60}, {}, Qt::ControlModifier, {}, std::sqrt(1.15), 0, 0},
        {"Alt+notch, delta in x", true, false, {120, 0}, {}, Qt::AltModifier, {}, 1.15, 0, 0},
        {"Alt+precise pans", true, false, {0, 30}, {0, 10}, Qt::AltModifier, {}, 1, 0, 10},
        {"precise pans", true, false, {30, 30}, {4, 10}, {}, {}, 1, -4, 10},
        {"notch pans three lines", true, false, {0, -120}, {}, {}, {}, 1, 0, -60},
        {"notch pans one line when the desktop says so", true, false, {0, -120}, {}, {}, {}, 1, 0, -20, Qt::NoScrollPhase, 1},
        {"half notch of a hi-res wheel pans half", true, false, {0, 60}, {}, {}, {}, 1, 0, 30},
        {"sideways notch pans", true, false, {-120, 0}, {}, {}, {}, 1, 60, 0},
        {"touchpad gesture pans", true, false, {0, 30}, {0, 10}, {}, {}, 1, 0, 10, Qt::ScrollUpdate},
        {"touchpad momentum pans", true, false, {-30, 0}, {-6, 0}, {}, {}, 1, 6, 0, Qt::ScrollMomentum},
        {"touchpad gesture, Ctrl zooms",
         true,
         false,
         {0, 30},
         {0, 10},
         Qt::ControlModifier,
         {},
         std::pow(1.0018, 10),
         0,
         0,
         Qt::ScrollUpdate},
        {"fitted: no pan", false, false, {0, 30}, {0, 10}, {}, {}, 1, 0, 0},
        {"fitted, line: no pan", false, false, {0, 120}, {}, {}, {}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        keys.clear();
        // Returning to fit first clears the zoom and pan the previous row left behind; rows marked
        // zoomed then start from 0.5.
        view->fitImage();
        if (c.zoomed) view->setZoom(0.5);
        view->setBrushActive(c.brush);
        view->setBrushDiameter(36);
        // This setting belongs to the whole application, so every row sets it and the end of the
        // test puts 3 back.
        QApplication::setWheelScrollLines(c.linesPerNotch);
        const double zBefore = z();
        const ZoomPoint focusBefore = focus(), under = imageUnder(pointer);
        wheel(pointer, c.angle, c.pixels, c.modifiers, c.phase);
        if (c.brushSize) {
            ASSERT_EQ(keys.size(), 1u) << c.name;
            EXPECT_NEAR(keys[0].size, *c.brushSize, 1e-9) << c.name;
        } else {
            EXPECT_TRUE(keys.empty()) << c.name;
        }
        EXPECT_NEAR(z(), zBefore * c.zoomFactor, 1e-9) << c.name;
        // Zooming must keep the image point under the pointer in place; this is checked only for
        // rows that start zoomed, not for the one that starts from fit.
        if (c.zoomFactor != 1 && c.zoomed) {
            EXPECT_NEAR(imageUnder(pointer).x, under.x, 1e-6) << c.name;
            EXPECT_NEAR(imageUnder(pointer).y, under.y, 1e-6) << c.name;
        } else if (c.zoomFactor == 1) {
            // Multiplying by the zoom turns image pixels into points: a 60-point pan at 0.5 moves
            // the focus by 120 image pixels. Rows that size the brush come here too and must not
            // pan.
            EXPECT_NEAR((focus().x - focusBefore.x) * zBefore, c.panX, 1e-6) << c.name;
            EXPECT_NEAR((focus().y - focusBefore.y) * zBefore, c.panY, 1e-6) << c.name;
        }
    }
    QApplication::setWheelScrollLines(3);
}

// The height decides the fit: 900 less 48 points of margin over 2048 pixels is about 0.416. At
// ratio 1 the seventh notch passes 1, since 0.416 × 1.15^7 ≈ 1.11, well within the bound of 12.
TEST_F(CanvasKeys, CtrlWheelTakesALargePortraitFromFitToActualSizeInAFewNotches) {
    source.size = {2048, 2048};
    make(1440, 900);
    ASSERT_TRUE(view->zoomModel().fitMode());
    const double actual = 1 / view->devicePixelRatioF();
    const QPointF pointer(500, 300);
    int notches = 0;
    // The cap of 40 ends the loop when the wheel has no effect, so the test fails on the bound
    // instead of hanging.
    while (z() < actual - 1e-9 && notches < 40) {
        wheel(pointer, {0, 120}, {}, Qt::ControlModifier);
        ++notches;
    }
    EXPECT_LE(notches, 12);
    EXPECT_GE(notches, 1);
}

TEST_F(CanvasKeys, PinchZoomsAboutThePointer) {
    make();
    view->setZoom(0.5);
    const QPointF at(400, 300);
    const ZoomPoint under = view->zoomModel().imagePoint({at.x(), view->height() - at.y()});
    // The gesture's value is a relative change, so 0.5 multiplies the zoom by 1.5 and takes it
    // from 0.5 to 0.75.
    QNativeGestureEvent gesture(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                view->mapToGlobal(at), 0.5, QPointF(), 1);
    QApplication::sendEvent(view.get(), &gesture);
    EXPECT_DOUBLE_EQ(z(), 0.75);
    const ZoomPoint after = view->zoomModel().imagePoint({at.x(), view->height() - at.y()});
    EXPECT_NEAR(after.x, under.x, 1e-6);
    EXPECT_NEAR(after.y, under.y, 1e-6);
}

TEST_F(CanvasKeys, ImageFilesDropOnceAndATextDragIsRefused) {
    make();
    zr::test::TempHome home;
    const auto file = home.root() / "portrait.jpg";
    // The content is no real picture, so the drag has to be accepted without decoding the file.
    std::ofstream(file) << "jpeg";
    std::vector<bool> targeted;
    int dropped = 0;
    QObject::connect(view.get(), &CanvasView::dropTargeted, [&](bool on) { targeted.push_back(on); });
    QObject::connect(view.get(), &CanvasView::dropped, [&](const QMimeData& data) {
        ++dropped;
        EXPECT_EQ(data.urls().size(), 1);
    });

    // Sends enter, move and drop in the order Qt needs, even after a refused enter, and returns
    // whether the enter was accepted. The move must give the same answer as the enter.
    const auto dragAndDrop = [&](QMimeData& data) {
        const QPoint at(300, 300);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view.get(), &enter);
        const bool entered = enter.isAccepted();
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view.get(), &move);
        EXPECT_EQ(move.isAccepted(), entered);
        if (entered) {
            // The source offers both copy and move. The view must settle on copy, because a source
            // told that its files were moved may delete them.
            EXPECT_EQ(move.dropAction(), Qt::CopyAction);
        }
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view.get(), &drop);
        return entered;
    };

    QMimeData text;
    text.setText(QStringLiteral("портрет"));
    EXPECT_FALSE(dragAndDrop(text));
    EXPECT_EQ(dropped, 0);

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    EXPECT_TRUE(dragAndDrop(files));
    EXPECT_EQ(dropped, 1);
    ASSERT_FALSE(targeted.empty());
    // Only the first and last signals are checked: the highlight comes on with the drag and is off
    // after the drop.
    EXPECT_EQ(targeted.front(), true);
    EXPECT_EQ(targeted.back(), false);

    // Leaving without dropping clears the highlight too.
    targeted.clear();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(view.get(), &enter);
    QDragLeaveEvent leave;
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_EQ(targeted, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace zr::ui::canvas::test
