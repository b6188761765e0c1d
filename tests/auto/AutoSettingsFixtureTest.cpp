// Automatic settings of the fixture portraits, analysed at the pinned working size with the
// program's detector and kernels and measured on a builder of the program's stages.
//
// The eye, teeth and face pins depend only on the analysis (faces, skin, eyes, teeth and mouth
// masks) and on the measurement's own kernels. The stage measures are printed with each
// portrait's line; the shine read of the mattify stage and the skin-tone layer are pinned on
// the astronaut. The healed coverage is not pinned: the heal detector is still being tuned on
// planted marks, and on these unplanted portraits it finds little or nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "analysis/AnalysisTestImages.h"
#include "VisionTestImages.h"
#include "analysis/PhotoAnalysis.h"
#include "auto/AutoSettings.h"
#include "corrections/CorrectionBuilder.h"
#include "engine/DavurodEngine.h"
#include "engine/loading/LoadedImage.h"
#include "support/FixtureEngine.h"

namespace zr::analysis {
namespace {

using settings::DavurodSettings;
using settings::DavurodTool;

const std::filesystem::path kPortraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";

// Measurement builds straight on a builder of the program's stages, without a ladder.
class BuilderSource final : public MeasurementSource {
public:
    BuilderSource(std::shared_ptr<engine::DavurodEngine> engine, PhotoAnalysis analysis)
        : engine_(std::move(engine)), analysis_(std::make_shared<const PhotoAnalysis>(std::move(analysis))) {}

    std::shared_ptr<const PhotoAnalysis> analysis() const override { return analysis_; }
    const engine::DavurodEngine& engine() const override { return *engine_; }
    Build buildForMeasurement(const DavurodSettings& settings) override {
        ++builds;
        if (!builder_) builder_ = std::make_unique<corrections::CorrectionBuilder>(engine_, *analysis_);
        return {builder_->build(settings, true), analysis_};
    }
    int builds = 0;

private:
    std::shared_ptr<engine::DavurodEngine> engine_;
    std::shared_ptr<const PhotoAnalysis> analysis_;
    std::unique_ptr<corrections::CorrectionBuilder> builder_;
};

struct Measured {
    AutoMetrics metrics;
    DavurodSettings settings;
    int builds = 0;
};

Measured measure(const engine::LoadedImage& loaded, const std::string& name) {
    auto engine = engine::test::makeFixtureEngine();
    BuilderSource source(engine, PhotoAnalysis::init(loaded, *engine, 1));
    Measured r;
    r.metrics = measureAuto(source);
    r.settings = automaticSettings(r.metrics, DavurodSettings::defaults());
    r.builds = source.builds;
    const AutoMetrics& m = r.metrics;
    std::printf(
        "%s: faces=%d fraction=%.4f skin=%.4f blemish=%.5f texture=%.5f shine=%.4f toneRed=%.4f "
        "toneLift=%.4f teeth=%d yellow=%.4f eyes=%d scleraRed=%.4f frame=%d\n",
        name.c_str(), m.faceCount, double(m.faceFraction), double(m.skinCoverage), double(m.blemishDensity),
        double(m.textureRMS), double(m.shineCoverage), double(m.toneRed), double(m.toneLift), int(m.teethVisible),
        double(m.teethYellow), int(m.eyesVisible), double(m.scleraRed), int(m.skinFrame));
    return r;
}

Measured measureFile(const std::string& file) { return measure(engine::LoadedImage::load(kPortraits / file), file); }

TEST(AutoSettingsFixture, CoffeeHasNothingToRetouchAndBuildsNothing) {
    const Measured r = measureFile("coffee.png");
    EXPECT_EQ(r.builds, 0);
    EXPECT_EQ(r.metrics, AutoMetrics{});
    for (DavurodTool tool : settings::allCases<DavurodTool>())
        EXPECT_FALSE(r.settings.isToolActive(tool)) << settings::rawValue(tool);
    EXPECT_FALSE(r.settings.powder.enabled);
    EXPECT_FALSE(r.settings.hasEffect());
}

TEST(AutoSettingsFixture, AstronautShowsTeethAndEyeWhites) {
    const Measured r = measureFile("astronaut_2048.jpg");
    EXPECT_EQ(r.builds, 1);
    EXPECT_EQ(r.metrics.faceCount, 1);
    EXPECT_TRUE(r.metrics.teethVisible);
    EXPECT_TRUE(r.metrics.eyesVisible);
    EXPECT_TRUE(r.settings.eyeWhites.enabled);
    EXPECT_TRUE(r.settings.eyeBrilliance.enabled);
    EXPECT_TRUE(r.settings.teeth.enabled);
    EXPECT_GT(r.metrics.faceFraction, 0.08f);
    EXPECT_GT(r.settings.dodgeBurn.large, 0.3);
    EXPECT_GT(r.settings.dodgeBurn.underEyes, 0.3);
    EXPECT_TRUE(r.settings.heal.enabled);
    EXPECT_TRUE(r.settings.powder.enabled);
    // The forehead's shine and the cheeks' redness reach the settings.
    EXPECT_GT(r.metrics.shineCoverage, 0.01f);
    EXPECT_GT(r.settings.mattify.keepGlow, 0.0);
    EXPECT_LT(r.settings.mattify.keepGlow, 0.5);
    EXPECT_GT(r.metrics.toneRed, 0.002f);
    EXPECT_GT(r.settings.skinTone.redness, 0.35);
    EXPECT_GT(r.settings.skinTone.amount, 0.6);
    EXPECT_EQ(r.settings.look, DavurodSettings::defaults().look);
}

TEST(AutoSettingsFixture, GraceHopperKeepsHerMouthClosed) {
    const Measured r = measureFile("grace_hopper.jpg");
    EXPECT_EQ(r.metrics.faceCount, 1);
    EXPECT_FALSE(r.metrics.teethVisible);
    EXPECT_FALSE(r.settings.teeth.enabled);
}

// The astronaut scaled down onto a large backdrop: a full-length framing whose face is about
// 0.04 of the shorter side, yet wide enough to be found.
TEST(AutoSettingsFixture, FullLengthFramingKeepsTheFaceToolsSmall) {
    using namespace vision::test;
    const Picture portrait = loadPicture(kPortraits / "astronaut_2048.jpg");
    const Picture small = scaled(portrait, 0.16);
    Picture frame = canvas(2000, 1500, 118, 124, 131);
    paste(frame, small, 800, 640);
    savePng(frame, overlayFolder() / "auto_full_length.png");
    engine::LoadedImage loaded;
    loaded.image = test::photoImage(frame);
    loaded.pixelSize = {double(frame.width), double(frame.height)};
    const Measured r = measure(loaded, "full length");

    ASSERT_EQ(r.metrics.faceCount, 1);
    EXPECT_NEAR(r.metrics.faceFraction, 0.04f, 0.01f);
    EXPECT_GE(r.metrics.faceFraction * 1500, 48.0f);
    EXPECT_FALSE(r.settings.eyeBrilliance.enabled);
    EXPECT_EQ(r.settings.dodgeBurn.large, 0.3);
    EXPECT_EQ(r.settings.dodgeBurn.underEyes, 0.3);
}

}  // namespace
}  // namespace zr::analysis
