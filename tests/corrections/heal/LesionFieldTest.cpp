// The lesion field's rules: thresholds from the settings, the robust statistics, the blob
// response, the face-free exclusion of off-hue patches, and what the basis and the field keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "analysis/PhotoAnalysis.h"
#include "corrections/heal/GuardedPapules.h"
#include "corrections/heal/LesionFieldBuilder.h"
#include "engine/EngineError.h"
#include "engine/EngineFaults.h"
#include "engine/ImageOps.h"
#include "platform/imaging/Filters.h"
#include "support/FixtureEngine.h"
#include "support/ScopedDiagnostics.h"

namespace zr::corrections {
namespace {

using imaging::Image;
using imaging::Rect;

TEST(LesionFieldRules, ThresholdsFromSensitivityAndRedness) {
    struct Case {
        double sensitivity, redness, d, t0, floor;
    };
    const Case cases[] = {
        {0.55, 0.65, 1.005, 2.40796, 0.0047761},
        {1, 1, 1.25, 1.36, 0.0024},
        {0, 0, 0.55, 6, 0.0127273},
    };
    for (const auto& c : cases) {
        const FieldThresholds t = fieldThresholds(c.sensitivity, c.redness);
        EXPECT_NEAR(t.d, c.d, 1e-9);
        EXPECT_NEAR(t.t0, c.t0, 1e-5);
        EXPECT_NEAR(t.floor, c.floor, 1e-7);
        const imaging::Vector v = t.vector();
        EXPECT_FLOAT_EQ(v[1], float(t.t0 + 2.4));
        EXPECT_FLOAT_EQ(v[3], float(2.6 * t.floor));
    }
}

// A blob scale's grid keeps at least two of its pixels per sigma and reduces by at most 4.
TEST(LesionFieldRules, ScaleGridsKeepTwoPixelsPerSigma) {
    const std::pair<double, double> cases[] = {{0.8, 1}, {2.9, 1}, {3, 1.5},  {3.34, 1.5}, {3.99, 1.5}, {4, 2},
                                               {5.9, 2}, {6, 3},   {7.79, 3}, {8, 4},      {40.0, 4}};
    for (const auto& [sigma, factor] : cases) EXPECT_EQ(fieldScaleFactor(sigma), factor) << "sigma " << sigma;
    for (double sigma = 2; sigma < 8; sigma += 0.01) EXPECT_GE(sigma / fieldScaleFactor(sigma), 2) << sigma;
}

// RGBA pixels (L, a, weight, 1) from two value lists, the weight 1 except where given.
std::vector<float> pixels(const std::vector<float>& L, const std::vector<float>& A, float weight = 1) {
    std::vector<float> out;
    for (std::size_t i = 0; i < L.size(); ++i) out.insert(out.end(), {L[i], A[i], weight, 1});
    return out;
}

TEST(LesionFieldRules, RobustOffsetsTakeTheScaleFromTheLowerHalf) {
    // Too few weighted pixels: the fixed defaults.
    std::vector<float> few(59, 0.1f);
    EXPECT_EQ(robustOffsets(pixels(few, few)), (FieldOffsets{0, 0.02f, 0, 0.003f}));
    EXPECT_EQ(robustOffsets(pixels(std::vector<float>(100, 0.1f), std::vector<float>(100, 0.1f), 0.8f)),
              (FieldOffsets{0, 0.02f, 0, 0.003f}));

    // 0, 1, …, 99 hundredths: median 0.5, lower quartile 0.25; a long upper tail changes nothing.
    std::vector<float> L, A;
    for (int i = 0; i < 100; ++i) L.push_back(0.01f * float(i)), A.push_back(-0.002f * float(i));
    std::vector<float> tail = L;
    for (int i = 90; i < 100; ++i) tail[std::size_t(i)] = 50;
    for (const auto& values : {L, tail}) {
        std::vector<float> floats = pixels(values, A);
        floats.insert(floats.end(), {-9, -9, 1});  // a trailing partial pixel is ignored
        const FieldOffsets o = robustOffsets(floats);
        EXPECT_FLOAT_EQ(o.offL, 0.5f);
        EXPECT_NEAR(o.tauL, 1.4826 * 0.25, 1e-6);
        EXPECT_FLOAT_EQ(o.offA, -0.098f);
        EXPECT_NEAR(o.tauA, 1.4826 * 0.05, 1e-6);
    }
    // Redness that hardly varies beside the lightness (very dark skin, whose colour the levels
    // barely resolve) is taken to vary by an eighth of it.
    const FieldOffsets pale = robustOffsets(pixels(L, std::vector<float>(100, 0.01f)));
    EXPECT_NEAR(pale.tauA, 1.4826 * 0.25 / 8, 1e-6);
    // A flat distribution keeps the least scales.
    const FieldOffsets flat = robustOffsets(pixels(std::vector<float>(80, 0.3f), std::vector<float>(80, 0.01f)));
    EXPECT_FLOAT_EQ(flat.tauL, 0.0015f);
    EXPECT_FLOAT_EQ(flat.tauA, 0.0006f);
}

TEST(LesionFieldRules, RobustScaleIsTheMedianAbsoluteDeviation) {
    auto probe = [](const std::vector<float>& values, float weight) {
        std::vector<float> out;
        for (float v : values) out.insert(out.end(), {v, weight, weight, weight});
        return out;
    };
    std::vector<float> v;
    for (int i = 0; i < 101; ++i) v.push_back(float(i - 50) * 0.001f);
    EXPECT_NEAR(robustScale(probe(v, 1)), 1.4826 * 0.025, 1e-6);
    EXPECT_FLOAT_EQ(robustScale(probe(v, 0.8f)), 0.001f);
    EXPECT_FLOAT_EQ(robustScale(probe(std::vector<float>(59, 1), 1)), 0.001f);
    EXPECT_FLOAT_EQ(robustScale(probe(std::vector<float>(70, 1), 1)), 0.00001f);
}

// A small faceless analysis with constant images, so the builder can run without a photograph.
struct SmallAnalysis {
    std::shared_ptr<engine::DavurodEngine> engine;
    analysis::PhotoAnalysis a;
};

SmallAnalysis smallAnalysis(std::shared_ptr<engine::EngineFaults> faults = nullptr, int size = 64) {
    SmallAnalysis s;
    s.engine = engine::test::makeFixtureEngine({}, {}, std::move(faults));
    const Rect rect(0, 0, size, size);
    s.a.workSize = {double(size), double(size)};
    s.a.fullSize = s.a.workSize;
    s.a.faceScale = 0.3 * size;
    s.a.textureSigma = 0.8;
    s.a.lab = Image::constant(0.65f, 0.045f, 0.05f, 1).cropped(rect);
    s.a.maps = Image::constant(1, 0, 0, 1).cropped(rect);
    s.a.zones = engine::ImageOps::transparentImage(rect);
    s.a.eyes = engine::ImageOps::transparentImage(rect);
    return s;
}

TEST(LesionFieldBuilder, TheFieldIsKeptForItsSettingsAndTheBasisPerBodyToo) {
    SmallAnalysis s = smallAnalysis();
    int guards = 0;
    LesionFieldBuilder builder(*s.engine, s.a, [&] {
        ++guards;
        return engine::ImageOps::transparentImage(Rect(0, 0, 64, 64));
    });
    const Image weights = s.a.maps, lowpass = s.a.lab;
    settings::HealSettings heal;
    const LesionField first = builder.lesionField(heal, weights, lowpass);
    EXPECT_EQ(first.probability.extent(), Rect(0, 0, 64, 64));
    ASSERT_TRUE(builder.fieldResult());
    builder.fieldResult()->lesion = imaging::PixelVector<std::uint8_t>(64 * 64, 7);
    builder.fieldResult()->firm = imaging::PixelVector<std::uint8_t>(64 * 64, 9);

    // Same settings, or another heal setting that the field does not read: the same images and
    // byte maps.
    heal.amount = 0.2;
    heal.keepMoles = !heal.keepMoles;
    const LesionField again = builder.lesionField(heal, weights, lowpass);
    EXPECT_EQ(again.probability, first.probability);
    EXPECT_EQ(again.fine, first.fine);
    EXPECT_EQ(again.crowd, first.crowd);
    EXPECT_TRUE(builder.fieldResult()->lesion && builder.fieldResult()->firm);

    // Another redness: a new field on the same basis, the byte maps cleared.
    heal.redness = 0.66;
    const LesionField redder = builder.lesionField(heal, weights, lowpass);
    EXPECT_NE(redder.probability, first.probability);
    EXPECT_EQ(redder.fine, first.fine);
    EXPECT_FALSE(builder.fieldResult()->lesion);
    EXPECT_FALSE(builder.fieldResult()->firm);
    EXPECT_EQ(guards, 1);

    // The other bodyToo builds a second basis; NaN never matches the stored field.
    heal.bodyToo = !heal.bodyToo;
    EXPECT_NE(builder.lesionField(heal, weights, lowpass).fine, first.fine);
    EXPECT_TRUE(builder.hasBasis(true) && builder.hasBasis(false));
    EXPECT_EQ(guards, 2);
    heal.redness = std::nan("");
    const LesionField nan1 = builder.lesionField(heal, weights, lowpass);
    EXPECT_NE(builder.lesionField(heal, weights, lowpass).probability, nan1.probability);
}

TEST(LesionFieldBuilder, AFailedReadStoresNothing) {
    auto faults = std::make_shared<engine::EngineFaults>();
    SmallAnalysis s = smallAnalysis(faults);
    LesionFieldBuilder builder(*s.engine, s.a, {});
    settings::HealSettings heal;
    const LesionField kept = builder.lesionField(heal, s.a.maps, s.a.lab);
    heal.sensitivity = 0.9;
    heal.bodyToo = false;
    faults->failRenders(1, 1000);
    EXPECT_THROW(builder.lesionField(heal, s.a.maps, s.a.lab), engine::EngineError);
    EXPECT_FALSE(builder.hasBasis(false));
    ASSERT_TRUE(builder.fieldResult());
    EXPECT_EQ(builder.fieldResult()->field.probability, kept.probability);
    EXPECT_DOUBLE_EQ(builder.fieldResult()->sensitivity, 0.55);
}

TEST(LesionFieldBuilder, DiagnosticLines) {
    SmallAnalysis s = smallAnalysis();
    LesionFieldBuilder builder(*s.engine, s.a, {});
    testing_support::ScopedDiagnostics on(true);
    testing::internal::CaptureStdout();
    builder.lesionField(settings::HealSettings{}, s.a.maps, s.a.lab);
    const std::string out = testing::internal::GetCapturedStdout();
    std::istringstream lines(out);
    std::string line;
    int blobs = 0, fields = 0;
    while (std::getline(lines, line)) {
        float sigma, tau, strong, weak, amp, tl, ta, fl, fa, t0, fl0, sg, factor;
        if (std::sscanf(line.c_str(), "  heal blob sigma=%f tau=%f strong=%f weak=%f meanAmp=%f", &sigma, &tau, &strong,
                        &weak, &amp) == 5)
            ++blobs;
        if (std::sscanf(line.c_str(),
                        "  heal field tauL=%f tauA=%f fineL=%f fineA=%f t0=%f floor=%f sigma=%f factor=%f", &tl, &ta,
                        &fl, &fa, &t0, &fl0, &sg, &factor) == 8) {
            ++fields;
            EXPECT_FLOAT_EQ(t0, 2.41f);
            EXPECT_FLOAT_EQ(factor, 1);
        }
    }
    EXPECT_EQ(blobs, 5) << out;
    EXPECT_EQ(fields, 1) << out;
    // A flat frame has no noise: the least scale.
    EXPECT_NE(out.find("  heal blob sigma=0.96 tau=0.00001 strong=0.00000 weak=0.00000 meanAmp=0.00000\n"),
              std::string::npos)
        << out;
}

// A faceless 64 × 64 skin frame with two red patches: one of a hue well below the skin's that
// is not skin, one of the same colour that is skin.
TEST(LesionFieldBuilder, OffHuePatchesThatAreNotSkinAreTakenOut) {
    SmallAnalysis s = smallAnalysis();
    const int n = 64;
    std::vector<float> lab, maps;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const bool patch = x >= 8 && x < 24 && y >= 8 && y < 24;  // rows from the top
            const bool skinPatch = x >= 40 && x < 56 && y >= 40 && y < 56;
            if (patch || skinPatch)
                lab.insert(lab.end(), {0.5f, 0.2f, 0.02f, 1});  // hue 0.1 rad against the skin's 0.84
            else
                lab.insert(lab.end(), {0.65f, 0.045f, 0.05f, 1});
            const float skin = patch ? 0.1f : 1.0f;
            maps.insert(maps.end(), {skin, 0, 0, 1});
        }
    }
    s.a.lab = Image::fromRGBAf(lab, n, n);
    s.a.maps = Image::fromRGBAf(maps, n, n);
    LesionFieldBuilder builder(*s.engine, s.a, {});
    const auto mask = builder.makeOffHueMask();
    ASSERT_TRUE(mask);
    const auto values = s.engine->readFloatRegions({{*mask, Rect(0, 0, n, n)}}).at(0);
    auto at = [&](int x, int yTop) { return values[(std::size_t(yTop) * n + std::size_t(x)) * 4]; };
    EXPECT_LT(at(16, 16), 0.2f);
    EXPECT_GT(at(48, 48), 0.95f);
    EXPECT_GT(at(48, 16), 0.95f);

    // Without the off-hue patch nothing is taken out.
    s.a.maps = Image::constant(1, 0, 0, 1).cropped(Rect(0, 0, n, n));
    EXPECT_FALSE(LesionFieldBuilder(*s.engine, s.a, {}).makeOffHueMask());
    // A grey frame has no skin hue to compare with.
    s.a.lab = Image::constant(0.5f, 0.002f, 0.002f, 1).cropped(Rect(0, 0, n, n));
    EXPECT_FALSE(LesionFieldBuilder(*s.engine, s.a, {}).makeOffHueMask());
}

// A face scale large enough that the closing's rim and the salience dilate by four and six
// working pixels: on the half grid they run on, the red bumps are marked as at working size, and
// the rim and salience round them move little.
TEST(LesionFieldBuilder, WideDilationsOnTheHalfGridKeepTheMarks) {
    const int n = 192;
    SmallAnalysis s = smallAnalysis(nullptr, n);
    s.a.faceScale = 480;
    struct Bump {
        double x, y, sigma;
    };
    const Bump bumps[] = {{40, 40, 1.5}, {130, 50, 2.5}, {60, 140, 4}, {140, 140, 6}, {96, 96, 2}};
    std::vector<float> values;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double bump = 0;
            for (const Bump& b : bumps)
                bump += std::exp(-(std::pow(x + 0.5 - b.x, 2) + std::pow(y + 0.5 - b.y, 2)) / (2 * b.sigma * b.sigma));
            values.insert(values.end(), {float(0.65 - 0.03 * bump), float(0.045 + 0.04 * bump), 0.05f, 1});
        }
    }
    const Rect W(0, 0, n, n);
    s.a.lab = Image::fromRGBAf(values, n, n);
    const Image lowpass = imaging::gaussianBlur(s.a.lab.clampedToExtent(), s.a.textureSigma).cropped(W);
    auto field = [&](bool reduced) {
        LesionFieldBuilder builder(*s.engine, s.a, {}, reduced);
        return s.engine->readFloatRegions({{builder.lesionField({}, s.a.maps, lowpass).probability, W}}).at(0);
    };
    const std::vector<float> full = field(false), half = field(true);
    ASSERT_EQ(full.size(), half.size());
    // Channel c is at least one half at (x, y) of the field, or anywhere within the distance.
    auto over = [&](const std::vector<float>& f, int c, int x, int y) {
        return x >= 0 && y >= 0 && x < n && y < n &&
               f[(std::size_t(y) * n + std::size_t(x)) * 4 + std::size_t(c)] >= 0.5f;
    };
    auto overNear = [&](const std::vector<float>& f, int c, int x, int y, int d) {
        for (int dy = -d; dy <= d; ++dy)
            for (int dx = -d; dx <= d; ++dx)
                if (dx * dx + dy * dy <= d * d && over(f, c, x + dx, y + dy)) return true;
        return false;
    };
    for (const Bump& b : bumps)
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(over(half, c, int(b.x), int(b.y))) << "bump at " << b.x << ", " << b.y;
    // The lesions are the same; the rim, firmness and salience reach as far within two pixels.
    for (int c = 0; c < 4; ++c) {
        const int slack = c == 0 ? 0 : 2;
        int outside = 0, missing = 0, area = 0;
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                area += over(full, c, x, y);
                outside += over(half, c, x, y) && !overNear(full, c, x, y, slack);
                missing += over(full, c, x, y) && !overNear(half, c, x, y, slack);
            }
        }
        EXPECT_GT(area, 100) << "channel " << c;
        EXPECT_EQ(outside, 0) << "channel " << c;
        EXPECT_EQ(missing, 0) << "channel " << c;
    }
}

// The response −s² ∇² of a Gaussian bump of amplitude A and sigma σ, read at s = σ, is 2A at its
// top (a little less with the step of 2 pixels); a linear ramp gives nothing.
TEST(LesionFieldKernels, HessianAnswersABumpOfItsScale) {
    auto engine = engine::test::makeFixtureEngine();
    const engine::ImageOps ops(*engine);
    const int n = 48;
    const float A = 0.02f, sigma = 3;
    std::vector<float> values;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const float d2 = float((x - 24) * (x - 24) + (y - 24) * (y - 24));
            values.insert(values.end(), {A * std::exp(-d2 / (2 * sigma * sigma)), 0.001f * float(x), 0, 1});
        }
    }
    const Image src = Image::fromRGBAf(values, n, n).clampedToExtent();
    const auto H =
        ops.applyGeneral(engine->kernels().fieldHessian, {src, 2.0f, sigma}, Rect(0, 0, n, n), imaging::roiGrownBy(3));
    ASSERT_TRUE(H);
    const auto out = engine->readFloatRegions({{*H, Rect(0, 0, n, n)}}).at(0);
    const std::size_t centre = (std::size_t(24) * n + 24) * 4;  // rows from the top, as the values
    EXPECT_NEAR(out[centre], 2 * A, 0.3 * A);
    EXPECT_NEAR(out[centre + 3], 0, 1e-6);                             // the ramp in G
    EXPECT_NEAR(out[(std::size_t(5) * n + 5) * 4 + 1], 0, 0.002 * A);  // far from the bump
}

// A 64-pixel window of skin under an eye (L 0.4, a 0.06, each with its noise of one spread),
// the blob detector answering strongly round its middle; each case draws on it.
struct PapuleScene {
    static constexpr int kSide = 64;
    static constexpr float kLightSpread = 0.005f, kRedSpread = 0.0015f;
    PapuleWindow window;
    PapuleScene() {
        window.width = window.height = kSide;
        const std::size_t n = std::size_t(kSide) * kSide;
        std::mt19937 random(11);
        std::normal_distribution<float> noise(0, 1);
        for (std::size_t i = 0; i < n; ++i) {
            window.L.push_back(0.4f + kLightSpread * noise(random));
            window.a.push_back(0.06f + kRedSpread * noise(random));
        }
        window.blob.assign(n, 0), window.strong.assign(n, 0);
        window.skin.assign(n, 1), window.gate.assign(n, PapuleGate::underEye);
        each([&](int x, int y, std::size_t i) {
            if (std::hypot(x - 32, y - 32) <= 4) window.blob[i] = window.strong[i] = 1;
        });
    }
    void each(const std::function<void(int, int, std::size_t)>& f) {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) f(x, y, window.at(x, y));
    }
    // A round bump of sigma 2 in the middle: darker by dL, redder by dA.
    void spot(float dL, float dA) {
        each([&](int x, int y, std::size_t i) {
            const float g = std::exp(-float((x - 32) * (x - 32) + (y - 32) * (y - 32)) / 8);
            window.L[i] -= dL * g, window.a[i] += dA * g;
        });
    }
};

TEST(GuardedPapules, APapuleIsToldFromTheLinesAndTextureRoundIt) {
    struct Case {
        const char* what;
        std::function<void(PapuleScene&)> draw;
        bool papule;
    };
    const Case cases[] = {
        {"a papule, darker and redder", [](PapuleScene& s) { s.spot(0.04f, 0.012f); }, true},
        {"the same papule with the lower lid's dark band above it",
         [](PapuleScene& s) {
             s.spot(0.04f, 0.012f);
             s.each([&](int, int y, std::size_t i) {
                 if (y < 27) s.window.L[i] -= 0.08f;
             });
         },
         true},
        {"a crease along the lid through it, as red",
         [](PapuleScene& s) {
             s.each([&](int, int y, std::size_t i) {
                 const float g = std::exp(-float((y - 32) * (y - 32)) / 4.5f);
                 s.window.L[i] -= 0.04f * g, s.window.a[i] += 0.012f * g;
             });
         },
         false},
        {"a crease running down across the lid",
         [](PapuleScene& s) {
             s.each([&](int x, int, std::size_t i) {
                 s.window.L[i] -= 0.05f * std::exp(-float((x - 32) * (x - 32)) / 4.5f);
             });
         },
         false},
        {"a shadowed dip that does not redden", [](PapuleScene& s) { s.spot(0.06f, 0); }, false},
        {"a papule in beard-like texture",
         [](PapuleScene& s) {
             s.spot(0.04f, 0.012f);
             std::mt19937 random(5);
             std::normal_distribution<float> noise(0, 4 * PapuleScene::kLightSpread);
             s.each([&](int, int, std::size_t i) { s.window.L[i] += noise(random); });
         },
         false},
        {"a papule on skin the model is unsure of",
         [](PapuleScene& s) {
             s.spot(0.04f, 0.012f);
             s.window.skin.assign(s.window.skin.size(), 0.5f);
         },
         false},
        {"a papule the blob detector answers only weakly",
         [](PapuleScene& s) {
             s.spot(0.04f, 0.012f);
             std::replace(s.window.strong.begin(), s.window.strong.end(), 1.0f, 0.3f);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PapuleScene scene;
        c.draw(scene);
        PapuleRules rules;
        rules.reach = 5;
        rules.lightSpread = PapuleScene::kLightSpread, rules.redSpread = PapuleScene::kRedSpread;
        const auto found = findGuardedPapules(scene.window, rules);
        const bool passed = std::any_of(found.begin(), found.end(), [](const GuardedPapule& p) {
            return p.papule && std::hypot(p.x - 32, p.y - 32) <= 2;
        });
        std::string measures;
        for (const auto& p : found) {
            char line[200];
            std::snprintf(line, sizeof line, "%.0f,%.0f elongation %.2f contrast %.2f redness %.2f ring %.2f %.2f%s\n",
                          p.x, p.y, p.elongation, p.contrast, p.redness, p.ringSkin, p.ringSpread,
                          p.papule ? " papule" : "");
            measures += line;
        }
        EXPECT_EQ(passed, c.papule) << measures;
        EXPECT_TRUE(std::none_of(found.begin(), found.end(), [](const GuardedPapule& p) {
            return p.papule && std::hypot(p.x - 32, p.y - 32) > 2;
        })) << measures;
    }
}

TEST(GuardedPapules, OnlyHeldBackPixelsAreTriedAndOnlyPapulesReleased) {
    PapuleScene scene;
    scene.spot(0.04f, 0.012f);
    PapuleRules rules;
    rules.reach = 5;
    rules.lightSpread = PapuleScene::kLightSpread, rules.redSpread = PapuleScene::kRedSpread;
    const auto found = findGuardedPapules(scene.window, rules);
    ASSERT_FALSE(found.empty());
    const auto release = papuleRelease(found, PapuleScene::kSide, PapuleScene::kSide);
    const GuardedPapule& p = *std::find_if(found.begin(), found.end(), [](const auto& q) { return q.papule; });
    auto at = [&](double dx) { return release[scene.window.at(int(p.x + dx), int(p.y))]; };
    EXPECT_EQ(at(0), 1.0f);
    EXPECT_EQ(at(std::floor(p.radius)), 1.0f);
    EXPECT_GT(at(std::round(1.25 * p.radius)), 0.0f);
    EXPECT_LT(at(std::round(1.25 * p.radius)), 1.0f);
    EXPECT_EQ(at(std::ceil(1.5 * p.radius)), 0.0f);
    EXPECT_EQ(release[scene.window.at(2, 2)], 0.0f);

    // Nothing the gates let through is tried, and a spot no papule passes releases nothing.
    scene.window.gate.assign(scene.window.gate.size(), PapuleGate::none);
    EXPECT_TRUE(findGuardedPapules(scene.window, rules).empty());
    GuardedPapule failed = p;
    failed.papule = false;
    const auto none = papuleRelease({failed}, PapuleScene::kSide, PapuleScene::kSide);
    EXPECT_EQ(std::count(none.begin(), none.end(), 0.0f), std::ptrdiff_t(none.size()));
}

}  // namespace
}  // namespace zr::corrections
