// A heal spot added in the editor rebuilds the stages after healing over the windows the spot
// reaches, keeping their global figures (dodge and burn's band thresholds, powder's noise) while
// those move by no more than the rebuild's tolerance. On a real portrait with planted moles and
// pimples (astronaut_2048.jpg), a builder that built without spots and then takes one spot gives
// every layer a new builder gives for the same settings, within that tolerance; on the small
// portrait, kept figures that moved beyond it are dropped and the stage rebuilt whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "corrections/WorkCorrections.h"
#include "corrections/planner/HealDecision.h"
#include "corrections/stages/SkinCaches.h"
#include "corrections/stages/StageWindows.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "settings/DavurodSettings.h"
#include "support/AnalysedFixture.h"
#include "support/FixtureEngine.h"
#include "support/MarkPlanting.h"

namespace zr::corrections {
namespace {

using imaging::Rect;
using settings::HealSpot;
using testing_support::MarkKind;

struct PlantedPortrait {
    std::shared_ptr<engine::DavurodEngine> engine;
    testing_support::PlantedPhoto photo;
    analysis::PhotoAnalysis analysis;
    int width = 0, height = 0;
};

const PlantedPortrait& plantedPortrait() {
    static const PlantedPortrait p = [] {
        PlantedPortrait q;
        q.engine = engine::test::makeFixtureEngine();
        const auto loaded =
            engine::LoadedImage::load(std::filesystem::path(ZR_TEST_FIXTURES) / "portraits" / "astronaut_2048.jpg");
        q.width = int(loaded.pixelSize.width), q.height = int(loaded.pixelSize.height);
        const auto clean = analysis::PhotoAnalysis::init(loaded, *q.engine, 1);
        q.photo = testing_support::plantMarks(*q.engine, clean,
                                              testing_support::readPixels(*q.engine, loaded.image, q.width, q.height),
                                              q.width, q.height, {{MarkKind::mole, 3}, {MarkKind::pimple, 3, 4}}, 7);
        engine::LoadedImage planted = loaded;
        planted.image = q.photo.plantedImage();
        q.analysis = analysis::PhotoAnalysis::init(planted, *q.engine, 1);
        return q;
    }();
    return p;
}

struct Layer {
    const char* name;
    std::vector<float> pixels;
};

std::vector<Layer> layersOf(const engine::DavurodEngine& engine, const analysis::PhotoAnalysis& analysis,
                            const WorkCorrections& c) {
    const Rect work(0, 0, analysis.workSize.width, analysis.workSize.height);
    const std::vector<std::pair<const char*, const imaging::Image*>> named = {
        {"heal", &c.heal},          {"heal map", &c.healMap},
        {"matte", &c.matte},        {"dodge and burn", &c.dodgeBurn},
        {"skin tone", &c.skinTone}, {"volume", &c.volume},
        {"fabric", &c.fabric},      {"skin", &c.skin},
        {"shine", &c.shine},        {"regions", &c.regions},
        {"backdrop", &c.backdrop}};
    std::vector<std::pair<imaging::Image, Rect>> regions;
    for (const auto& [name, image] : named) regions.push_back({*image, work});
    if (c.powder) regions.push_back({*c.powder, work});
    const auto read = engine.readFloatRegions(regions);
    std::vector<Layer> out;
    for (std::size_t i = 0; i < read.size(); ++i)
        out.push_back({i < named.size() ? named[i].first : "powder", read[i]});
    return out;
}

// The largest difference over a layer's colour channels, and its largest magnitude there.
std::pair<float, float> difference(const std::vector<float>& a, const std::vector<float>& b) {
    float worst = 0, largest = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (i % 4 == 3) continue;
        worst = std::max(worst, std::abs(a[i] - b[i]));
        largest = std::max(largest, std::abs(b[i]));
    }
    return {worst, largest};
}

// A threshold of a stage moved by the tolerance moves its layer by up to about twice that share
// of the layer's magnitude (the thresholds also shape a soft knee); the layers after it read it.
constexpr float kLayerTolerance = 3 * kRebuildFigureTolerance;

struct Figures {
    std::array<float, 3> dodge{};
    float powder = 0;
};

Figures figuresOf(CorrectionBuilder& builder) {
    auto& caches = builder.skinCaches();
    Figures f;
    if (caches.dodgeImages) f.dodge = caches.dodgeImages->analysis.tau;
    if (caches.powder && caches.powder->images) f.powder = caches.powder->images->tau;
    return f;
}

TEST(SpotRebuild, AWindowRebuildEqualsAWholeBuildWithinTheToleranceOnEveryLayer) {
    const auto& p = plantedPortrait();
    const double M = std::max(p.width, p.height);
    auto spotOver = [&](MarkKind kind) {
        const auto m = std::find_if(p.photo.marks.begin(), p.photo.marks.end(),
                                    [&](const auto& planted) { return planted.kind == kind; });
        EXPECT_NE(m, p.photo.marks.end()) << "the portrait holds a " << testing_support::markKindName(kind);
        if (m == p.photo.marks.end()) return HealSpot{0.5, 0.5, 0.01, false, std::nullopt};
        return HealSpot{m->x / p.width, m->y / p.height, 1.6 * m->radius / M, false, std::nullopt};
    };
    struct Case {
        const char* name;
        HealSpot spot;
        // What a build without spots decided of the mark under the spot, if one is planted there.
        std::optional<HealDecision::Outcome> marked;
    } cases[] = {
        {"at the centre", {0.5, 0.5, 0.01, false, std::nullopt}, std::nullopt},
        {"at the right edge, partly outside", {0.998, 0.45, 0.012, false, std::nullopt}, std::nullopt},
        {"over a kept mole", spotOver(MarkKind::mole), HealDecision::Outcome::kept},
        {"on a planted pimple, healed as found", spotOver(MarkKind::pimple), HealDecision::Outcome::healed},
    };
    auto under = [&](const HealSpot& spot, const HealDecision& d) {
        const double w = p.analysis.workSize.width, h = p.analysis.workSize.height;
        return std::hypot((d.x - spot.x) * w, (d.y - spot.y) * h) <= spot.radius * std::max(w, h);
    };
    bool figuresMoved = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The export's build without spots, then the spot, as in the editor.
        settings::DavurodSettings s;
        s.powder.enabled = true;
        CorrectionBuilder edited(p.engine, p.analysis);
        const std::vector<HealDecision> found = edited.build(s, false).decisions;
        if (c.marked) {
            // A kept mark is kept as a mole; a healed one is healed as whatever was found there.
            const bool kept = *c.marked == HealDecision::Outcome::kept;
            EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const HealDecision& d) {
                const bool kind = kept ? d.kind == HealDecision::Kind::mole : d.kind != HealDecision::Kind::manual;
                return d.outcome == *c.marked && kind && under(c.spot, d);
            })) << "the mark under the spot is decided as planted";
        }
        const Figures before = figuresOf(edited);
        s.heal.spots = {c.spot};
        const WorkCorrections rebuilt = edited.build(s, false);
        const std::vector<std::string> windowed = edited.windowedStages();
        for (const char* stage : {"mattify", "dodge and burn", "skin tone", "powder"})
            EXPECT_NE(std::find(windowed.begin(), windowed.end(), stage), windowed.end()) << stage << " rebuilt whole";
        CorrectionBuilder fresh(p.engine, p.analysis);
        const WorkCorrections whole = fresh.build(s, false);
        EXPECT_EQ(rebuilt.decisions, whole.decisions);

        // The figures in use are the kept ones, within the tolerance of those a whole build reads.
        const Figures kept = figuresOf(edited), read = figuresOf(fresh);
        EXPECT_EQ(kept.dodge, before.dodge);
        EXPECT_EQ(kept.powder, before.powder);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(withinRebuildTolerance(kept.dodge[i], read.dodge[i])) << i;
        EXPECT_TRUE(withinRebuildTolerance(kept.powder, read.powder));
        figuresMoved = figuresMoved || kept.dodge != read.dodge || kept.powder != read.powder;

        const auto a = layersOf(*p.engine, p.analysis, rebuilt), b = layersOf(*p.engine, p.analysis, whole);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            SCOPED_TRACE(a[i].name);
            const auto [worst, largest] = difference(a[i].pixels, b[i].pixels);
            // Healing reads no kept figure: its layers come out exactly.
            if (i < 2)
                EXPECT_TRUE(a[i].pixels == b[i].pixels);
            else
                EXPECT_LE(worst, kLayerTolerance * largest);
        }
    }
    EXPECT_TRUE(figuresMoved) << "some spot moves a figure, within the tolerance";
}

// Kept figures made to differ from what the spot build reads: within the tolerance they stay in
// use and the layer keeps their trace; beyond it the stage renders whole with the figures read,
// exactly as a new builder does.
TEST(SpotRebuild, KeptFiguresBeyondTheToleranceAreDroppedAndTheStageRenderedWhole) {
    static const auto p = engine::test::analyseFixture("astronaut.png");
    struct Case {
        const char* name;
        float scale;
        bool kept;
    } cases[] = {
        {"half the tolerance off", 1 + 0.5f * kRebuildFigureTolerance, true},
        {"twice the tolerance off", 1 + 2 * kRebuildFigureTolerance, false},
        {"twice the tolerance under", 1 - 2 * kRebuildFigureTolerance, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings::DavurodSettings s;
        s.powder.enabled = true;
        CorrectionBuilder edited(p.engine, p.analysis);
        edited.setRebuildWindowShare(1);
        edited.build(s, false);
        auto& caches = edited.skinCaches();
        ASSERT_TRUE(caches.dodgeImages && caches.powder && caches.powder->images);
        for (float& t : caches.dodgeImages->analysis.tau) t *= c.scale;
        caches.powder->images->tau *= c.scale;
        const Figures planted = figuresOf(edited);
        s.heal.spots = {{0.5, 0.5, 0.012, false, std::nullopt}};
        const WorkCorrections rebuilt = edited.build(s, false);
        CorrectionBuilder fresh(p.engine, p.analysis);
        const WorkCorrections whole = fresh.build(s, false);
        const Figures now = figuresOf(edited), read = figuresOf(fresh);
        EXPECT_EQ(now.dodge == planted.dodge, c.kept);
        EXPECT_EQ(now.powder == planted.powder, c.kept);
        if (!c.kept) {
            EXPECT_EQ(now.dodge, read.dodge);
            EXPECT_EQ(now.powder, read.powder);
        }
        const auto a = layersOf(*p.engine, p.analysis, rebuilt), b = layersOf(*p.engine, p.analysis, whole);
        ASSERT_EQ(a.size(), b.size());
        for (const std::size_t i : {std::size_t(3), a.size() - 1}) {
            SCOPED_TRACE(a[i].name);
            EXPECT_EQ(a[i].pixels == b[i].pixels, !c.kept);
            EXPECT_LE(difference(a[i].pixels, b[i].pixels).first,
                      kLayerTolerance * difference(a[i].pixels, b[i].pixels).second);
        }
    }
}

}  // namespace
}  // namespace zr::corrections
