// The face-part masks on a drawn face: where each one is, and what a face with too few
// landmark points leaves out.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "corrections/CorrectionBuilder.h"
#include "engine/DavurodEngine.h"
#include "support/FixtureEngine.h"

namespace zr::corrections {
namespace {

using analysis::Point;
using imaging::Image;
using imaging::Rect;

// Spaces n points at equal angles from the rightmost one, anticlockwise with y up, and doesn't
// repeat the first at the end. The vertices need not reach the full height: six points with ry 4
// peak at 4·sin 60°, about 3.5 above the centre.
std::vector<Point> ellipsePoints(Point c, double rx, double ry, int n) {
    std::vector<Point> pts;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * M_PI * i / n;
        pts.push_back({c.x + rx * std::cos(t), c.y + ry * std::sin(t)});
    }
    return pts;
}

// An upright face 100 px wide centred at (100, 100), y up: eyes at y 120, nose tip at 95,
// mouth at 70.
analysis::FaceGeometry drawnFace() {
    analysis::FaceGeometry f;
    f.bounds = Rect(50, 40, 100, 110);
    for (int i = 0; i <= 16; ++i) {
        // The angle runs from π to 2π, the lower half of the ellipse: 17 points from (52, 115)
        // through the chin at (100, 45), where i is 8, to (148, 115).
        const double t = M_PI * (1 + i / 16.0);
        f.contour.push_back({100 + 48 * std::cos(t), 115 + 70 * std::sin(t)});
    }
    f.leftEye = ellipsePoints({80, 120}, 9, 4, 6);
    f.rightEye = ellipsePoints({120, 120}, 9, 4, 6);
    f.noseCrest = {{100, 125}, {100, 115}, {100, 105}, {100, 98}};
    // At y 100 this outline spans about x 93.3 to 106.7, so the tests' nose probe at (100, 100)
    // falls well inside it.
    f.nose = {{100, 125}, {92, 95}, {96, 92}, {100, 91}, {104, 92}, {108, 95}};
    f.outerLips = ellipsePoints({100, 70}, 16, 6, 12);
    f.innerLips = ellipsePoints({100, 70}, 12, 2, 8);
    f.confidence = 1;
    return f;
}

// Holds one engine for both building and reading the masks; it is declared first because the
// constructor hands it to the builder.
struct Drawn {
    std::shared_ptr<engine::DavurodEngine> engine = engine::test::makeFixtureEngine();
    std::unique_ptr<CorrectionBuilder> builder;

    explicit Drawn(std::vector<analysis::FaceGeometry> faces) {
        analysis::PhotoAnalysis a;
        a.fullSize = a.workSize = {200, 200};
        // Must be read before the vector is moved from below. Full and working sizes are equal, so
        // both face lists can share the same coordinates.
        a.faceScale = faces.empty() ? 60 : 100;
        a.faces = a.workFaces = std::move(faces);
        builder = std::make_unique<CorrectionBuilder>(engine, a);
    }
    // Returns channel 0 of the one pixel whose lower-left corner is (x, y), so the sampled centre
    // lies half a pixel further up and right.
    float at(const Image& mask, double x, double y) const {
        return engine->readFloatRegions({{mask, Rect(x, y, 1, 1)}}).at(0).at(0);
    }
};

TEST(RegionMasks, WithoutFacesEachMaskIsTransparentOverTheWorkingRectangle) {
    Drawn d({});
    for (const Image& mask : {d.builder->makeEyeMask(), d.builder->makeGuardMask(), d.builder->makeFormMask()}) {
        EXPECT_EQ(mask.extent(), Rect(0, 0, 200, 200));
        EXPECT_EQ(d.engine->readFloatRegions({{mask, Rect(100, 100, 1, 1)}}).at(0), (std::vector<float>{0, 0, 0, 0}));
    }
}

TEST(RegionMasks, EachMaskLiesOverItsParts) {
    Drawn d({drawnFace()});
    const Image eye = d.builder->makeEyeMask(), guard = d.builder->makeGuardMask(), form = d.builder->makeFormMask();
    EXPECT_EQ(eye.extent(), Rect(0, 0, 200, 200));
    EXPECT_GT(d.at(eye, 80, 120), 0.9f);
    EXPECT_GT(d.at(eye, 120, 120), 0.9f);
    EXPECT_LT(d.at(eye, 100, 70), 0.01f);
    EXPECT_GT(d.at(guard, 80, 125), 0.9f) << "eye and brow";
    EXPECT_GT(d.at(guard, 100, 100), 0.9f) << "nose";
    EXPECT_GT(d.at(guard, 100, 70), 0.9f) << "lips";
    EXPECT_LT(d.at(guard, 70, 85), 0.1f) << "cheek";
    EXPECT_GT(d.at(form, 100, 46), 0.6f) << "contour at the chin";
    EXPECT_GT(d.at(form, 100, 100), 0.9f) << "nose";
    // The lowest lip point is (100, 64) and the sampled centre is at y 61.5, 2.5 px below it: half
    // the line's width, so the blur leaves less than half there.
    EXPECT_GT(d.at(form, 100, 61), 0.4f) << "lip outline below the mouth (a 5 px line blurred by 3.5)";
    EXPECT_LT(d.at(form, 100, 70), 0.2f) << "inside the lip outline";
    EXPECT_LT(d.at(form, 130, 130), 0.05f) << "forehead beside the eye";
    for (const Image& mask : {eye, guard, form}) EXPECT_LT(d.at(mask, 10, 190), 0.001f);
}

TEST(RegionMasks, TooFewPointsDrawNothingOfThatPart) {
    analysis::FaceGeometry f = drawnFace();
    // Keeps only the first three of six points; the right eye stays whole as the control.
    f.leftEye.resize(3);
    f.outerLips.resize(4);
    Drawn d({f});
    const Image eye = d.builder->makeEyeMask(), guard = d.builder->makeGuardMask(), form = d.builder->makeFormMask();
    EXPECT_LT(d.at(eye, 80, 120), 0.05f);
    EXPECT_GT(d.at(eye, 120, 120), 0.9f);
    EXPECT_LT(d.at(guard, 80, 130), 0.05f) << "no eye polygons for three points";
    // y 66 lies inside the full outer lips (64 to 76) but below the inner ones (68 to 72), which
    // still have all their points.
    EXPECT_LT(d.at(guard, 100, 66), 0.05f) << "no lip polygon for four points";
    EXPECT_LT(d.at(form, 100, 61), 0.05f) << "no lip outline";
    EXPECT_GT(d.at(form, 100, 100), 0.9f) << "the nose is still filled";
    EXPECT_GT(d.at(form, 100, 46), 0.6f) << "and the contour drawn";
}

// The last check compares the cached mask with a freshly made one on the nose, where the guard is
// near 1, so an empty cached mask would fail.
TEST(RegionMasks, CachedMasksAreMadeOnce) {
    Drawn d({drawnFace()});
    const Image guard = d.builder->cachedGuardMask();
    EXPECT_EQ(d.builder->cachedGuardMask(), guard);
    const Image form = d.builder->cachedFormMask();
    EXPECT_EQ(d.builder->cachedFormMask(), form);
    EXPECT_NEAR(d.at(guard, 100, 100), d.at(d.builder->makeGuardMask(), 100, 100), 1e-3);
}

}  // namespace
}  // namespace zr::corrections
