// Brush strokes, the brush circle and its label, the marks' outlines; pans, the split line and
// double clicks.
#include <gtest/gtest.h>

#include <QPaintEvent>

#include <cmath>
#include <functional>
#include <vector>

#include "CanvasInputFixture.h"
#include "support/PaintedRegion.h"
#include "support/WidgetProbe.h"

namespace zr::ui::canvas::test {
namespace {

using Mode = settings::BrushMode;
using CanvasBrush = CanvasInputFixture;

// Fitted at 0.192: a 187.5-pixel brush is 36 points across, so dabs come every 10.8 points.
constexpr double strokeDiameter = 187.5;
// Points per image pixel for the 6000 × 4000 picture in the 1200 × 848 view. It is drawn 1152 ×
// 768, which leaves 24 points at the left and right and 40 at the top and bottom.
constexpr double fitZoom = 0.192;

// Turns a horizontal view position into an image column at the fit, where the view's centre, 600,
// shows column 3000. For example, 300 gives 3000 - 300 / 0.192 = 1437.5.
double imageX(double viewX) { return 3000 + (viewX - 600) / fitZoom; }

// The colour nearest `wanted` within a few points of `at`.
int distanceNear(const QImage& image, QPointF at, QColor wanted) {
    // Starts above the largest possible distance, 3 × 255 = 765, so the first sample always
    // replaces it.
    int best = 1 << 30;
    for (double dy = -2; dy <= 2; dy += 0.5)
        for (double dx = -2; dx <= 2; dx += 0.5) {
            const QColor c = zr::test::colorAt(image, at + QPointF(dx, dy));
            best = std::min(best, std::abs(c.red() - wanted.red()) + std::abs(c.green() - wanted.green()) +
                                      std::abs(c.blue() - wanted.blue()));
        }
    return best;
}

// Tries the same 9 × 9 grid of half-point steps as distanceNear, but asks a yes or no question of
// each colour and stops at the first match. Suits thin lines whose exact colour is blended with
// what lies behind them.
template <class Test>
bool anyNear(const QImage& image, QPointF at, Test test) {
    for (double dy = -2; dy <= 2; dy += 0.5)
        for (double dx = -2; dx <= 2; dx += 0.5)
            if (test(zr::test::colorAt(image, at + QPointF(dx, dy)))) return true;
    return false;
}

// Dabs are laid every 10.8 points along the path, and the distance left over carries into the next
// move. 95 / 10.8 = 8.8, so the first drag adds 8 dabs and leaves 8.6 points.
TEST_F(CanvasBrush, ADragSendsDabsAtWholeStepsAndKeepsTheRemainder) {
    make();
    view->setBrushDiameter(strokeDiameter);
    view->setBrushActive(true);
    press({300, 400});
    drag({395, 400});
    ASSERT_EQ(spots.size(), 9u);  // the press, then 8 along 95 points
    for (std::size_t i = 0; i < spots.size(); ++i) {
        EXPECT_NEAR(spots[i].point.x, imageX(300 + 10.8 * double(i)), 1e-6) << i;
        // Image rows count upwards from the bottom while view rows count downwards, hence the
        // minus: 400 lies 24 points above the centre and gives 2000 + 125 = 2125.
        EXPECT_NEAR(spots[i].point.y, 2000 - (400 - 424) / fitZoom, 1e-6) << i;
        EXPECT_DOUBLE_EQ(spots[i].radius, strokeDiameter / 2);
        EXPECT_EQ(spots[i].mode, Mode::remove);
    }
    // The next move starts from the eighth dab (386.4), not from the pointer.
    drag({400, 400});
    // From 386.4 to 400 is 13.6 points, enough for one dab at 397.2. The move to 401 then has only
    // 3.8 points behind it and adds none.
    ASSERT_EQ(spots.size(), 10u);
    EXPECT_NEAR(spots[9].point.x, imageX(300 + 10.8 * 9), 1e-6);
    drag({401, 400});
    EXPECT_EQ(spots.size(), 10u);
    release({401, 400});
    drag({500, 400});
    EXPECT_EQ(spots.size(), 10u);  // the stroke ended
}

// The mode is decided for each move, so Alt changes it in the middle of a stroke without ending
// the stroke or upsetting the spacing.
TEST_F(CanvasBrush, AltDuringAStrokeProtectsUntilReleased) {
    make();
    view->setBrushDiameter(strokeDiameter);
    view->setBrushMode(Mode::erase);
    view->setBrushActive(true);
    press({300, 400});
    // Two dabs per move: 21.6 points and a little more.
    drag({322, 400});
    // The last dab was at 321.6, so this move lays 332.4 and 343.2, both with Alt. The next one
    // lays 354 and 364.8 without it, which makes seven dabs with the press.
    drag({344, 400}, Qt::AltModifier);
    drag({366, 400});
    release({366, 400});
    std::vector<Mode> modes;
    for (const SpotCall& spot : spots) modes.push_back(spot.mode);
    EXPECT_EQ(modes, (std::vector<Mode>{Mode::erase, Mode::erase, Mode::erase, Mode::protect, Mode::protect,
                                        Mode::erase, Mode::erase}));
    // A press with Alt held protects from the first dab.
    spots.clear();
    // The brush is still set to erase, so protect can only come from the modifier on the press.
    press({600, 600}, Qt::AltModifier);
    release({600, 600});
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_EQ(spots[0].mode, Mode::protect);
}

// Clicks half a point inside two opposite corners of the picture, where 0.5 / 0.192 = 2.6 image
// pixels. A flipped or shifted axis would put the dabs at the wrong end.
TEST_F(CanvasBrush, DabsLandInImagePixelsYUp) {
    make();
    view->setBrushActive(true);
    // Just inside the picture's top edge on screen: near the image's top row.
    click({24.5, 40.5});
    // The picture's bottom right corner is at (1176, 808) in the view, so this is the far end of
    // the columns and the low end of the rows.
    click({1175.5, 807.5});
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_NEAR(spots[0].point.x, 2.6, 0.01);
    EXPECT_NEAR(spots[0].point.y, 4000 - 2.6, 0.01);
    EXPECT_NEAR(spots[1].point.x, 6000 - 2.6, 0.01);
    EXPECT_NEAR(spots[1].point.y, 2.6, 0.01);
}

TEST_F(CanvasBrush, TheLabelNamesModeAndSizeAndStaysInTheView) {
    make();
    view->setBrushDiameter(36);
    view->setBrushActive(true);
    // 36 × 0.192 / 2 = 3.456 points, the circle's radius on screen.
    const double r = 36 * fitZoom / 2;
    struct Case {
        QPointF pointer;
        double x;
        double top;
    };
    // Width 6.2 × 14 + 12 = 98.8, drawn 99 wide; above the circle, below it near the top, 4
    // points from either side.
    for (const Case& c :
         {Case{{600, 400}, std::round(600 - 49.4), std::round(400 - r - 27)},
          Case{{600, 10}, std::round(600 - 49.4), std::round(10 + r + 7)}, Case{{5, 400}, 4, std::round(400 - r - 27)},
          Case{{1198, 400}, std::round(1200 - 98.8 - 4), std::round(400 - r - 27)}}) {
        // The label is 20 high and sits 7 points from the circle. At y 400 its top is 400 - 3.456
        // - 27, rounded to 370. At y 10 that would be above the view, so it goes below the circle,
        // at 20. At x 5 a centred label would start at -44.4 and is held at 4.
        hover(c.pointer);
        const auto& cursor = view->brushOverlay().cursor();
        ASSERT_TRUE(cursor.has_value());
        EXPECT_EQ(cursor->text, QStringLiteral("Убрать · 36 px"));
        EXPECT_EQ(cursor->label, QRectF(c.x, c.top, 99, 20)) << c.pointer.x() << "," << c.pointer.y();
        EXPECT_DOUBLE_EQ(cursor->radius, r);
    }
    // `cursorAt` is given everything it needs, so it is checked without moving the pointer. By the
    // same width rule, 17 characters take 17 × 6.2 + 12 = 117.4, drawn 117 wide.
    EXPECT_EQ(BrushOverlay::cursorAt({600, 400}, 400, 1, Mode::protect, {1200, 848}).label.width(), 117);
    // Half of 0.4 × 1 is 0.2 points, too small to see; the radius is held at 1 or more.
    EXPECT_EQ(BrushOverlay::cursorAt({600, 400}, 0.4, 1, Mode::remove, {1200, 848}).radius, 1);
    // Once the pointer leaves the view there is no circle or label at all, not one left at the
    // last position.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_FALSE(view->brushOverlay().cursor().has_value());
}

TEST_F(CanvasBrush, TheCircleTakesItsModesColourAndAltShowsProtect) {
    make();
    view->setBrushDiameter(400);  // 38.4 points across at the fit
    view->setBrushActive(true);
    const QPointF at(600, 500);
    // The rightmost point of the circle, 200 × 0.192 = 38.4 points from the pointer.
    const QPointF edge = at + QPointF(400 * fitZoom / 2, 0);
    struct Case {
        Mode mode;
        Qt::KeyboardModifiers modifiers;
        QColor colour;
    };
    // The last case keeps the brush on erase but holds Alt, and expects the same blue as protect.
    for (const Case& c :
         {Case{Mode::remove, {}, Qt::white}, Case{Mode::protect, {}, QColor::fromRgbF(0.35f, 0.65f, 1.0f)},
          Case{Mode::erase, {}, QColor::fromRgbF(1.0f, 0.38f, 0.32f)},
          Case{Mode::erase, Qt::AltModifier, QColor::fromRgbF(0.35f, 0.65f, 1.0f)}}) {
        view->setBrushMode(c.mode);
        mouse(QEvent::MouseMove, at, c.modifiers, Qt::NoButton);
        const QImage image = zr::test::grabbed(*view);
        // The distance is summed over three channels, so 40 leaves room for smoothing at the
        // line's edge while still telling white, blue and coral apart.
        EXPECT_LT(distanceNear(image, edge, c.colour), 40) << int(c.mode);
    }
    // The Alt key alone, with the pointer still, shows protect until it goes up.
    mouse(QEvent::MouseMove, at, {}, Qt::NoButton);
    // The loop left the brush on erase, so blue here is due to the key, and coral must come back
    // when it is released.
    QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(view.get(), &altDown);
    EXPECT_LT(distanceNear(zr::test::grabbed(*view), edge, QColor::fromRgbF(0.35f, 0.65f, 1.0f)), 40);
    // The release event still carries the Alt modifier, so the view cannot rely on the modifiers
    // alone to see that the key went up.
    QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(view.get(), &altUp);
    EXPECT_LT(distanceNear(zr::test::grabbed(*view), edge, QColor::fromRgbF(1.0f, 0.38f, 0.32f)), 40);
}

TEST_F(CanvasBrush, OutlinesShowRemovalSolidAndProtectionDashedWhileTheBrushIsOn) {
    // Each mark is a centre in image pixels, a radius, and a flag that is true for protection. The
    // list is filled before `make()`, so the marks are there from the first picture.
    marks = {{1500, 2000, 200, false}, {4500, 2000, 200, true}};
    make();
    // A 1-point line over the dark backdrop keeps its hue, not its full colour.
    const QPointF removal(24 + 1500 * fitZoom + 200 * fitZoom, 424);
    // The outlines' edges that face each other: 312 + 38.4 = 350.4 for removal and 888 - 38.4 =
    // 849.6 for protection.
    const QPointF protection(24 + 4500 * fitZoom - 200 * fitZoom, 424);
    // These two tests compare channels with each other, not with a fixed colour, and no colour can
    // pass both: teal needs green well above red, coral needs red well above green.
    const auto teal = [](QColor c) { return c.green() - c.red() > 60 && c.blue() - c.red() > 50; };
    const auto coral = [](QColor c) { return c.red() - c.green() > 50 && c.red() - c.blue() > 50; };
    QImage image = zr::test::grabbed(*view);
    // With the brush off the marks exist but have no outline.
    EXPECT_FALSE(anyNear(image, removal, teal));
    EXPECT_FALSE(anyNear(image, protection, coral));
    view->setBrushActive(true);
    image = zr::test::grabbed(*view);
    EXPECT_TRUE(anyNear(image, removal, teal));
    EXPECT_TRUE(anyNear(image, protection, coral));
    EXPECT_FALSE(anyNear(image, removal, coral));
    // A dab that adds a mark shows it without a redraw request.
    QObject::connect(view.get(), &CanvasView::spotLaid,
                     [this](ZoomPoint p, double radius, Mode) { marks.push_back({p.x, p.y, radius, false}); });
    view->setBrushDiameter(400);
    click({600, 200});
    EXPECT_EQ(view->brushOverlay().marks().size(), 3u);
    // The new circle has a radius of 200 image pixels, so its right edge is 38.4 points from the
    // click.
    EXPECT_TRUE(anyNear(zr::test::grabbed(*view), QPointF(600 + 38.4, 200), teal));
    view->setBrushActive(false);
    image = zr::test::grabbed(*view);
    EXPECT_FALSE(anyNear(image, removal, teal));
}

using zr::test::PaintedRegion;

// Records which parts of the view are painted after each change. Outline changes must leave the
// picture's middle alone, while the decision map must repaint it.
TEST_F(CanvasBrush, BrushAndMarkChangesRepaintTheirOutlinesNotThePicture) {
    // The marks' circles at fit: removal round (312, 424), protection round (888, 424); nothing
    // lies at the picture's middle.
    const QPoint removal(312, 424), protection(888, 424), added(600, 200), middle(600, 560);
    // After `change` runs, each point in `repainted` must lie in the painted region and each point
    // in `kept` outside it.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<QPoint> repainted;
        std::vector<QPoint> kept;
    };
    // The order matters, since each case starts from the state the one before it left. Turning the
    // brush off, for instance, expects the mark added in the second case to be repainted too.
    const std::vector<Case> cases{
        {"brush on", [&] { view->setBrushActive(true); }, {removal, protection}, {middle, added}},
        {"a mark added",
         [&] {
             // Row 3000 is 1000 above the middle row, so the centre is at 424 - 192 = 232 in the
             // view. The probe at (600, 200) is 32 points above that, within the circle's 38.4.
             marks.push_back({3000, 3000, 200, false});
             view->requestOverlayDraw();
         },
         {added},
         {middle, removal, protection}},
        {"brush off", [&] { view->setBrushActive(false); }, {removal, protection, added}, {middle}},
        {"decision map shown",
         [&] {
             source.mapOn = true;
             view->requestOverlayDraw();
         },
         {middle},
         {}},
    };
    // Set after the cases are built, which works because their functions only touch the marks and
    // the view when they are called.
    marks = {{1500, 2000, 200, false}, {4500, 2000, 200, true}};
    make();
    PaintedRegion painted;
    view->installEventFilter(&painted);
    for (const Case& c : cases) {
        // Paints still waiting from the previous case are let through before the record is
        // cleared, or they would be counted against this change.
        QApplication::processEvents();
        painted.region = {};
        c.change();
        zr::test::processEventsUntil([&] { return !painted.region.isEmpty(); }, std::chrono::seconds(2));
        // The wait ends at the first paint; this round lets later ones in as well, so that the
        // `kept` checks would notice a late repaint of the picture.
        QApplication::processEvents();
        for (const QPoint& point : c.repainted) EXPECT_TRUE(painted.region.contains(point)) << c.name;
        for (const QPoint& point : c.kept) EXPECT_FALSE(painted.region.contains(point)) << c.name;
    }
    // What was repainted shows the outlines as a whole repaint does.
    view->setBrushActive(true);
    const auto teal = [](QColor c) { return c.green() - c.red() > 60 && c.blue() - c.red() > 50; };
    EXPECT_TRUE(anyNear(zr::test::grabbed(*view), QPointF(removal) + QPointF(200 * fitZoom, 0), teal));
}

TEST_F(CanvasBrush, ANewPictureIsDrawnWithoutInputWhateverTheMarks) {
    // Only the marks' outlines repaint for an overlay change; a new picture must still reach the
    // whole view, with nothing else asking for a pass.
    const QPoint middle(600, 560);
    marks = {{1500, 2000, 200, false}};
    make();
    PaintedRegion painted;
    view->installEventFilter(&painted);
    // Runs with the brush off and then on, so that outlines being shown cannot narrow the repaint
    // for a new picture.
    for (const bool brush : {false, true}) {
        view->setBrushActive(brush);
        // Finishes the work and paints caused by the brush change, so that what is recorded next
        // comes from the new picture.
        lane.runAll();
        QApplication::processEvents();
        painted.region = {};
        // Red is 0.5 in the first round and 0.7 in the second, so each round brings a picture that
        // differs from the last.
        source.retouched = FakePictures::flat(brush ? 0.7f : 0.5f, 0.2f, 0.2f, {6000, 4000});
        view->requestDraw();
        EXPECT_TRUE(zr::test::processEventsUntil([&] { return painted.region.contains(middle); },
                                                 std::chrono::seconds(2)))
            << "brush " << brush;
        // Its tiles, once rendered, are shown by a pass of their own.
        EXPECT_TRUE(zr::test::processEventsUntil(
            [&] {
                // The lane is run on each check, so work queued while events are being processed
                // is carried out too. The wait ends when the shown layer has caught up with the
                // current generation and nothing is being rendered.
                lane.runAll();
                return view->shownLayer().generation == view->generation() && !view->rendering();
            },
            std::chrono::seconds(5)))
            << "brush " << brush;
    }
}

// ---- Pans, the split line and double clicks.

using CanvasPan = CanvasInputFixture;

// At the fit there is nothing to pan, so with the split on a drag from anywhere moves the line,
// even from 300 points away. With it off the same drag changes nothing.
TEST_F(CanvasPan, InFitModeADragMovesTheSplitLineOnlyWithTheSplitOn) {
    make();
    press({300, 400});
    drag({900, 400});
    release({900, 400});
    EXPECT_DOUBLE_EQ(view->splitFraction(), 0.5);
    EXPECT_TRUE(view->zoomModel().fitMode());

    view->setSplitEnabled(true);
    // The fraction is the pointer's position over the whole view width: 900 / 1200 = 0.75. It is
    // held between 0.02 and 0.98, so 1199 and 3 stop at those ends.
    for (const auto& [x, fraction] : {std::pair{900.0, 0.75}, std::pair{1199.0, 0.98}, std::pair{3.0, 0.02}}) {
        press({300, 400});
        drag({x, 400});
        release({x, 400});
        EXPECT_DOUBLE_EQ(view->splitFraction(), fraction) << x;
    }
    // None of the drags moved the picture: the focus is still its middle column.
    EXPECT_DOUBLE_EQ(focus().x, 3000);
}

// When zoomed, one gesture has two meanings, chosen by where the press lands: near the line it
// moves the split, elsewhere it pans. Each half checks that the other value stays as it was.
TEST_F(CanvasPan, ZoomedADragNearTheLineMovesItElsewhereItPans) {
    make();
    view->setSplitEnabled(true);
    view->setZoom(0.5);
    const ZoomPoint start = focus();
    press({611, 400});  // 11 points from the line
    drag({720, 380});
    release({720, 380});
    // 720 / 1200 = 0.6; the pointer's vertical movement has no effect on the line.
    EXPECT_DOUBLE_EQ(view->splitFraction(), 0.6);
    EXPECT_EQ(focus(), start);

    press({300, 400});
    drag({340, 370});
    release({340, 370});
    // The picture follows the pointer, so the focus goes the other way: 40 points to the right at
    // zoom 0.5 moves it 80 image pixels to the left.
    EXPECT_NEAR(focus().x, start.x - 40 / 0.5, 1e-9);
    EXPECT_NEAR(focus().y, start.y - 30 / 0.5, 1e-9);  // dragged up on screen: the image moves up
    EXPECT_DOUBLE_EQ(view->splitFraction(), 0.6);
}

TEST_F(CanvasPan, ADoubleClickTogglesFitAndActualSizeAboutThePoint) {
    make();
    const QPointF at(650, 430);
    // The zoom model counts upwards from the bottom of the view, so the y from Qt is flipped
    // before asking which image point lies under the pointer.
    const auto under = [&] { return view->zoomModel().imagePoint({at.x(), view->height() - at.y()}); };
    const ZoomPoint before = under();
    doubleClick(at);
    EXPECT_FALSE(view->zoomModel().fitMode());
    // Actual size means one image pixel to one screen pixel, so the zoom in points depends on the
    // display: 0.5 at a pixel ratio of 2.
    EXPECT_DOUBLE_EQ(z(), 1 / view->devicePixelRatioF());
    EXPECT_NEAR(under().x, before.x, 1e-6);
    EXPECT_NEAR(under().y, before.y, 1e-6);
    doubleClick(at);
    EXPECT_TRUE(view->zoomModel().fitMode());
}

TEST_F(CanvasPan, ANewImageIdentityFitsOnce) {
    make();
    view->setZoom(0.5);
    const QUuid first = QUuid::createUuid();
    view->setImageIdentity(first);
    EXPECT_TRUE(view->zoomModel().fitMode());
    view->setZoom(0.5);
    // Setting the same identity again must not throw away the zoom chosen since; only a change of
    // identity fits the picture.
    view->setImageIdentity(first);
    EXPECT_FALSE(view->zoomModel().fitMode());
    // Going from an identity to none counts as a change too.
    view->setImageIdentity(std::nullopt);
    EXPECT_TRUE(view->zoomModel().fitMode());
}

TEST_F(CanvasPan, CursorsFollowTheBrushTheSplitLineAndTheZoom) {
    make();
    struct Case {
        bool brush;
        bool split;
        bool zoomed;
        QPointF at;
        Qt::CursorShape shape;
    };
    // The cases show which rule wins. The brush's cross beats both the line and the zoom; near the
    // line, 5 points from 600, comes the resize cursor. The open hand shows when zoomed with the
    // split off, while with it on a point away from the line keeps the arrow.
    for (const Case& c :
         {Case{true, true, true, {605, 300}, Qt::CrossCursor}, Case{false, true, false, {605, 300}, Qt::SizeHorCursor},
          Case{false, true, true, {300, 300}, Qt::ArrowCursor},
          Case{false, false, true, {300, 300}, Qt::OpenHandCursor},
          Case{false, false, false, {300, 300}, Qt::ArrowCursor}}) {
        view->setBrushActive(c.brush);
        view->setSplitEnabled(c.split);
        if (c.zoomed) {
            view->setZoom(0.5);
        } else {
            // The zoom carries over from the case before, so an unzoomed case has to go back to
            // the fit.
            view->fitImage();
        }
        hover(c.at);
        EXPECT_EQ(view->cursor().shape(), c.shape) << c.brush << c.split << c.zoomed;
    }
    view->setBrushActive(false);
    view->setSplitEnabled(false);
    view->setZoom(0.5);
    // The hand closes on the press itself, before any movement, and opens again on release.
    press({300, 300});
    EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
    release({300, 300});
    EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);
}

}  // namespace
}  // namespace zr::ui::canvas::test
