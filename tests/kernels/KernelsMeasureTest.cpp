// The two kernels of the automatic-settings measurement, one pixel at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "OnePixelKernel.h"
#include "kernels/KernelRegistry.h"
#include "platform/imaging/Context.h"

namespace zr::kernels {
namespace {

using imaging::Argument;
using imaging::Image;
using imaging::Vector;
using test::Pixel;
using test::runOnePixel;

struct ToneCase {
    const char* what;
    Pixel delta;  // the skin-tone layer: ΔL, Δa, Δb
    float weight;
    Pixel expected;
};

TEST(MeasureKernels, ToneMeasureWeighsTheLiftAndTheRednessTakenOut) {
    const std::vector<ToneCase> cases = {
        {"lifted and less red", {0.004f, -0.006f, 0.002f, 1}, 0.8f, {0.8f * 0.004f, 0.8f * 0.006f, 0, 0.8f}},
        {"darkened and redder count nothing", {-0.01f, 0.02f, 0, 1}, 1, {0, 0, 0, 1}},
        {"no weight, nothing", {0.004f, -0.006f, 0, 1}, 0, {0, 0, 0, 0}},
        {"a transparent layer (stage off) measures 0", {0, 0, 0, 0}, 1, {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        const Pixel out = runOnePixel("zr_tone_measure", {c.delta, {c.weight, c.weight, c.weight, 1}}, {});
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-7f) << c.what << " channel " << i;
        // What the caller takes: the lift and redness themselves, whatever the weight.
        if (out[3] > 0.6f) {
            EXPECT_NEAR(out[0] / out[3], std::max(c.delta[0], 0.0f), 1e-6f) << c.what;
        }
    }
}

TEST(MeasureKernels, MaskShapeIsASmoothWindowOnLightness) {
    const Vector window(0.26f, 0.46f, 0, 0);
    EXPECT_EQ(runOnePixel("zr_mask_shape", {{0.2f, 0.1f, 0.1f, 1}}, {window})[0], 0.0f);  // shadow
    EXPECT_EQ(runOnePixel("zr_mask_shape", {{0.8f, 0, 0, 1}}, {window})[0], 1.0f);        // an eye white
    EXPECT_NEAR(runOnePixel("zr_mask_shape", {{0.36f, 0, 0, 1}}, {window})[0], 0.5f, 1e-6f);
    const Pixel out = runOnePixel("zr_mask_shape", {{0.31f, 0, 0, 1}}, {window});
    EXPECT_NEAR(out[0], 0.15625f, 1e-5f);  // t = 0.25: 3t² − 2t³
    EXPECT_EQ(out[1], out[0]);
    EXPECT_EQ(out[3], 1.0f);
    // Equal bounds step at the bound rather than divide by zero.
    EXPECT_EQ(runOnePixel("zr_mask_shape", {{0.3f, 0, 0, 1}}, {Vector(0.3f, 0.3f, 0, 0)})[0], 1.0f);
    EXPECT_EQ(runOnePixel("zr_mask_shape", {{0.29f, 0, 0, 1}}, {Vector(0.3f, 0.3f, 0, 0)})[0], 0.0f);
}

}  // namespace
}  // namespace zr::kernels
