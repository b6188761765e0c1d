// The tools that act only in the compose pass, on real portraits with the analysis's masks at
// the pinned working size and default amounts: eye whites, eye brilliance and teeth, each
// measured where its mask holds, each harmless at amount 0; before/after crops are written
// under the build folder (overlays/compose) to be looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

#include "ComposeFixture.h"
#include "compose/ComposePass.h"
#include "platform/imaging/Rect.h"

namespace zr::compose::test {
namespace {

using imaging::Rect;
using settings::DavurodSettings;

// A masked pixel: the region's weight under it is above this.
constexpr float kInside = 0.5f;

// Holds running sums while the pixels are gathered and means once statsOver has finished. A count
// of 0 leaves every member at 0, which reads like black, so the tests check the count before they
// compare anything.
struct Stats {
    int count = 0;
    double L = 0, a = 0, b = 0, sdL = 0;
};

// The mean Lab (and the standard deviation of L*) of the pixels whose region channel is inside.
Stats statsOver(const std::vector<float>& pixels, const Portrait& p, const std::vector<float>& regions, int channel) {
    // One pass gathers the sums of L*, a*, b* and of L* squared; the spread comes from these at
    // the end, so no pixel values are stored.
    Stats s;
    double sumL2 = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // The coordinates run over the full-size picture while the region map has the working
            // size, so the lookup needs the analysis. A weight of exactly 0.5 counts as outside.
            if (workValue(regions, p.analysis, channel, x, y) <= kInside) continue;
            const auto lab = labOf(&pixels[(std::size_t(y) * p.width + std::size_t(x)) * 4]);
            ++s.count;
            s.L += lab[0], s.a += lab[1], s.b += lab[2], sumL2 += lab[0] * lab[0];
        }
    // Returning here avoids dividing by zero when the mask holds nowhere.
    if (s.count == 0) return s;
    s.L /= s.count, s.a /= s.count, s.b /= s.count;
    // The variance is the mean of the squares less the square of the mean: for L* 40 and 60 that
    // is 2600 - 2500 = 100, so the deviation is 10. On an even area rounding can bring the
    // difference just below 0, and the clamp keeps the root from giving NaN.
    s.sdL = std::sqrt(std::max(0.0, sumL2 / s.count - s.L * s.L));
    return s;
}

// The bounding box (full-size, rows from the top) of a region channel, grown by a margin.
std::array<int, 4> boxOf(const Portrait& p, const std::vector<float>& regions, int channel, int margin) {
    // The box starts inside out, so the first pixel found sets all four sides. Looking at every
    // second pixel can miss the true edge by one, which the margin covers.
    int x0 = p.width, y0 = p.height, x1 = 0, y1 = 0;
    for (int y = 0; y < p.height; y += 2)
        for (int x = 0; x < p.width; x += 2)
            if (workValue(regions, p.analysis, channel, x, y) > kInside)
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    x0 = std::max(0, x0 - margin), y0 = std::max(0, y0 - margin);
    x1 = std::min(p.width - 1, x1 + margin), y1 = std::min(p.height - 1, y1 + margin);
    // Both ends are inclusive, hence the + 1. If no pixel was found the sides are still crossed
    // and the size would be negative; the floor of 1 keeps the box valid.
    return {x0, y0, std::max(1, x1 - x0 + 1), std::max(1, y1 - y0 + 1)};
}

// Everything off but the one tool; heal stays on over clear layers, so that the settings still
// have an effect when the tool's amount is 0.
DavurodSettings onlyTool(const std::function<void(DavurodSettings&)>& set) {
    // The tool's own settings are applied last, so a callback could also override heal.
    DavurodSettings s = DavurodSettings::makeAllOff();
    s.heal.enabled = true;
    set(s);
    return s;
}

// The retouched picture at full size, four floats a pixel, with the working-size region map that
// the same run used.
struct Composed {
    std::vector<float> after;
    std::vector<float> regions;
};

// Every layer but the regions is clear, so a change in the result comes from the tool under test.
Composed compose(const Portrait& p, const DavurodSettings& settings) {
    corrections::WorkCorrections c = clearCorrections(p.analysis);
    c.regions = regionsOf(p.analysis);
    const Rect work(0, 0, p.analysis.workSize.width, p.analysis.workSize.height);
    const imaging::Image out =
        composeCorrections(p.loaded.image, std::nullopt, p.analysis, c, settings, fixtureEngine(), 1);
    return {render(out, p.width, p.height), fixtureEngine().readFloatRegions({{c.regions, work}}).at(0)};
}

// The largest difference, not the mean, so a single changed pixel shows. Both buffers must have
// the same length.
double largestDeltaE(const std::vector<float>& a, const std::vector<float>& b) {
    double most = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) most = std::max(most, deltaE(&a[i], &b[i]));
    return most;
}

// The angle lies between -180 and 180 degrees; a* 10 with b* 10 gives 45.
double hueDegrees(double a, double b) { return std::atan2(b, a) * 180 / std::numbers::pi; }

TEST(ComposeToolsFixture, EyeWhitesBrightenTheScleraAndTakeItsCastTowardNeutral) {
    const Portrait& p = portrait("astronaut_2048.jpg");
    ASSERT_TRUE(p.analysis.hasFaces());
    const Composed run = compose(p, onlyTool([](DavurodSettings& s) { s.eyeWhites.enabled = true; }));
    // The same mask picks the pixels before and after, so a difference in the means cannot come
    // from a different choice of pixels.
    const Stats before = statsOver(p.pixels, p, run.regions, 0), after = statsOver(run.after, p, run.regions, 0);
    std::printf("sclera pixels %d: L* %.2f -> %.2f, a* %.2f -> %.2f, b* %.2f -> %.2f\n", before.count, before.L,
                after.L, before.a, after.a, before.b, after.b);
    ASSERT_GT(before.count, 50);
    EXPECT_GE(after.L - before.L, 3);
    EXPECT_LT(std::abs(after.a), std::abs(before.a));
    EXPECT_LT(std::abs(after.b), std::abs(before.b));
    // Toward 0, never across it by more than 1.
    EXPECT_GT(after.a * (before.a > 0 ? 1 : -1), -1);
    // Multiplying by the sign of the old cast makes crossing zero negative: from b* 4, an end at
    // -0.5 passes and one at -1.5 fails.
    EXPECT_GT(after.b * (before.b > 0 ? 1 : -1), -1);
    const auto box = boxOf(p, run.regions, 0, 40);
    saveBeforeAfter(p.pixels, run.after, p.width, box[0], box[1], box[2], box[3], 3, "eye_whites_astronaut");
}

TEST(ComposeToolsFixture, EyeBrillianceAddsContrastToTheIrisAndKeepsItsHue) {
    const Portrait& p = portrait("astronaut_2048.jpg");
    const Composed run = compose(p, onlyTool([](DavurodSettings& s) { s.eyeBrilliance.enabled = true; }));
    const Stats before = statsOver(p.pixels, p, run.regions, 1), after = statsOver(run.after, p, run.regions, 1);
    std::printf("iris pixels %d: sd L* %.2f -> %.2f, mean L* %.2f -> %.2f, hue %.1f -> %.1f\n", before.count,
                before.sdL, after.sdL, before.L, after.L, hueDegrees(before.a, before.b), hueDegrees(after.a, after.b));
    ASSERT_GT(before.count, 50);
    // The contrast is the spread of L* within the iris, which must grow by at least a tenth.
    EXPECT_GE(after.sdL, 1.1 * before.sdL);
    double turn = std::abs(hueDegrees(after.a, after.b) - hueDegrees(before.a, before.b));
    // Hues on either side of the 180 degree seam look far apart: 179 and -179 differ by 358, which
    // is really a turn of 2.
    turn = std::min(turn, 360 - turn);
    EXPECT_LT(turn, 5);
    const auto box = boxOf(p, run.regions, 1, 40);
    saveBeforeAfter(p.pixels, run.after, p.width, box[0], box[1], box[2], box[3], 3, "eye_brilliance_astronaut");
}

TEST(ComposeToolsFixture, TeethLoseTheirYellowAndBrightenWithoutTurningPinkOrGreen) {
    const Portrait& p = portrait("astronaut_2048.jpg");
    const Composed run = compose(p, onlyTool([](DavurodSettings& s) { s.teeth.enabled = true; }));
    const Stats before = statsOver(p.pixels, p, run.regions, 2), after = statsOver(run.after, p, run.regions, 2);
    std::printf("teeth pixels %d: L* %.2f -> %.2f, a* %.2f -> %.2f, b* %.2f -> %.2f\n", before.count, before.L, after.L,
                before.a, after.a, before.b, after.b);
    ASSERT_GT(before.count, 50);
    // Yellow is positive b*, so it must fall by at least 3, while a*, the green to red axis, may
    // move by less than 2 either way.
    EXPECT_LE(after.b - before.b, -3);
    EXPECT_GT(after.L, before.L);
    EXPECT_LT(std::abs(after.a - before.a), 2);
    const auto box = boxOf(p, run.regions, 2, 40);
    saveBeforeAfter(p.pixels, run.after, p.width, box[0], box[1], box[2], box[3], 3, "teeth_astronaut");
}

TEST(ComposeToolsFixture, TeethLeaveAClosedMouthAlone) {
    const Portrait& p = portrait("grace_hopper.jpg");
    ASSERT_TRUE(p.analysis.hasFaces());
    const Composed run = compose(p, onlyTool([](DavurodSettings& s) { s.teeth.enabled = true; }));
    // Taken over the whole picture, so a change outside the mouth fails as well.
    const double most = largestDeltaE(p.pixels, run.after);
    std::printf("largest change on Grace Hopper: %.3f dE\n", most);
    EXPECT_LE(most, 0.5);
    const auto& w = p.analysis.workFaces.front().bounds;
    const double toFull = 1 / p.analysis.workScale;
    const int x = int(w.x * toFull), size = int(w.width * toFull);
    // Face bounds count y from the bottom and pixel rows from the top, so the box's upper edge
    // gives the first row. With a height of 1000, a scale of 0.5, y 200 and height 100, that is
    // 1000 - 600 = 400.
    const int y = std::max(0, p.height - int((w.y + w.height) * toFull));
    saveBeforeAfter(p.pixels, run.after, p.width, x, y, std::min(size, p.width - x),
                    std::min(int(w.height * toFull), p.height - y), 1, "teeth_grace_hopper");
}

TEST(ComposeToolsFixture, EachToolAtAmountZeroChangesNothing) {
    const Portrait& p = portrait("astronaut_2048.jpg");
    // Each tool stays enabled, so it is the amount alone that has to silence it.
    const std::vector<std::function<void(DavurodSettings&)>> tools = {
        [](DavurodSettings& s) { s.eyeWhites.enabled = true, s.eyeWhites.amount = 0; },
        [](DavurodSettings& s) { s.eyeBrilliance.enabled = true, s.eyeBrilliance.amount = 0; },
        [](DavurodSettings& s) { s.teeth.enabled = true, s.teeth.amount = 0; },
    };
    for (std::size_t i = 0; i < tools.size(); ++i) {
        const Composed run = compose(p, onlyTool(tools[i]));
        // Compares each stored float, alpha included, rather than a colour distance.
        double most = 0;
        for (std::size_t k = 0; k < run.after.size(); ++k)
            most = std::max(most, double(std::abs(run.after[k] - p.pixels[k])));
        EXPECT_LE(most, 1e-6) << "tool " << i;
    }
}

}  // namespace
}  // namespace zr::compose::test
