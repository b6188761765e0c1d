// Measurement on small made-up analyses with the program's kernels: what is built and when,
// which analysis the measures follow, the tone weight, the eye-white and teeth measures and
// the diagnostics line; then the rules on values as they are read back.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "auto/AutoMeasurement.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/ImageOps.h"
#include "support/FixtureEngine.h"
#include "support/ScopedDiagnostics.h"

namespace zr::analysis {
namespace {

using imaging::Image;
using imaging::Rect;
using Pixel = std::array<float, 4>;

// An image of W × H pixels from a function of the pixel (x, y from the top left).
Image plane(int W, int H, const std::function<Pixel(int, int)>& f) {
    std::vector<float> v;
    v.reserve(std::size_t(W) * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Pixel p = f(x, y);
            v.insert(v.end(), p.begin(), p.end());
        }
    return Image::fromRGBAf(std::move(v), W, H);
}
Image constant(int W, int H, Pixel p) {
    return plane(W, H, [p](int, int) { return p; });
}
bool inBox(int x, int y, int x0, int y0, int size) { return x >= x0 && x < x0 + size && y >= y0 && y < y0 + size; }

// A plain analysis: skin everywhere (probability `skin`), face zone `faceZone`, Lab of light
// neutral skin, no eyes, teeth or mouth.
struct Made {
    int W = 64, H = 48;
    float skin = 1, faceZone = 1;
    int faces = 1;
    double faceWidth = 120;  // full pixels, on a 640 × 480 photograph
    bool person = false;

    std::shared_ptr<PhotoAnalysis> make() const {
        auto a = std::make_shared<PhotoAnalysis>();
        a->fullSize = {640, 480};
        a->workSize = {double(W), double(H)};
        a->workScale = W / 640.0;
        for (int i = 0; i < faces; ++i) {
            FaceGeometry f;
            f.bounds = Rect(100, 100, faceWidth - 10 * i, faceWidth);
            a->faces.push_back(f);
            a->workFaces.push_back(f.applyTransform(imaging::Affine::scale(a->workScale, a->workScale)));
        }
        a->hasPerson = person;
        a->lab = constant(W, H, {0.68f, 0.045f, 0.05f, 1});
        a->maps = constant(W, H, {skin, faceZone, 0, 1});
        a->zones = constant(W, H, {0, 0, 1, 0});
        a->eyes = constant(W, H, {0, 0, 0, 0});
        a->skin.meanL = 0.68f;
        a->skin.meanA = 0.045f;
        a->skin.meanB = 0.05f;
        a->textureRMS = 0.009f;
        return a;
    }
};

class FakeSource final : public MeasurementSource {
public:
    explicit FakeSource(std::shared_ptr<const PhotoAnalysis> current)
        : engine_(engine::test::makeFixtureEngine()), current_(current), built_(std::move(current)) {}

    std::shared_ptr<const PhotoAnalysis> analysis() const override { return current_; }
    const engine::DavurodEngine& engine() const override { return *engine_; }
    Build buildForMeasurement(const settings::DavurodSettings& settings) override {
        ++builds;
        lastSettings = settings;
        if (failure) std::rethrow_exception(failure);
        corrections::WorkCorrections c;
        const Rect rect(0, 0, built_->workSize.width, built_->workSize.height);
        c.skinTone =
            toneLayer ? toneLayer(int(rect.width), int(rect.height)) : engine::ImageOps::transparentImage(rect);
        c.stats = stats;
        return {c, built_};
    }

    double countingArea(const PhotoAnalysis& measured) const override {
        return counting ? *counting : MeasurementSource::countingArea(measured);
    }

    // What the build hands back: a re-analysis on the way gives another analysis than the current.
    void reanalyseDuringBuild(std::shared_ptr<const PhotoAnalysis> next) { built_ = std::move(next); }

    int builds = 0;
    settings::DavurodSettings lastSettings;
    std::exception_ptr failure;
    std::function<Image(int, int)> toneLayer;
    corrections::CorrectionStats stats;
    std::optional<double> counting;  // the working pixels counts are taken in; absent: the analysis's

private:
    std::shared_ptr<engine::DavurodEngine> engine_;
    std::shared_ptr<const PhotoAnalysis> current_, built_;
};

// A skin-tone layer lifting by 0.004 and taking 0.006 of redness out everywhere.
Image evenTone(int W, int H) { return constant(W, H, {0.004f, -0.006f, 0, 1}); }

TEST(AutoMeasurement, NothingToMeasureBuildsNothing) {
    Made m;
    m.faces = 0;
    FakeSource source(m.make());
    EXPECT_EQ(measureAuto(source), AutoMetrics{});
    EXPECT_EQ(source.builds, 0);
}

struct WeightCase {
    const char* what;
    int faces;
    bool person;
    float faceZone;
    float lift, red;
};

TEST(AutoMeasurement, ToneIsWeighedBySkinInTheFaceZoneOrBySkinAloneWithoutFaces) {
    const std::vector<WeightCase> cases = {
        {"a person without a face: skin alone", 0, true, 0, 0.004f, 0.006f},
        {"a face, measured inside the face zone", 1, false, 1, 0.004f, 0.006f},
        {"a face, and skin only outside its zone", 1, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Made m;
        m.faces = c.faces;
        m.person = c.person;
        m.faceZone = c.faceZone;
        FakeSource source(m.make());
        source.toneLayer = evenTone;
        const AutoMetrics r = measureAuto(source);
        EXPECT_EQ(source.builds, 1);
        EXPECT_TRUE(source.lastSettings.heal.keepFreckles);
        EXPECT_NEAR(r.toneLift, c.lift, 2e-5f);  // half-float intermediates
        EXPECT_NEAR(r.toneRed, c.red, 2e-5f);
        EXPECT_EQ(r.faceCount, c.faces);
        EXPECT_NEAR(r.skinCoverage, 1, 1e-6f);
    }
}

TEST(AutoMeasurement, StatisticsAndCopiesComeFromTheBuildAndTheAnalysis) {
    Made m;
    m.skin = 0.25f;
    auto a = m.make();
    a->skinFrame = false;
    FakeSource source(a);
    source.stats.blemishCoverage = 0.002f;
    source.stats.shineCoverage = 0.04f;
    const AutoMetrics r = measureAuto(source);
    EXPECT_NEAR(r.skinCoverage, 0.25f, 1e-6f);
    EXPECT_NEAR(r.blemishDensity, 0.008f, 1e-6f);
    EXPECT_EQ(r.shineCoverage, 0.04f);
    EXPECT_EQ(r.textureRMS, 0.009f);
    EXPECT_NEAR(r.faceFraction, 0.25f, 1e-6f);  // 120 of 480
    EXPECT_EQ(r.toneLift, 0.0f);                // a transparent tone layer: the stage had nothing
}

// When the recovery ladder re-analyses at a smaller size during the build, the layers are at
// the new size: the measures follow the analysis the build used, not the snapshot before it.
TEST(AutoMeasurement, FollowsTheAnalysisTheBuildUsed) {
    Made before;
    before.faceWidth = 96;  // 0.2 of the shorter side
    before.skin = 0.9f;
    Made after = before;
    after.W = 45, after.H = 34;  // the factor 0.7
    after.faceWidth = 192;       // the detector found the face larger this time: 0.4
    after.skin = 0.5f;
    FakeSource source(before.make());
    source.reanalyseDuringBuild(after.make());
    // A layer of the new size that lifts only on its left half.
    source.toneLayer = [](int W, int H) {
        EXPECT_EQ(W, 45);
        return plane(W, H, [W](int x, int) { return x < W / 2 ? Pixel{0.004f, 0, 0, 1} : Pixel{0, 0, 0, 1}; });
    };
    const AutoMetrics r = measureAuto(source);
    EXPECT_NEAR(r.faceFraction, 0.4f, 1e-6f);
    EXPECT_NEAR(r.skinCoverage, 0.5f, 1e-6f);
    // Weight is skin × face zone = 0.5: below the tone measure's 0.6, so nothing counts.
    EXPECT_EQ(r.toneLift, 0.0f);
}

TEST(AutoMeasurement, ABuildThatFailsEndsTheMeasurement) {
    Made m;
    FakeSource source(m.make());
    source.failure = std::make_exception_ptr(std::runtime_error("render failed"));
    EXPECT_THROW(measureAuto(source), std::runtime_error);
}

struct FeatureScene {
    float scleraL = 0.8f, irisL = 0.3f, scleraA = 0.01f;
    float teeth = 0.5f, teethB = 0.03f;
};

// Eye whites in a 16-pixel box (sclera mask 1), an iris box darker, teeth in a mouth box.
AutoMetrics measureScene(const FeatureScene& s, std::optional<double> countingArea = std::nullopt) {
    constexpr int W = 96, H = 64;
    auto a = Made{W, H}.make();
    a->lab = plane(W, H, [&](int x, int y) -> Pixel {
        if (inBox(x, y, 60, 8, 16)) return {s.irisL, 0.02f, 0.02f, 1};
        if (inBox(x, y, 30, 40, 16)) return {0.85f, 0.005f, s.teethB, 1};
        if (inBox(x, y, 8, 8, 16)) return {s.scleraL, s.scleraA, 0, 1};
        return {0.68f, 0.045f, 0.05f, 1};  // skin
    });
    a->eyes = plane(W, H, [&](int x, int y) -> Pixel {
        return {inBox(x, y, 8, 8, 16) ? 1.0f : 0.0f, inBox(x, y, 60, 8, 16) ? 1.0f : 0.0f,
                inBox(x, y, 30, 40, 16) ? s.teeth : 0.0f, 0};
    });
    a->zones = plane(W, H, [&](int x, int y) -> Pixel { return {0, inBox(x, y, 28, 38, 20) ? 1.0f : 0.0f, 1, 0}; });
    a->textureSigma = 0.8;
    FakeSource source(a);
    source.counting = countingArea;
    return measureAuto(source);
}

TEST(AutoMeasurement, EyeWhitesAndTeethOnAMadeUpFace) {
    const AutoMetrics r = measureScene({});
    EXPECT_TRUE(r.eyesVisible);
    EXPECT_NEAR(r.scleraRed, 0.01f, 0.002f);
    EXPECT_TRUE(r.teethVisible);  // 0.5 × 256 = 128 pixels' worth, T / M = 0.32
    EXPECT_NEAR(r.teethYellow, 0.03f, 0.003f);

    FeatureScene dim;
    dim.irisL = 0.75f;  // eye whites only 0.05 lighter than the iris
    EXPECT_FALSE(measureScene(dim).eyesVisible);

    FeatureScene coloured;
    coloured.scleraA = 0.07f;  // chroma like skin's: no eye white, whatever the mask says
    const AutoMetrics c = measureScene(coloured);
    EXPECT_FALSE(c.eyesVisible);
    EXPECT_EQ(c.scleraRed, 0.0f);

    FeatureScene few;
    few.teeth = 0.45f;  // 115 pixels' worth
    EXPECT_FALSE(measureScene(few).teethVisible);
}

// Measured on a reduced copy, teeth and eye whites are counted in the photograph's own working
// pixels: 115 pixels' worth of teeth on the copy are four times that in a photograph of twice
// its sides, and eye whites too few on the copy are enough there.
TEST(AutoMeasurement, CountsAreTakenInTheWorkingPixelsTheSourceNames) {
    FeatureScene few;
    few.teeth = 0.45f;
    constexpr double copyArea = 96 * 64;
    EXPECT_FALSE(measureScene(few, copyArea).teethVisible);
    EXPECT_TRUE(measureScene(few, 4 * copyArea).teethVisible);
    // The eye whites' 256 pixels on the copy, counted in a sixteenth of its pixels, are too few.
    EXPECT_TRUE(measureScene({}, copyArea).eyesVisible);
    EXPECT_FALSE(measureScene({}, copyArea / 16).eyesVisible);
}

TEST(AutoMeasurement, DiagnosticsLineOfTheToneMetrics) {
    Made m;
    FakeSource source(m.make());
    source.toneLayer = evenTone;
    std::string out;
    {
        testing_support::ScopedDiagnostics on(true);
        testing::internal::CaptureStdout();
        measureAuto(source);
        out = testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(out, "  tone metrics red=0.0060 lift=0.0040\n");
    {
        testing_support::ScopedDiagnostics off(false);
        testing::internal::CaptureStdout();
        measureAuto(source);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

// ---- The rules on values read back.

TEST(AutoMeasurementRules, TonePercentilesOverWeightedPixels) {
    auto pixels = [](int n, float w) {
        std::vector<float> v;
        for (int i = 0; i < n; ++i) {
            // Lift rises with i, redness falls: each list is sorted on its own.
            v.insert(v.end(), {w * 0.0001f * float(i), w * 0.0001f * float(n - i), 0, w});
        }
        return v;
    };
    EXPECT_EQ(tonePercentiles(pixels(39, 1)), ToneMeasure{});      // fewer than 40
    EXPECT_EQ(tonePercentiles(pixels(400, 0.6f)), ToneMeasure{});  // weight must exceed 0.6
    const ToneMeasure t = tonePercentiles(pixels(40, 0.8f));
    // Index ⌊39 × 0.9⌋ = 35 of each ascending list.
    EXPECT_NEAR(t.lift, 0.0035f, 1e-7f);
    EXPECT_NEAR(t.red, 0.0036f, 1e-7f);
    // Pixels of small weight among them do not count.
    std::vector<float> mixed = pixels(40, 1);
    const std::vector<float> light = pixels(100, 0.3f);
    mixed.insert(mixed.end(), light.begin(), light.end());
    EXPECT_EQ(tonePercentiles(mixed), tonePercentiles(pixels(40, 1)));
    // Undefined pixels of a layer are left out rather than sorted among the others.
    std::vector<float> holes = pixels(40, 1);
    for (int i = 0; i < 30; ++i) holes.insert(holes.end(), {NAN, 0.001f, 0, 1, 0.001f, INFINITY, 0, 1});
    EXPECT_EQ(tonePercentiles(holes), tonePercentiles(pixels(40, 1)));
}

struct FeatureCase {
    const char* what;
    FeatureMeans means;
    double area;
    bool teeth, eyes;
};

TEST(AutoMeasurementRules, VisibilityOfTeethAndEyeWhites) {
    const std::vector<FeatureCase> cases = {
        {"teeth: 100 pixels' worth of 1000 × 1000 is too few though T / M > 0.1",
         {.teeth = 0.0001f, .mouth = 0.0005f},
         1e6,
         false,
         false},
        {"teeth: 130 pixels' worth", {.teeth = 0.00013f, .mouth = 0.0005f}, 1e6, true, false},
        {"teeth: less than a tenth of the mouth", {.teeth = 0.0009f, .mouth = 0.01f}, 1e6, false, false},
        {"eye whites only 0.05 lighter than the iris",
         {.scleraScore = 0.001f, .sclera = 0.001f, .scleraL = 0.0008f, .irisL = 0.00075f, .iris = 0.001f},
         1e6,
         false,
         false},
        {"eye whites 0.09 lighter",
         {.scleraScore = 0.001f, .sclera = 0.001f, .scleraL = 0.0008f, .irisL = 0.00071f, .iris = 0.001f},
         1e6,
         false,
         true},
        {"eye whites of 30 pixels' worth are too few",
         {.scleraScore = 0.00003f, .sclera = 0.00003f, .scleraL = 0.000024f, .irisL = 0, .iris = 0},
         1e6,
         false,
         false},
        {"no means at all", {}, 1e6, false, false},
    };
    for (const auto& c : cases) {
        AutoMetrics m;
        applyFeatureMeans(c.means, c.area, m);
        EXPECT_EQ(m.teethVisible, c.teeth) << c.what;
        EXPECT_EQ(m.eyesVisible, c.eyes) << c.what;
    }
    AutoMetrics m;
    applyFeatureMeans({.teeth = 0.002f, .mouth = 0.004f, .teethB = 0.00006f, .scleraA = 0.00002f, .sclera = 0.002f},
                      1e4, m);
    EXPECT_NEAR(m.teethYellow, 0.03f, 1e-6f);
    EXPECT_NEAR(m.scleraRed, 0.01f, 1e-6f);
    AutoMetrics none;
    applyFeatureMeans({}, 1e4, none);
    EXPECT_EQ(none.teethYellow, 0.0f);
    EXPECT_EQ(none.scleraRed, 0.0f);
}

TEST(AutoMeasurementRules, FaceFractionIsTheWidestFaceOverTheShorterSide) {
    PhotoAnalysis a;
    a.fullSize = {1500, 1000};
    EXPECT_EQ(faceFractionOf(a), 0.0f);
    FaceGeometry f;
    f.bounds = Rect(10, 10, 300, 320);
    a.faces = {f};
    EXPECT_NEAR(faceFractionOf(a), 0.3f, 1e-7f);
}

}  // namespace
}  // namespace zr::analysis
