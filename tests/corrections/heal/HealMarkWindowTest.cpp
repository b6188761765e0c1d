// The heal delta rendered over its marks' windows alone (and the marks' bodies over the tiles
// that read them): on a real portrait (astronaut.png, 512 × 512) every build equals a builder
// that renders every image whole, whatever the plan holds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "corrections/heal/HealCaches.h"
#include "corrections/planner/DonorPlan.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "settings/DavurodSettings.h"
#include "support/AnalysedFixture.h"
#include "support/FixtureEngine.h"

namespace zr::corrections {
namespace {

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

}  // namespace
}  // namespace zr::corrections
