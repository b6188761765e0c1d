#include "analysis/FaceMasks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <numbers>

#include "AnalysisTestImages.h"
#include "analysis/FaceMaskDrawing.h"
#include "analysis/FacePose.h"

namespace zr::analysis {
namespace {

constexpr double kPi = std::numbers::pi;

double painted(MaskCanvas& c) {
    double sum = 0;
    for (auto v : c.context().bottomRowFirst()) sum += v / 255.0;
    return sum;
}

MaskCanvas canvas(int w = 400, int h = 400) { return std::move(*MaskCanvas::make(w, h)); }

TEST(FaceMasksTest, SigmasFollowTheMedianWidth) {
    struct Case {
        double m;
        FaceMasks::Sigmas s;
    };
    for (const Case& k :
         {Case{300, {3.6, 10.5, 9, 1.2, 24, 1.35, 1.2, 6}}, Case{20, {0.8, 1, 1, 0.6, 1.6, 0.6, 0.6, 1}}}) {
        const auto s = FaceMasks::sigmasFor(k.m);
        EXPECT_NEAR(s.exclusion, k.s.exclusion, 1e-12);
        EXPECT_NEAR(s.faceZone, k.s.faceZone, 1e-12);
        EXPECT_NEAR(s.underEye, k.s.underEye, 1e-12);
        EXPECT_NEAR(s.mouth, k.s.mouth, 1e-12);
        EXPECT_NEAR(s.headZone, k.s.headZone, 1e-12);
        EXPECT_NEAR(s.sclera, k.s.sclera, 1e-12);
        EXPECT_NEAR(s.iris, k.s.iris, 1e-12);
        EXPECT_NEAR(s.hairline, k.s.hairline, 1e-12);
    }
    EXPECT_EQ(FaceMasks::medianWidth(
                  {test::syntheticFace(0, 0, 100), test::syntheticFace(0, 0, 300), test::syntheticFace(0, 0, 200)}),
              200);
    EXPECT_EQ(FaceMasks::medianWidth({test::syntheticFace(0, 0, 100), test::syntheticFace(0, 0, 300)}), 300);
}

TEST(FaceMasksTest, NothingToBuildWithoutFacesOrSize) {
    EXPECT_FALSE(FaceMasks::build({}, 100, 100).has_value());
    EXPECT_FALSE(FaceMasks::build({test::syntheticFace(50, 50, 40)}, 0, 100).has_value());
    EXPECT_FALSE(FaceMasks::build({test::syntheticFace(50, 50, 40)}, 100, NAN).has_value());
}

// Every layer lands where its feature is on a made-up upright face.
TEST(FaceMasksTest, LayersCoverTheirFeatures) {
    const FaceGeometry face = test::syntheticFace(200, 200, 200);
    const auto masks = FaceMasks::build({face}, 400, 420);
    ASSERT_TRUE(masks.has_value());
    EXPECT_EQ(masks->faceScale, 200);
    auto read = [](const imaging::Image& i) { return test::readGrey(i, 400, 420); };
    const auto exclusion = read(masks->exclusion), zone = read(masks->faceZone), under = read(masks->underEye);
    const auto mouth = read(masks->mouth), head = read(masks->headZone), sclera = read(masks->sclera);
    const auto iris = read(masks->iris), shrink = read(masks->faceShrink), hair = read(masks->hairline);
    EXPECT_EQ(masks->exclusion.extent(), imaging::Rect(0, 0, 400, 420));
    // Cheek: skin zone, not excluded.
    EXPECT_GT(zone.at(130, 180), 0.9f);
    EXPECT_LT(exclusion.at(130, 180), 0.1f);
    // Eyes, lips and brows are excluded.
    EXPECT_GT(exclusion.at(160, 230), 0.9f);
    EXPECT_GT(exclusion.at(200, 150), 0.9f);
    EXPECT_GT(exclusion.at(160, 253), 0.5f);
    // The pupil: iris core, no sclera; the eye's white beside it.
    EXPECT_GT(iris.at(160, 230), 0.9f);
    EXPECT_LT(sclera.at(160, 230), 0.1f);
    EXPECT_GT(sclera.at(146, 230), 0.4f);
    EXPECT_EQ(iris.at(160, 280), 0.0f);
    // Under the eye, the mouth opening, the head, the forehead band.
    EXPECT_GT(under.at(160, 215), 0.5f);
    EXPECT_GT(mouth.at(200, 150), 0.9f);
    EXPECT_LT(mouth.at(200, 200), 0.01f);
    EXPECT_GT(head.at(200, 330), 0.9f);
    EXPECT_GT(hair.at(200, 330), 0.9f);
    EXPECT_LT(hair.at(200, 230), 0.05f);
    // One face: the shrink layer is 0 everywhere.
    EXPECT_LT(shrink.mean(), 1e-6);
}

TEST(FaceMasksTest, ShrinkLayerTellsTheNarrowerFace) {
    const auto masks =
        FaceMasks::build({test::syntheticFace(250, 300, 200), test::syntheticFace(650, 300, 100)}, 800, 600);
    ASSERT_TRUE(masks.has_value());
    const auto shrink = test::readGrey(masks->faceShrink, 800, 600);
    EXPECT_NEAR(shrink.at(250, 320), 0, 0.01);
    EXPECT_NEAR(shrink.at(650, 310), 0.5, 0.01);
    EXPECT_EQ(masks->faceScale, 200);
    auto c = canvas(800, 600);
    EXPECT_EQ(fillFaceShrink({test::syntheticFace(250, 300, 200), test::syntheticFace(650, 300, 50)}, c), 4);
    EXPECT_NEAR(c.context().at(650, 310) / 255.0, 0.75, 0.01);
    EXPECT_EQ(fillFaceShrink({}, c), 1);
}

TEST(FaceMaskDrawingTest, FaceShapeFromContourOrEllipse) {
    FaceGeometry face = test::syntheticFace(200, 200, 200);
    const FaceFrame frame = face.computeFrame();
    // Four contour points: the 0.55 × 0.72 ellipse.
    face.contour.resize(4);
    auto a = canvas();
    fillFaceShape(face, frame, a);
    EXPECT_NEAR(painted(a), kPi * 110 * 144, 0.01 * kPi * 110 * 144);
    // A full contour closed by the arc; listed the other way round it fills the same.
    FaceGeometry full = test::syntheticFace(200, 200, 200);
    auto b = canvas(), c = canvas();
    fillFaceShape(full, frame, b);
    std::reverse(full.contour.begin(), full.contour.end());
    fillFaceShape(full, frame, c);
    EXPECT_GT(painted(b), 0.4 * 200 * 200);
    EXPECT_NEAR(painted(b), painted(c), 1);
    // The arc reaches above the brows.
    EXPECT_EQ(b.context().at(200, 200 + 70), 255);
}

TEST(FaceMaskDrawingTest, HairlineBandAndNoseZone) {
    FaceGeometry face = test::syntheticFace(200, 200, 100);
    face.leftBrow.clear();
    face.rightBrow.clear();
    const FaceFrame frame = face.computeFrame();
    auto band = canvas();
    fillHairlineBand(face, frame, band);
    // Without brows the band starts at v(Cb) + 0.18 w.
    const double lowest = frame.origin.y + frame.v({200, 200}) + 0.18 * 100;
    EXPECT_EQ(band.context().at(200, int(lowest) - 2), 0);
    EXPECT_EQ(band.context().at(200, int(lowest) + 2), 255);
    // A nose 10 px across in a 100 px face is measured as 15 px: the zone spans about
    // B ± (0.5 + 0.08) × 15.
    FaceGeometry narrowNose = test::syntheticFace(200, 200, 100);
    narrowNose.nose = {{195, 215}, {195, 192}, {200, 190}, {205, 192}, {205, 215}};
    auto nose = canvas();
    fillNoseZone(narrowNose, narrowNose.computeFrame(), nose);
    int minX = 400, maxX = -1;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            if (nose.context().at(x, y) > 127) minX = std::min(minX, x), maxX = std::max(maxX, x);
    EXPECT_NEAR(maxX - minX + 1, 2 * 0.58 * 15, 2);
    FaceGeometry noNose = narrowNose;
    noNose.nose.resize(2);
    auto none = canvas();
    fillNoseZone(noNose, noNose.computeFrame(), none);
    EXPECT_EQ(painted(none), 0);
}

TEST(FaceMaskDrawingTest, BrowsStrokedOrFilled) {
    FaceGeometry face = test::syntheticFace(200, 200, 200);
    // A brow of 4 points is a stroke 0.055 w wide (11 px) with round ends.
    face.leftBrow = {{140, 260}, {160, 260}, {180, 260}, {200, 260}};
    face.rightBrow.clear();
    face.leftEye.clear();
    face.rightEye.clear();
    face.outerLips.clear();
    face.innerLips.clear();
    face.nose.clear();
    auto masks = FaceMasks::build({face}, 400, 400);
    ASSERT_TRUE(masks.has_value());
    // Unblurred it would be 60 × 11 plus the round ends; the blur keeps the sum.
    const double sum = test::readGrey(masks->exclusion, 400, 400).mean() * 400 * 400;
    EXPECT_NEAR(sum, 60 * 11 + kPi * 5.5 * 5.5, 0.03 * (60 * 11 + kPi * 5.5 * 5.5));
}

TEST(FacePoseTest, TurnsAndVisibleEyes) {
    FaceGeometry face = test::syntheticFace(200, 200, 100);
    EXPECT_FALSE(assessPose(face, face.computeFrame()).offAxis);
    // Eyes 15 px apart in a 100 px wide face: unreliable.
    FaceGeometry close = face;
    close.leftEye = {{192.5, 215}};
    close.rightEye = {{207.5, 215}};
    const auto p = assessPose(close, close.computeFrame());
    EXPECT_TRUE(p.unreliable && p.offAxis);
    FaceGeometry noEyes = face;
    noEyes.rightEye.clear();
    EXPECT_TRUE(assessPose(noEyes, noEyes.computeFrame()).unreliable);
    // Nose turned 0.7 of half the eye distance to the right: only the left eye can show.
    FaceGeometry turned = face;
    for (auto& q : turned.nose) q.x += 0.7 * 20;
    const FaceFrame frame = turned.computeFrame();
    const auto pose = assessPose(turned, frame);
    EXPECT_NEAR(pose.noseOffset, 0.7, 0.02);
    EXPECT_TRUE(pose.offAxis);
    EXPECT_FALSE(pose.unreliable);
    EXPECT_TRUE(isEyeVisible(turned.leftEye, frame, true, false, 20, pose.noseOffset, 100));
    EXPECT_FALSE(isEyeVisible(turned.leftEye, frame, true, false, 12, pose.noseOffset, 100));
    EXPECT_FALSE(isEyeVisible(turned.rightEye, frame, true, false, 20, pose.noseOffset, 100));
    EXPECT_FALSE(isEyeVisible({}, frame, false, false, 20, 0, 100));
}

// A pupil far off the eye's centre is not believed: the iris goes to the centroid.
TEST(FaceMasksTest, StrayPupilAndTinyEyes) {
    FaceGeometry face = test::syntheticFace(200, 200, 200);
    face.leftPupil = Point{160 + 0.4 * 40, 230};
    const auto masks = FaceMasks::build({face}, 400, 400);
    const auto iris = test::readGrey(masks->iris, 400, 400);
    EXPECT_GT(iris.at(160, 230), 0.9f);
    FaceGeometry tiny = test::syntheticFace(200, 200, 200);
    tiny.leftEye = {{159, 230}, {160, 230.3}, {161, 230}, {160, 229.7}};  // 2 px wide
    tiny.rightEye = tiny.leftEye;
    for (auto& q : tiny.rightEye) q.x += 80;
    const auto m = FaceMasks::build({tiny}, 400, 400);
    EXPECT_LT(test::readGrey(m->sclera, 400, 400).mean(), 1e-6);
    EXPECT_LT(test::readGrey(m->iris, 400, 400).mean(), 1e-6);
}

// Blurring only around what is drawn gives the values of blurring the whole canvas, bit for bit:
// small and large sigmas (the coarser grids reach further), features away from the border and
// against it (where the border is replicated), grey levels and erased holes, and nothing drawn.
TEST(FaceMasksTest, SofteningADrawingEqualsBlurringTheWholeCanvas) {
    constexpr int kW = 800, kH = 600;
    struct Drawing {
        const char* name;
        void (*draw)(MaskCanvas&);
    };
    const Drawing drawings[] = {
        {"small ellipse in the middle", [](MaskCanvas& c) { c.fillEllipse({400, 300}, 30, 12, 0.3, 1); }},
        {"against the lower left corner", [](MaskCanvas& c) { c.fillEllipse({10, 5}, 40, 25, 0, 1); }},
        {"against the right edge", [](MaskCanvas& c) { c.fillPolygon({{790, 200}, {800, 260}, {760, 240}}, 0.7); }},
        {"grey ring with an erased hole",
         [](MaskCanvas& c) {
             c.fillEllipse({300, 380}, 25, 20, 0, 0.5);
             c.fillEllipse({300, 380}, 10, 10, 0, 0);
         }},
        {"nothing", [](MaskCanvas&) {}},
    };
    for (const Drawing& d : drawings) {
        auto c = canvas(kW, kH);
        d.draw(c);
        for (double sigma : {0.3, 0.6, 3.6, 10.8, 27.0, 72.0}) {
            SCOPED_TRACE(std::string(d.name) + ", sigma " + std::to_string(sigma));
            const imaging::Image softened = softenDrawing(c, sigma);
            EXPECT_EQ(softened.extent(), imaging::Rect(0, 0, kW, kH));
            const auto expected = test::readGrey(softenMask(c.makeImage(), sigma), kW, kH);
            const auto actual = test::readGrey(softened, kW, kH);
            int differing = 0;
            for (std::size_t i = 0; i < expected.values.size(); ++i)
                differing += std::memcmp(&expected.values[i], &actual.values[i], sizeof(float)) != 0;
            EXPECT_EQ(differing, 0);
            if (std::string(d.name) != "nothing") {
                EXPECT_GT(actual.mean(), 0);
            }
        }
    }
}

}  // namespace
}  // namespace zr::analysis
