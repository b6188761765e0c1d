/*
 * Starts child processes with short bodies and checks what reaches the parent. A body gets a
 * descriptor to write on; the parent takes the bytes with read() and then asks finish() whether
 * the child ended well, and each test keeps that order. The failing and the stopped children write
 * nothing, so read() has to report failure instead of waiting for a byte.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/loading/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/ScopedDiagnostics.h"

namespace zr::engine {
namespace {

void writeText(int fd, const std::string& text) {
    // A short write counts as a failure, so the text has to go out in one call.
    ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
}

class ChildProcessTest : public ::testing::Test {
protected:
    testing_support::ScopedDiagnostics quiet_{false};
};

TEST_F(ChildProcessTest, ResultComesThroughAndStandardErrorGoesToTheLog) {
    test::LogCapture log;
    ChildProcess child({}, "helper", [](int fd) {
        // The second line has no newline: the log must still get it as a line of its own.
        std::fputs("first complaint\nsecond", stderr);
        std::fflush(stderr);
        writeText(fd, "result bytes");
    });
    char got[12];
    ASSERT_TRUE(child.read(got, sizeof got));
    EXPECT_EQ(std::string(got, sizeof got), "result bytes");
    EXPECT_TRUE(child.finish());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"helper: first complaint", "helper: second"}));
}

TEST_F(ChildProcessTest, AFailingChildIsReportedNotFatal) {
    struct Case {
        const char* what;
        std::function<void(int)> body;
        const char* why;
    } cases[] = {
        {"throws", [](int) { throw std::runtime_error("no"); }, "exit status 1"},
        {"crashes", [](int) { std::abort(); }, "killed by signal 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess child({}, "helper", c.body);
        char byte;
        EXPECT_FALSE(child.read(&byte, 1));
        std::string why;
        EXPECT_FALSE(child.finish(&why));
        EXPECT_EQ(why, c.why);
    }
}

TEST_F(ChildProcessTest, AllocationsPastTheLimitFailInTheChild) {
    if (!ChildProcess::limitsAddressSpace()) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
    ChildLimits limits;
    limits.extraAddressSpace = std::uint64_t(256) << 20;
    ChildProcess child(limits, "helper", [](int fd) {
        bool refused = false;
        try {
            std::vector<char> huge(std::size_t(4) << 30);  // 4 GB, far past the limit
            huge[huge.size() - 1] = 1;
        } catch (const std::bad_alloc&) {
            refused = true;
        }
        writeText(fd, refused ? "refused" : "granted");
    });
    // Both answers have seven letters, so read() succeeds either way and the comparison tells them
    // apart.
    char got[7];
    ASSERT_TRUE(child.read(got, sizeof got));
    EXPECT_EQ(std::string(got, sizeof got), "refused");
    EXPECT_TRUE(child.finish());
}

TEST_F(ChildProcessTest, ProcessorAndWallClockLimitsEndTheChild) {
    ChildLimits busy;
    // The 10-second bound below lies between the two limits: a spinning child stopped by the wall
    // clock alone would take 20 seconds and fail.
    busy.cpuSeconds = 1;
    busy.wallSeconds = 20;
    ChildLimits asleep;
    // Sleeping uses almost no processor time, so the wall clock has to end this child, long before
    // its 30 seconds are over.
    asleep.cpuSeconds = 10;
    asleep.wallSeconds = 1;
    struct Case {
        const char* what;
        ChildLimits limits;
        std::function<void(int)> body;
    } cases[] = {
        {"spinning", busy,
         [](int) {
             // Volatile accesses keep the endless loop well defined, so it really spends processor
             // time.
             volatile unsigned long sink = 0;
             for (;;) sink = sink + 1;
         }},
        {"waiting", asleep, [](int) { ::sleep(30); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        ChildProcess child(c.limits, "helper", c.body);
        char byte;
        EXPECT_FALSE(child.read(&byte, 1));
        EXPECT_FALSE(child.finish());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
}

}  // namespace
}  // namespace zr::engine
