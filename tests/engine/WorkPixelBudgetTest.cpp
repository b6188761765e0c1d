/*
 * Runs fixed memory figures through workPixelBudget and checks the pixel budget and its cap, with
 * results at the floor, at the cap and between them.
 */
#include <gtest/gtest.h>

#include "engine/WorkPixelBudget.h"

namespace zr::engine {
namespace {

TEST(WorkPixelBudget, Values) {
    struct Row {
        std::uint64_t physical, workingSet;
        bool unified;
        double budget, cap;
    };
    // Between floor and cap the expected values follow (0.55 * workingSet - 2'000'000'000) / 1900:
    // 8'000'000'000 gives 2'400'000'000 / 1900 = 1'263'157.895. For 6'000'000'000 that would be
    // about 684'211, so the floor of 1'200'000 stands.
    const Row rows[] = {
        {16'000'000'000, 10'700'000'000, true, 2'044'736.842, 5'000'000},
        {64'000'000'000, 48'000'000'000, true, 7'000'000, 7'000'000},
        {32'000'000'000, 8'000'000'000, false, 1'263'157.895, 6'000'000},
        {32'000'000'000, 0, true, 1'200'000, 5'000'000},
        {32'000'000'000, 0, false, 1'200'000, 4'000'000},
        // The comparisons that pick the cap are strict.
        {64'000'000'000, 12'000'000'000, true, 2'421'052.632, 5'000'000},
        {64'000'000'000, 6'000'000'000, false, 1'200'000, 4'000'000},
        // Little memory: the floor wins over w / 700.
        {4'000'000'000, 500'000'000, true, 1'200'000, 5'000'000},
    };
    for (const auto& row : rows) {
        auto result = workPixelBudget(row.physical, row.workingSet, row.unified);
        EXPECT_NEAR(result.budget, row.budget, 0.01) << row.physical << " " << row.workingSet;
        EXPECT_EQ(result.cap, row.cap);
    }
}

}  // namespace
}  // namespace zr::engine
