// The heal delta rendered over its marks' windows alone (and the marks' bodies over the tiles
// that read them): on a real portrait (astronaut.png, 512 × 512) every build equals a builder
// that renders every image whole, whatever the plan holds. The shaped detection map, rendered
// round its marks alone, likewise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "corrections/detail/FieldImages.h"
#include "corrections/heal/HealCaches.h"
#include "corrections/heal/HealSpotWindow.h"
#include "corrections/heal/HeldTiles.h"
#include "engine/ImageOps.h"
#include "corrections/planner/DonorPlan.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "settings/DavurodSettings.h"
#include "support/AnalysedFixture.h"
#include "support/FixtureEngine.h"

namespace zr::corrections {
namespace {

using engine::ImageOps;
using imaging::Image;
using imaging::Rect;
using settings::HealSettings;

const engine::test::AnalysedFixture& portrait() {
    static const auto p = engine::test::analyseFixture("astronaut.png");
    return p;
}

struct HealPixels {
    std::vector<float> delta, map;
    bool operator==(const HealPixels&) const = default;
};

HealPixels pixelsOf(const CorrectionBuilder::HealResult& r) {
    const auto& p = portrait();
    const Rect work(0, 0, p.analysis.workSize.width, p.analysis.workSize.height);
    const auto read = p.engine->readFloatRegions({{r.delta, work}, {r.map, work}});
    return {read.at(0), read.at(1)};
}

// A mark claimed at full weight within its radius, fading out to 1.5 radii (planner rows run
// down); with a donor code it copies from dx columns away, else it is filled.
struct Disc {
    double x, row, r;
    bool donor;
    int dx;
};

DonorPlan planOf(const DonorPlanner::Inputs& in, const std::vector<Disc>& discs) {
    DonorPlan plan;
    plan.width = in.width, plan.height = in.height;
    plan.offsets.assign(std::size_t(4) * std::size_t(in.width) * std::size_t(in.height), 0.0f);
    for (const auto& d : discs) {
        for (int row = 0; row < in.height; ++row)
            for (int x = 0; x < in.width; ++x) {
                const double t = (std::hypot(x + 0.5 - d.x, row + 0.5 - d.row) / d.r - 1) / 0.5;
                if (t >= 1) continue;
                float* o = &plan.offsets[(std::size_t(row) * std::size_t(in.width) + std::size_t(x)) * 4];
                o[0] = d.donor ? float(d.dx) : 0.0f;
                o[2] = d.donor ? 1.0f : -0.45f;
                o[3] = float(1 - std::max(t, 0.0));
            }
        if (d.donor) plan.maxDistance = std::max(plan.maxDistance, float(std::abs(d.dx)));
        DonorPlanner::Decision decision;
        decision.x = float(d.x - 0.5), decision.y = float(d.row - 0.5), decision.radius = float(d.r);
        decision.healed = true;
        plan.decisions.push_back(decision);
    }
    plan.components = int(discs.size());
    return plan;
}

TEST(HealMarkWindow, TheDeltaOverItsMarksWindowsEqualsAWholeRender) {
    struct Case {
        const char* name;
        std::vector<Disc> discs;  // none: the portrait's own plan
        bool ownPlan;
        double bumps;
        bool windowed;
    };
    const Case cases[] = {
        {"the portrait's own marks and lesions", {}, true, HealSettings{}.bumps, true},
        {"the portrait's own marks, no bumps", {}, true, 0, true},
        {"no mark at all", {}, false, HealSettings{}.bumps, true},
        {"a filled mark", {{100, 120, 8, false, 0}}, false, HealSettings{}.bumps, true},
        // The copy's donors lie in the second mark: it reads the body as a filled mark does.
        {"a donor that is itself a mark, far from any fill",
         {{100, 120, 8, false, 0}, {380, 300, 8, true, 30}, {410, 300, 10, true, -60}},
         false,
         0.5,
         true},
        {"filled marks at the photo's corners", {{3, 3, 6, false, 0}, {508, 508, 6, false, 0}}, false, 0, true},
        {"a mark over much of the photo", {{256, 256, 160, false, 0}}, false, 0.5, false},
    };
    const auto& p = portrait();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CorrectionBuilder windowed(p.engine, p.analysis), whole(p.engine, p.analysis);
        whole.healCaches().markWindows = false;
        if (!c.ownPlan) {
            const auto planner = [discs = c.discs](const DonorPlanner::Inputs& in) { return planOf(in, discs); };
            windowed.healCaches().planner = planner;
            whole.healCaches().planner = planner;
        }
        HealSettings s;
        s.bumps = c.bumps;
        const auto reference = whole.buildHeal(s, "key", true);
        EXPECT_FALSE(whole.healCaches().deltaWindowed);
        const auto made = windowed.buildHeal(s, "key", true);
        EXPECT_EQ(windowed.healCaches().deltaWindowed, c.windowed);
        EXPECT_TRUE(pixelsOf(made) == pixelsOf(reference));
        EXPECT_EQ(made.decisions, reference.decisions);
    }
}

TEST(HealMarkWindow, TheShapedDetectionMapRoundItsMarksEqualsAWholeRender) {
    const auto& p = portrait();
    CorrectionBuilder held(p.engine, p.analysis), whole(p.engine, p.analysis);
    whole.healCaches().heldTiles = false;
    const auto reference = whole.buildHeal(HealSettings{}, "key", true);
    const auto made = held.buildHeal(HealSettings{}, "key", true);
    EXPECT_TRUE(pixelsOf(made) == pixelsOf(reference));
    EXPECT_EQ(made.decisions, reference.decisions);
}

// A later build's full-size detection levels, their noise known, blur round the skin alone (clear
// elsewhere) and the build equals a new builder's, which renders every blur whole.
TEST(HealMarkWindow, ALaterBuildsFullSizeLevelsBlurredRoundTheSkinEqualANewBuilders) {
    const auto& p = portrait();
    const Rect work(0, 0, p.analysis.workSize.width, p.analysis.workSize.height);
    HealSettings first, second;
    second.sensitivity = 0.7;
    auto fullSize = [&](CorrectionBuilder& b) {
        std::vector<const CorrectionBuilder::HealScale*> out;
        for (const auto& [index, scale] : b.healCaches().healBases.at(first.bodyToo).scales)
            if (scale.g1.extent() == work) out.push_back(&scale);
        return out;
    };
    CorrectionBuilder held(p.engine, p.analysis);
    held.buildHeal(first, "key", true);
    // The blurs go after the build, as in `process`; each scale's noise stays.
    std::erase_if(held.healCaches().healBases.at(first.bodyToo).scales,
                  [&](const auto& entry) { return entry.second.g1.extent() == work; });
    CorrectionBuilder fresh(p.engine, p.analysis);
    fresh.healCaches().heldTiles = false;
    const auto reference = fresh.buildHeal(second, "key", true);
    const auto made = held.buildHeal(second, "key", true);
    EXPECT_TRUE(pixelsOf(made) == pixelsOf(reference));
    EXPECT_EQ(made.decisions, reference.decisions);
    const auto heldScales = fullSize(held), wholeScales = fullSize(fresh);
    ASSERT_FALSE(heldScales.empty());
    ASSERT_EQ(heldScales.size(), wholeScales.size());
    for (std::size_t i = 0; i < heldScales.size(); ++i) {
        EXPECT_FALSE(heldScales[i]->whole);
        EXPECT_FALSE(p.engine->readFloatRegions({{heldScales[i]->g1, work}}) ==
                     p.engine->readFloatRegions({{wholeScales[i]->g1, work}}));
    }
}

// The detection map's recipe (blurred, shaped, damped by a reach) over synthetic maps: round the
// marks alone, set into zeros, it renders what a whole render does, blur tails and borders too.
TEST(HealMarkWindow, AShapedMapRoundItsMarksEqualsAWholeRender) {
    const auto& p = portrait();
    const auto& engine = *p.engine;
    const engine::ImageOps ops(engine);
    const auto& k = engine.kernels();
    constexpr int w = 200, h = 150;
    const Rect work(0, 0, w, h);
    constexpr double sigma = 5;
    struct Bump {
        double x, y, peak, radius;
    };
    struct Case {
        const char* name;
        std::vector<Bump> bumps;
        float floor;  // every pixel at least this
    };
    const Case cases[] = {
        {"no marks, a plateau just below the magnitude", {}, 0.0699f},
        {"one mark at a border", {{0.5, 70, 1.0, 4}}, 0},
        {"one mark in a corner", {{199.5, 149.5, 0.6, 3}}, 0},
        {"marks touching across tiles", {{31, 40, 0.9, 5}, {34, 44, 0.4, 6}, {64, 40, 0.3, 2}}, 0},
        {"a faint mark just above the shape's edge", {{100, 75, 0.09, 3}}, 0},
        {"the whole image", {}, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> rgba(std::size_t(w) * h * 4, 0.0f);
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                float* px = &rgba[(std::size_t(row) * w + std::size_t(x)) * 4];
                float v = c.floor;
                // Image rows run from the top; y is up.
                const double y = h - 1 - row + 0.5;
                for (const auto& b : c.bumps) {
                    const double d2 = std::pow(x + 0.5 - b.x, 2) + std::pow(y - b.y, 2);
                    v = std::max(v, float(b.peak * std::exp(-0.5 * d2 / (b.radius * b.radius))));
                }
                px[0] = v, px[1] = 0.7f * v, px[3] = 1;
            }
        const Image raw = detail::fixed(engine, Image::fromRGBAf(rgba, w, h), work, imaging::PixelFormat::RG16F);
        const Image reach = ImageOps::constantGray(0.25, work);
        const Image shaped = ops.applyOrEmpty(
            k.healShape, {detail::blur(raw, sigma), imaging::Vector(0.08f, 0.42f, 0, 0)}, work);
        const Image recipe = ops.applyOrEmpty(k.healSpots, {shaped, detail::clear(work), reach}, work);
        const Image windowed = fixedOverHeldTiles(engine, recipe, raw, 0.07f, blurReach(sigma),
                                                  ImageOps::constantGray(0, work), work, imaging::PixelFormat::RG16F);
        const Image reference = detail::fixed(engine, recipe, work, imaging::PixelFormat::RG16F);
        const auto read = engine.readFloatRegions({{windowed, work}, {reference, work}});
        ASSERT_EQ(read.at(0).size(), read.at(1).size());
        EXPECT_EQ(std::memcmp(read.at(0).data(), read.at(1).data(), read.at(0).size() * sizeof(float)), 0);
    }
}

}  // namespace
}  // namespace zr::corrections
