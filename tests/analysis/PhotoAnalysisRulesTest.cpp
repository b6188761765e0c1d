// The size rules, the skin-model fit and the measures of the photo analysis, and its failure
// handling on small synthetic pictures with a fake face detector.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/PhotoAnalysis.h"
#include "analysis/SkinModel.h"
#include "engine/EngineError.h"
#include "engine/EngineFaults.h"
#include "engine/ImageOps.h"
#include "engine/KernelFaults.h"
#include "platform/vision/FakeFaceDetector.h"
#include "support/FixtureEngine.h"

namespace zr::analysis {
namespace {

using imaging::Image;
using imaging::Rect;

// ---- Working resolution

TEST(PhotoAnalysisRules, WorkingResolutionTable) {
    struct Case {
        const char* what;
        double width, height, target, budget, factor;
        double workW, workH, scale;
    } cases[] = {
        {"6000 × 4000, a 600-px face, 4 MP", 6000, 4000, analysisScaleTarget(600, false, 6000), 4e6, 1, 2449, 1633,
         std::sqrt(4e6 / 24e6)},
        {"10 × 10 is enlarged to 16", 10, 10, analysisScaleTarget(0, false, 10), 4e6, 1, 16, 16, 1},
        {"factor 0.5 shrinks the side by √0.5", 6000, 4000, 1, 4e6, 0.5, 1732, 1155, std::sqrt(4e6 / 24e6 * 0.5)},
        {"factor 1 changes nothing", 6000, 4000, 1, 4e6, 1.0, 2449, 1633, std::sqrt(4e6 / 24e6)},
        {"factor above 1 changes nothing", 6000, 4000, 1, 4e6, 1.5, 2449, 1633, std::sqrt(4e6 / 24e6)},
        {"the 640-px floor applies after the factor", 10000, 8000, 0.07, 4e6, 0.5, 640, 512, 0.064},
        {"the face target binds", 3000, 2000, analysisScaleTarget(1800, false, 3000), 4e6, 1, 1500, 1000, 0.5},
        {"a skin frame of 900 / 1.1 px", 2200, 1100, analysisScaleTarget(0, true, 2200), 4e6, 1, 818, 409,
         900 / (1.1 * 2200)},
        {"no face, 2600 px long side", 5200, 2600, analysisScaleTarget(0, false, 5200), 4e6, 1, 2600, 1300, 0.5},
    };
    for (const auto& c : cases) {
        const WorkResolution r = workResolution(c.width, c.height, c.target, c.budget, c.factor);
        EXPECT_EQ(r.width, c.workW) << c.what;
        EXPECT_EQ(r.height, c.workH) << c.what;
        EXPECT_NEAR(r.scale, c.scale, 1e-9) << c.what;
    }
    EXPECT_DOUBLE_EQ(16 / 10.0, 1.6);  // the 10 × 10 picture's workScale, workW / W
}

// The working size of the photograph itself, from an analysis of a copy reduced to a third: the
// face 400 px wide there is 1200 px in the photograph, which is worked at 900 / 1200.
TEST(PhotoAnalysisRules, WorkingResolutionOfThePhotographFromAReducedCopy) {
    const auto engine = engine::test::makeFixtureEngine();
    PhotoAnalysis reduced;
    reduced.fullSize = {600, 400};
    FaceGeometry face;
    face.bounds = {100, 50, 400, 300};
    reduced.faces = {face};
    const WorkResolution withFace = photographWorkResolution(reduced, {1800, 1200}, *engine);
    EXPECT_EQ(withFace.width, 1350);
    EXPECT_EQ(withFace.height, 900);
    EXPECT_NEAR(withFace.scale, 0.75, 1e-9);
    // Without a face the photograph is worked at its own size (up to a long side of 2600).
    reduced.faces.clear();
    const WorkResolution faceless = photographWorkResolution(reduced, {1800, 1200}, *engine);
    EXPECT_EQ(faceless.width, 1800);
    EXPECT_EQ(faceless.height, 1200);
    // A copy that is the photograph itself: its own working size, the face 400 px wide.
    reduced.faces = {face};
    EXPECT_EQ(photographWorkResolution(reduced, {600, 400}, *engine).width, 600);
}

TEST(PhotoAnalysisRules, FaceScaleAndTextureSigma) {
    FaceGeometry face;
    face.bounds = {10, 10, 430 * 2, 430 * 2};
    EXPECT_EQ(analysisFaceScale({face}, true, 5000, 0.5, 2500, 2000), 860);
    EXPECT_NEAR(analysisFaceScale({}, true, 1000, 0.8, 800, 600), 1.1 * 1000 * 0.8, 1e-12);
    EXPECT_NEAR(analysisFaceScale({}, false, 1000, 0.8, 800, 600), 0.3 * 600, 1e-12);
    EXPECT_EQ(textureSigmaFor(860), 2);
    EXPECT_EQ(textureSigmaFor(100), 0.8);
}

// ---- The skin model

struct Pixels {
    std::vector<float> lab, mask;
    std::size_t n = 0;
    void add(float L, float a, float b, float faceZone = 1, float exclusion = 0, float energy = 0.01f) {
        lab.insert(lab.end(), {L, a, b, 1});
        mask.insert(mask.end(), {faceZone, exclusion, energy, faceZone});
        ++n;
    }
};

// `core` tightly clustered skin pixels and `ring` pixels around them in (a, b) at radius 0.1:
// the ring weighs a quarter of the candidates, so its Mahalanobis distance² is about 8 and
// the refinement drops it. A few pixels outside the face zone, in the exclusion or too dark
// never count.
Pixels clusterAndRing(int core, int ring) {
    Pixels p;
    for (int i = 0; i < core; ++i) p.add(0.6f, 0.05f + 0.001f * float(i % 3 - 1), 0.05f + 0.001f * float(i % 5 - 2));
    for (int i = 0; i < ring; ++i) {
        const double t = 2 * std::numbers::pi * i / ring;
        p.add(0.6f, 0.05f + float(0.1 * std::cos(t)), 0.05f + float(0.1 * std::sin(t)));
    }
    p.add(0.6f, 0.05f, 0.05f, 0.85f, 0);  // not inside the face zone
    p.add(0.6f, 0.05f, 0.05f, 1, 0.04f);  // touching the exclusion
    p.add(0.12f, 0.05f, 0.05f);           // too dark
    p.add(0.985f, 0.05f, 0.05f);          // clipped
    return p;
}

TEST(SkinModel, CandidateAndRefinementCountsAtTheirLimits) {
    struct Case {
        const char* what;
        int core, ring;
        std::int64_t samples;  // 0: the standard model
    } cases[] = {
        {"40 candidates, 30 kept: refined", 30, 10, 30},
        {"40 candidates, 29 kept: the first pass", 29, 11, 40},
        {"39 candidates: standard", 29, 10, 0},
    };
    for (const auto& c : cases) {
        const Pixels p = clusterAndRing(c.core, c.ring);
        const SkinModel m = SkinModel::fitPixels(p.lab, p.mask, p.n);
        EXPECT_EQ(m.samples, c.samples) << c.what;
        if (c.samples == 0) {
            EXPECT_EQ(m, SkinModel::standard()) << c.what;
        }
        if (c.samples == 30) {
            EXPECT_NEAR(m.meanA, 0.05f, 1e-6f) << c.what;
        }
    }
}

TEST(SkinModel, ShortReadBacksGiveTheStandardModel) {
    const Pixels p = clusterAndRing(30, 10);
    EXPECT_EQ(SkinModel::fitPixels(p.lab, p.mask, p.n + 1), SkinModel::standard());
    EXPECT_EQ(SkinModel::fitPixels({}, {}, 4), SkinModel::standard());
}

TEST(SkinModel, FromSamplesStatistics) {
    // Energies 0.01 … 0.04: the upper of the two middle ones.
    Pixels p;
    const float energies[] = {0.04f, 0.01f, 0.03f, 0.02f};
    for (float e : energies) p.add(0.5f, 0.04f, 0.06f, 1, 0, e);
    SkinModel m = SkinModel::fromSamples({0, 1, 2, 3}, p.lab, p.mask);
    EXPECT_EQ(m.energy, 0.03f);
    EXPECT_EQ(m.sigmaL, 0.05f);  // no spread in L: the floor
    EXPECT_EQ(m.samples, 4);
    // a and b constant: caa = 0.000037, cbb = 0.000037, no covariance.
    EXPECT_NEAR(m.invAA, 1 / 0.000037f, 1);
    EXPECT_NEAR(m.invBB, 1 / 0.000037f, 1);
    EXPECT_EQ(m.invAB, 0);

    // a and b perfectly correlated: the covariance is held at 0.92 √(caa cbb), so the
    // determinant stays positive.
    Pixels q;
    for (int i = 0; i < 40; ++i) q.add(0.6f, 0.02f + 0.002f * float(i), 0.03f + 0.002f * float(i), 1, 0, 0.001f);
    std::vector<std::size_t> all(40);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    m = SkinModel::fromSamples(all, q.lab, q.mask);
    const float var = 0.002f * 0.002f * (40 * 40 - 1) / 12.0f;
    const float c = var + 0.000001f;
    EXPECT_NEAR(m.invAB, -0.92f * c / (c * c * (1 - 0.92f * 0.92f)), 0.01f * std::abs(m.invAB));
    EXPECT_GT(m.invAA * m.invBB - m.invAB * m.invAB, 0);
    EXPECT_EQ(m.energy, 0.002f);  // the floor
}

// Lightness steps set on light skin are taken in proportion to the skin's own spread: light
// skin (the standard model, the light-skinned fixtures at 0.11 to 0.14) keeps them, the graffiti
// wall's skin (0.193) takes them 1.38 times, and no fit takes them more than half as much again.
TEST(SkinModel, SpreadAgainstLightSkinIsHeldBetweenOneAndOneAndAHalf) {
    struct Case {
        float sigmaL, expected;
    };
    for (const Case c : {Case{0.05f, 1}, Case{0.12f, 1}, Case{0.14f, 1}, Case{0.193f, 0.193f / 0.14f},
                         Case{0.21f, 1.5f}, Case{0.4f, 1.5f}}) {
        SkinModel m = SkinModel::standard();
        m.sigmaL = c.sigmaL;
        EXPECT_FLOAT_EQ(m.spreadAgainstLightSkin(), c.expected) << c.sigmaL;
    }
}

TEST(SkinModel, EqualityComparesEveryFieldAsIEEENumbers) {
    SkinModel a = SkinModel::standard();
    EXPECT_EQ(a, SkinModel::standard());
    a.energy = std::nanf("");
    EXPECT_NE(a, a);
    a = SkinModel::standard();
    a.samples = 1;
    EXPECT_NE(a, SkinModel::standard());
}

TEST(SkinModel, WithoutSamplesTheStandardModelAndNoRender) {
    auto planted = std::make_shared<engine::EngineFaults>();
    auto engine = engine::test::makeFixtureEngine({}, {}, planted);
    planted->failRenders(1, 1000);
    const Image grey = engine::ImageOps::constantGray(0.5, Rect(0, 0, 32, 32));
    EXPECT_EQ(SkinModel::fit(grey, grey, grey, grey, *engine, false), SkinModel::standard());
    EXPECT_EQ(planted->rendersCounted(), 0);
}

// ---- The skin-frame test and the measures

TEST(SkinFrame, VerdictTable) {
    struct Case {
        SkinFrameMeans means;
        SkinFrameVerdict verdict;
    } cases[] = {
        {{0.65f, 0.75f, 0.2f}, SkinFrameVerdict::confirmed}, {{0.5f, 0.3f, 0.9f}, SkinFrameVerdict::colourOnly},
        {{0.6f, 0.7f, 0.0f}, SkinFrameVerdict::confirmed},   {{0.59f, 0.7f, 0.84f}, SkinFrameVerdict::none},
        {{0.59f, 0.19f, 0.95f}, SkinFrameVerdict::none},     {{0.0f, 0.2f, 0.85f}, SkinFrameVerdict::colourOnly},
    };
    for (const auto& c : cases)
        EXPECT_EQ(skinFrameVerdict(c.means), c.verdict) << c.means.skin << " " << c.means.person;
}

TEST(SkinFrame, NoPersonMaskRendersNothing) {
    auto planted = std::make_shared<engine::EngineFaults>();
    auto engine = engine::test::makeFixtureEngine({}, {}, planted);
    planted->failRenders(1, 1000);
    EXPECT_EQ(detectSkinFrame(engine::ImageOps::constantGray(0.5, Rect(0, 0, 300, 200)), std::nullopt, *engine),
              SkinFrameVerdict::none);
    EXPECT_EQ(planted->rendersCounted(), 0);
}

TEST(PhotoMeasures, Table) {
    EXPECT_EQ(mouthLightnessFrom(0, 0), 0.6f);  // no mouth
    EXPECT_EQ(mouthLightnessFrom(0.2f, 0.00001f), 0.6f);
    EXPECT_FLOAT_EQ(mouthLightnessFrom(0.02f, 0.04f), 0.5f);
    EXPECT_FLOAT_EQ(textureRMSFrom(0.004f, 0.5f), 0.01f);
    EXPECT_EQ(textureRMSFrom(0.004f, 0), 0.01f);
    EXPECT_EQ(textureRMSFrom(0.0001f, 0.5f), 0.002f);
    // A grey photograph with frame texture 0.01: grain 0.8 × 0.5; the same in colour: none.
    LookMeasures grey = lookMeasuresFrom(0.01f, 0.0f);
    EXPECT_TRUE(grey.monochrome);
    EXPECT_FLOAT_EQ(grey.filmGrain, 0.4f);
    LookMeasures colour = lookMeasuresFrom(0.01f, 0.02f * 0.02f);
    EXPECT_FALSE(colour.monochrome);
    EXPECT_EQ(colour.filmGrain, 0);
    EXPECT_FLOAT_EQ(colour.chroma, 0.02f);
    EXPECT_FLOAT_EQ(lookMeasuresFrom(0.03f, 0).filmGrain, 0.8f);
    EXPECT_EQ(lookMeasuresFrom(0.003f, 0).filmGrain, 0);
}

// ---- Whole analyses of small synthetic pictures

engine::LoadedImage picture(double width, double height, float r, float g, float b) {
    engine::LoadedImage loaded;
    loaded.image = Image::constant(r, g, b, 1).cropped(Rect(0, 0, width, height));
    loaded.pixelSize = {width, height};
    return loaded;
}

vision::FaceObservation observed(double x, double y, double w) {
    vision::FaceObservation o;
    o.bounds = {x, y, w, w};
    o.confidence = 0.9f;
    return o;
}

// Channel c of the image over the working rectangle, rows from the top.
std::vector<float> channel(const engine::DavurodEngine& engine, const Image& image, const PhotoAnalysis& a, int c) {
    auto values = engine.readFloatRegions({{image, Rect(0, 0, a.workSize.width, a.workSize.height)}}).at(0);
    std::vector<float> out;
    for (std::size_t i = c; i < values.size(); i += 4) out.push_back(values[i]);
    return out;
}

TEST(PhotoAnalysisSynthetic, ATinyPictureIsEnlargedTo16) {
    auto engine = engine::test::makeFixtureEngine();
    vision::FakeFaceDetector fake;
    const PhotoAnalysis a = PhotoAnalysis::init(picture(10, 10, 0.3f, 0.2f, 0.15f), *engine, 1, fake);
    EXPECT_EQ(a.workSize.width, 16);
    EXPECT_EQ(a.workSize.height, 16);
    EXPECT_DOUBLE_EQ(a.workScale, 1.6);
    EXPECT_NEAR(a.faceScale, 0.3 * 16, 1e-12);
    EXPECT_EQ(a.textureSigma, 0.8);
    EXPECT_FALSE(a.skinFrame);
    EXPECT_FALSE(a.hasPerson);
    EXPECT_EQ(a.skin, SkinModel::standard());
    EXPECT_EQ(a.mouthLightness, 0.6f);
    EXPECT_EQ(a.lab.extent(), Rect(0, 0, 16, 16));
    for (const Image* img : {&a.maps, &a.zones, &a.eyes}) EXPECT_EQ(img->extent(), Rect(0, 0, 16, 16));
    // Without faces every mask channel is transparent and the person guide white.
    for (float v : channel(*engine, a.maps, a, 1)) EXPECT_EQ(v, 0);
    for (float v : channel(*engine, a.maps, a, 3)) EXPECT_EQ(v, 1);
    for (float v : channel(*engine, a.zones, a, 0)) EXPECT_EQ(v, 0);
    for (float v : channel(*engine, a.eyes, a, 3)) EXPECT_EQ(v, 0);
}

TEST(PhotoAnalysisSynthetic, FacesWithoutAPersonMask) {
    auto engine = engine::test::makeFixtureEngine();
    vision::FakeFaceDetector fake;
    fake.faces[vision::DetectionPass::Main] = {observed(60, 40, 80)};
    const PhotoAnalysis a = PhotoAnalysis::init(picture(200, 160, 0.45f, 0.3f, 0.22f), *engine, 1, fake);
    ASSERT_EQ(a.faces.size(), 1u);
    EXPECT_FALSE(a.hasPerson);
    EXPECT_FALSE(a.skinFrame);
    // g = 900 / 80 > 1: full size.
    EXPECT_EQ(a.workSize.width, 200);
    EXPECT_EQ(a.faceScale, 80);
    for (float v : channel(*engine, a.maps, a, 3)) EXPECT_NEAR(v, 1, 1e-3);
}

TEST(PhotoAnalysisSynthetic, AFailingKernelGivesItsEmptyImageAndTheAnalysisGoesOn) {
    auto planted = std::make_shared<engine::EngineFaults>();
    planted->failApply("zr_skin_prob");
    planted->failApply("zr_energy");
    auto engine = engine::test::makeFixtureEngine({}, {}, planted);
    auto faults = std::make_shared<engine::KernelFaults>();
    engine::KernelFaults::Scope scope(faults);
    vision::FakeFaceDetector fake;
    fake.faces[vision::DetectionPass::Main] = {observed(60, 40, 80)};
    const PhotoAnalysis a = PhotoAnalysis::init(picture(200, 160, 0.45f, 0.3f, 0.22f), *engine, 1, fake);
    for (float v : channel(*engine, a.maps, a, 0)) EXPECT_NEAR(v, 0, 1e-3);
    for (float v : channel(*engine, a.zones, a, 3)) EXPECT_EQ(v, 0);  // no texture energy
    EXPECT_EQ(faults->names(), (std::vector<std::string>{"zr_energy", "zr_skin_prob"}));
    EXPECT_EQ(a.textureRMS, 0.01f);    // no skin weight: the fallback
    EXPECT_EQ(a.skin.energy, 0.002f);  // the model was fitted on zero energy: the floor
}

TEST(PhotoAnalysisSynthetic, AMaterialiseErrorEndsTheAnalysisWithIt) {
    auto planted = std::make_shared<engine::EngineFaults>();
    auto engine = engine::test::makeFixtureEngine({}, {}, planted);
    vision::FakeFaceDetector fake;
    planted->failRenders(1, 1000);
    EXPECT_THROW(PhotoAnalysis::init(picture(64, 48, 0.45f, 0.3f, 0.22f), *engine, 1, fake), engine::EngineError);
}

TEST(PhotoAnalysisSynthetic, AReadBackErrorEndsTheAnalysisWithIt) {
    auto planted = std::make_shared<engine::EngineFaults>();
    auto engine = engine::test::makeFixtureEngine({}, {}, planted);
    vision::FakeFaceDetector fake;
    // Let the Lab and the energy map materialise, then fail every later render: the masks'
    // and measures' read-backs.
    planted->failRenders(3, 1000);
    EXPECT_THROW(PhotoAnalysis::init(picture(64, 48, 0.45f, 0.3f, 0.22f), *engine, 1, fake), engine::EngineError);
    EXPECT_GE(planted->rendersCounted(), 3);
}

}  // namespace
}  // namespace zr::analysis
