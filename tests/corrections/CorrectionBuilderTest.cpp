// The builder's keys and caches against counting stand-ins of the stage operations: which
// settings changes rebuild which stages, what each stage receives, and how failures leave
// the caches.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <future>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "corrections/CorrectionBuilder.h"
#include "corrections/EyeRegions.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/EngineFaults.h"
#include "engine/KernelFaults.h"
#include "platform/PlatformError.h"
#include "support/FixtureEngine.h"

namespace zr::corrections {
namespace {

using imaging::Image;
using imaging::Rect;
using settings::DavurodSettings;

constexpr double kW = 24, kH = 16;
const Rect kRect(0, 0, kW, kH);

Image constant(float r, float g, float b, float a) { return Image::constant(r, g, b, a).cropped(kRect); }

// An analysis of a plain 24 × 16 picture with a person and no face: Lab (0.5, 0.0625, 0.125).
analysis::PhotoAnalysis plainAnalysis(bool hasPerson = true) {
    // The channel values differ within each image so that a swapped channel shows in the
    // expectations: the skin tests expect 0.75 or half of it from the maps, and the regions test
    // expects 0.25 squared, 0.5 squared and a plain 0.75 from the eyes.
    analysis::PhotoAnalysis a;
    a.fullSize = a.workSize = {kW, kH};
    a.faceScale = 8;
    a.lab = constant(0.5f, 0.0625f, 0.125f, 1);
    a.maps = constant(0.75f, 0.5f, 0, 1);
    a.zones = constant(0, 0, 0, 0);
    a.eyes = constant(0.25f, 0.5f, 0.75f, 1);
    a.hasPerson = hasPerson;
    return a;
}

// Renders one pixel at (3, 2) and gives its four channels. An image has to be read through the
// engine of the fixture that built it, which is why the tests comparing two builders pass two
// engines.
std::vector<float> pixel(const engine::DavurodEngine& engine, const Image& image) {
    return engine.readFloatRegions({{image, Rect(3, 2, 1, 1)}}).at(0);
}

// Everything on, so every operation has work.
DavurodSettings allOn() {
    // Heal, mattify, dodge and burn, and skin tone are not set here: they run because the defaults
    // leave them on, and the call counts expected below depend on that.
    DavurodSettings s = DavurodSettings::defaults();
    s.volume.enabled = s.fabric.enabled = s.backdrop.enabled = s.powder.enabled = true;
    return s;
}

// The order is the order in which the build runs the operations, and the tests do arithmetic with
// it: failing - kMattify is the number of stages finished before a failing one. A new operation
// has to keep that order and stay ahead of kOps, which sizes the count arrays.
enum Op { kHeal, kMattify, kDodge, kTone, kVolume, kFabric, kBackdrop, kPowder, kOps };

// Stand-ins that count their calls, keep what they were given, and give deltas of L equal to
// a multiple of 1/256 (exact in half floats) that follows their settings.
struct Counting {
    std::array<int, kOps> calls{};
    std::vector<float> fabricInput;  // L, a, b, alpha of the fabric stage's input at one pixel
    // The heal key is noted after the hook has run, so a heal that throws leaves the key of the
    // last heal that got through.
    std::string healKey, powderKey;
    bool volumeEnabled = true;
    // Runs after the call has been counted, so a stage that throws or is stopped here still counts
    // as called. Heal and the five table stages run it; backdrop and powder do not.
    std::function<void(int stage)> beforeStage;  // may throw
    // Hands the test the builder from inside a running build, which lets it plant a shine read
    // where the mattify stage would have left one. It runs before the mattify call is counted.
    std::function<void(CorrectionBuilder&)> onMattify;
    // Needed to read the fabric stage's input, so it has to be set before the first build; the
    // fixture's constructor does so.
    std::shared_ptr<const engine::DavurodEngine> engine;

    CorrectionBuilder::StageOperations operations() {
        // Starts from the program's own table and replaces entries by name, so the names, the
        // order and the settings field of each stage are the real ones and the caching rules under
        // test are the program's.
        CorrectionBuilder::StageOperations o = CorrectionBuilder::StageOperations::program();
        // The entries capture the address of this object, so it must stay in place for as long as
        // a builder holds them.
        auto stage = [this](int op, double level) -> std::optional<Image> {
            ++calls[op];
            if (beforeStage) beforeStage(op);
            // The added 1 keeps the delta above zero even at level 0, so a stage that ran can be
            // told from a clear layer. Level 0.5 gives round(4) + 1 = 5, that is 5/256; level 0.6
            // gives round(4.8) + 1 = 6, that is 6/256.
            return constant(float(std::round(level * 8) + 1) / 256, 0, 0, 0);
        };
        o.heal = [this](StageContext&, const settings::HealSettings&, const CorrectionBuilder::Key& key, bool) {
            ++calls[kHeal];
            if (beforeStage) beforeStage(kHeal);
            healKey = key;
            const Image d = constant(1.0f / 256, 0, 0, 0);
            // The donor value 7 and the blemish count 3 are marks that the layer tests look for in
            // the finished corrections, to show that they travel with the heal result.
            CorrectionBuilder::HealResult r{key, d, d, 7, {}, {}};
            r.stats.blemishCount = 3;
            return r;
        };
        o.entry("mattify") = [this, stage](StageContext& c, const Image&, const DavurodSettings& s) {
            if (onMattify) onMattify(c.builder);
            return stage(kMattify, s.mattify.sensitivity);
        };
        o.entry("dodge and burn") = [stage](StageContext&, const Image&, const DavurodSettings& s) {
            return stage(kDodge, s.dodgeBurn.micro);
        };
        o.entry("skin tone") = [stage](StageContext&, const Image&, const DavurodSettings& s) {
            return stage(kTone, s.skinTone.evenness);
        };
        o.entry("volume") = [this, stage](StageContext&, const Image&, const DavurodSettings& s) {
            // Notes the switch as the stage receives it, which may differ from the caller's: the
            // builder turns a tool off when its feature is degraded.
            volumeEnabled = s.volume.enabled;
            return stage(kVolume, s.volume.highlights);
        };
        o.entry("fabric") = [this, stage](StageContext&, const Image& input, const DavurodSettings& s) {
            // Reading the pixel renders the input in the middle of the build, so what is kept is
            // the picture with the earlier deltas applied, or zeros when applying them failed.
            fabricInput = pixel(*engine, input);
            return stage(kFabric, s.fabric.scale);
        };
        o.backdrop = [this](StageContext&, const settings::BackdropSettings&, const CorrectionBuilder::Key& key) {
            ++calls[kBackdrop];
            // The 0.2 lets a test tell a tau taken from this result from the 0.01 that a build
            // without a backdrop reports.
            return CorrectionBuilder::BackdropResult{key, constant(1, 0, 0, 1), constant(0.5f, 0, 0, 1), 0.2f};
        };
        o.powder = [this](StageContext&, const Image& healDelta,
                          const CorrectionBuilder::Key& key) -> std::optional<Image> {
            ++calls[kPowder];
            // The builder calls this operation even when the settings are equal, so the count says
            // nothing about reuse; the key it is handed does, and the cache table compares that
            // instead.
            powderKey = key;
            return healDelta;
        };
        return o;
    }
};

// Members are destroyed in reverse order, so the builder goes before the counting object its
// operations point into. Keep the builder declared last.
struct Fixture {
    std::shared_ptr<engine::DavurodEngine> engine = engine::test::makeFixtureEngine();
    Counting counting;
    std::unique_ptr<CorrectionBuilder> builder;

    explicit Fixture(analysis::PhotoAnalysis a = plainAnalysis(),
                     std::shared_ptr<engine::EngineFaults> faults = nullptr) {
        // The fault switches are given to the engine as it is made, so the default engine is
        // replaced here, before the counting object and the builder take hold of it. The test
        // keeps its own pointer to the switches and can arm them later.
        if (faults) engine = engine::test::makeFixtureEngine({}, {}, std::move(faults));
        counting.engine = engine;
        builder = std::make_unique<CorrectionBuilder>(engine, std::move(a), counting.operations());
    }
};

// One row: a change to the settings (or the build kind) and which operations run again.
struct Row {
    const char* name;
    std::function<void(DavurodSettings&)> change;
    bool measurement;
    // Calls made by the second build alone; the counts are cleared after the first.
    std::array<int, kOps> calls;  // heal, mattify, dodge, tone, volume, fabric, backdrop, powder
    // Compared only in rows where powder runs, because otherwise no second key was noted. The
    // value in the measurement row is therefore not looked at.
    bool powderKeyChanges;
};

// Each row starts from a finished build with everything on and one brush spot. A rebuilt stage
// takes the later ones with it, because their input contains its delta: a change to dodge and burn
// gives {0, 0, 1, 1, 1, 1, 0, 1}, leaving heal, mattify and the backdrop cached.
const std::vector<Row> kRows = {
    {"equal settings", [](DavurodSettings&) {}, false, {0, 0, 0, 0, 0, 0, 0, 1}, false},
    {"amounts and strengths only",
     [](DavurodSettings& s) {
         // None of these values is part of a stage's key, so the counts equal those of the row
         // with equal settings. Moving one of them into a key would make its slider rebuild
         // stages, and this row would fail.
         s.master = 0.3;
         s.mix.skin = 1.4;
         s.mix.shape = 0.2;
         s.heal.amount = s.mattify.amount = s.dodgeBurn.amount = s.skinTone.amount = 0.1;
         s.volume.amount = s.fabric.amount = s.backdrop.amount = s.powder.amount = 0.2;
         s.heal.texture = 0.1;
         s.backdrop.grain = 0.1;
         s.eyeWhites.brightness = 0.9;
         s.teeth.enabled = false;
     },
     false,
     {0, 0, 0, 0, 0, 0, 0, 1},
     false},
    {"volume only", [](DavurodSettings& s) { s.volume.highlights = 0.1; }, false, {0, 0, 0, 0, 1, 1, 0, 1}, false},
    {"dodge and burn only",
     [](DavurodSettings& s) { s.dodgeBurn.micro = 0.9; },
     false,
     {0, 0, 1, 1, 1, 1, 0, 1},
     false},
    {"mattify only", [](DavurodSettings& s) { s.mattify.sensitivity = 0.9; }, false, {0, 1, 1, 1, 1, 1, 0, 1}, false},
    {"fabric only", [](DavurodSettings& s) { s.fabric.scale = 0.9; }, false, {0, 0, 0, 0, 0, 1, 0, 1}, false},
    {"a heal spot added",
     [](DavurodSettings& s) {
         // The first build already had one spot, so this compares a list of two with a list of
         // one, not with an empty one.
         s.heal.spots.push_back({0.5, 0.5, 0.01, false, std::nullopt});
     },
     false,
     {1, 1, 1, 1, 1, 1, 0, 1},
     true},
    {"a heal setting", [](DavurodSettings& s) { s.heal.sensitivity = 0.1; }, false, {1, 1, 1, 1, 1, 1, 0, 1}, true},
    {"backdrop scale", [](DavurodSettings& s) { s.backdrop.scale = 0.9; }, false, {0, 0, 0, 0, 0, 0, 1, 1}, false},
    {"backdrop switched off",
     [](DavurodSettings& s) { s.backdrop.enabled = false; },
     false,
     {0, 0, 0, 0, 0, 0, 0, 1},
     false},
    {"powder switched off",
     [](DavurodSettings& s) { s.powder.enabled = false; },
     false,
     {0, 0, 0, 0, 0, 0, 0, 0},
     false},
    // Automatic settings read nothing after skin tone, nor the backdrop or powder.
    {"a measurement build", [](DavurodSettings&) {}, true, {1, 1, 1, 1, 0, 0, 0, 0}, true},
};

TEST(CorrectionBuilderCache, EachChangeRebuildsWhatItsKeysSay) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        DavurodSettings s = allOn();
        // With a spot in the baseline, the rows also show that an unchanged spot list does not
        // disturb the heal key.
        s.heal.spots.push_back({0.25, 0.25, 0.02, true, settings::SpotOrigin::brush});
        f.builder->build(s, false);
        const std::string firstPowderKey = f.counting.powderKey;
        f.counting.calls = {};
        row.change(s);
        f.builder->build(s, row.measurement);
        EXPECT_EQ(f.counting.calls, row.calls);
        if (row.calls[kPowder]) {
            EXPECT_EQ(f.counting.powderKey != firstPowderKey, row.powderKeyChanges);
        }
        // Three stages are mattify, dodge and burn, and skin tone; five adds volume and fabric. A
        // measurement build cuts the list back to three even though the build before it had cached
        // five.
        EXPECT_EQ(f.builder->stages().size(), row.measurement ? 3u : 5u);
    }
}

// The measurement build leaves clear what automatic settings never read, and the export's build
// after it is the build of a builder that never measured.
TEST(CorrectionBuilderCache, AMeasurementBuildStopsAfterWhatIsMeasured) {
    // Two builders, each with its own engine: one measures first and then composes, the other
    // composes straight away. The layers of the two composed builds must agree.
    Fixture measured, direct;
    const WorkCorrections m = measured.builder->build(allOn(), true);
    EXPECT_EQ(pixel(*measured.engine, m.volume), std::vector<float>(4, 0.0f));
    EXPECT_EQ(pixel(*measured.engine, m.fabric), std::vector<float>(4, 0.0f));
    EXPECT_EQ(pixel(*measured.engine, m.backdrop), std::vector<float>(4, 0.0f));
    EXPECT_FALSE(m.powder);
    EXPECT_GT(pixel(*measured.engine, m.skinTone)[0], 0.0f);
    EXPECT_EQ(m.stats.blemishCount, 3);

    const WorkCorrections after = measured.builder->build(allOn(), false);
    const WorkCorrections fresh = direct.builder->build(allOn(), false);
    for (Image WorkCorrections::*layer :
         {&WorkCorrections::heal, &WorkCorrections::matte, &WorkCorrections::dodgeBurn, &WorkCorrections::skinTone,
          &WorkCorrections::volume, &WorkCorrections::fabric, &WorkCorrections::backdrop, &WorkCorrections::regions}) {
        EXPECT_EQ(pixel(*measured.engine, after.*layer), pixel(*direct.engine, fresh.*layer));
    }
    ASSERT_TRUE(after.powder && fresh.powder);
    EXPECT_EQ(pixel(*measured.engine, *after.powder), pixel(*direct.engine, *fresh.powder));
    // The counts were not cleared between the two builds, so a total of 1 means that the
    // measurement build left the backdrop alone and the composing build made it.
    EXPECT_EQ(measured.counting.calls[kBackdrop], 1);
}

TEST(CorrectionBuilderCache, AMeasurementKeyIsTheNormalKeyWithATrailingZeroByte) {
    Fixture f;
    f.builder->build(allOn(), false);
    // Copied out as a string, because the next build replaces the heal result that holds it.
    const std::string normal = f.builder->healResult()->key;
    f.builder->build(allOn(), true);
    // The one-character string is built by length, since a plain literal holding a zero byte would
    // append nothing.
    EXPECT_EQ(f.builder->healResult()->key, normal + std::string(1, '\0'));
    // Alternating the two kinds rebuilds the heal result every time.
    f.counting.calls = {};
    f.builder->build(allOn(), false);
    f.builder->build(allOn(), true);
    // The builder holds one heal result at a time. The last build before the count was a
    // measurement, so the normal build misses, and the measurement after it misses again.
    EXPECT_EQ(f.counting.calls[kHeal], 2);
}

TEST(CorrectionBuilderCache, ASpotsOriginChangesNoKey) {
    Fixture f;
    DavurodSettings s = allOn();
    s.heal.spots.push_back({0.25, 0.25, 0.02, false, settings::SpotOrigin::brush});
    f.builder->build(s, false);
    f.counting.calls = {};
    // The position, size and the other fields of the spot stay as they were, so any rebuild could
    // come only from the origin.
    s.heal.spots[0].origin = settings::SpotOrigin::review;
    f.builder->build(s, false);
    EXPECT_EQ(f.counting.calls[kHeal], 0);
    EXPECT_EQ(f.counting.calls[kMattify], 0);
}

TEST(CorrectionBuilderCache, FabricReceivesLabWithEveryEarlierDeltaAppliedIncludingTheNewVolume) {
    Fixture f;
    DavurodSettings s = allOn();
    s.mattify.sensitivity = 0.5;  // deltas: heal 1, mattify 5, dodge 5.4→5, tone 6, volume v (in 1/256)
    s.dodgeBurn.micro = 0.5;
    s.skinTone.evenness = 0.625;
    s.volume.highlights = 0.25;
    f.builder->build(s, false);
    // The sum for highlights 0.25 is 1 + 5 + 5 + 6 + 3 = 20, so L is 0.5 + 20/256 = 0.578125. For
    // highlights 1 the volume part is 9, the sum 26 and L 0.6015625. One missing delta moves L by
    // at least 1/256, about 0.004, far beyond the tolerance of 0.0001.
    auto expectedL = [](double volumeLevel) {
        return 0.5 + (1 + 5 + 5 + 6 + (std::round(volumeLevel * 8) + 1)) / 256.0;
    };
    ASSERT_EQ(f.counting.fabricInput.size(), 4u);
    EXPECT_NEAR(f.counting.fabricInput[0], expectedL(0.25), 1e-4);
    s.volume.highlights = 1;
    // Only volume and fabric run again here. The deltas of the earlier stages come from the cache,
    // so this also checks that cached deltas are still applied to the fabric input.
    f.builder->build(s, false);
    EXPECT_NEAR(f.counting.fabricInput[0], expectedL(1), 1e-4);
    EXPECT_NEAR(f.counting.fabricInput[1], 0.0625, 1e-4);
    EXPECT_NEAR(f.counting.fabricInput[2], 0.125, 1e-4);
}

TEST(CorrectionBuilderCache, AFeatureSwitchedOffByTheEngineChangesTheHealKeyAndTurnsItsToolOff) {
    Fixture f;
    f.builder->build(allOn(), false);
    EXPECT_TRUE(f.counting.volumeEnabled);
    f.engine->withRouteState([](engine::DavurodEngine::RouteState& state) {
        // This build overload is given no degradation, so the builder takes the engine's current
        // one. Changing it between two builds with equal settings isolates its effect on the key.
        state.degradation.disabled.insert(engine::DegradableFeature::volume);
        return 0;
    });
    f.counting.calls = {};
    f.builder->build(allOn(), false);
    EXPECT_EQ(f.counting.calls[kHeal], 1);
    EXPECT_FALSE(f.counting.volumeEnabled);
    // The name of the switched-off feature ends the heal key, and 6 is the length of "volume".
    // Because later stages depend on the heal result, a changed feature set rebuilds them all.
    EXPECT_EQ(f.counting.healKey.substr(f.counting.healKey.size() - 6), "volume");
}

TEST(CorrectionBuilderCache, ABuildFollowsTheDegradationItIsGivenNotTheEnginesLaterOne) {
    // The session reads the degradation once for a build and its compose pass; a feature the
    // engine switches off meanwhile must not reach this build.
    Fixture f;
    f.engine->withRouteState([](engine::DavurodEngine::RouteState& state) {
        state.degradation.disabled.insert(engine::DegradableFeature::volume);
        return 0;
    });
    // The engine already has volume switched off, yet the build is handed an empty degradation and
    // must follow that one, both in the switch the stage sees and in the key.
    f.builder->build(allOn(), engine::Degradation::none(), false);
    EXPECT_TRUE(f.counting.volumeEnabled);
    EXPECT_NE(f.counting.healKey.substr(f.counting.healKey.size() - 6), "volume");
    f.builder->build(allOn(), f.engine->degradation(), false);
    EXPECT_FALSE(f.counting.volumeEnabled);
}

TEST(CorrectionBuilderCache, ARowOfTheCallersTableRunsInItsPlaceAndFillsNoLayer) {
    Fixture f;
    CorrectionBuilder::StageOperations o = f.counting.operations();
    std::vector<std::string> order;
    for (StageRow& row : o.stages) {
        row.entry = [&order, name = std::string(row.name), entry = row.entry](StageContext& c, const Image& input,
                                                                              const DavurodSettings& s) {
            order.push_back(name);
            return entry(c, input, s);
        };
    }
    // The second field names the settings the row depends on, here those of fabric. The row gives
    // no delta, so it must change neither a layer nor the input of the stages after it.
    const StageRow extra{"extra", "fabric",
                         [&order](StageContext&, const Image&, const DavurodSettings&) -> std::optional<Image> {
                             order.push_back("extra");
                             return std::nullopt;
                         },
                         nullptr};
    // Index 2 lies behind mattify and dodge and burn. The place in the table sets both the running
    // order and which stages are rebuilt along with the row.
    o.stages.insert(o.stages.begin() + 2, extra);
    CorrectionBuilder builder(f.engine, plainAnalysis(), o);
    const WorkCorrections c = builder.build(allOn(), false);
    EXPECT_EQ(order, (std::vector<std::string>{"mattify", "dodge and burn", "extra", "skin tone", "volume", "fabric"}));
    EXPECT_EQ(builder.stages().size(), 6u);
    // The default highlights of 0.6 give (round(4.8) + 1)/256 = 6/256. The volume layer still
    // finds its own stage although the inserted row has shifted its index by one.
    EXPECT_NEAR(pixel(*f.engine, c.volume)[0], (std::round(0.6 * 8) + 1) / 256, 1e-6);
    // A change to its settings field rebuilds it and the stages after it only.
    order.clear();
    DavurodSettings s = allOn();
    // Fabric runs last, but the extra row depends on the same settings and sits third, so the
    // rebuild starts there and takes skin tone and volume with it, although their own settings are
    // unchanged.
    s.fabric.scale = 0.9;
    builder.build(s, false);
    EXPECT_EQ(order, (std::vector<std::string>{"extra", "skin tone", "volume", "fabric"}));
}

TEST(CorrectionBuilderLayers, TheLayersComeFromTheStagesAndTheAnalysis) {
    Fixture f;
    DavurodSettings s = allOn();
    // With the body included the skin layer is the full 0.75 of the analysis; without it a later
    // test expects half.
    s.heal.bodyToo = true;
    const WorkCorrections c = f.builder->build(s, false);
    const auto& e = *f.engine;
    EXPECT_NEAR(pixel(e, c.heal)[0], 1.0 / 256, 1e-6);
    EXPECT_NEAR(pixel(e, c.volume)[0], (std::round(0.6 * 8) + 1) / 256, 1e-6);
    EXPECT_EQ(c.maxDonor, 7);
    EXPECT_EQ(c.stats.blemishCount, 3);
    EXPECT_FLOAT_EQ(c.backdropTau, 0.2f);
    // The eye masks fade toward their outlines; an even mask has no outline, and is taken
    // times itself (the mask times its own blur).
    const std::vector<float> regions = pixel(e, c.regions);
    ASSERT_EQ(regions.size(), 4u);
    EXPECT_NEAR(regions[0], 0.25 * 0.25, 1e-3);
    EXPECT_NEAR(regions[1], 0.5 * 0.5, 1e-3);
    // The third channel is passed on as it is, hence the exact comparison, while the first two go
    // through a blur and need a tolerance.
    EXPECT_EQ(regions[2], 0.75f);
    EXPECT_EQ(regions[3], 1);
    EXPECT_EQ(pixel(e, c.skin)[0], 0.75f);
    ASSERT_TRUE(c.powder);
    EXPECT_EQ(c.regions.extent(), kRect);
}

// The eye masks reach the compose pass faded toward their outlines, so whitening a sclera does
// not steepen its edge with the lid: a wide sclera keeps its middle whole, a thin one (a small
// eye, all outline) is taken more gently, and nothing spreads past the mask.
TEST(CorrectionBuilderLayers, TheEyeMasksFadeTowardTheirOutlines) {
    const auto engine = engine::test::makeFixtureEngine();
    const engine::ImageOps ops(*engine);
    constexpr int w = 32, h = 32;
    std::vector<float> eyes(std::size_t(w) * h * 4, 0);
    auto band = [&](int bottom, int rows) {  // the pixels' rows run from the top, y up
        for (int y = bottom; y < bottom + rows; ++y)
            for (int x = 4; x < 28; ++x) {
                // The float array starts at the top row and y counts from the bottom, so the row
                // is flipped: y = 2, x = 4 is row 29 and begins at float (29 * 32 + 4) * 4 = 3728.
                float* p = &eyes[(std::size_t(h - 1 - y) * w + x) * 4];
                p[0] = p[1] = 1, p[3] = 1;
            }
    };
    band(2, 14);  // wide: y 2 to 15
    band(24, 2);  // thin: y 24 and 25
    analysis::PhotoAnalysis a = plainAnalysis();
    // The work size has to follow the eye image, since the plain analysis describes a 24 × 16
    // picture.
    a.workSize = {w, h};
    a.eyes = Image::fromRGBAf(eyes, w, h);
    const Image regions = packedRegions(ops, a, engine::ImageOps::transparentImage(Rect(0, 0, w, h)));
    auto at = [&](int x, int y) { return engine->readFloatRegions({{regions, Rect(x, y, 1, 1)}}).at(0); };
    // Three places in the bands: well inside the wide one, on its first column, and in the thin
    // one, which is two rows high. A blur takes a straight edge to about half, and half times a
    // mask of 1 falls within the 0.25 to 0.75 asked of the rim.
    const float middle = at(16, 8)[0], rim = at(4, 8)[0], thin = at(16, 24)[0];
    EXPECT_NEAR(middle, 1, 0.01);
    EXPECT_NEAR(at(16, 8)[1], 1, 0.01);  // the iris alike
    EXPECT_LT(rim, 0.75f);
    EXPECT_GT(rim, 0.25f);
    EXPECT_LT(thin, 0.75f);
    EXPECT_GT(thin, 0.2f);
    // Two pixels left of the wide band, and below in the gap between the bands. The blur may reach
    // there, but it is multiplied by a mask of 0, so the result is exactly 0 and needs no
    // tolerance.
    EXPECT_EQ(at(2, 8)[0], 0);
    EXPECT_EQ(at(16, 20)[0], 0);
}

TEST(CorrectionBuilderLayers, ToolsOffGiveClearLayersAndNoPowder) {
    Fixture f;
    DavurodSettings s = allOn();
    s.backdrop.enabled = s.powder.enabled = s.mattify.enabled = false;
    const WorkCorrections c = f.builder->build(s, false);
    EXPECT_FLOAT_EQ(c.backdropTau, 0.01f);
    EXPECT_EQ(pixel(*f.engine, c.regions)[3], 0);
    EXPECT_EQ(pixel(*f.engine, c.backdrop), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(*f.engine, c.shine), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_FALSE(c.powder);
    EXPECT_EQ(c.stats.shineCoverage, 0);
}

TEST(CorrectionBuilderLayers, HealingWithNothingToHealNeverCallsTheHealStage) {
    // No person and no manual spots: the heal tool is on, but it has nothing to work on. The
    // result must equal that of no healing at all, with default statistics and no decisions.
    Fixture f(plainAnalysis(false));
    const WorkCorrections c = f.builder->build(allOn(), false);
    EXPECT_EQ(f.counting.calls[kHeal], 0);
    EXPECT_EQ(c.maxDonor, 0);
    EXPECT_EQ(c.stats, CorrectionStats{});
    EXPECT_TRUE(c.decisions.empty());
    EXPECT_EQ(pixel(*f.engine, c.heal), (std::vector<float>{0, 0, 0, 0}));
    // A manual spot is reason enough.
    DavurodSettings s = allOn();
    s.heal.spots.push_back({0.5, 0.5, 0.01, false, std::nullopt});
    f.builder->build(s, false);
    EXPECT_EQ(f.counting.calls[kHeal], 1);
}

TEST(CorrectionBuilderLayers, TheSkinLayerKeepsToTheFacesWhenTheBodyIsLeftOut) {
    analysis::PhotoAnalysis a = plainAnalysis();
    // One default face is enough to make the picture one with faces; the skin value then drops
    // from 0.75 to 0.375.
    a.workFaces.push_back({});
    Fixture f(a);
    DavurodSettings s = allOn();
    s.heal.bodyToo = false;
    EXPECT_EQ(pixel(*f.engine, f.builder->build(s, false).skin)[0], 0.375f);
}

// ---- Shine read-back.

std::shared_ptr<engine::AlignedBitmap> floats(const std::vector<float>& values) {
    // Four floats make one pixel of 16 bytes, so the list has to hold a multiple of four values;
    // eight values give a bitmap two pixels wide.
    auto bitmap = engine::AlignedBitmap::make(int(values.size() / 4), 1, 16);
    std::memcpy(bitmap->base(), values.data(), values.size() * sizeof(float));
    return bitmap;
}

struct ShineCase {
    std::vector<float> read;
    float coverage;
};

// The first case gives 0.25 / 0.5 = 0.5. The second would give a huge ratio, and reports 0 because
// of its tiny denominator. The third begins with the same four floats as the first, so its 0 can
// come only from the length check.
TEST(CorrectionBuilderShine, CoverageIsTheFirstReadFloatOverTheSecond) {
    const std::vector<ShineCase> cases = {
        {{0.25f, 0.5f, 0, 0}, 0.5f},
        {{0.25f, 0.00001f, 0, 0}, 0},                 // a denominator of 0.00001 or less
        {{0.25f, 0.5f, 0, 0, 0.25f, 0.5f, 0, 0}, 0},  // not exactly four floats
    };
    for (const auto& c : cases) {
        Fixture f;
        const Image map = constant(0.75f, 0, 0, 1);
        f.counting.onMattify = [&](CorrectionBuilder& b) {
            // Plants a read that is already complete: the bitmap is there and no render task is
            // left to wait for.
            b.shine().read.emplace(floats(c.read), std::nullopt);
            b.shine().map = map;
        };
        const WorkCorrections w = f.builder->build(allOn(), false);
        EXPECT_FLOAT_EQ(w.stats.shineCoverage, c.coverage);
        EXPECT_EQ(w.shine, map);
        // Reused: the last coverage is reported again without a read.
        f.counting.onMattify = nullptr;
        // With equal settings the mattify stage is not run again, so no new read is planted and
        // the coverage has to come from what the first build kept.
        EXPECT_FLOAT_EQ(f.builder->build(allOn(), false).stats.shineCoverage, c.coverage);
    }
}

TEST(CorrectionBuilderShine, AFailedReadEmptiesTheStagesAndThrowsItsOwnError) {
    Fixture f;
    f.counting.onMattify = [](CorrectionBuilder& b) {
        // A read in flight whose render failed: its wait keeps the error.
        b.shine().read.emplace(nullptr,
                               imaging::RenderTask(std::make_exception_ptr(engine::EngineError::textureAllocation())));
    };
    // The inner handler checks the kind and throws the error on, so one statement tests both that
    // the build fails and that the error is the read's own.
    EXPECT_THROW(
        try { f.builder->build(allOn(), false); } catch (const engine::EngineError& e) {
            EXPECT_EQ(e.kind(), engine::EngineError::Kind::textureAllocation);
            throw;
        },
        engine::EngineError);
    // All stages go, not just mattify: they finished, but the coverage belonging to them never
    // arrived, and keeping them would let the next build reuse a shine result that has none. The
    // heal result does not depend on the read and stays.
    EXPECT_TRUE(f.builder->stages().empty());
    EXPECT_TRUE(f.builder->healResult());
    f.counting.onMattify = nullptr;
    f.counting.calls = {};
    f.builder->build(allOn(), false);
    // The backdrop count is 0 because the failed build had already made and cached it before the
    // read's error came out.
    EXPECT_EQ(f.counting.calls, (std::array<int, kOps>{0, 1, 1, 1, 1, 1, 0, 1}));
}

// ---- Failures.

// Whether another thread can take the builder's lock within a few seconds.
bool lockIsFree(const CorrectionBuilder& builder) {
    // Asking for the stages takes the builder's lock. The question comes from a second thread,
    // because the one that ran the failed build could not tell whether it still held the lock.
    auto done = std::async(std::launch::async, [&] { return builder.stages().size(); });
    return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

TEST(CorrectionBuilderFailure, AThrowingStageKeepsTheStagesBeforeItAndReleasesTheLock) {
    for (int failing : {kMattify, kDodge, kTone, kVolume, kFabric}) {
        SCOPED_TRACE(failing);
        Fixture f;
        f.counting.beforeStage = [failing](int op) {
            if (op == failing) throw std::runtime_error("stage failed");
        };
        EXPECT_THROW(f.builder->build(allOn(), false), std::runtime_error);
        ASSERT_TRUE(lockIsFree(*f.builder));
        // If dodge and burn fails, kDodge - kMattify = 1 stage remains, the mattify one. The
        // failed stage leaves no entry of its own.
        EXPECT_EQ(f.builder->stages().size(), std::size_t(failing - kMattify));
        f.counting.beforeStage = nullptr;
        f.counting.calls = {};
        f.builder->build(allOn(), false);
        // The next build starts at the stage that failed and runs it and all behind it once; the
        // heal result was finished earlier and is reused.
        for (int op = kMattify; op <= kFabric; ++op) EXPECT_EQ(f.counting.calls[op], op >= failing ? 1 : 0) << op;
        EXPECT_EQ(f.counting.calls[kHeal], 0);
    }
}

TEST(CorrectionBuilderFailure, AThrowingHealStageKeepsTheOldHealResultAndStages) {
    Fixture f;
    f.builder->build(allOn(), false);
    const std::string key = f.builder->healResult()->key;
    f.counting.beforeStage = [](int op) {
        if (op == kHeal) throw engine::EngineError::renderFailed();
    };
    DavurodSettings s = allOn();
    // A new heal key forces the heal stage to run, and it throws. The old result must still be in
    // place then, so the builder may replace it only once the new one exists.
    s.heal.sensitivity = 0.2;
    EXPECT_THROW(f.builder->build(s, false), engine::EngineError);
    ASSERT_TRUE(lockIsFree(*f.builder));
    EXPECT_EQ(f.builder->healResult()->key, key);
    EXPECT_EQ(f.builder->stages().size(), 5u);
}

// What a measurement build left serves no build that composes: it is gone before that build's
// heal renders, so the two builds' images are never all held at once.
TEST(CorrectionBuilderRelease, AMeasurementBuildsResultsAreGoneBeforeTheNextBuildHeals) {
    Fixture f;
    // Weak pointers watch the images without keeping them alive, so any that survive are held by
    // something other than this list.
    std::vector<std::weak_ptr<const imaging::detail::Node>> measured;
    {
        // The block ends the life of the returned corrections, which hold the same images. Without
        // it they would count as alive during the next heal whatever the builder did.
        const auto corrections = f.builder->build(allOn(), true);
        measured.push_back(f.builder->healResult()->delta.nodePtr());
        for (const auto& stage : f.builder->stages())
            if (stage.delta) measured.push_back(stage.delta->nodePtr());
    }
    // At least the heal delta and one stage delta must be watched, or the count of zero below
    // would prove nothing.
    ASSERT_GE(measured.size(), 2u);
    std::size_t aliveWhenHealing = 0;
    f.counting.beforeStage = [&](int op) {
        if (op != kHeal) return;
        for (const auto& image : measured) aliveWhenHealing += image.expired() ? 0 : 1;
    };
    f.builder->build(allOn(), false);
    EXPECT_EQ(f.counting.calls[kHeal], 2);
    EXPECT_EQ(aliveWhenHealing, 0u);
    EXPECT_EQ(f.builder->stages().size(), 5u);
}

// A build that composes keeps its results through the next one's heal, which may still throw.
TEST(CorrectionBuilderRelease, AComposedBuildsResultsStayThroughTheNextBuildsHeal) {
    Fixture f;
    // The returned corrections are dropped at once, so the builder's cache is what keeps the heal
    // image alive afterwards.
    f.builder->build(allOn(), false);
    const std::weak_ptr<const imaging::detail::Node> heal = f.builder->healResult()->delta.nodePtr();
    bool aliveWhenHealing = false;
    f.counting.beforeStage = [&](int op) {
        if (op == kHeal) aliveWhenHealing = !heal.expired();
    };
    DavurodSettings s = allOn();
    s.heal.sensitivity = 0.2;
    f.builder->build(s, false);
    EXPECT_TRUE(aliveWhenHealing);
}

TEST(CorrectionBuilderFailure, AFailingApplyDeltaGivesTheStagesAnEmptyInputAndTheBuildGoesOn) {
    auto faults = std::make_shared<engine::EngineFaults>();
    faults->failApply("zr_apply_delta");
    Fixture f(plainAnalysis(), faults);
    auto kernelFaults = std::make_shared<engine::KernelFaults>();
    // Kernel failures are collected while this scope lives, so it has to be open before the build
    // starts.
    engine::KernelFaults::Scope scope(kernelFaults);
    f.builder->build(allOn(), false);
    // Zeros instead of the Lab values show that the stage received an empty picture. The build
    // itself does not throw; the failure is told through the collected names, where the kernel
    // appears once.
    EXPECT_EQ(f.counting.fabricInput, (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(kernelFaults->names(), (std::vector<std::string>{"zr_apply_delta"}));
    EXPECT_EQ(f.builder->stages().size(), 5u);
}

TEST(CorrectionBuilderFailure, AFailingMaterialisationKeepsTheStagesBeforeIt) {
    auto faults = std::make_shared<engine::EngineFaults>();
    Fixture f(plainAnalysis(), faults);
    // Armed after the fixture is built, so the count starts with the renders of the build itself.
    faults->failRenders(2);  // the first render is the mattify delta's, the second dodge and burn's
    EXPECT_THROW(f.builder->build(allOn(), false), engine::EngineError);
    ASSERT_TRUE(lockIsFree(*f.builder));
    EXPECT_EQ(f.builder->stages().size(), 1u);
    faults->clear();
    f.counting.calls = {};
    f.builder->build(allOn(), false);
    // The backdrop was never reached by the failed build.
    EXPECT_EQ(f.counting.calls, (std::array<int, kOps>{0, 0, 1, 1, 1, 1, 1, 1}));
}

// ---- Cancellation.

// Every layer at one pixel, and what else a build gives.
std::vector<std::vector<float>> layerPixels(const engine::DavurodEngine& e, const WorkCorrections& c) {
    std::vector<std::vector<float>> out;
    for (const Image* layer : {&c.heal, &c.healMap, &c.matte, &c.dodgeBurn, &c.skinTone, &c.volume, &c.fabric, &c.skin,
                               &c.shine, &c.regions, &c.backdrop}) {
        out.push_back(pixel(e, *layer));
    }
    // A missing powder layer shortens the list, so two builds that differ in having one compare as
    // unequal even if all other layers agree.
    if (c.powder) out.push_back(pixel(e, *c.powder));
    out.push_back({float(c.maxDonor), c.backdropTau, float(c.stats.blemishCount), float(c.decisions.size())});
    return out;
}

TEST(CorrectionBuilderCancellation, AStopDuringAStageEndsTheBuildBeforeTheNextAndTheNextBuildEqualsAnUncancelledOne) {
    for (int stopped : {kHeal, kMattify, kDodge, kTone, kVolume, kFabric}) {
        SCOPED_TRACE(stopped);
        Fixture f;
        std::stop_source stop;
        std::promise<void> reached;
        std::future<void> reachedFuture = reached.get_future();
        // Another thread asks for the stop once the stage runs; the stage returns only after it did.
        std::thread canceller([&] {
            reachedFuture.wait();
            stop.request_stop();
        });
        std::vector<int> order;
        f.counting.beforeStage = [&](int op) {
            order.push_back(op);
            if (op != stopped) return;
            // Setting the promise wakes the other thread, and joining it makes sure the stop has
            // been requested before the stage returns. The builder's next check is then certain to
            // see it, with no dependence on timing.
            reached.set_value();
            canceller.join();
        };
        EXPECT_THROW(f.builder->build(allOn(), false, stop.get_token()), platform::CancellationError);
        if (canceller.joinable()) canceller.join();
        std::vector<int> expected;
        for (int op = kHeal; op <= stopped; ++op) expected.push_back(op);
        EXPECT_EQ(order, expected);
        // Holds even when the stop comes during fabric, the last stage: the builder checks again
        // before it goes on to the backdrop and powder.
        EXPECT_EQ(f.counting.calls[kBackdrop] + f.counting.calls[kPowder], 0);
        ASSERT_TRUE(lockIsFree(*f.builder));
        // The stages that finished stay cached; the next build runs only the rest.
        EXPECT_EQ(f.builder->stages().size(), std::size_t(stopped - kHeal));
        f.counting.beforeStage = nullptr;
        f.counting.calls = {};
        const WorkCorrections resumed = f.builder->build(allOn(), false);
        for (int op = kHeal; op <= kFabric; ++op) EXPECT_EQ(f.counting.calls[op], op > stopped ? 1 : 0) << op;

        Fixture plain;
        const WorkCorrections uncancelled = plain.builder->build(allOn(), false);
        EXPECT_EQ(layerPixels(*f.engine, resumed), layerPixels(*plain.engine, uncancelled));
        EXPECT_EQ(f.builder->healResult()->key, plain.builder->healResult()->key);
    }
}

// Released: no heal result or stage is left, and the next build runs the stages a new builder
// (`plain`, built once) runs and gives its layers; then it keeps its own.
void expectReleasedToANewBuilder(Fixture& f, const Fixture& plain, const WorkCorrections& expected) {
    EXPECT_FALSE(f.builder->healResult());
    EXPECT_TRUE(f.builder->stages().empty());
    f.counting.calls = {};
    const WorkCorrections rebuilt = f.builder->build(allOn(), false);
    EXPECT_EQ(f.counting.calls, plain.counting.calls);
    EXPECT_EQ(layerPixels(*f.engine, rebuilt), layerPixels(*plain.engine, expected));
    ASSERT_TRUE(f.builder->healResult());
    EXPECT_EQ(f.builder->healResult()->key, plain.builder->healResult()->key);
}

// Released caches cost only time: the next build runs the stages a new builder runs and gives its
// layers, whichever part was kept.
TEST(CorrectionBuilderRelease, TheNextBuildEqualsANewBuildersBuild) {
    using Release = CorrectionBuilder::Release;
    Fixture plain;
    const WorkCorrections expected = plain.builder->build(allOn(), false);
    for (Release what : {Release::everything, Release::allButHealCaches, Release::allButAnalysisCaches}) {
        SCOPED_TRACE(int(what));
        Fixture f;
        DavurodSettings measured = allOn();
        // The build to be released uses another sensitivity and the measurement kind, so it fills
        // the caches with results that are wrong for the build that follows.
        measured.heal.sensitivity = 0.2;
        f.builder->build(measured, true);
        f.builder->releaseCaches(what);
        expectReleasedToANewBuilder(f, plain, expected);
    }
}

// A builder put aside lets go of its caches without the caller waiting for a build under way: at
// once when idle, else as that build ends; the next build is then a new builder's.
TEST(CorrectionBuilderRelease, PutAsideReleasesAtOnceOrAsTheBuildUnderWayEnds) {
    Fixture plain;
    const WorkCorrections expected = plain.builder->build(allOn(), false);
    for (const bool duringABuild : {false, true}) {
        SCOPED_TRACE(duringABuild ? "during a build" : "idle");
        Fixture f;
        DavurodSettings first = allOn();
        first.heal.sensitivity = 0.2;
        f.builder->build(first, false);
        ASSERT_TRUE(f.builder->healResult());
        if (!duringABuild) {
            f.builder->releaseCachesWhenIdle();
        } else {
            // The build signals that it has reached the mattify stage and then waits there, so the
            // release is asked for while a build is certainly under way.
            std::promise<void> entered, resume;
            std::shared_future<void> resumed = resume.get_future().share();
            f.counting.beforeStage = [&](int op) {
                if (op != kMattify) return;
                entered.set_value();
                resumed.wait();
            };
            DavurodSettings other = first;
            // Changing mattify makes that stage run again, which is what brings the build to the
            // waiting hook; with equal settings it would pass straight through.
            other.mattify.sensitivity = 0.9;
            std::thread build([&] { f.builder->build(other, false); });
            entered.get_future().wait();
            // Asked on a separate thread so that this one can time the call and still let the
            // build go on if the call blocks.
            auto asked = std::async(std::launch::async, [&] { f.builder->releaseCachesWhenIdle(); });
            const bool waited = asked.wait_for(std::chrono::seconds(5)) == std::future_status::timeout;
            // The build is resumed and both threads are finished before the outcome is checked, so
            // a failed expectation does not leave a thread waiting on the promise.
            resume.set_value();
            build.join();
            asked.wait();
            // Cleared before the next build, which runs mattify again and would otherwise set the
            // promise a second time, and that throws.
            f.counting.beforeStage = nullptr;
            EXPECT_FALSE(waited) << "the caller waited for the build";
        }
        expectReleasedToANewBuilder(f, plain, expected);
    }
}

TEST(CorrectionBuilderCancellation, AStoppedTokenRunsNoStage) {
    Fixture f;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(f.builder->build(allOn(), false, stop.get_token()), platform::CancellationError);
    // The token is checked before heal as well as between stages, so a stop that came before the
    // build costs no work and leaves no result.
    EXPECT_EQ(f.counting.calls, (std::array<int, kOps>{}));
    EXPECT_FALSE(f.builder->healResult());
}

}  // namespace
}  // namespace zr::corrections
