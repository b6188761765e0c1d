// The value slider's arithmetic: positions, anchors, the default mark, quantising, the pointer's
// proposals with magnet and tenths, the off state and the default texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ui/design/NumberText.h"
#include "ui/design/SliderScale.h"

namespace zr::ui::design {
namespace {

SliderScale scaleOf(double lo, double hi, double defaultValue = 0, bool bipolar = false,
                    std::optional<double> origin = std::nullopt, bool offText = false) {
    SliderScale s;
    s.lo = lo;
    s.hi = hi;
    s.defaultValue = defaultValue;
    s.bipolar = bipolar;
    s.origin = origin;
    s.hasOffText = offText;
    return s;
}

TEST(SliderScale, AnchorsAndDefaultMarks) {
    struct Case {
        std::string name;
        SliderScale scale;
        double anchor;
        std::optional<double> mark;
    };
    // Anchors and marks are fractions of the track, not values. A bipolar anchor is the place of
    // zero, held within the range: for 0.2…1 zero lies below, giving 0, and for −1…−0.5 it lies
    // above, giving 1. The mark is the default's place, so 0 on −1…1 is 0.5.
    const std::vector<Case> cases{
        {"plain 0…1, default 0: no mark", scaleOf(0, 1, 0), 0, std::nullopt},
        {"plain 0…1, default 0.3", scaleOf(0, 1, 0.3), 0, 0.3},
        {"bipolar −1…1", scaleOf(-1, 1, 0, true), 0.5, 0.5},
        {"bipolar 0.2…1 starts at 0.2", scaleOf(0.2, 1, 0.2, true), 0, 0},
        {"bipolar −1…−0.5 starts at the top", scaleOf(-1, -0.5, -1, true), 1, 0},
        {"origin 0.5", scaleOf(0, 1, 0.5, false, 0.5), 0.5, 0.5},
        {"origin at the start still marks", scaleOf(0, 1, 0, false, 0.0), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.scale.anchor(), c.anchor, 1e-12) << c.name;
        EXPECT_EQ(c.scale.mark().has_value(), c.mark.has_value()) << c.name;
        if (c.mark && c.scale.mark()) {
            EXPECT_NEAR(*c.scale.mark(), *c.mark, 1e-12) << c.name;
        }
    }
}

TEST(SliderScale, SettleRoundsToAThousandthOfTheRangeAndSkipsNonChanges) {
    struct Case {
        std::string name;
        SliderScale scale;
        double proposed;
        double current;
        std::optional<double> written;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The quantum is a thousandth of the range: 0.001 on 0…1 but 0.1 on 0…100, where 50.01 rounds
    // back to the current 50 and gives nothing to write. In the row counted from 0.05, the
    // proposal 0.0512 lies 1.2 quanta up and settles one quantum above the bound. Infinity is
    // refused rather than clamped, and an empty range yields its single value.
    const std::vector<Case> cases{
        {"rounds to the quantum", scaleOf(0, 1), 0.12345, 0, 0.123},
        {"half a quantum rounds away from zero", scaleOf(0, 1), 0.1235, 0, 0.124},
        {"clamped above", scaleOf(0, 1), 2.5, 0, 1.0},
        {"clamped below", scaleOf(-1, 1), -3, 0, -1.0},
        {"counted from the lower bound", scaleOf(0.05, 1.05), 0.0512, 0.5, 0.051},
        {"0…100 plain arrow rounds back", scaleOf(0, 100), 50.01, 50, std::nullopt},
        {"0…100 a quantum moves", scaleOf(0, 100), 50.1, 50, 50.1},
        {"same value", scaleOf(0, 1), 0.5, 0.5, std::nullopt},
        {"not a number", scaleOf(0, 1), nan, 0, std::nullopt},
        {"infinite", scaleOf(0, 1), inf, 0, std::nullopt},
        {"empty range", scaleOf(0.5, 0.5), 0.9, 0.1, 0.5},
        {"a bound that is no number", scaleOf(nan, 1), 0.5, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> written = c.scale.settle(c.proposed, c.current);
        // A mismatch has to stop the test here, because the lines below read both optionals once
        // the first has a value.
        ASSERT_EQ(written.has_value(), c.written.has_value()) << c.name;
        if (written) {
            EXPECT_NEAR(*written, *c.written, 1e-12) << c.name;
            EXPECT_TRUE(std::isfinite(*written)) << c.name;
        }
    }
}

TEST(SliderScale, PointerProposalsMagnetTenthsAndOffEnd) {
    struct Case {
        std::string name;
        SliderScale scale;
        double fraction;
        ZRMove move;
        ZRModifiers modifiers;
        double value;
    };
    // The fraction is a place on the track: 0.505 on −1…1 is the value 0.01, close enough to stick
    // to zero even though the default is 0.4. Shift rounds the place, not the value: 0.33 becomes
    // 0.3 of the track, which is −1 + 0.6 = −0.4, whereas rounding the value −0.34 would give
    // −0.3. With an off text the start of the track attracts a drag as well, so 0.011 gives 0.
    const std::vector<Case> cases{
        {"drag near the default sticks", scaleOf(0, 1, 0.5), 0.511, ZRMove::drag, {}, 0.5},
        {"drag just outside the magnet", scaleOf(0, 1, 0.5), 0.512, ZRMove::drag, {}, 0.512},
        {"jump has no magnet", scaleOf(0, 1, 0.5), 0.505, ZRMove::jump, {}, 0.505},
        {"Alt drag has no magnet", scaleOf(0, 1, 0.5), 0.505, ZRMove::drag, {.alt = true}, 0.505},
        {"bipolar sticks to zero", scaleOf(-1, 1, 0.4, true), 0.505, ZRMove::drag, {}, 0},
        {"origin wins", scaleOf(0, 1, 0.2, false, 0.7), 0.69, ZRMove::drag, {}, 0.7},
        {"Shift gives tenths", scaleOf(0, 1), 0.46, ZRMove::drag, {.shift = true}, 0.5},
        {"Shift half a tenth away from zero", scaleOf(0, 1), 0.45, ZRMove::jump, {.shift = true}, 0.5},
        {"Shift on −1…1", scaleOf(-1, 1), 0.33, ZRMove::drag, {.shift = true}, -0.4},
        {"off end near the start", scaleOf(0, 1, 0.5, false, std::nullopt, true), 0.011, ZRMove::drag, {}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.scale.proposal(c.fraction, c.move, c.modifiers), c.value, 1e-9) << c.name;
    }
}

TEST(SliderScale, ShiftDragOnlyEverGivesTenths) {
    const SliderScale scale = scaleOf(0, 1);
    for (int i = 0; i <= 100; ++i) {
        // The current value −1 lies outside the range, so no proposal can equal it and settle has
        // a value to return at each step; that is what allows the direct dereference.
        const double value = *scale.settle(scale.proposal(i / 100.0, ZRMove::drag, {.shift = true}), -1);
        EXPECT_NEAR(value * 10, std::round(value * 10), 1e-9) << i;
    }
}

TEST(SliderScale, OffStateAndModifiedMark) {
    const SliderScale off = scaleOf(0, 1, 0.5, false, std::nullopt, true);
    // The off limit itself, 0.005, already counts as on.
    EXPECT_TRUE(off.isOff(0.004));
    EXPECT_FALSE(off.isOff(0.005));
    EXPECT_FALSE(off.isModified(0));  // off is never marked modified
    EXPECT_TRUE(off.isModified(0.3));
    const SliderScale plain = scaleOf(0, 1, 0.5);
    // The tolerance is half a quantum, 0.0005 on this range: a difference of 0.0004 still counts
    // as the default and 0.0006 does not.
    EXPECT_FALSE(plain.isModified(0.5004));
    EXPECT_TRUE(plain.isModified(0.5006));
}

TEST(SliderScale, DefaultTexts) {
    EXPECT_EQ(hundredthsText(0.35), QStringLiteral("35"));
    // −12.6 rounds to −13, while −0.4 below rounds to zero and must lose its minus sign.
    EXPECT_EQ(hundredthsText(-0.126), QStringLiteral("-13"));
    EXPECT_EQ(hundredthsText(0.005), QStringLiteral("1"));
    EXPECT_EQ(hundredthsText(-0.004), QStringLiteral("0"));
    // The escape takes four hex digits, so the text is a typographic minus followed by 12,5. Both
    // that minus and the decimal comma have to be understood.
    EXPECT_DOUBLE_EQ(*parsePercentText(QString::fromUtf8("\u221212,5")), -0.125);
}

}  // namespace
}  // namespace zr::ui::design
