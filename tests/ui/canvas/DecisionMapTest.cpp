// The decision map on the canvas: styles and sizes, the clip of the split, hovering and clicks,
// the legend, the tag and its sentences.
#include <QAccessible>
#include <QStringList>
#include <QWidget>

#include <vector>

#include <gtest/gtest.h>

#include "CanvasInputFixture.h"
#include "ui/canvas/DecisionLegend.h"
#include "ui/canvas/DecisionStyle.h"
#include "ui/design/Accessibility.h"
#include "ui/design/InterfaceLanguage.h"

namespace zr::ui::canvas::test {
namespace {

using Kind = corrections::HealDecision::Kind;
using Outcome = corrections::HealDecision::Outcome;
using Style = DecisionStyle;

// Points per image unit in the fitted view, so a radius of 100 shows as 19.2 points. Dividing by
// it goes the other way: 12 / fitZoom is the image radius of a ring that shows 12 points.
constexpr double fitZoom = 0.192;
// Where an image point shows in the fitted 1200 × 848 view (points, y down).
QPointF at(double x, double y) { return {24 + x * fitZoom, 808 - y * fitZoom}; }

// Each test fills the source first and then calls make(); what the map shows is read after that.
class DecisionMap : public CanvasInputFixture {
protected:
    // Runs before the test body, so the map is on by the time make() is called. A test that wants
    // it off sets mapOn back to false before make().
    void SetUp() override { source.mapOn = true; }
    // Goes through the view, so it belongs after make().
    const DecisionMapOverlay& map() const { return view->decisionOverlay(); }
};

// Checks two steps in turn: the decision picks a style, then the style turns an image radius and a
// zoom into a radius in points.
TEST(DecisionStyles, EachOutcomeAndKindHasItsStyleAndSize) {
    struct Case {
        Kind kind;
        Outcome outcome;
        double radius;
        double z;
        Style style;
        // The expected radius in points, after the style's minimum or fixed size is applied.
        double shown;
    };
    // The radius is multiplied by the zoom and then held to the style's minimum: 10 × 0.192 = 1.92
    // is raised to 4 for healed and to 5 for manual, while 100 × 0.192 = 19.2 stands. A kept
    // freckle ignores both and stays at 2.4, even at 400 × 2. Healed or protected, it follows that
    // outcome's style instead, and protection outranks the manual style too.
    const Case cases[] = {
        {Kind::blemish, Outcome::healed, 10, 0.192, Style::healed, 4},
        {Kind::pigment, Outcome::healed, 100, 0.192, Style::healed, 19.2},
        {Kind::manual, Outcome::healed, 10, 0.192, Style::manual, 5},
        {Kind::mole, Outcome::kept, 1, 0.2, Style::kept, 5},
        {Kind::redness, Outcome::kept, 50, 0.2, Style::kept, 10},
        {Kind::freckle, Outcome::kept, 1, 0.2, Style::freckle, 2.4},
        {Kind::freckle, Outcome::kept, 400, 2, Style::freckle, 2.4},
        {Kind::freckle, Outcome::healed, 1, 0.2, Style::healed, 4},
        {Kind::freckle, Outcome::protected_, 1, 0.2, Style::protected_, 5},
        {Kind::manual, Outcome::protected_, 100, 1, Style::protected_, 100},
    };
    for (const Case& c : cases) {
        // The centre can be zero because neither the style nor the size depends on it.
        const auto m = marker(c.kind, c.outcome, 0, 0, c.radius);
        EXPECT_EQ(decisionStyle(m.decision), c.style) << int(c.kind) << "/" << int(c.outcome);
        EXPECT_NEAR(decisionRadius(c.style, c.radius, c.z), c.shown, 1e-9) << int(c.kind) << "/" << int(c.outcome);
    }
    // The dot grows far more slowly than its ring: from a ring of 5 to one of 40 it goes from 1.6
    // to 2.6.
    EXPECT_DOUBLE_EQ(moleDotRadius(5), 1.6);
    EXPECT_DOUBLE_EQ(moleDotRadius(10), 1.8);
    EXPECT_DOUBLE_EQ(moleDotRadius(40), 2.6);
}

// Expects the Russian wording, so it relies on Russian being the language in force when it runs.
TEST(DecisionStyles, EveryOutcomeAndKindHasItsSentence) {
    struct Case {
        Kind kind;
        Outcome outcome;
        const char* sentence;
    };
    // The verb agrees with the gender of each noun, so the sentences can't be assembled from one
    // shared ending. A kept blemish is worded as a mole, a healed manual mark speaks of undoing
    // rather than restoring, and the protected sentence doesn't depend on the kind.
    const Case cases[] = {
        {Kind::blemish, Outcome::healed, "Прыщ — убран · щёлкните, чтобы вернуть"},
        {Kind::redness, Outcome::healed, "Покраснение — убрано · щёлкните, чтобы вернуть"},
        {Kind::pigment, Outcome::healed, "Пигментное пятно — убрано · щёлкните, чтобы вернуть"},
        {Kind::mole, Outcome::healed, "Родинка — убрана · щёлкните, чтобы вернуть"},
        {Kind::freckle, Outcome::healed, "Веснушка — убрана · щёлкните, чтобы вернуть"},
        {Kind::manual, Outcome::healed, "Убрано кистью · щёлкните, чтобы отменить"},
        {Kind::freckle, Outcome::kept, "Веснушка — оставлена · щёлкните, чтобы убрать"},
        {Kind::mole, Outcome::kept, "Родинка — оставлена · щёлкните, чтобы убрать"},
        {Kind::blemish, Outcome::kept, "Родинка — оставлена · щёлкните, чтобы убрать"},
        {Kind::freckle, Outcome::protected_, "Защищено от ретуши · щёлкните, чтобы снять защиту"},
        {Kind::manual, Outcome::protected_, "Защищено от ретуши · щёлкните, чтобы снять защиту"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decisionSentence(marker(c.kind, c.outcome, 0, 0, 1).decision), QString::fromUtf8(c.sentence))
            << c.sentence;
}

TEST(DecisionLegends, CountsShowByOutcomeAndTheHintOnlyWhileInteractive) {
    const QString hint = QStringLiteral("Щёлкните по метке, чтобы изменить решение");
    struct Case {
        // In order: removed, moles kept, freckles kept, protected, the user's own marks. Rows that
        // give four numbers leave the fifth at its default.
        workspace::DecisionCounts counts;
        bool interactive;
        QStringList texts;
    };
    // The removed count shows even at zero, while the other groups appear once they have something
    // to count. Moles and freckles share one item, the user's own marks come before the protected
    // ones, and the hint is last.
    const Case cases[] = {
        {{0, 0, 0, 0}, true, {"Убрано 0", hint}},
        {{0, 0, 0, 0}, false, {"Убрано 0"}},
        {{2, 1, 0, 0}, true, {"Убрано 2", "Оставлено: родинки 1", hint}},
        {{0, 0, 3, 1}, true, {"Убрано 0", "Оставлено: веснушки 3", "Защищено 1", hint}},
        {{5, 2, 1, 0}, false, {"Убрано 5", "Оставлено: родинки 2, веснушки 1"}},
        {{1, 0, 0, 1, 2}, false, {"Убрано 1", "Мои правки 2", "Защищено 1"}},
    };
    for (const Case& c : cases) {
        // A fresh legend for each row, so that the first setContent below counts as a change even
        // for the all-zero row.
        DecisionLegend legend;
        EXPECT_TRUE(legend.setContent(c.counts, c.interactive));
        EXPECT_EQ(legend.texts(), c.texts) << c.texts.join('|').toStdString();
        // The same content a second time reports no change.
        EXPECT_FALSE(legend.setContent(c.counts, c.interactive));
        EXPECT_GT(legend.size().width(), 0);
    }
    // One legend reused with equal counts, so the difference in width comes from the hint alone:
    // the size must be worked out again when the hint goes.
    DecisionLegend legend;
    legend.setContent({}, true);
    const double wide = legend.size().width();
    legend.setContent({}, false);
    EXPECT_LT(legend.size().width(), wide);
}

TEST_F(DecisionMap, MarkersAreDrawnAtTheirStylesSizeAndTheLegendSitsAboveTheBottom) {
    // At the fitted zoom these show as 0.192, 3.84 and 19.2 points. The mole is raised to 5, the
    // freckle is fixed at 2.4 and the blemish keeps its 19.2.
    source.markers = {marker(Kind::mole, Outcome::kept, 3000, 2000, 1),
                      marker(Kind::freckle, Outcome::kept, 3500, 2000, 20),
                      marker(Kind::blemish, Outcome::healed, 2500, 2000, 100)};
    make();
    ASSERT_TRUE(map().shown());
    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(map().placed().size(), 3u);
    EXPECT_DOUBLE_EQ(map().placed()[0].radius, 5);
    EXPECT_DOUBLE_EQ(map().placed()[1].radius, 2.4);
    EXPECT_NEAR(map().placed()[2].radius, 19.2, 1e-9);
    EXPECT_NEAR(map().placed()[0].center.x(), at(3000, 2000).x(), 1e-9);
    EXPECT_NEAR(map().placed()[0].center.y(), at(3000, 2000).y(), 1e-9);
    const auto legend = map().legendRect();
    ASSERT_TRUE(legend.has_value());
    // The lower edge lies at 800, which is 48 points above the bottom of the 848-point view.
    EXPECT_EQ(legend->bottom(), 848 - 48);
    EXPECT_NEAR(legend->center().x(), 600, 0.5);
    // The first two items carry the counts; the hint that follows them is left out of the
    // comparison.
    EXPECT_EQ(map().legend().texts().mid(0, 2), (QStringList{"Убрано 1", "Оставлено: родинки 1, веснушки 1"}));
}

// An empty map still counts as shown: the legend stays and keeps inviting clicks.
TEST_F(DecisionMap, WithoutDecisionsOnlyTheHealedCountAndTheHintShow) {
    make();
    EXPECT_TRUE(map().shown());
    EXPECT_TRUE(map().placed().empty());
    EXPECT_EQ(map().legend().texts(),
              (QStringList{"Убрано 0", QStringLiteral("Щёлкните по метке, чтобы изменить решение")}));
}

// In the fitted view the two markers lie at x = 216 and x = 984, on either side of the split at
// 600.
TEST_F(DecisionMap, WithTheSplitOnlyTheRetouchedSideHasMarkers) {
    const auto left = marker(Kind::blemish, Outcome::healed, 1000, 2000, 50);
    const auto right = marker(Kind::blemish, Outcome::healed, 5000, 2000, 50);
    source.markers = {left, right};
    make();
    view->setSplitEnabled(true);
    // Repaints at once, so that the overlay is laid out for the split before it is read.
    view->repaint();
    ASSERT_EQ(map().placed().size(), 1u);
    EXPECT_EQ(map().placed()[0].marker, right);
    EXPECT_EQ(map().clip(), QRectF(600, 0, 600, 848));
    // The marker hidden by the split must not be found by the pointer either. A click there does
    // nothing at all: it doesn't fall through to adding a removal.
    hover(at(1000, 2000));
    EXPECT_FALSE(view->hoveredDecision().has_value());
    click(at(1000, 2000));
    EXPECT_TRUE(source.toggled.empty());
    EXPECT_TRUE(source.removals.empty());
    hover(at(5000, 2000));
    EXPECT_EQ(view->hoveredDecision(), right);
}

TEST_F(DecisionMap, TheSmallestRingUnderThePointerWinsWithinItsTolerance) {
    // A 4-point ring, and rings of 12 and 7 points that overlap (the larger placed first).
    const auto small = marker(Kind::blemish, Outcome::healed, 2000, 1000, 1);
    // Centred at x = 792 on screen; the inner ring's centre lies 5 points to its right, at 797.
    const auto large = marker(Kind::blemish, Outcome::healed, 4000, 2000, 12 / fitZoom);
    const auto inner = marker(Kind::blemish, Outcome::healed, 4000 + 5 / fitZoom, 2000, 7 / fitZoom);
    source.markers = {small, large, inner};
    make();
    hover(at(2000, 1000) + QPointF(8, 0));
    EXPECT_EQ(view->hoveredDecision(), small);  // max(6, 4) + 3 = 9 points
    // Half a point beyond the 9-point reach, so nothing is found.
    hover(at(2000, 1000) + QPointF(9.5, 0));
    EXPECT_FALSE(view->hoveredDecision().has_value());
    // The pointer is 2 points from the large ring's centre and 3 from the inner one's. Both are
    // hit, and the smaller radius decides, not the nearer centre.
    hover(at(4000, 2000) + QPointF(2, 0));
    EXPECT_EQ(view->hoveredDecision(), inner);
    EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor);
    ASSERT_TRUE(map().focusRing().has_value());
    // The focus ring stands 3 points outside the marker's 7-point radius, which makes it 20 points
    // across.
    EXPECT_NEAR(map().focusRing()->width(), 2 * (7 + 3), 1e-6);
    // 13 points from the large centre is within 12 + 3 = 15, but 18 points from the inner centre
    // is beyond its reach of 10.
    hover(at(4000, 2000) - QPointF(13, 0));
    EXPECT_EQ(view->hoveredDecision(), large);
    // Moving off the markers repaints the ring's and the tag's places.
    const int passes = view->drawCount();
    hover({100, 100});
    // The count was taken before the move, so a higher one proves that the move itself led to a
    // new pass. The wait runs the event loop, as the repaint comes later than the hover call.
    EXPECT_TRUE(zr::test::processEventsUntil([&] { return view->drawCount() > passes; }, std::chrono::seconds(2)));
    EXPECT_FALSE(view->hoveredDecision().has_value());
    EXPECT_FALSE(map().focusRing().has_value());
    EXPECT_FALSE(map().tagRect().has_value());
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
}

// Follows one press through its possible ends: released in place on a marker, moved too far, moved
// slightly, doubled, or made where there is no marker.
TEST_F(DecisionMap, AClickReversesAPressThatMovesAddsARemovalAndADoubleClickActsOnce) {
    const auto mole = marker(Kind::mole, Outcome::kept, 3000, 2000, 20);
    source.markers = {mole};
    make();
    const QPointF p = at(3000, 2000);
    click(p);
    EXPECT_EQ(source.toggled, std::vector{mole});

    source.toggled.clear();
    // Six points is past the slop, so the press no longer counts as a click on the marker.
    pressAndMove(p, {6, 0});
    EXPECT_TRUE(source.toggled.empty());
    ASSERT_EQ(source.removals.size(), 1u);
    // The removal lands where the press began, not 6 points further on where it ended.
    EXPECT_NEAR(source.removals[0].x, 3000, 1e-6);
    EXPECT_NEAR(source.removals[0].y, 2000, 1e-6);

    // Within the slop it stays a click on the marker.
    pressAndMove(p, {4, 0});
    EXPECT_EQ(source.toggled, std::vector{mole});

    source.toggled.clear();
    source.removals.clear();
    // The two presses must not toggle twice, which would undo the decision just made, and must not
    // change the zoom either.
    doubleClick(p);
    EXPECT_EQ(source.toggled, std::vector{mole});
    EXPECT_TRUE(view->zoomModel().fitMode());

    // With no marker under it, a plain click asks for a removal at that image point.
    click(at(1000, 1000));
    ASSERT_EQ(source.removals.size(), 1u);
    EXPECT_NEAR(source.removals[0].x, 1000, 1e-6);
    EXPECT_NEAR(source.removals[0].y, 1000, 1e-6);

}

// Three lists tell the results apart: toggled for decisions, removals for marks added by a plain
// press, and spots for what the brush paints.
TEST_F(DecisionMap, WithTheBrushOnAClickOnAMarkerChangesItsDecisionAndElsewherePaints) {
    const auto healed = marker(Kind::blemish, Outcome::healed, 3000, 2000, 20);
    source.markers = {healed};
    make();
    view->setBrushActive(true);
    const QPointF p = at(3000, 2000);
    click(p);
    EXPECT_EQ(source.toggled, std::vector{healed});
    EXPECT_TRUE(spots.empty());
    EXPECT_TRUE(source.removals.empty());

    // A double click acts once; a press that leaves the marker neither paints nor marks.
    source.toggled.clear();
    doubleClick(p);
    EXPECT_EQ(source.toggled, std::vector{healed});
    source.toggled.clear();
    // 30 points is well outside the marker's reach of max(6, 4) + 3 = 9. Without the brush a press
    // dragged off a marker adds a removal; with it the press is dropped.
    pressAndMove(p, {30, 0});
    EXPECT_TRUE(source.toggled.empty());
    EXPECT_TRUE(source.removals.empty());
    EXPECT_TRUE(spots.empty());

    // Away from markers the brush paints.
    click(at(1000, 1000));
    EXPECT_TRUE(source.toggled.empty());
    // The same click without the brush would have added to removals instead.
    EXPECT_EQ(spots.size(), 1u);
    EXPECT_TRUE(source.removals.empty());
}

TEST_F(DecisionMap, TheLegendNamesTheBrushsOwnMarksInTheirColour) {
    // Both are healed, yet the manual one is counted under the user's own marks, so the removed
    // count stays at 1.
    source.markers = {marker(Kind::manual, Outcome::healed, 3000, 2000, 20),
                      marker(Kind::blemish, Outcome::healed, 2000, 2000, 20)};
    make();
    const QStringList texts = map().legend().texts();
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts.mid(0, 2), (QStringList{"Убрано 1", "Мои правки 1"}));
    const auto legend = map().legendRect();
    ASSERT_TRUE(legend.has_value());
    // The orange ring of the second item shows in the legend.
    const QImage picture = view->grab().toImage();
    // The legend's rectangle is in points and the grabbed picture in device pixels, so the bounds
    // below are multiplied by this ratio.
    const double scale = picture.devicePixelRatio();
    // One matching pixel is enough; both loops stop as soon as it is found.
    bool orange = false;
    for (int y = int(legend->top() * scale); y < int(legend->bottom() * scale) && !orange; ++y)
        for (int x = int(legend->left() * scale); x < int(legend->right() * scale) && !orange; ++x) {
            const QColor c = picture.pixelColor(x, y);
            // A range rather than an exact colour, since smoothed edges blend the ring with what
            // lies behind it. White fails on green and blue, and grey fails because red must be
            // high while blue is low.
            orange = c.red() > 200 && c.green() > 120 && c.green() < 190 && c.blue() < 90;
        }
    EXPECT_TRUE(orange);
}

// The pointer stays still throughout: only the brush is switched, and the hover has to go and come
// back by itself.
TEST_F(DecisionMap, TheBrushStopsHoverTagsAndTheLegendsHint) {
    const auto mole = marker(Kind::mole, Outcome::kept, 3000, 2000, 20);
    source.markers = {mole};
    make();
    hover(at(3000, 2000));
    EXPECT_EQ(view->hoveredDecision(), mole);
    EXPECT_TRUE(map().tagRect().has_value());
    EXPECT_EQ(map().tag().sentence(), QStringLiteral("Родинка — оставлена · щёлкните, чтобы убрать"));
    view->setBrushActive(true);
    view->repaint();
    EXPECT_FALSE(view->hoveredDecision().has_value());
    EXPECT_FALSE(map().tagRect().has_value());
    EXPECT_FALSE(map().legend().interactive());
    // The removed count and the kept moles remain; the hint is the item that went.
    EXPECT_EQ(map().legend().texts().size(), 2);
    view->setBrushActive(false);
    view->repaint();
    // No new pointer move was sent, so the view still knows where the pointer rests and finds the
    // marker again.
    EXPECT_EQ(view->hoveredDecision(), mole);
    EXPECT_TRUE(map().legend().interactive());
}

TEST_F(DecisionMap, TheTagStaysInTheViewBelowAMarkerNearTheTop) {
    // 20 points across on screen, its centre 42 points below the top.
    const auto top = marker(Kind::blemish, Outcome::healed, 3000, 3990, 20 / fitZoom);
    // At x = 25.92 on screen, so a tag centred on it would run past the left edge.
    const auto edge = marker(Kind::blemish, Outcome::healed, 10, 2000, 1);
    const auto middle = marker(Kind::blemish, Outcome::healed, 3000, 2000, 1);
    source.markers = {top, edge, middle};
    make();
    hover(at(3000, 2000));
    ASSERT_TRUE(map().tagRect().has_value());
    const QRectF mid = *map().tagRect();
    // Its lower edge max(5, 4) + 7 points above the centre, centred on it.
    EXPECT_EQ(mid.top(), std::round(at(3000, 2000).y() - 12 - mid.height()));
    // Up to a point off, because the tag is placed on whole points.
    EXPECT_NEAR(mid.center().x(), at(3000, 2000).x(), 1);

    hover(at(3000, 3990));
    ASSERT_TRUE(map().tagRect().has_value());
    // The marker's centre is at 41.92, too near the top for a tag above it. The tag goes below
    // instead, at the 20-point radius plus the same gap of 7: 68.92, rounded to 69.
    EXPECT_EQ(map().tagRect()->top(), std::round(at(3000, 3990).y() + 27));
    hover(at(10, 2000));
    ASSERT_TRUE(map().tagRect().has_value());
    // Pushed right until 8 points of margin remain, rather than staying centred on the marker.
    EXPECT_EQ(map().tagRect()->left(), 8);
}

// While the original shows, the markers must also stop answering the pointer, not just disappear.
TEST_F(DecisionMap, TheOriginalHidesMapLegendAndTag) {
    const auto mole = marker(Kind::mole, Outcome::kept, 3000, 2000, 20);
    source.markers = {mole};
    make();
    hover(at(3000, 2000));
    ASSERT_TRUE(map().tagRect().has_value());
    view->setShowOriginal(true);
    view->repaint();
    EXPECT_FALSE(map().shown());
    EXPECT_FALSE(map().legendRect().has_value());
    EXPECT_FALSE(map().tagRect().has_value());
    EXPECT_FALSE(view->hoveredDecision().has_value());
    // The pointer is still over the mole's place, which would toggle it if the map were shown.
    click(at(3000, 2000));
    EXPECT_TRUE(source.toggled.empty());
    view->setShowOriginal(false);
    view->repaint();
    EXPECT_TRUE(map().shown());
    // Switched off through the source, on the key.
    key(Qt::Key_O, "o");
    view->repaint();
    EXPECT_FALSE(map().shown());
}

// The canvas's children that stand for markers (it has decorations besides).
std::vector<QAccessibleInterface*> markers(QAccessibleInterface* canvas) {
    // Markers are told apart by having no QObject behind them. The canvas's order is kept, so an
    // index here is also the marker's place in the walk.
    std::vector<QAccessibleInterface*> found;
    for (int i = 0; i < canvas->childCount(); ++i)
        if (canvas->child(i)->object() == nullptr) found.push_back(canvas->child(i));
    return found;
}

QStringList names(const std::vector<QAccessibleInterface*>& markers) {
    QStringList names;
    for (QAccessibleInterface* marker : markers) names << marker->text(QAccessible::Name);
    return names;
}

// The keyboard's way through the map, heard as a screen reader hears it, in either language.
class DecisionWalk : public DecisionMap, public testing::WithParamInterface<design::InterfaceLanguage> {
protected:
    // An installed translation outlasts the test that set it. Going back to Russian here, which
    // happens even when an assertion ends the test early, keeps the tests that expect Russian
    // sentences independent of the order they run in.
    void TearDown() override { design::installTranslations(design::InterfaceLanguage::russian); }
};

TEST_P(DecisionWalk, UpAndDownWalkTheMarkersInReadingOrderAndReturnReversesTheWalkedOne) {
    // Set before make(), so the view is built in the language under test.
    design::installTranslations(GetParam());
    const bool english = GetParam() == design::InterfaceLanguage::english;
    const auto low = marker(Kind::blemish, Outcome::healed, 4000, 1000, 20);
    const auto topLeft = marker(Kind::mole, Outcome::kept, 1000, 3000, 20);
    const auto topRight = marker(Kind::freckle, Outcome::kept, 5000, 3000, 20);
    // Deliberately not in reading order. Image y points up, so the two markers at 3000 come before
    // the one at 1000, and the left one of the pair comes first.
    source.markers = {low, topRight, topLeft};
    make();
    view->setFocus(Qt::TabFocusReason);
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(canvas, nullptr);
    // In reading order, so that a step's child number picks the right sentence as well as the
    // right accessible child.
    const QStringList sentences = english ? QStringList{"Mole — kept · click to remove", "Freckle — kept · click to remove",
                                                    "Pimple — removed · click to restore"}
                                      : QStringList{"Родинка — оставлена · щёлкните, чтобы убрать",
                                                    "Веснушка — оставлена · щёлкните, чтобы убрать",
                                                    "Прыщ — убран · щёлкните, чтобы вернуть"};
    const std::vector<QAccessibleInterface*> marks = markers(canvas);
    ASSERT_EQ(names(marks), sentences);
    EXPECT_EQ(marks[0]->role(), QAccessible::Button);
    // The last marker is the last child of all, so the decorations come before the markers.
    EXPECT_EQ(canvas->indexOfChild(marks[2]), canvas->childCount() - 1);
    EXPECT_EQ(marks[1]->parent(), canvas);
    EXPECT_NE(canvas->focusChild(), marks[0]);

    // Down from none starts at the top; each step shows the ring and tag a hover shows.
    const struct {
        int key;
        workspace::DecisionMarker walked;
        // The place in reading order, not in source.markers: topRight is 1 in both, but topLeft is
        // 0 here and 2 there.
        int child;
    } steps[] = {{Qt::Key_Down, topLeft, 0}, {Qt::Key_Down, topRight, 1}, {Qt::Key_Down, low, 2},
                 {Qt::Key_Down, low, 2},     {Qt::Key_Up, topRight, 1}};
    // The fourth step presses Down on the last marker and stays there: the walk doesn't wrap round
    // to the top.
    for (const auto& step : steps) {
        EXPECT_TRUE(key(step.key, {}));
        EXPECT_EQ(view->hoveredDecision(), step.walked);
        EXPECT_EQ(view->walkedDecision(), std::size_t(step.child));
        ASSERT_TRUE(map().focusRing().has_value());
        ASSERT_TRUE(map().tagRect().has_value());
        EXPECT_EQ(map().tag().sentence(), sentences[step.child]);
        EXPECT_TRUE(marks[step.child]->state().focused);
        EXPECT_EQ(canvas->focusChild(), marks[step.child]);
    }

    // Return reverses the walked marker; the walk stays on its place when its decision changes.
    EXPECT_TRUE(key(Qt::Key_Return, "\r"));
    EXPECT_EQ(source.toggled, std::vector{topRight});
    // The source's part is played by hand: the same marker comes back with its outcome changed, as
    // it would after a real reversal.
    auto reversed = topRight;
    reversed.decision.outcome = Outcome::healed;
    source.markers = {low, reversed, topLeft};
    view->requestOverlayDraw();
    view->repaint();
    // The place is kept although the marker no longer equals the one walked to, so the walk can't
    // depend on finding an equal marker.
    EXPECT_EQ(view->walkedDecision(), std::size_t(1));
    EXPECT_EQ(view->hoveredDecision(), reversed);
    // Its new decision is spoken wherever the reader is.
    QWidget* notice = design::spokenNotice(view.get());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->accessibleName(), english ? QString("Freckle — removed · click to restore")
                                                : QString("Веснушка — убрана · щёлкните, чтобы вернуть"));
    // The screen reader's press does the same.
    marks[0]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(source.toggled, (std::vector{topRight, topLeft}));

    // The pointer takes over again once it moves.
    hover({100, 100});
    EXPECT_FALSE(view->walkedDecision().has_value());
    EXPECT_FALSE(view->hoveredDecision().has_value());
    // With nothing walked, Return is not taken by the canvas and toggles nothing, so the count
    // stays at 2.
    EXPECT_FALSE(key(Qt::Key_Return, "\r"));
    EXPECT_EQ(source.toggled.size(), 2u);
}

// False from key() means that the canvas left the key alone. There is a marker in the source, so
// it is the map being off, not an empty list, that stops the walk.
TEST_F(DecisionMap, WithoutTheMapUpDownAndReturnAreNotTheCanvass) {
    source.markers = {marker(Kind::mole, Outcome::kept, 3000, 2000, 20)};
    source.mapOn = false;
    make();
    EXPECT_FALSE(key(Qt::Key_Down, {}));
    EXPECT_FALSE(key(Qt::Key_Return, "\r"));
    // The markers must vanish for screen readers too, or they would offer buttons for something
    // that isn't on screen.
    EXPECT_TRUE(markers(QAccessible::queryAccessibleInterface(view.get())).empty());
    EXPECT_TRUE(source.toggled.empty());
}

// Runs the walk once in each language; the function at the end names the runs, so a failure says
// which language it was.
INSTANTIATE_TEST_SUITE_P(Languages, DecisionWalk,
                         testing::Values(design::InterfaceLanguage::russian, design::InterfaceLanguage::english),
                         [](const testing::TestParamInfo<design::InterfaceLanguage>& info) {
                             return info.param == design::InterfaceLanguage::english ? std::string("English")
                                                                                      : std::string("Russian");
                         });

}  // namespace
}  // namespace zr::ui::canvas::test
