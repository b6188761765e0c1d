// An editor's rebuilds of one photograph: a build with other heal settings reruns every stage,
// and takes its buffers from the memory the last build's images free, not from fresh pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "platform/imaging/PixelMemory.h"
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
        {"heal", c.heal},         {"healMap", c.healMap}, {"matte", c.matte},   {"dodgeBurn", c.dodgeBurn},
        {"skinTone", c.skinTone}, {"volume", c.volume},   {"fabric", c.fabric}, {"shine", c.shine}};
    Layers out;
    for (const auto& [name, image] : layers)
        out.emplace_back(name,
                         image.isEmpty() ? std::vector<float>{} : engine.readFloatRegions({{image, work}}).front());
    std::vector<float> powder;
    if (c.powder) powder = engine.readFloatRegions({{*c.powder, work}}).front();
    out.emplace_back("powder", std::move(powder));
    return out;
}

DavurodSettings first() {
    DavurodSettings s = DavurodSettings::defaults();
    s.powder.enabled = true;
    return s;
}

struct Change {
    const char* name;
    void (*apply)(DavurodSettings&);
};

TEST(RebuildMemory, ASecondBuildWithOtherHealSettingsReusesTheFirstBuildsMemory) {
    const Change changes[] = {{"heal sensitivity", [](DavurodSettings& s) { s.heal.sensitivity = 0.63; }},
                              {"moles kept and skin tone", [](DavurodSettings& s) {
                                   s.heal.keepMoles = !s.heal.keepMoles;
                                   s.skinTone.redness = 0.5;
                               }}};
    const auto engine = engine::test::makeFixtureEngine();
    const auto analysis =
        analysis::PhotoAnalysis::init(engine::LoadedImage::load(kPortraits / "astronaut.png"), *engine, 1);
    ASSERT_TRUE(analysis.hasFaces());
    const Rect work(0, 0, analysis.workSize.width, analysis.workSize.height);
    for (const Change& change : changes) {
        DavurodSettings second = first();
        change.apply(second);
        CorrectionBuilder builder(engine, analysis);
        // Nothing pooled: the first build maps all it needs.
        engine->clearCaches();
        std::size_t mark = imaging::freshPixelBytes();
        builder.build(first(), false);
        const std::size_t firstFresh = imaging::freshPixelBytes() - mark;
        mark = imaging::freshPixelBytes();
        const WorkCorrections rebuilt = builder.build(second, false);
        const std::size_t secondFresh = imaging::freshPixelBytes() - mark;
        ASSERT_GT(firstFresh, 0u) << change.name;
        EXPECT_LT(secondFresh * 10, firstFresh) << change.name << ": " << secondFresh << " of " << firstFresh;

        CorrectionBuilder fresh(engine, analysis);
        const Layers expected = layersOf(*engine, fresh.build(second, false), work);
        const Layers got = layersOf(*engine, rebuilt, work);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i] == expected[i]) << change.name << ": " << got[i].first;
    }
}

}  // namespace
}  // namespace zr::corrections
