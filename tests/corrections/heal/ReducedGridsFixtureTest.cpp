// The correction build with its coarse passes on reduced grids against the same build at
// working size, composed at working size: over skin the mean colour difference stays within
// 0.2 ΔE and its 99.9th percentile within 1.0, and every heal decision is the same (kind,
// outcome, centre within a working pixel). The other portraits print their figures; they run
// with --gtest_also_run_disabled_tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "analysis/PhotoAnalysis.h"
#include "engine/loading/LoadedImage.h"
#include "support/FixtureEngine.h"
#include "support/ReducedGrids.h"

namespace zr::corrections {
namespace {

const std::filesystem::path kPortraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";

// The defaults, and a heal that finds and removes far more marks (moles and freckles too), so
// that many more decisions hang on the coarse detection levels and the reduced dilations.
settings::DavurodSettings reducedGridsEagerHeal() {
    settings::DavurodSettings s = settings::DavurodSettings::defaults();
    s.heal.sensitivity = 0.95;
    s.heal.redness = 1.0;
    s.heal.keepMoles = false;
    s.heal.keepFreckles = false;
    return s;
}

void expectWithinTolerance(const std::string& file, const settings::DavurodSettings& settings,
                           const char* label = "defaults") {
    const auto engine = engine::test::makeFixtureEngine();
    const auto loaded = engine::LoadedImage::load(kPortraits / file);
    const auto analysis = analysis::PhotoAnalysis::init(loaded, *engine, 1);
    const auto c = testing_support::compareReducedGrids(engine, loaded.image, analysis, settings);
    std::printf(
        "%s (%s): work %.0f x %.0f, face scale %.0f, %zu skin pixels: mean dE %.4f, 99.9%% %.4f, %zu decisions %s\n",
        file.c_str(), label, analysis.workSize.width, analysis.workSize.height, analysis.faceScale, c.skinPixels,
        c.meanDeltaE, c.deltaE999, c.decisions, c.decisionsSame ? "the same" : c.difference.c_str());
    ASSERT_GT(c.skinPixels, 1000u);
    EXPECT_LE(c.meanDeltaE, 0.2);
    EXPECT_LE(c.deltaE999, 1.0);
    EXPECT_TRUE(c.decisionsSame) << c.difference;
}

TEST(ReducedGrids, StayWithinTheToleranceOfTheWorkingSizeBuild) {
    expectWithinTolerance("astronaut_2048.jpg", settings::DavurodSettings::defaults());
}

TEST(ReducedGrids, StayWithinTheToleranceWhenTheHealRemovesMoreMarks) {
    expectWithinTolerance("astronaut_2048.jpg", reducedGridsEagerHeal(), "eager heal");
}

// Left disabled: these portraits are worked at 512 pixels, where the reduced grids change nothing
// measurable (mean and 99.9th percentile 0.0000 ΔE, and 3 and 2 decisions the same on the
// astronaut, 9 and 12 on Grace Hopper), so the run shows nothing the two tests above do not.
TEST(ReducedGrids, DISABLED_OtherPortraits) {
    for (const char* file : {"astronaut.png", "grace_hopper.jpg"}) {
        expectWithinTolerance(file, settings::DavurodSettings::defaults());
        expectWithinTolerance(file, reducedGridsEagerHeal(), "eager heal");
    }
}

}  // namespace
}  // namespace zr::corrections
