/*
 * Pins how fractions become whole percent texts and how typed text becomes a fraction again. Plain
 * percent texts write the ASCII hyphen for a negative value, signed ones the true minus sign
 * U+2212, and the reader takes that sign back. Values that do not fit a whole number show a dash,
 * and typed text that holds no single number yields no value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/design/NumberText.h"

namespace zr::ui::design {
namespace {

// Rounding looks at the product as a double holds it: 0.125 × 100 is exactly 12.5 and goes to 13,
// while 0.145 × 100 falls just under 14.5 and goes to 14. A value that rounds to zero loses its
// sign, so -0.004 reads "0%" and "0".
TEST(NumberTextTest, PercentTextsRoundHalfAwayFromZeroOnTheDoubleProduct) {
    struct Row {
        double fraction;
        const char* percent;
        const char* signedPercent;
    };
    const Row rows[] = {
        {0.5, "50%", "+50"},     {0.125, "13%", "+13"}, {0.145, "14%", "+14"},     {0.005, "1%", "+1"},
        {0.004, "0%", "0"},      {-0.004, "0%", "0"},   {-0.0, "0%", "0"},         {-0.126, "-13%", "\u221213"},
        {1.0, "100%", "+100"},   {-1.0, "-100%", "\u2212100"},                     {0.0, "0%", "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fraction);
        EXPECT_EQ(percentText(row.fraction), QString::fromUtf8(row.percent));
        EXPECT_EQ(signedPercentText(row.fraction), QString::fromUtf8(row.signedPercent));
        // The two minus characters look alike on screen, so each text is also checked for not
        // holding the other's.
        EXPECT_FALSE(percentText(row.fraction).contains(QChar(u'\u2212')));
        EXPECT_FALSE(signedPercentText(row.fraction).contains(QLatin1Char('-')));
    }
}

TEST(NumberTextTest, ValuesBeyondWholeNumbersShowADashAndNeverStop) {
    // The limit applies after multiplying by 100: 9.3e16 becomes 9.3e18, above the signed 64-bit
    // maximum of about 9.22e18. The value checked after the loop lands exactly on -2^63, whose
    // magnitude no signed 64-bit number can hold.
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1e300, -1e300, 9.3e16};
    for (const double value : values) {
        SCOPED_TRACE(value);
        EXPECT_EQ(percentText(value), QStringLiteral("\u2014"));
        EXPECT_EQ(signedPercentText(value), QStringLiteral("\u2014"));
    }
    // The most negative whole number still has a magnitude to write.
    EXPECT_EQ(signedPercentText(-9.2233720368547758e16), QStringLiteral("\u22129223372036854775808"));
}

TEST(NumberTextTest, TypedPercentIsReadAfterDroppingEverythingButTheNumber) {
    struct Row {
        const char* typed;
        std::optional<double> fraction;
    };
    // Letters, spaces and the percent sign are dropped before reading, so "1e3" is 13 percent and
    // not a thousand. A comma counts as the decimal point, and ".5" is half a percent, 0.005. A
    // second point, a doubled sign or a sign after the digits leaves no number.
    const Row rows[] = {
        {"35", 0.35},     {"\u221212,5", -0.125}, {"+5 %", 0.05},        {"  7 %", 0.07},
        {".5", 0.005},    {"1e3", 0.13},          {"12.5.1", std::nullopt}, {"5-", std::nullopt},
        {"-", std::nullopt}, {".", std::nullopt}, {"", std::nullopt},      {"abc", std::nullopt},
        {"+-5", std::nullopt}, {"+", std::nullopt}, {"-0", -0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        const auto parsed = parsePercentText(QString::fromUtf8(row.typed));
        // Fatal on purpose: past this line a row with an expected fraction also has a parsed one,
        // so the dereference below is valid.
        ASSERT_EQ(parsed.has_value(), row.fraction.has_value());
        if (row.fraction) {
            EXPECT_DOUBLE_EQ(*parsed, *row.fraction);
        }
    }
}

TEST(NumberTextTest, TypedNumbersTooLargeForADoubleAreRejected) {
    // Four hundred nines are close to 1e400, beyond the largest double of about 1.8e308; the
    // result must be no value rather than infinity.
    EXPECT_EQ(parsePercentText(QString(400, QLatin1Char('9'))), std::nullopt);
}

}  // namespace
}  // namespace zr::ui::design
