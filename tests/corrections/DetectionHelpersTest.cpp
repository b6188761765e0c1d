// The noise scale of band images and the read-back probes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "corrections/CorrectionBuilder.h"
#include "engine/DavurodEngine.h"
#include "support/FixtureEngine.h"

namespace zr::corrections {
namespace {

using imaging::Image;
using imaging::Rect;

std::unique_ptr<CorrectionBuilder> makeBuilder(const std::shared_ptr<engine::DavurodEngine>& engine) {
    analysis::PhotoAnalysis a;
    a.fullSize = a.workSize = {16, 16};
    return std::make_unique<CorrectionBuilder>(engine, a);
}

// A 10 × 10 band image: the first `usable` pixels of weight 1 and an L difference of 0.01,
// the others of weight exactly 0.8 (not counted) and a difference of 0.03; the a difference is
// half the L difference, the b difference a quarter.
Image band(int usable) {
    std::vector<float> v;
    for (int i = 0; i < 100; ++i) {
        const float w = i < usable ? 1.0f : 0.8f, d = i < usable ? 0.01f : 0.03f;
        v.insert(v.end(), {w * d * d, w * 0.5f * d * 0.5f * d, w, w * 0.25f * d * 0.25f * d});
    }
    return Image::fromRGBAf(std::move(v), 10, 10);
}

TEST(NoiseScale, SixtyCountedPixelsTakeTheMedianFewerTheWeightedMean) {
    auto engine = engine::test::makeFixtureEngine();
    auto builder = makeBuilder(engine);
    const auto median = builder->noiseScale(band(60));
    EXPECT_NEAR(median.tauL, 1.4826f * 0.01f, 1e-5f);
    EXPECT_NEAR(median.tauA, 1.4826f * 0.005f, 1e-5f);
    EXPECT_NEAR(median.tauB, 1.4826f * 0.0025f, 1e-5f);
    // 59: the mean of R over the mean of B across the whole image, weight 0.8 pixels included.
    const auto mean = builder->noiseScale(band(59));
    const double r = (59 * 1e-4 + 41 * 0.8 * 9e-4) / 100, b = (59 + 41 * 0.8) / 100;
    EXPECT_NEAR(mean.tauL, std::sqrt(r / b), 1e-4);
    EXPECT_NEAR(mean.tauA, 0.5 * std::sqrt(r / b), 1e-4);
    EXPECT_NEAR(mean.tauB, 0.25 * std::sqrt(r / b), 1e-4);
}

TEST(NoiseScale, ANoiselessBandKeepsItsFloors) {
    auto engine = engine::test::makeFixtureEngine();
    auto builder = makeBuilder(engine);
    const Image flat = Image::constant(0, 0, 1, 0).cropped(Rect(0, 0, 900, 30));
    const auto tau = builder->noiseScale(flat);
    EXPECT_FLOAT_EQ(tau.tauL, 1.5e-4f);
    EXPECT_FLOAT_EQ(tau.tauA, 1e-4f);
    EXPECT_FLOAT_EQ(tau.tauB, 1e-4f);
}

TEST(Probe, KeepsSmallImagesAndReducesLongOnesToThreeHundred) {
    auto engine = engine::test::makeFixtureEngine();
    auto builder = makeBuilder(engine);
    const Image a = Image::constant(0.25f, 0, 0, 1).cropped(Rect(0, 0, 100, 50));
    const Image b = Image::constant(0.5f, 0, 0, 1).cropped(Rect(0, 0, 100, 50));
    const auto [probe, rect] = builder->makeProbe(a, b, 0);
    EXPECT_EQ(rect, Rect(0, 0, 100, 50));
    EXPECT_EQ(engine->readFloatRegions({{probe, Rect(10, 10, 1, 1)}}).at(0),
              (std::vector<float>{0.25f, 0.5f, 0.5f, 0.5f}));
    const Image longA = Image::constant(0.25f, 0, 0, 1).cropped(Rect(0, 0, 3000, 40));
    EXPECT_EQ(builder->makeProbe(longA, longA, 0).second, Rect(0, 0, 300, 8));
}

}  // namespace
}  // namespace zr::corrections
