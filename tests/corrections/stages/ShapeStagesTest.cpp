// The volume, fabric and backdrop stages on small plain analyses: when they run, which masks
// the volume stage keeps per body choice, and the backdrop's threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "corrections/CorrectionBuilder.h"
#include "corrections/stages/VolumeCaches.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/EngineFaults.h"
#include "engine/KernelFaults.h"
#include "support/FixtureEngine.h"

namespace zr::corrections {
namespace {

using imaging::Image;
using imaging::Rect;

constexpr int kW = 32, kH = 24;
const Rect kRect(0, 0, kW, kH);

Image constant(float r, float g, float b, float a) { return Image::constant(r, g, b, a).cropped(kRect); }

// A plain 32 × 24 analysis: skin 0.75, face zone 0.5, and the person guide given.
analysis::PhotoAnalysis plainAnalysis(bool withFace, bool hasPerson, float person = 1) {
    analysis::PhotoAnalysis a;
    a.fullSize = a.workSize = {kW, kH};
    a.workScale = 1;
    a.faceScale = 10;
    a.textureSigma = 0.8;
    if (withFace) a.faces.emplace_back();
    a.lab = constant(0.6f, 0.05f, 0.06f, 1);
    a.maps = constant(0.75f, 0.5f, 0, person);
    a.zones = constant(0, 0, 0, 0.5f);
    a.eyes = constant(0, 0, 0, 0);
    a.hasPerson = hasPerson;
    a.skin.energy = 0.01f;
    return a;
}

float at(const engine::DavurodEngine& engine, const Image& image, int channel = 0) {
    return engine.readFloatRegions({{image, Rect(10, 10, 1, 1)}}).at(0).at(std::size_t(channel));
}

settings::VolumeSettings volumeOn(double amount = 1, bool bodyToo = false) {
    settings::VolumeSettings v;
    v.enabled = true;
    v.amount = amount;
    v.bodyToo = bodyToo;
    return v;
}

TEST(VolumeStage, RunsOnlyOnFacesWithAnAmountAboveATenthOfAPercent) {
    auto engine = engine::test::makeFixtureEngine();
    struct Case {
        const char* what;
        bool withFace;
        settings::VolumeSettings settings;
        bool runs;
    };
    settings::VolumeSettings off = volumeOn();
    off.enabled = false;
    const std::vector<Case> cases = {
        {"no face", false, volumeOn(), false},
        {"no face, body too", false, volumeOn(1, true), false},
        {"switched off", true, off, false},
        {"amount 0.001", true, volumeOn(0.001), false},
        {"amount 0.0011", true, volumeOn(0.0011), true},
        {"a face", true, volumeOn(), true},
    };
    for (const auto& c : cases) {
        CorrectionBuilder builder(engine, plainAnalysis(c.withFace, true));
        const auto delta = builder.buildVolume(builder.analysis().lab, c.settings);
        EXPECT_EQ(delta.has_value(), c.runs) << c.what;
        // Plain light has no relief to add.
        if (delta) {
            EXPECT_NEAR(at(*engine, *delta), 0, 1e-4f) << c.what;
        }
    }
}

TEST(VolumeStage, KeepsOneSetOfMasksPerBodyChoice) {
    auto engine = engine::test::makeFixtureEngine();
    CorrectionBuilder builder(engine, plainAnalysis(true, true));
    const auto* faces = &builder.volumeWeights(false);
    // The faces only: skin times the face zone; with the body, the skin alone.
    EXPECT_NEAR(at(*engine, faces->weight), 0.375f, 1e-3f);
    EXPECT_NEAR(at(*engine, faces->smooth), 0.375f, 1e-3f);
    EXPECT_NEAR(at(*engine, faces->guarded), 0, 1e-6f);
    const auto* body = &builder.volumeWeights(true);
    EXPECT_NE(faces, body);
    EXPECT_NEAR(at(*engine, body->weight), 0.75f, 1e-3f);
    // Toggling back reuses the first set as it was made.
    EXPECT_EQ(&builder.volumeWeights(false), faces);
    EXPECT_EQ(builder.volumeCaches().weights[0]->weight.extent(), faces->weight.extent());
    ASSERT_TRUE(builder.buildVolume(builder.analysis().lab, volumeOn(1, true)).has_value());
    EXPECT_EQ(&builder.volumeWeights(true), body);
}

TEST(FabricStage, RunsOnlyWithAPersonAndAnAmountAboveATenthOfAPercent) {
    auto engine = engine::test::makeFixtureEngine();
    struct Case {
        const char* what;
        bool hasPerson, enabled;
        double amount;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"no person", false, true, 1, false},       {"switched off", true, false, 1, false},
        {"amount 0.001", true, true, 0.001, false}, {"amount 0.0011", true, true, 0.0011, true},
        {"a person", true, true, 1, true},
    };
    for (const auto& c : cases) {
        CorrectionBuilder builder(engine, plainAnalysis(true, c.hasPerson, 1));
        const auto delta = builder.buildFabric(builder.analysis().lab, c.enabled, c.amount, 0.5, 0.6);
        EXPECT_EQ(delta.has_value(), c.runs) << c.what;
        // Plain cloth has no creases.
        if (delta) {
            EXPECT_NEAR(at(*engine, *delta), 0, 1e-4f) << c.what;
        }
    }
}

TEST(BackdropStage, WithoutAPersonIsClearWithTheDefaultThreshold) {
    auto engine = engine::test::makeFixtureEngine();
    CorrectionBuilder builder(engine, plainAnalysis(true, false));
    const auto r = builder.buildBackdrop(settings::BackdropSettings{}, "key");
    EXPECT_EQ(r.key, "key");
    EXPECT_EQ(r.tau, 0.01f);
    EXPECT_EQ(r.mask.extent(), kRect);
    EXPECT_EQ(at(*engine, r.mask, 3), 0);
    EXPECT_EQ(at(*engine, r.color, 3), 0);
}

TEST(BackdropStage, ThresholdFollowsTheBackdropsTextureAndTheDustSetting) {
    auto engine = engine::test::makeFixtureEngine();
    // The person fills the frame: no backdrop, so the skin's energy alone (0.01) sets it.
    struct Case {
        double dust;
        float expected;
    };
    for (const Case c : {Case{1, 1.2f * 0.016f}, Case{0, 4 * 0.016f}, Case{0.5, 2.6f * 0.016f}}) {
        CorrectionBuilder builder(engine, plainAnalysis(true, true, 1));
        settings::BackdropSettings s;
        s.dust = c.dust;
        const auto r = builder.buildBackdrop(s, "k");
        EXPECT_NEAR(r.tau, c.expected, 1e-6f) << "dust " << c.dust;
        EXPECT_NEAR(at(*engine, r.mask), 0, 1e-6f);
    }
    // No person anywhere in the guide: the backdrop is the whole frame and its texture (0.5 of
    // the normalised energy, that is 0.5 × 4 × 0.01) sets the threshold.
    CorrectionBuilder builder(engine, plainAnalysis(true, true, 0));
    settings::BackdropSettings s;
    s.dust = 0.5;
    const auto r = builder.buildBackdrop(s, "k");
    EXPECT_NEAR(at(*engine, r.mask), 1, 1e-3f);
    EXPECT_NEAR(r.tau, 2.6f * 1.6f * 0.02f, 2e-3f * r.tau);
    // The colour is the backdrop's own, back in RGB.
    const auto rgb =
        engine->readFloatRegions({{builder.ops().fromLab(builder.analysis().lab), Rect(10, 10, 1, 1)}}).at(0);
    EXPECT_NEAR(at(*engine, r.color, 0), rgb[0], 2e-3f);
    // A tiny skin energy is held at the floor.
    analysis::PhotoAnalysis a = plainAnalysis(true, true, 1);
    a.skin.energy = 0.0001f;
    CorrectionBuilder quiet(engine, a);
    EXPECT_NEAR(quiet.buildBackdrop(s, "k").tau, 2.6f * 0.003f, 1e-6f);
}

// A kernel that yields nothing is noted and stands as the empty image; renders that fail to fix
// a mask or a band are dropped for the recipe. Neither stage throws.
TEST(ShapeStagesFailure, VolumeAndFabricGoOnPastFailedKernelsAndRenders) {
    for (const char* kernel : {"zr_pack4", "zr_volume", "zr_fabric_weight", "zr_edges", "zr_fabric_sq", "zr_fabric"}) {
        auto faults = std::make_shared<engine::EngineFaults>();
        faults->failApply(kernel);
        auto engine = engine::test::makeFixtureEngine({}, {}, faults);
        auto kernelFaults = std::make_shared<engine::KernelFaults>();
        engine::KernelFaults::Scope scope(kernelFaults);
        CorrectionBuilder builder(engine, plainAnalysis(true, true));
        const auto volume = builder.buildVolume(builder.analysis().lab, volumeOn());
        const auto fabric = builder.buildFabric(builder.analysis().lab, true, 1, 0.5, 0.6);
        ASSERT_TRUE(volume && fabric) << kernel;
        // The builder fixes each delta into a texture.
        EXPECT_NO_THROW(engine->materialize(*volume, imaging::PixelFormat::RGBA16F, true)) << kernel;
        EXPECT_NO_THROW(engine->materialize(*fabric, imaging::PixelFormat::RGBA16F, true)) << kernel;
        EXPECT_EQ(kernelFaults->names(), (std::vector<std::string>{kernel})) << kernel;
    }
    for (int nth = 1; nth <= 8; ++nth) {
        auto faults = std::make_shared<engine::EngineFaults>();
        auto engine = engine::test::makeFixtureEngine({}, {}, faults);
        CorrectionBuilder builder(engine, plainAnalysis(true, true));
        faults->failRenders(nth);
        std::optional<Image> volume, fabric;
        EXPECT_NO_THROW(volume = builder.buildVolume(builder.analysis().lab, volumeOn())) << nth;
        EXPECT_NO_THROW(fabric = builder.buildFabric(builder.analysis().lab, true, 1, 0.5, 0.6)) << nth;
        faults->clear();
        ASSERT_TRUE(volume && fabric) << nth;
        // The recipe gives the same result as the fixed masks would.
        EXPECT_NEAR(at(*engine, builder.volumeWeights(false).weight), 0.375f, 1e-3f) << nth;
        EXPECT_NEAR(at(*engine, *fabric), 0, 1e-4f) << nth;
    }
}

TEST(ShapeStagesFailure, BackdropThrowsAFailedRenderAndClearsAFailedWeight) {
    auto faults = std::make_shared<engine::EngineFaults>();
    auto engine = engine::test::makeFixtureEngine({}, {}, faults);
    CorrectionBuilder builder(engine, plainAnalysis(true, true, 0));
    faults->failRenders(1);
    EXPECT_THROW(builder.buildBackdrop(settings::BackdropSettings{}, "k"), engine::EngineError);
    faults->clear();
    faults->failApply("zr_backdrop_weight");
    const auto r = builder.buildBackdrop(settings::BackdropSettings{}, "k");
    EXPECT_EQ(r.mask.extent(), kRect);
    EXPECT_EQ(at(*engine, r.mask), 0);
    // No backdrop weighs in: the skin's energy alone.
    EXPECT_NEAR(r.tau, float(4 - 2.8 * settings::BackdropSettings{}.dust) * 0.016f, 1e-6f);
}

}  // namespace
}  // namespace zr::corrections
