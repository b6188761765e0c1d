// The shared mark-planting helper on a real portrait: seeded positions on open skin (checked
// against the skin drawn by hand), sizes from the face scale, and the ring-corrected measure.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "VisionTestImages.h"
#include "analysis/PhotoAnalysis.h"
#include "support/FixtureEngine.h"
#include "support/MarkPlanting.h"
#include "support/SkinRegions.h"

namespace zr::testing_support {
namespace {

const std::filesystem::path kPortraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";

TEST(MarkPlanting, SeededMarksOnOpenSkinAndTheirMeasure) {
    auto engine = engine::test::makeFixtureEngine();
    const auto loaded = engine::LoadedImage::load(kPortraits / "astronaut.png");
    const auto analysis = analysis::PhotoAnalysis::init(loaded, *engine, 1);
    const int W = int(loaded.pixelSize.width), H = int(loaded.pixelSize.height);
    const auto pixels = readPixels(*engine, loaded.image, W, H);
    // One of each kind fits the astronaut's small face (90 px wide here).
    const std::vector<MarkRequest> requests = {{MarkKind::freckleCluster, 1}, {MarkKind::flatRed, 1},
                                               {MarkKind::pimple, 1},         {MarkKind::pigmentSpot, 1},
                                               {MarkKind::papule, 1},         {MarkKind::mole, 1}};
    const PlantedPhoto photo = plantMarks(*engine, analysis, pixels, W, H, requests, 7);
    ASSERT_EQ(photo.marks.size(), 6u);
    {
        vision::test::Picture p;
        p.width = W;
        p.height = H;
        for (std::size_t i = 0; i < photo.planted.size(); i += 4) {
            for (int c = 0; c < 3; ++c) {
                const double v = std::clamp(double(photo.planted[i + std::size_t(c)]), 0.0, 1.0);
                const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
                p.rgb.push_back(std::uint8_t(std::lround(e * 255)));
            }
        }
        vision::test::savePng(p, vision::test::overlayFolder() / "analysis" / "planted_marks_astronaut.png");
    }
    EXPECT_EQ(photo.clean, pixels);

    // The same seed plants the same marks; another seed elsewhere.
    const PlantedPhoto again = plantMarks(*engine, analysis, pixels, W, H, requests, 7);
    EXPECT_EQ(again.planted, photo.planted);
    const PlantedPhoto other = plantMarks(*engine, analysis, pixels, W, H, requests, 8);
    EXPECT_NE(other.marks.front().x, photo.marks.front().x);

    // Every mark on the facial skin drawn by hand (y down there; the drawing keeps a few pixels
    // off the face's outline), sized from the face scale.
    const auto skin = testing_support::skinRegion(kPortraits, "astronaut.png", "skin").at(0);
    for (const auto& m : photo.marks) {
        bool near = false;
        for (int k = 0; k < 16 && !near; ++k) {
            const double t = 2 * std::numbers::pi * k / 16;
            near = testing_support::insideRegion(skin, m.x + 4 * std::cos(t), H - m.y + 4 * std::sin(t));
        }
        EXPECT_TRUE(testing_support::insideRegion(skin, m.x, H - m.y) || near)
            << markKindName(m.kind) << " at " << m.x << ", " << m.y;
        EXPECT_NEAR(m.radius, markRadiusFraction(m.kind) * analysis.faceScale / analysis.workScale, 1e-9);
    }

    // Each kind looks as described at its centre (the mean change over the inner third of its
    // radius, in L*, a*, b*): pimples Δa* +12 and ΔL* −6, flat red marks Δa* about +10 (and a
    // slight darkening), pigment spots ΔL* −10 and Δb* +6, moles ΔL* −30 or darker. A painting
    // by factors of linear RGB missed these by up to 4 L* on some skin.
    struct Expected {
        MarkKind kind;
        double dL, da, db, tolerance;
    };
    for (const auto& [kind, dL, da, db, tolerance] :
         {Expected{MarkKind::pimple, -6, 12, 0, 2.5}, Expected{MarkKind::flatRed, -2, 10, 0, 2.5},
          Expected{MarkKind::pigmentSpot, -10, 0, 6, 2.5}, Expected{MarkKind::mole, -33, 2, 2, 4}}) {
        const auto m = std::find_if(photo.marks.begin(), photo.marks.end(),
                                    [kind](const PlantedMark& p) { return p.kind == kind; });
        ASSERT_NE(m, photo.marks.end());
        std::array<double, 3> change{0, 0, 0};
        int n = 0;
        for (int y = int(m->y - m->radius); y <= int(m->y + m->radius); ++y)
            for (int x = int(m->x - m->radius); x <= int(m->x + m->radius); ++x) {
                if (std::hypot(x + 0.5 - m->x, y + 0.5 - m->y) > m->radius / 3) continue;
                const std::size_t i = (std::size_t(H - 1 - y) * W + std::size_t(x)) * 4;
                const auto planted = labOfLinear(&photo.planted[i]), clean = labOfLinear(&photo.clean[i]);
                for (std::size_t c = 0; c < 3; ++c) change[c] += planted[c] - clean[c];
                ++n;
            }
        ASSERT_GT(n, 0);
        SCOPED_TRACE(markKindName(kind));
        EXPECT_NEAR(change[0] / n, dL, tolerance);
        EXPECT_NEAR(change[1] / n, da, tolerance);
        EXPECT_NEAR(change[2] / n, db, tolerance);
    }

    // Untouched output: ratio 1; the clean original: 0; the clean original lit 10 % brighter
    // all over: the ring takes the shift off.
    std::vector<float> brighter = photo.clean;
    for (std::size_t i = 0; i < brighter.size(); ++i)
        if (i % 4 != 3) brighter[i] *= 1.1f;
    for (const auto& m : photo.marks) {
        const HealMeasure untouched = measureHeal(photo.planted, photo, m);
        // A cluster's small freckles cover little of its disc.
        EXPECT_GT(untouched.planted, m.kind == MarkKind::freckleCluster ? 0.3 : 0.5) << markKindName(m.kind);
        EXPECT_NEAR(untouched.ratio(), 1, 1e-9) << markKindName(m.kind);
        EXPECT_EQ(measureHeal(photo.clean, photo, m).residual, 0) << markKindName(m.kind);
        EXPECT_LT(measureHeal(brighter, photo, m).residual, 0.5) << markKindName(m.kind);
    }
}

}  // namespace
}  // namespace zr::testing_support
