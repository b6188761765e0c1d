// The shared mark-planting helper on a real portrait: seeded positions on open skin (checked
// against the skin drawn by hand), sizes from the face scale, and the ring-corrected measure.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <random>
#include <string>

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

// The heal measures on a synthetic patch of skin with a pore-like texture (σ 1.2 px) and one
// dark, red disc of radius 12: each case builds an output from the clean and planted patches and
// states the figures it must give.
TEST(MarkPlanting, HealMeasuresOfKnownOutputs) {
    constexpr int size = 96;
    constexpr double r = 12, cx = 48, cy = 48, sigma = 1.2;
    PlantedPhoto photo;
    photo.width = photo.height = size;
    photo.clean.resize(std::size_t(size) * size * 4, 1.0f);
    std::mt19937 random(3);
    std::normal_distribution<double> grain(0, 2.0);
    std::vector<double> noise(std::size_t(size) * size);
    for (double& v : noise) v = grain(random);
    auto distance = [&](int x, int y) { return std::hypot(x + 0.5 - cx, (size - 1 - y) + 0.5 - cy) / r; };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            linearOfLab({65 + noise[std::size_t(y) * size + x], 14, 16}, &photo.clean[(std::size_t(y) * size + x) * 4]);
    photo.planted = photo.clean;
    // Rows from the top here; the marks' y is up.
    auto shifted = [&](const std::vector<float>& from, const std::function<std::array<double, 3>(double)>& change) {
        std::vector<float> out = from;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                float* p = &out[(std::size_t(y) * size + x) * 4];
                auto c = labOfLinear(p);
                const auto d = change(distance(x, y));
                for (std::size_t k = 0; k < 3; ++k) c[k] += d[k];
                linearOfLab(c, p);
            }
        return out;
    };
    auto disc = [](double d) { return d < 0.9 ? 1.0 : d < 1.1 ? (1.1 - d) / 0.2 : 0.0; };
    photo.planted = shifted(photo.clean, [&](double d) {
        return std::array<double, 3>{-12 * disc(d), 20 * disc(d), 4 * disc(d)};
    });
    const PlantedMark mark{MarkKind::pimple, cx, cy, r, 0, {}};

    // A disc of flat skin: the clean patch with its texture taken out inside the mark.
    std::vector<float> flat = photo.clean;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (distance(x, y) < 1.05) linearOfLab({65, 14, 16}, &flat[(std::size_t(y) * size + x) * 4]);

    struct Case {
        std::string name;
        std::vector<float> output;
        double share, texture, rim, halo;  // expected, within the tolerances below
    };
    const std::vector<Case> cases = {
        {"untouched", photo.planted, 1, 1, -12, 0},
        {"the clean skin", photo.clean, 0, 1, 0, 0},
        {"half the mark left",
         shifted(photo.clean,
                 [&](double d) {
                     return std::array<double, 3>{-6 * disc(d), 10 * disc(d), 2 * disc(d)};
                 }),
         0.5, 1, -6, 0},
        {"clean skin lit 4 L* brighter all over",
         shifted(photo.clean,
                 [](double) {
                     return std::array<double, 3>{4, 0, 0};
                 }),
         0, 1, 0, 0},
        {"a flat fill", flat, 0, 0, 0, 0},
        {"a dark seam round the healed place",
         shifted(photo.clean,
                 [](double d) {
                     return std::array<double, 3>{d > 0.85 && d < 1.1 ? -10.0 : 0.0, 0, 0};
                 }),
         0.05, 1, -10, 0},
        {"a red ring left round it",
         shifted(photo.clean,
                 [](double d) {
                     return std::array<double, 3>{0, d > 1.1 && d < 1.9 ? 4.0 : 0.0, 0};
                 }),
         0, 1, 0, 4},
    };
    for (const auto& c : cases) {
        const MarkMeasure m = measureMark(c.output, photo, mark, sigma);
        EXPECT_NEAR(m.share, c.share, 0.05) << c.name;
        EXPECT_NEAR(m.texture, c.texture, c.texture == 0 ? 0.2 : 0.1) << c.name;
        EXPECT_NEAR(m.rim, c.rim, 1.0) << c.name;
        EXPECT_NEAR(m.halo, c.halo, 0.3) << c.name;
    }

    // A cluster is judged freckle by freckle: one removed, one kept.
    const PlantedDot kept{30, 30, 2.5}, removed{66, 66, 2.5};
    photo.planted = shifted(photo.clean, [](double) { return std::array<double, 3>{0, 0, 0}; });
    auto dotChange = [&](const PlantedDot& dot) {
        return [&dot](int x, int y) { return std::hypot(x + 0.5 - dot.x, (size - 1 - y) + 0.5 - dot.y) < dot.radius; };
    };
    std::vector<float> output = photo.clean;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::size_t i = (std::size_t(y) * size + x) * 4;
            for (const PlantedDot* dot : {&kept, &removed}) {
                if (!dotChange(*dot)(x, y)) continue;
                auto c = labOfLinear(&photo.planted[i]);
                c[0] -= 5, c[2] += 3;
                linearOfLab(c, &photo.planted[i]);
                if (dot == &kept) std::copy_n(&photo.planted[i], 4, &output[i]);
            }
        }
    EXPECT_NEAR(measureDotShare(output, photo, kept), 1, 0.05);
    EXPECT_NEAR(measureDotShare(output, photo, removed), 0, 0.05);

    // A tight cluster: each freckle's ring crosses its neighbours. Left alone every one reads
    // kept; with the middle one removed only it reads gone, its neighbours still kept.
    const std::vector<PlantedDot> cluster = {{48, 48, 2}, {53, 48, 1.6}, {44, 51, 2}, {48, 43, 1.4}, {52, 53, 1.8}};
    photo.planted = photo.clean;
    std::vector<float> middleGone = photo.clean;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::size_t i = (std::size_t(y) * size + x) * 4;
            for (const PlantedDot& dot : cluster) {
                if (!dotChange(dot)(x, y)) continue;
                auto c = labOfLinear(&photo.clean[i]);
                c[0] -= 6, c[2] += 4;
                linearOfLab(c, &photo.planted[i]);
                if (&dot != &cluster[0]) std::copy_n(&photo.planted[i], 4, &middleGone[i]);
            }
        }
    for (std::size_t k = 0; k < cluster.size(); ++k) {
        EXPECT_GE(measureDotShare(photo.planted, photo, cluster[k]), 0.95) << "untouched freckle " << k;
        if (k == 0)
            EXPECT_NEAR(measureDotShare(middleGone, photo, cluster[k]), 0, 0.1) << "removed freckle";
        else
            EXPECT_GE(measureDotShare(middleGone, photo, cluster[k]), 0.9) << "neighbour " << k;
    }

    // A dot smaller than a pixel, centred on a pixel corner: its paint lies on the four pixels
    // round it, all beyond 1.3 radii; kept, it must read kept.
    const PlantedDot tiny{70, 70, 0.5};
    photo.planted = photo.clean;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            if (std::hypot(x + 0.5 - tiny.x, (size - 1 - y) + 0.5 - tiny.y) >= 1.5 * tiny.radius) continue;
            const std::size_t i = (std::size_t(y) * size + x) * 4;
            auto c = labOfLinear(&photo.clean[i]);
            c[0] -= 6, c[2] += 4;
            linearOfLab(c, &photo.planted[i]);
        }
    EXPECT_GE(measureDotShare(photo.planted, photo, tiny), 0.95);
    EXPECT_NEAR(measureDotShare(photo.clean, photo, tiny), 0, 0.1);
}

// Texture on skin with almost no grain of its own (a small photograph enlarged): where the
// clean skin under the mark happens to be four times smoother than the ring, a healed place
// with the ring's faint grain, or none, looks like the skin round it and must read so; a donor
// grain well above what the skin shows must still read as too rough.
TEST(MarkPlanting, TextureOnSkinWithAlmostNoGrain) {
    constexpr int size = 96;
    constexpr double r = 12, cx = 48, cy = 48, sigma = 1.2;
    std::mt19937 random(5);
    std::normal_distribution<double> unit(0, 1);
    auto distance = [&](int x, int y) { return std::hypot(x + 0.5 - cx, (size - 1 - y) + 0.5 - cy) / r; };
    // L* 65 with white grain of `inside` inside d < 0.9 and `outside` elsewhere.
    auto patch = [&](double inside, double outside) {
        std::vector<float> rgba(std::size_t(size) * size * 4, 1.0f);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                linearOfLab({65 + unit(random) * (distance(x, y) < 0.9 ? inside : outside), 14, 16},
                            &rgba[(std::size_t(y) * size + x) * 4]);
        return rgba;
    };
    PlantedPhoto photo;
    photo.width = photo.height = size;
    photo.clean = patch(0.03, 0.12);
    photo.planted = photo.clean;
    const PlantedMark mark{MarkKind::pimple, cx, cy, r, 0, {}};
    // The clean patch with its disc d < 0.9 taken from `healed`.
    auto healedWith = [&](const std::vector<float>& healed) {
        std::vector<float> out = photo.clean;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (distance(x, y) < 0.9)
                    std::copy_n(&healed[(std::size_t(y) * size + x) * 4], 4, &out[(std::size_t(y) * size + x) * 4]);
        return out;
    };
    struct SoftCase {
        std::string name;
        std::vector<float> output;
        double low, high;
    };
    const std::vector<SoftCase> cases = {
        {"the ring's faint grain", healedWith(patch(0.12, 0.12)), 0.85, 1.15},
        {"no grain at all", healedWith(patch(0, 0)), 0.85, 1.15},
        {"a donor grain far rougher than the skin", healedWith(patch(0.8, 0.8)), 2.0, 10},
    };
    for (const auto& c : cases) {
        const double t = measureMark(c.output, photo, mark, sigma).texture;
        EXPECT_GE(t, c.low) << c.name;
        EXPECT_LE(t, c.high) << c.name;
    }
}

}  // namespace
}  // namespace zr::testing_support
