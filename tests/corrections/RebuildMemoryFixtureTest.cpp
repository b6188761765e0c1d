// An editor's rebuilds of one photograph: a build with other heal settings reruns every stage,
// and takes its buffers from the memory the last build's images free, not from fresh pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "analysis/FaceFrame.h"
#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "corrections/heal/HealCaches.h"
#include "corrections/stages/SkinCaches.h"
#include "corrections/stages/ToneCaches.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "platform/imaging/Context.h"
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

// The first settings with a dab on the first face's cheek (nothing dabbed when no face is found).
DavurodSettings firstWithADab(const analysis::PhotoAnalysis& analysis) {
    const auto faces = analysis::faceEllipses(analysis.workFaces);
    DavurodSettings dabbed = first();
    if (faces.empty()) return dabbed;
    dabbed.heal.spots.push_back({(faces.front().center.x + 0.3 * faces.front().rx) / analysis.workSize.width,
                                 faces.front().center.y / analysis.workSize.height, 0.004, false, std::nullopt});
    return dabbed;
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

bool holdsDetectionBlurs(CorrectionBuilder& builder) {
    for (const auto& [body, basis] : builder.healCaches().healBases)
        if (!basis.scales.empty()) return true;
    return false;
}

// The images a stage after healing keeps for its next rebuild over windows, by stage; empty when
// it keeps none.
std::vector<std::string> stageImagesHeld(CorrectionBuilder& builder) {
    std::vector<std::string> held;
    auto& skin = builder.skinCaches();
    if (skin.mattify) held.push_back("mattify");
    if (skin.dodgeImages || (skin.dodge && (skin.dodge->squares || skin.dodge->probe))) held.push_back("dodge and burn");
    if (skin.powder && skin.powder->images) held.push_back("powder");
    if (builder.toneCaches().rebuildImages) held.push_back("skin tone");
    return held;
}

// An editor's full-size builder lets its detection blurs go once a build that composes has read
// them (the measurement build keeps them for that build, which detects again with the settings
// measured), and keeps no images of the stages after healing: every build of its road (the
// measurement, the first build, a dab, a skin tone edit, a detection setting changed) gives the
// layers of a builder that keeps them all. Without the blurs alone, the dab still rebuilds the
// stages after healing over windows; without the stages' images too, it holds none of them
// after any build and rebuilds healing alone over windows.
TEST(RebuildMemory, ABuilderWithoutItsDetectionBlursOrStageImagesBuildsTheSameLayers) {
    const auto engine = engine::test::makeFixtureEngine();
    const auto analysis =
        analysis::PhotoAnalysis::init(engine::LoadedImage::load(kPortraits / "astronaut.png"), *engine, 1);
    const Rect work(0, 0, analysis.workSize.width, analysis.workSize.height);
    const DavurodSettings dabbed = firstWithADab(analysis);
    ASSERT_FALSE(dabbed.heal.spots.empty());
    DavurodSettings toned = dabbed;
    toned.skinTone.redness = 0.5;
    DavurodSettings detection = toned;
    detection.heal.sensitivity = 0.63;
    struct Step {
        const char* name;
        DavurodSettings settings;
        bool measurement;
        bool blursHeld;
    };
    const Step steps[] = {{"measurement", first(), true, true},
                          {"first build", first(), false, false},
                          {"dab", dabbed, false, false},
                          {"skin tone", toned, false, false},
                          {"detection changed", detection, false, false}};
    CorrectionBuilder keeping(engine, analysis);
    CorrectionBuilder lean(engine, analysis);
    lean.setDetectionBlursUntilComposed(true);
    CorrectionBuilder leaner(engine, analysis);
    leaner.setDetectionBlursUntilComposed(true);
    leaner.setStageImagesKept(false);
    for (const Step& step : steps) {
        const Layers expected = layersOf(*engine, keeping.build(step.settings, step.measurement), work);
        for (CorrectionBuilder* builder : {&lean, &leaner}) {
            const Layers got = layersOf(*engine, builder->build(step.settings, step.measurement), work);
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t i = 0; i < got.size(); ++i)
                EXPECT_TRUE(got[i] == expected[i]) << step.name << ": " << got[i].first;
            EXPECT_EQ(holdsDetectionBlurs(*builder), step.blursHeld) << step.name;
        }
        EXPECT_TRUE(holdsDetectionBlurs(keeping)) << step.name;
        EXPECT_EQ(stageImagesHeld(leaner), std::vector<std::string>{}) << step.name;
        if (std::string(step.name) == "dab") {
            EXPECT_FALSE(lean.windowedStages().empty());
            EXPECT_EQ(lean.windowedStages(), keeping.windowedStages());
            EXPECT_FALSE(stageImagesHeld(keeping).empty());
            EXPECT_TRUE(leaner.windowedStages().empty());
            EXPECT_TRUE(leaner.healCaches().evenWindowed);
        }
    }
}

// A dab rebuilds evenness and dodge and burn (and powder, while its noise stays) over windows,
// each image set into a copy of the last one: the last set is let go image by image as the new
// one is made, so the dab maps (from an empty pool) little more than one stage's worth of images,
// not a second copy of all the last build kept. (That its layers are a new builder's,
// `heal_spot_window_tests` checks for every stage rebuilt over windows.)
TEST(RebuildMemory, ADabOverWindowsHoldsTheLastBuildsImagesOneAtATime) {
    const auto engine = engine::test::makeFixtureEngine();
    const auto analysis =
        analysis::PhotoAnalysis::init(engine::LoadedImage::load(kPortraits / "astronaut.png"), *engine, 1);
    const Rect work(0, 0, analysis.workSize.width, analysis.workSize.height);
    const DavurodSettings dabbed = firstWithADab(analysis);
    ASSERT_FALSE(dabbed.heal.spots.empty());
    CorrectionBuilder builder(engine, analysis);
    builder.build(first(), false);
    // One full-size image of four half floats.
    const double image = work.width * work.height * 8;
    engine->clearCaches();
    const std::size_t held = imaging::bytesAllocated() + imaging::pixelArrayBytes();
    const std::size_t mark = imaging::freshPixelBytes();
    const WorkCorrections rebuilt = builder.build(dabbed, false);
    const double mapped = double(imaging::freshPixelBytes() - mark);
    const std::vector<std::string> windowed = builder.windowedStages();
    EXPECT_NE(std::find(windowed.begin(), windowed.end(), "dodge and burn"), windowed.end());
    EXPECT_TRUE(builder.healCaches().evenWindowed);
    // 21 images with the last sets held whole until each stage ends, 14 without.
    EXPECT_LT(mapped, 17 * image) << "held " << double(held) / image << " images, the dab mapped " << mapped / image;
    EXPECT_FALSE(rebuilt.dodgeBurn.isEmpty());
}

}  // namespace
}  // namespace zr::corrections
