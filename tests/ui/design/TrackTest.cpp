/*
 * Checks the colour a track gives at a position against the palette: the saturation ramp with its
 * clamping, the plain accent track and the five temperature stops. The tests compare through near,
 * so small rounding in the blend does not fail them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/design/ZRPalette.h"
#include "ui/design/ZRTrack.h"

namespace zr::ui::design {
namespace {

// Alpha is not compared; a channel may differ by less than 0.001, about a quarter of an 8-bit
// step.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.redF() - b.redF()) < 1e-3 && std::abs(a.greenF() - b.greenF()) < 1e-3 &&
           std::abs(a.blueF() - b.blueF()) < 1e-3;
}

TEST(TrackTest, RampPositionsPickAndBlendTheNearestColours) {
    const auto& ramp = ZRPalette::skinSaturationRamp();
    struct Row {
        double x;
        QColor expected;
    };
    // The stops sit at 0, 0.5 and 1, so 0.25 must be the average of the first two.
    const QColor halfway = QColor::fromRgbF(float((ramp[0].redF() + ramp[1].redF()) / 2),
                                            float((ramp[0].greenF() + ramp[1].greenF()) / 2),
                                            float((ramp[0].blueF() + ramp[1].blueF()) / 2));
    // Positions outside 0…1 clamp to the end colours, and NaN must land on the first.
    const Row rows[] = {{0, ramp[0]}, {0.25, halfway}, {0.5, ramp[1]}, {1, ramp[2]},
                        {-3, ramp[0]}, {7, ramp[2]}, {std::nan(""), ramp[0]}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        EXPECT_TRUE(near(color(ZRTrack::skinSaturation, row.x), row.expected));
    }
}

TEST(TrackTest, AccentTrackIsTheAccentEverywhere) {
    for (const double x : {0.0, 0.3, 1.0}) EXPECT_TRUE(near(color(ZRTrack::accent, x), ZRPalette::accent()));
}

TEST(TrackTest, FiveColourTemperatureRampHitsEachColourAtItsQuarter) {
    const auto& ramp = ZRPalette::temperatureRamp();
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(near(color(ZRTrack::temperature, i / 4.0), ramp[i])) << i;
}

}  // namespace
}  // namespace zr::ui::design
