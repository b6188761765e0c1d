// A whole correction build of a fixture portrait renders the same layers whether the image
// layer computes inputs read at random inside their readers or stores each of them whole, and
// whether it stores intermediates as half floats or as floats.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "platform/imaging/Context.h"
#include "support/FixtureEngine.h"

namespace zr::corrections {
namespace {

using imaging::Image;
using imaging::Rect;

const std::filesystem::path kPortraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";

// Restores the switch however the test ends.
struct FusionSwitch {
    explicit FusionSwitch(bool on) { imaging::setTileFusionEnabled(on); }
    ~FusionSwitch() { imaging::setTileFusionEnabled(true); }
};

// Every layer of a fresh build, read back over the working frame (empty layers as nothing).
std::vector<std::pair<std::string, std::vector<float>>> buildLayers(
    const std::shared_ptr<engine::DavurodEngine>& engine, const analysis::PhotoAnalysis& analysis, const Rect& work) {
    CorrectionBuilder builder(engine, analysis);
    const WorkCorrections c = builder.build(settings::DavurodSettings{}, false);
    const std::vector<std::pair<std::string, Image>> layers = {
        {"heal", c.heal},         {"healMap", c.healMap}, {"matte", c.matte},      {"dodgeBurn", c.dodgeBurn},
        {"skinTone", c.skinTone}, {"volume", c.volume},   {"fabric", c.fabric},    {"skin", c.skin},
        {"shine", c.shine},       {"regions", c.regions}, {"backdrop", c.backdrop}};
    std::vector<std::pair<std::string, std::vector<float>>> out;
    for (const auto& [name, image] : layers) {
        if (image.isEmpty()) {
            out.emplace_back(name, std::vector<float>{});
            continue;
        }
        out.emplace_back(name, engine->readFloatRegions({{image, work}}).front());
    }
    return out;
}

TEST(FusedBuild, EveryLayerOfABuildIsTheSameFusedAndStored) {
    auto engine = engine::test::makeFixtureEngine();
    const engine::LoadedImage loaded = engine::LoadedImage::load(kPortraits / "astronaut.png");
    const analysis::PhotoAnalysis analysis = analysis::PhotoAnalysis::init(loaded, *engine, 1);
    const Rect work(0, 0, analysis.workSize.width, analysis.workSize.height);
    std::vector<std::pair<std::string, std::vector<float>>> fused, stored;
    {
        FusionSwitch on(true);
        fused = buildLayers(engine, analysis, work);
    }
    {
        FusionSwitch off(false);
        stored = buildLayers(engine, analysis, work);
    }
    ASSERT_EQ(fused.size(), stored.size());
    for (std::size_t i = 0; i < fused.size(); ++i) {
        const auto& a = fused[i].second;
        const auto& b = stored[i].second;
        ASSERT_EQ(a.size(), b.size()) << fused[i].first;
        EXPECT_EQ(0, a.empty() ? 0 : std::memcmp(a.data(), b.data(), a.size() * sizeof(float))) << fused[i].first;
    }
}

// Restores the switch however the test ends.
struct NarrowSwitch {
    explicit NarrowSwitch(bool on) { imaging::setNarrowStorageEnabled(on); }
    ~NarrowSwitch() { imaging::setNarrowStorageEnabled(true); }
};

// Intermediates kept as half floats give the same layers as the same values kept as floats.
TEST(FusedBuild, EveryLayerOfABuildIsTheSameWithHalfAndFloatIntermediates) {
    auto engine = engine::test::makeFixtureEngine();
    const engine::LoadedImage loaded = engine::LoadedImage::load(kPortraits / "astronaut.png");
    const analysis::PhotoAnalysis analysis = analysis::PhotoAnalysis::init(loaded, *engine, 1);
    const Rect work(0, 0, analysis.workSize.width, analysis.workSize.height);
    std::vector<std::pair<std::string, std::vector<float>>> narrow, wide;
    {
        NarrowSwitch on(true);
        narrow = buildLayers(engine, analysis, work);
    }
    {
        NarrowSwitch off(false);
        wide = buildLayers(engine, analysis, work);
    }
    ASSERT_EQ(narrow.size(), wide.size());
    for (std::size_t i = 0; i < narrow.size(); ++i) {
        const auto& a = narrow[i].second;
        const auto& b = wide[i].second;
        ASSERT_EQ(a.size(), b.size()) << narrow[i].first;
        EXPECT_EQ(0, a.empty() ? 0 : std::memcmp(a.data(), b.data(), a.size() * sizeof(float))) << narrow[i].first;
    }
}

}  // namespace
}  // namespace zr::corrections
