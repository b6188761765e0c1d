/*
 * Checks a look's one-line summary: its name with a whole percent, or the off text when the amount
 * is tiny or the id empty.
 */
#include <gtest/gtest.h>

#include "settings/look/LookSettings.h"

namespace zr::looks {
namespace {

TEST(LookSummary, NameAndRoundedPercent) {
    LookSettings look;
    look.id = "builtin.warm.1";
    look.name = "Тёплый портрет";
    // 12.5 percent rounds up to 13.
    look.amount = 0.125;
    EXPECT_EQ(look.summaryText(), "Тёплый портрет · 13%");
    look.amount = 1.234;
    EXPECT_EQ(look.summaryText(), "Тёплый портрет · 123%");
    look.amount = 0.004;
    EXPECT_EQ(look.summaryText(), "выкл");
    look.amount = 1;
    look.id.clear();
    EXPECT_EQ(look.summaryText(), "выкл");
}

}  // namespace
}  // namespace zr::looks
