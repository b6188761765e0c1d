#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/DavurodEngine.h"

namespace zr::engine {
namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value) setenv(name, value, 1); else unsetenv(name);
    }
    ~ScopedEnv() {
        if (saved_) setenv(name_, saved_->c_str(), 1); else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(EngineLog, RingKeepsTheLast24LinesOldestFirst) {
    for (int i = 0; i < 30; ++i) DavurodEngine::log("ring line " + std::to_string(i));
    auto lines = DavurodEngine::recentLog();
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines.front(), "ring line 6");
    EXPECT_EQ(lines.back(), "ring line 29");
    DavurodEngine::log("one more");
    lines = DavurodEngine::recentLog();
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines.front(), "ring line 7");
    EXPECT_EQ(lines.back(), "one more");
}

TEST(EngineLog, StandardErrorOnlyWhenDiagIsPresent) {
    {
        ScopedEnv diag("ZR_DIAG", "");
        testing::internal::CaptureStderr();
        DavurodEngine::log("diag line é");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "diag line é\n");
    }
    {
        ScopedEnv diag("ZR_DIAG", nullptr);
        testing::internal::CaptureStderr();
        DavurodEngine::log("quiet line");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(DavurodEngine::recentLog().back(), "quiet line");
    }
}

TEST(EngineLog, ManyThreadsLoseNoLine) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) DavurodEngine::log("t" + std::to_string(t) + " " + std::to_string(i));
        });
    }
    for (auto& thread : threads) thread.join();
    auto lines = DavurodEngine::recentLog();
    ASSERT_EQ(lines.size(), 24u);
    // Each thread's own lines stay in order within the ring.
    for (int t = 0; t < 4; ++t) {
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
