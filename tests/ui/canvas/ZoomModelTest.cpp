// The zoom model without a widget: fit, limits, anchored zoom, fit re-entry and the focus clamp.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "ui/canvas/ZoomModel.h"

namespace zr::ui::canvas {
namespace {

ZoomModel model(ZoomSize view, ZoomSize image, double backing) {
    ZoomModel zoom;
    zoom.setViewSize(view);
    zoom.setImageSize(image);
    zoom.setBackingScale(backing);
    zoom.fit();
    return zoom;
}

TEST(ZoomModel, FitLeavesTheMarginInTheTighterDirection) {
    struct Case {
        ZoomSize view, image;
        double backing, fit;
        int percent;
    };
    const Case cases[] = {
        {{1200, 848}, {6000, 4000}, 2, 0.192, 38},
        {{1200, 848}, {6000, 4000}, 1, 0.192, 19},
        {{1200, 848}, {400, 300}, 2, 800.0 / 300, 533},  // small photographs are enlarged
        {{1200, 848}, {0, 0}, 2, 1, 200},                // nothing to fit
        {{0, 848}, {6000, 4000}, 1, 1, 100},             // no room at all
    };
    for (const Case& c : cases) {
        const ZoomModel zoom = model(c.view, c.image, c.backing);
        EXPECT_NEAR(zoom.fitZoom(), c.fit, 1e-12) << c.image.width << " in " << c.view.width;
        EXPECT_TRUE(zoom.fitMode());
        EXPECT_EQ(std::lround(zoom.reportedScale() * 100), c.percent);
    }
}

TEST(ZoomModel, AViewWithinTheMarginStillGivesAPositiveFit) {
    for (const ZoomSize view : {ZoomSize{48, 48}, ZoomSize{30, 500}, ZoomSize{1, 1}}) {
        const ZoomModel zoom = model(view, {6000, 4000}, 1);
        EXPECT_GT(zoom.fitZoom(), 0) << view.width << " × " << view.height;
        EXPECT_TRUE(std::isfinite(zoom.focus().x) && std::isfinite(zoom.focus().y));
    }
}

TEST(ZoomModel, ZoomStaysWithinTheLimits) {
    struct Case {
        ZoomSize image;
        double backing, requested, expected;
    };
    const Case cases[] = {
        // Out from a fit below one device pixel: the fit is the floor.
        {{6000, 4000}, 2, 0.01, 0.192},
        // In: eight points per pixel, 1600 % on a backing scale of 2.
        {{6000, 4000}, 2, 100, 8},
        // A small photograph: 100 % is the floor, and 0.5 points per pixel is 100 %.
        {{400, 300}, 2, 0.5, 0.5},
        {{400, 300}, 2, 0.1, 0.5},
        {{400, 300}, 1, 0.1, 1},
    };
    for (const Case& c : cases) {
        ZoomModel zoom = model({1200, 848}, c.image, c.backing);
        ASSERT_TRUE(zoom.setZoom(c.requested));
        EXPECT_NEAR(zoom.effectiveZoom(), c.expected, 1e-12) << c.image.width << " asked " << c.requested;
    }
}

TEST(ZoomModel, AnchoredZoomKeepsTheImagePointUnderTheAnchor) {
    ZoomModel zoom = model({1200, 848}, {6000, 4000}, 2);
    ASSERT_TRUE(zoom.setZoom(1));
    const ZoomPoint anchor{300, 200};
    const ZoomPoint before = zoom.imagePoint(anchor);
    ASSERT_TRUE(zoom.setZoom(2, anchor));
    const ZoomPoint after = zoom.imagePoint(anchor);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
    EXPECT_FALSE(zoom.fitMode());
}

TEST(ZoomModel, AnchorAtTheCentreEqualsNoAnchor) {
    ZoomModel anchored = model({1200, 848}, {6000, 4000}, 2);
    ASSERT_TRUE(anchored.setZoom(1));
    anchored.setFocus({2000, 1500});
    ZoomModel plain = anchored;
    ASSERT_TRUE(anchored.setZoom(1.7, ZoomPoint{600, 424}));
    ASSERT_TRUE(plain.setZoom(1.7));
    EXPECT_NEAR(anchored.focus().x, plain.focus().x, 1e-9);
    EXPECT_NEAR(anchored.focus().y, plain.focus().y, 1e-9);
}

TEST(ZoomModel, InThenOutReturnsToFitCentred) {
    ZoomModel zoom = model({1200, 848}, {6000, 4000}, 2);
    ASSERT_TRUE(zoom.setZoom(zoom.effectiveZoom() * 1.25, ZoomPoint{100, 100}));
    EXPECT_FALSE(zoom.fitMode());
    ASSERT_TRUE(zoom.setZoom(zoom.effectiveZoom() * 0.8));
    EXPECT_TRUE(zoom.fitMode());
    EXPECT_EQ(zoom.focus(), (ZoomPoint{3000, 2000}));
}

TEST(ZoomModel, ClampFocusWorksPerAxis) {
    // At 1 point per pixel a 1200 × 848 view shows 1200 × 848 image pixels.
    struct Case {
        ZoomSize image;
        ZoomPoint asked, kept;
    };
    const Case cases[] = {
        {{6000, 4000}, {-500, 9000}, {600, 4000 - 424}},  // past both edges: the edges meet the view's
        {{6000, 4000}, {3000, 2000}, {3000, 2000}},       // inside: unchanged
        {{6000, 500}, {100, 100}, {600, 250}},            // shorter than the view: centred on y only
        {{1000, 500}, {0, 0}, {500, 250}},                // smaller both ways: centred
    };
    for (const Case& c : cases) {
        ZoomModel zoom = model({1200, 848}, c.image, 1);
        ASSERT_TRUE(zoom.setZoom(1));
        zoom.setFocus(c.asked);
        zoom.clampFocus();
        EXPECT_NEAR(zoom.focus().x, c.kept.x, 1e-9) << c.image.width;
        EXPECT_NEAR(zoom.focus().y, c.kept.y, 1e-9) << c.image.width;
    }
}

TEST(ZoomModel, WithoutAnImageZoomChangesNothing) {
    ZoomModel zoom = model({1200, 848}, {0, 0}, 2);
    EXPECT_FALSE(zoom.setZoom(4));
    EXPECT_TRUE(zoom.fitMode());
    EXPECT_EQ(zoom.zoom(), 1);
}

TEST(ZoomModel, ViewAndImagePointsConvertBothWays) {
    ZoomModel zoom = model({1200, 848}, {6000, 4000}, 1);
    ASSERT_TRUE(zoom.setZoom(0.5, ZoomPoint{10, 20}));
    const ZoomPoint image = zoom.imagePoint({123, 456});
    const ZoomPoint back = zoom.viewPoint(image);
    EXPECT_NEAR(back.x, 123, 1e-9);
    EXPECT_NEAR(back.y, 456, 1e-9);
}

}  // namespace
}  // namespace zr::ui::canvas
