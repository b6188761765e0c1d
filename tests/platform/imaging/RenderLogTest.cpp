#include "TestImages.h"

#include "platform/imaging/Filters.h"
#include "platform/imaging/RenderLog.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace zr::imaging {
namespace {

using test::renderPixels;

// Collects passes while alive; uninstalls itself at the end.
struct PassCollector {
    std::mutex mutex;
    std::vector<PassRecord> passes;
    PassCollector() {
        setPassLog([this](const PassRecord& pass) {
            std::lock_guard lock(mutex);
            passes.push_back(pass);
        });
    }
    ~PassCollector() { setPassLog({}); }
};

// 1024 × 512 is two of the smallest logged passes: big enough to be reported, small enough for a test.
constexpr int kWide = 1024, kHigh = 512;

TEST(RenderLog, ReportsStoredPassesAndTheOutputWithSizeFormatAndBytes) {
    PassCollector log;
    // A blur reads its input at random, so the morphology below it is stored whole.
    const Image image =
        gaussianBlur(morphologyMaximum(test::ramp(kWide, kHigh), 2, Border::replicate), 1.5, Border::replicate);
    renderPixels(image, {0, 0, kWide, kHigh});
    ASSERT_GE(log.passes.size(), 2u);
    const PassRecord& output = log.passes.back();
    EXPECT_EQ(output.node.rfind("output ", 0), 0u) << output.node;
    EXPECT_EQ(output.width, kWide);
    EXPECT_EQ(output.height, kHigh);
    EXPECT_EQ(output.format, "RGBAf");
    EXPECT_EQ(output.bytesWritten, std::size_t(kWide) * kHigh * 16);
    bool stored = false;
    for (const PassRecord& pass : log.passes) {
        EXPECT_GE(pass.milliseconds, 0.0);
        stored = stored || pass.node == "morphology maximum";
    }
    EXPECT_TRUE(stored);
    const std::string line = formatPassLine(output);
    EXPECT_EQ(line.rfind("PASS output ", 0), 0u) << line;
    EXPECT_NE(line.find(" 1024x512 RGBAf "), std::string::npos) << line;
    EXPECT_EQ(line.back(), '\n');
}

TEST(RenderLog, SmallRendersAndUninstalledLogsReportNothing) {
    {
        PassCollector log;
        renderPixels(test::ramp(64, 64), {0, 0, 64, 64});
        EXPECT_TRUE(log.passes.empty());
    }
    // Uninstalled: the big render runs without a receiver.
    renderPixels(test::ramp(kWide, kHigh), {0, 0, kWide, kHigh});
}

}  // namespace
}  // namespace zr::imaging
