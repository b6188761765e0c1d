// Healing changes little outside real marks: on unplanted portraits, with the heal stage at its
// defaults (evenness, halo, bumps and the lesion field included) and no other tool, nearly every
// pixel of the skin drawn by hand moves less than 2 ΔE, and no mark is kept or healed in the hair
// or on the wall. Before and after pictures, with the pixels
// that moved further marked, are written under the build folder (overlays/corrections).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "VisionTestImages.h"
#include "analysis/PhotoAnalysis.h"
#include "corrections/CorrectionBuilder.h"
#include "engine/ImageOps.h"
#include "engine/loading/LoadedImage.h"
#include "support/FixtureEngine.h"
#include "support/MarkPlanting.h"
#include "support/SkinRegions.h"

namespace zr::corrections {
namespace {

using imaging::Image;
using imaging::Rect;

const std::filesystem::path kPortraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";

std::uint8_t encode(float linear) {
    double e = std::clamp(double(linear), 0.0, 1.0);
    e = e <= 0.0031308 ? 12.92 * e : 1.055 * std::pow(e, 1 / 2.4) - 0.055;
    return std::uint8_t(std::lround(e * 255));
}

struct Case {
    std::string file;
    std::string regions;  // the picture the regions were drawn on
    double regionScale;   // its pixels per region pixel
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.file; }

class HealRestraint : public testing::TestWithParam<Case> {};

TEST_P(HealRestraint, SkinAwayFromMarksHardlyMoves) {
    const Case& c = GetParam();
    const auto engine = engine::test::makeFixtureEngine();
    const auto loaded = engine::LoadedImage::load(kPortraits / c.file);
    const int W = int(loaded.pixelSize.width), H = int(loaded.pixelSize.height);
    const auto analysis = analysis::PhotoAnalysis::init(loaded, *engine, 1);
    ASSERT_FALSE(analysis.faces.empty());
    CorrectionBuilder builder(engine, analysis);
    const auto healed = builder.buildHeal(settings::HealSettings{}, "restraint", true);

    const engine::ImageOps ops(*engine);
    const Rect full(0, 0, W, H);
    const Image lab = ops.toLab(loaded.image);
    const Image delta = engine::ImageOps::stretchToRect(healed.delta, full);
    const Image out = ops.fromLab(ops.applyOrEmpty(engine->kernels().applyDelta, {lab, delta}, full));
    const auto before = testing_support::readPixels(*engine, loaded.image, W, H);
    const auto after = testing_support::readPixels(*engine, out, W, H);

    const auto skin = testing_support::skinRegion(kPortraits, c.regions, "skin");
    const auto holes = testing_support::skinRegion(kPortraits, c.regions, "skinHoles");
    int counted = 0, moved = 0;
    int x0 = W, y0 = H, x1 = 0, y1 = 0;
    std::vector<bool> far(std::size_t(W) * H, false);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double rx = (x + 0.5) / c.regionScale, ry = (y + 0.5) / c.regionScale;
            if (!testing_support::insideAnyRegion(skin, rx, ry) || testing_support::insideAnyRegion(holes, rx, ry))
                continue;
            const std::size_t i = (std::size_t(y) * W + std::size_t(x)) * 4;
            const auto p = testing_support::labOfLinear(&before[i]), q = testing_support::labOfLinear(&after[i]);
            const bool movedFar = std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) >= 2;
            ++counted;
            moved += movedFar;
            far[std::size_t(y) * W + std::size_t(x)] = movedFar;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    ASSERT_GT(counted, 1000);

    // Marks are kept or healed on skin alone: none in the hair, none on the wall.
    const auto hair = testing_support::skinRegion(kPortraits, c.regions, "hair");
    const auto wall = testing_support::skinRegion(kPortraits, c.regions, "wall");
    for (const auto& d : healed.decisions) {
        const double rx = d.x * W / c.regionScale, ry = (1 - d.y) * H / c.regionScale;
        SCOPED_TRACE(std::string(settings::rawValue(d.kind)) + " at " + std::to_string(int(rx)) + ", " +
                     std::to_string(int(ry)) + " (y down, on the regions' picture)");
        EXPECT_FALSE(testing_support::insideAnyRegion(hair, rx, ry));
        EXPECT_FALSE(testing_support::insideAnyRegion(wall, rx, ry));
    }
    // Nor is anything healed there, a lesion field's heal included: hair's grain reads as small
    // lesions.
    const Rect work(0, 0, analysis.workSize.width, analysis.workSize.height);
    const auto map = engine->readFloatRegions({{healed.map, work}}).at(0);
    const int ww = int(work.width), wh = int(work.height);
    int hairPixels = 0, hairHealed = 0;
    for (int y = 0; y < wh; ++y)
        for (int x = 0; x < ww; ++x) {
            const double rx = (x + 0.5) * W / ww / c.regionScale, ry = (y + 0.5) * H / wh / c.regionScale;
            if (!testing_support::insideAnyRegion(hair, rx, ry)) continue;
            ++hairPixels;
            hairHealed += map[(std::size_t(y) * std::size_t(ww) + std::size_t(x)) * 4] > 0.25f;
        }
    std::printf("%s: %d of %d hair pixels healed\n", c.file.c_str(), hairHealed, hairPixels);
    ASSERT_GT(hairPixels, 100);
    EXPECT_EQ(hairHealed, 0);
    const double share = double(moved) / counted;
    std::printf("%s: %.2f %% of %d skin pixels moved 2 ΔE or more; %zu decisions\n", c.file.c_str(), 100 * share,
                counted, healed.decisions.size());
    EXPECT_LE(share, 0.03);

    // Before, after, and after with the far-moved pixels in red, over the skin's bounds.
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    vision::test::Picture pic{3 * w, h, {}};
    pic.rgb.resize(std::size_t(pic.width) * pic.height * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t p = std::size_t(y0 + y) * W + std::size_t(x0 + x), i = p * 4;
            for (int k = 0; k < 3; ++k) {
                pic.at(x, y)[k] = encode(before[i + std::size_t(k)]);
                pic.at(x + w, y)[k] = encode(after[i + std::size_t(k)]);
                pic.at(x + 2 * w, y)[k] = far[p] ? (k == 0 ? 255 : 0) : encode(after[i + std::size_t(k)]);
            }
        }
    std::filesystem::create_directories(vision::test::overlayFolder() / "corrections");
    vision::test::savePng(pic, vision::test::overlayFolder() / "corrections" / ("heal_restraint_" + c.file + ".png"));
}

INSTANTIATE_TEST_SUITE_P(Portraits, HealRestraint,
                         testing::Values(Case{"astronaut_2048.jpg", "astronaut.png", 4},
                                         Case{"grace_hopper.jpg", "grace_hopper.jpg", 1}),
                         [](const testing::TestParamInfo<Case>& info) {
                             return info.param.file.substr(0, info.param.file.find('.'));
                         });

}  // namespace
}  // namespace zr::corrections
