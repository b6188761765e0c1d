/*
 * Checks the landmark container itself: the point helpers, the roll taken from the eyes, mapping
 * through an affine transform, conversion from a detector's observation, and equality. Small
 * hand-made point sets give exact answers, and the synthetic face serves where every region has to
 * be filled. Missing data is a case of its own throughout: empty regions and absent pupils must
 * stay recognisable as absent.
 */
#include "analysis/FaceGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "AnalysisTestImages.h"
#include "platform/vision/FaceDetector.h"

namespace zr::analysis {
namespace {

TEST(FaceGeometryTest, CentroidAndBoundingRect) {
    EXPECT_FALSE(centroid({}).has_value());
    EXPECT_TRUE(boundingRect({}).isNull());
    const std::vector<Point> pts{{0, 0}, {4, 2}, {2, 7}};
    // The mean of the points: (6 / 3, 9 / 3).
    EXPECT_EQ(*centroid(pts), (Point{2, 3}));
    EXPECT_EQ(boundingRect(pts), imaging::Rect(0, 0, 4, 7));
}

TEST(FaceGeometryTest, RollRunsFromTheEyeWithTheSmallerX) {
    FaceGeometry f;
    f.leftEye = {{100, 50}};
    f.rightEye = {{60, 70}};
    // The eye named right has the smaller x, so the line runs from (60, 70) to (100, 50). Taken
    // from left to right by name it would be atan2(20, −40), a face nearly upside down.
    EXPECT_DOUBLE_EQ(f.rollAngle(), std::atan2(-20.0, 40.0));
    f.rightEye.clear();
    EXPECT_EQ(f.rollAngle(), 0);
    EXPECT_FALSE(f.eyeCenters().has_value());
}

TEST(FaceGeometryTest, TransformMapsEveryPointAndGrowsRotatedBounds) {
    const FaceGeometry face = test::syntheticFace(100, 100, 80);
    const auto turned =
        face.applyTransform(imaging::Affine{std::cos(0.5), std::sin(0.5), -std::sin(0.5), std::cos(0.5), 0, 0});
    // Bounds stay parallel to the axes, so they must grow to hold the turned square: 80 · (cos 0.5
    // + sin 0.5) ≈ 109.
    EXPECT_GT(turned.bounds.width, face.bounds.width);
    EXPECT_GT(turned.bounds.height, face.bounds.height);
    EXPECT_EQ(turned.confidence, face.confidence);
    ASSERT_EQ(turned.contour.size(), face.contour.size());
    // The turn is about the origin, so a mapped point keeps its distance from it.
    EXPECT_NEAR(std::hypot(turned.leftPupil->x, turned.leftPupil->y), std::hypot(face.leftPupil->x, face.leftPupil->y),
                1e-9);
    const auto scaled = face.applyTransform(imaging::Affine::scale(2, 2));
    EXPECT_EQ(scaled.bounds, imaging::Rect(120, 120, 160, 160));
    // Doubling is exact in floating point, so this can compare without a tolerance.
    EXPECT_EQ(scaled.innerLips[3], (face.innerLips[3] * 2));
}

TEST(FaceGeometryTest, ObservationsWithoutLandmarksOrPupils) {
    vision::FaceObservation bare;
    bare.bounds = {10, 20, 30, 30};
    bare.confidence = 0.7f;
    const auto f = FaceGeometry::fromObservation(bare);
    EXPECT_EQ(f.bounds, imaging::Rect(10, 20, 30, 30));
    EXPECT_TRUE(f.contour.empty() && f.leftEye.empty() && f.innerLips.empty());
    EXPECT_FALSE(f.leftPupil || f.rightPupil);
    EXPECT_FLOAT_EQ(f.confidence, 0.7f);
    vision::FaceObservation withEyes = bare;
    // The landmarks are optional and must be set before a region can be filled through them.
    withEyes.landmarks = vision::FaceRegions{};
    withEyes.landmarks->leftEye = {{1, 2}, {3, 4}};
    withEyes.landmarks->rightPupil = vision::Point{5, 6};
    const auto g = FaceGeometry::fromObservation(withEyes);
    EXPECT_EQ(g.leftEye.size(), 2u);
    EXPECT_FALSE(g.leftPupil.has_value());  // a missing pupil stays none, not (0, 0)
    EXPECT_EQ(*g.rightPupil, (Point{5, 6}));
}

TEST(FaceGeometryTest, EqualityComparesEveryField) {
    const FaceGeometry a = test::syntheticFace(50, 50, 40);
    FaceGeometry b = a;
    EXPECT_EQ(a, b);
    b.rightPupil.reset();
    EXPECT_NE(a, b);
    // Starting again from a copy leaves one difference at a time, so each check stands for its own
    // field: an optional, a number, then a list.
    b = a;
    b.confidence = 0.5f;
    EXPECT_NE(a, b);
    b = a;
    b.nose.pop_back();
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace zr::analysis
