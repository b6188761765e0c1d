/*
 * Checks the face's own coordinate frame and what is built on it: the fallbacks when landmarks are
 * missing, polygons scaled and measured along the frame's axes, and the ellipses laid over faces.
 * The mask canvas is tested here too, by drawing into it and reading the pixels back. Most
 * expected numbers follow from the fixed proportions of the synthetic face, so changing those
 * proportions changes the results here.
 */
#include "analysis/FaceFrame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "AnalysisTestImages.h"
#include "analysis/MaskCanvas.h"

namespace zr::analysis {
namespace {

double length(Point p) { return std::hypot(p.x, p.y); }

TEST(FaceFrameTest, UprightFaceHasTheImageAxes) {
    const FaceFrame f = test::syntheticFace(100, 100, 80).computeFrame();
    EXPECT_NEAR(f.across.x, 1, 1e-12);
    EXPECT_NEAR(f.up.y, 1, 1e-12);
    EXPECT_NEAR(f.origin.x, 100, 1e-9);
    EXPECT_NEAR(f.origin.y, 100 + 0.15 * 80, 1e-9);  // between the eyes
    // The origin is (100, 112), so this point has u = 30 and v = −22; point() must undo both.
    EXPECT_NEAR(f.u({130, 90}), 30, 1e-9);
    EXPECT_EQ(f.point(f.u({130, 90}), f.v({130, 90})), (Point{130, 90}));
}

TEST(FaceFrameTest, MissingEyesOrLipsFallBackToTheBounds) {
    FaceGeometry f = test::syntheticFace(100, 100, 80);
    f.outerLips.clear();
    f.innerLips.clear();
    // The left eye's mean stays at (84, 112), so the roll is atan2(18, 56). Without lips the axes
    // still follow the eyes, but the origin drops to the centre of the bounds.
    f.rightEye = {{140, 130}};  // the eyes tilted
    const FaceFrame eyesOnly = f.computeFrame();
    EXPECT_EQ(eyesOnly.origin, (Point{100, 100}));
    const double a = f.rollAngle();
    EXPECT_NEAR(eyesOnly.across.x, std::cos(a), 1e-12);
    EXPECT_NEAR(eyesOnly.across.y, std::sin(a), 1e-12);
    FaceGeometry noEyes = test::syntheticFace(100, 100, 80);
    noEyes.leftEye.clear();
    const FaceFrame n = noEyes.computeFrame();
    EXPECT_EQ(n.across, (Point{1, 0}));
    EXPECT_EQ(n.up, (Point{0, 1}));
}

TEST(FaceFrameTest, EyesOnTheMouthGiveAShortUp) {
    FaceGeometry f;
    f.bounds = {0, 0, 10, 10};
    f.leftEye = {{4, 5}};
    f.rightEye = {{6, 5}};
    // Eyes and mouth are 0.0005 apart and the up axis comes out 0.5 long, as dividing by 0.001
    // would give. Code using the frame can't count on a unit up axis.
    f.outerLips = {{5, 5.0005}};
    EXPECT_NEAR(length(f.computeFrame().up), 0.5, 1e-6);
}

TEST(FaceFrameTest, PolygonScalingAndExtents) {
    FaceGeometry g = test::syntheticFace(0, 0, 100);
    g.rightEye = {{20, 20}};
    g.leftEye = {{-20, 0}};  // a turned frame
    const FaceFrame frame = g.computeFrame();
    const std::vector<Point> pts{{0, 0}, {10, 3}, {4, 12}};
    const auto same = scalePolygonInFrame(pts, 1, 1, 0, frame);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        EXPECT_NEAR(same[i].x, pts[i].x, 1e-9);
        EXPECT_NEAR(same[i].y, pts[i].y, 1e-9);
    }
    const auto moved = scalePolygonInFrame(pts, 1, 1, 10, frame);
    // The fourth argument shifts along the frame's v, not the image's y, so the shift is measured
    // through the frame.
    for (std::size_t i = 0; i < pts.size(); ++i) EXPECT_NEAR(frame.v(moved[i]) - frame.v(pts[i]), 10, 1e-9);
    EXPECT_TRUE(scalePolygonInFrame({}, 2, 2, 1, frame).empty());
    // A single point spans nothing, wherever it lies.
    EXPECT_EQ(polygonExtentsInFrame({{3, 4}}, frame), std::make_pair(0.0, 0.0));
    EXPECT_EQ(polygonExtentsInFrame({}, frame), std::make_pair(0.0, 0.0));
}

TEST(FaceFrameTest, EllipsesComeWidestFirstWithTheirShrink) {
    // The narrow face is passed first to show that the result is sorted. Its shrink is 1 − 100 /
    // 200 = 0.5, measured against the widest face.
    const FaceGeometry narrow = test::syntheticFace(300, 100, 100), wide = test::syntheticFace(100, 100, 200);
    const auto e = faceEllipses({narrow, wide});
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].shrink, 0);
    EXPECT_EQ(e[1].shrink, 0.5);
    EXPECT_DOUBLE_EQ(e[0].rx, 0.95 * 200);
    EXPECT_DOUBLE_EQ(e[0].ry, 1.3 * 200);
    EXPECT_NEAR(e[0].center.y, 100 + 0.1 * 200, 1e-9);  // the bounds' centre raised 0.1 w
    EXPECT_NEAR(e[0].angle, 0, 1e-12);
    // A lone face is its own widest and would have shrink 0. At half a pixel wide it gets 0.5, as
    // 1 − 0.5 / 1 gives when the divisor is held to at least 1.
    FaceGeometry tiny = test::syntheticFace(10, 10, 0.5);
    EXPECT_EQ(faceEllipses({tiny})[0].shrink, 0.5);
    EXPECT_TRUE(faceEllipses({}).empty());
}

TEST(MaskCanvasTest, SizesAndImages) {
    EXPECT_FALSE(MaskCanvas::make(0, 5).has_value());
    EXPECT_FALSE(MaskCanvas::make(5, -3).has_value());
    auto canvas = MaskCanvas::make(20, 10);
    ASSERT_TRUE(canvas.has_value());
    EXPECT_EQ(test::readGrey(canvas->makeImage(), 20, 10).mean(), 0);
    // A pixel drawn at (x, y) is pixel (x, y) of the image, y up; white by default.
    canvas->context().fillRect(3, 7, 1, 1);
    // This ellipse just fits inside pixel (15, 2) and covers only part of it, hence the loose
    // bound below.
    canvas->fillEllipse({15.5, 2.5}, 0.5, 0.5, 0, 0.5);
    const auto g = test::readGrey(canvas->makeImage(), 20, 10);
    EXPECT_FLOAT_EQ(g.at(3, 7), 1.0f);
    EXPECT_GT(g.at(15, 2), 0.3f);
    // With 10 rows, (3, 2) is where (3, 7) would land if the image were upside down.
    EXPECT_EQ(g.at(3, 2), 0.0f);
    EXPECT_EQ(canvas->makeImage().extent(), imaging::Rect(0, 0, 20, 10));
}

}  // namespace
}  // namespace zr::analysis
