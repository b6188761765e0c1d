// The two builds of one `process` run on a fixture portrait: the build automatic settings
// measure, then the export's build with the settings they proposed. The export's build reuses
// what follows the analysis alone (each detection scale's noise among it) and gives the layers a
// new builder gives; the measurement build leaves out the heal map, which only the compose pass
// reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "corrections/heal/HealCaches.h"
#include "corrections/stages/SkinCaches.h"
#include "corrections/stages/ToneCaches.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "support/FixtureEngine.h"

namespace zr::corrections {
namespace {

using imaging::Image;
using imaging::Rect;
using settings::DavurodSettings;

const std::filesystem::path kPortraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";

using Layers = std::vector<std::pair<std::string, std::vector<float>>>;

Layers layersOf(const engine::DavurodEngine& engine, const WorkCorrections& c, const Rect& work) {
    const std::vector<std::pair<std::string, Image>> layers = {
        {"heal", c.heal},         {"healMap", c.healMap}, {"matte", c.matte},      {"dodgeBurn", c.dodgeBurn},
        {"skinTone", c.skinTone}, {"volume", c.volume},   {"fabric", c.fabric},    {"skin", c.skin},
        {"shine", c.shine},       {"regions", c.regions}, {"backdrop", c.backdrop}};
    Layers out;
    for (const auto& [name, image] : layers)
        out.emplace_back(name, image.isEmpty() ? std::vector<float>{} : engine.readFloatRegions({{image, work}}).front());
    return out;
}

DavurodSettings measured() {
    DavurodSettings s = DavurodSettings::defaults();
    s.heal.keepFreckles = true;
    return s;
}

// What automatic settings change of the measured settings: every stage sees another input.
DavurodSettings proposed() {
    DavurodSettings s = measured();
    s.heal.sensitivity = 0.63;
    s.heal.keepMoles = true;
    s.heal.amount = 0.9;
    s.skinTone.redness = 0.5;
    return s;
}

struct Portrait {
    std::shared_ptr<engine::DavurodEngine> engine = engine::test::makeFixtureEngine();
    analysis::PhotoAnalysis analysis;
    Rect work;
    explicit Portrait(const char* file, double factor = 1) {
        analysis = analysis::PhotoAnalysis::init(engine::LoadedImage::load(kPortraits / file), *engine, factor);
        work = Rect(0, 0, analysis.workSize.width, analysis.workSize.height);
    }
};

TEST(MeasurementThenExport, TheExportBuildReusesTheAnalysisCachesAndEqualsANewBuilders) {
    // The larger portrait's coarsest detection level runs on a grid reduced by four.
    for (const auto& [file, factor] : {std::pair{"astronaut.png", 1.0}, std::pair{"astronaut_2048.jpg", 0.4}}) {
        SCOPED_TRACE(file);
        Portrait p(file, factor);
        ASSERT_TRUE(p.analysis.hasFaces());
        CorrectionBuilder builder(p.engine, p.analysis);
        // As a `process` run sets them.
        builder.setDetectionBlursSingleUse(true);
        builder.setDodgeAnalysisSingleUse(true);
        const WorkCorrections measurement = builder.build(measured(), true);
        const Image regions = *builder.toneCaches().regions;
        const Image skin = *builder.skinCaches().storedSkins[0];
        const Image guard = builder.cachedGuardMask();
        const Image mattifyZones = *builder.skinCaches().mattifyZones;
        // The detection blurs went after the levels read them, but for the coarsest grids'; each
        // scale's noise stayed.
        const bool body = measured().heal.bodyToo;
        const auto measuredBasis = builder.healCaches().healBases.at(body);
        EXPECT_FALSE(measuredBasis.noises.empty());
        builder.releaseCaches(CorrectionBuilder::Release::allButAnalysisCaches);
        EXPECT_FALSE(builder.healResult());
        EXPECT_FALSE(builder.toneCaches().references);
        builder.setHealCachesSingleUse(true);
        const WorkCorrections exported = builder.build(proposed(), false);

        // Kept, not made again: the same images.
        EXPECT_TRUE(*builder.toneCaches().regions == regions);
        EXPECT_TRUE(*builder.skinCaches().storedSkins[0] == skin);
        EXPECT_TRUE(builder.cachedGuardMask() == guard);
        EXPECT_TRUE(*builder.skinCaches().mattifyZones == mattifyZones);

        CorrectionBuilder fresh(p.engine, p.analysis);
        const Layers expected = layersOf(*p.engine, fresh.build(proposed(), false), p.work);
        const Layers got = layersOf(*p.engine, exported, p.work);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == expected[i]) << got[i].first;

        // What the export's build took from the measurement's is what a new builder makes: each
        // scale's noise, and the blurs and levels of the coarse grids.
        const auto& freshBasis = fresh.healCaches().healBases.at(body);
        ASSERT_EQ(freshBasis.scales.size(), measuredBasis.noises.size());
        for (const auto& [index, scale] : freshBasis.scales) {
            ASSERT_EQ(measuredBasis.noises.count(index), 1u) << index;
            const auto& noise = measuredBasis.noises.at(index);
            EXPECT_EQ(noise.tauL, scale.tauL) << index;
            EXPECT_EQ(noise.tauA, scale.tauA) << index;
            EXPECT_EQ(noise.tauB, scale.tauB) << index;
        }
        auto pixels = [&](const Image& image) {
            return p.engine->readFloatRegions({{image, image.extent()}}).front();
        };
        for (const auto& [index, kept] : measuredBasis.scales) {
            EXPECT_LT(3 * kept.g1.extent().width, p.work.width) << index;
            ASSERT_EQ(freshBasis.scales.count(index), 1u) << index;
            EXPECT_EQ(pixels(kept.g1), pixels(freshBasis.scales.at(index).g1)) << index;
            EXPECT_EQ(pixels(kept.g2), pixels(freshBasis.scales.at(index).g2)) << index;
        }
        for (const auto& [factor, kept] : measuredBasis.levels) {
            ASSERT_EQ(freshBasis.levels.count(factor), 1u) << factor;
            EXPECT_EQ(pixels(kept.lowpass), pixels(freshBasis.levels.at(factor).lowpass)) << factor;
            EXPECT_EQ(pixels(kept.weight), pixels(freshBasis.levels.at(factor).weight)) << factor;
        }
        if (std::string(file) == "astronaut_2048.jpg") {
            EXPECT_FALSE(measuredBasis.scales.empty());
        }

        // The heal map: clear in the measurement build, drawn in the export's.
        const auto mapOf = [&](const WorkCorrections& c) {
            return p.engine->readFloatRegions({{c.healMap, p.work}}).front();
        };
        const std::vector<float> measuredMap = mapOf(measurement), exportedMap = mapOf(exported);
        EXPECT_TRUE(std::all_of(measuredMap.begin(), measuredMap.end(), [](float v) { return v == 0; }));
        EXPECT_TRUE(std::any_of(exportedMap.begin(), exportedMap.end(), [](float v) { return v != 0; }));
    }
}

}  // namespace
}  // namespace zr::corrections
