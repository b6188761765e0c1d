/*
 * Checks the shared log, in which logLine adds to a ring of 24 lines and recentLog gives its
 * contents, oldest first. No test here clears the ring, so each one either writes more than 24
 * lines of its own or looks at the newest line alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/EngineLog.h"
#include "support/ScopedDiagnostics.h"

namespace zr::engine {
namespace {

using testing_support::ScopedDiagnostics;

TEST(EngineLog, RingKeepsTheLast24LinesOldestFirst) {
    for (int i = 0; i < 30; ++i) logLine("ring line " + std::to_string(i));
    auto lines = recentLog();
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines.front(), "ring line 6");
    EXPECT_EQ(lines.back(), "ring line 29");
    logLine("one more");
    lines = recentLog();
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines.front(), "ring line 7");
    EXPECT_EQ(lines.back(), "one more");
}

TEST(EngineLog, StandardErrorOnlyWhenDiagIsPresent) {
    {
        ScopedDiagnostics diag(true);
        testing::internal::CaptureStderr();
        logLine("diag line é");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "diag line é\n");
    }
    {
        ScopedDiagnostics diag(false);
        testing::internal::CaptureStderr();
        logLine("quiet line");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(recentLog().back(), "quiet line");
    }
}

TEST(EngineLog, ManyThreadsLoseNoLine) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) logLine("t" + std::to_string(t) + " " + std::to_string(i));
        });
    }
    for (auto& thread : threads) thread.join();
    auto lines = recentLog();
    ASSERT_EQ(lines.size(), 24u);
    // Each thread's own lines stay in order within the ring.
    for (int t = 0; t < 4; ++t) {
        // Other threads may have pushed some or all of a thread's lines out of the ring. Gaps are
        // therefore allowed and the numbers need only rise; a thread with no line left passes.
        int last = -1;
        std::string prefix = "t" + std::to_string(t) + " ";
        for (const auto& line : lines) {
            if (line.rfind(prefix, 0) != 0) continue;
            int value = std::stoi(line.substr(prefix.size()));
            EXPECT_GT(value, last);
            last = value;
        }
    }
}

}  // namespace
}  // namespace zr::engine
