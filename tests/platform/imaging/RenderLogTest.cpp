#include "TestImages.h"

#include "platform/imaging/Context.h"
#include "platform/imaging/Filters.h"
#include "platform/imaging/PixelMemory.h"
#include "platform/imaging/RenderLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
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

// The report lists materialised images while a log is installed, until they are freed.
TEST(RenderLog, HeldImagesAreListedUntilFreed) {
    ContextOptions options;
    options.name = "held";
    const Context context(options);
    const std::string listed = " 1024x512 RGBA16F ";
    {
        PassCollector log;
        std::optional<Image> held = context.materialize(test::ramp(kWide, kHigh), PixelFormat::RGBA16F);
        const std::string report = heldImagesReport();
        EXPECT_EQ(report.rfind("HELD total ", 0), 0u) << report;
        EXPECT_NE(report.find(listed), std::string::npos) << report;
        held.reset();
        EXPECT_EQ(heldImagesReport().find(listed), std::string::npos);
    }
    const Image untracked = context.materialize(test::ramp(kWide, kHigh), PixelFormat::RGBA16F);
    EXPECT_EQ(heldImagesReport().find(listed), std::string::npos);
}

// Blocks shared with arrays outside images: a block asked for zeroed reads zero even when it
// is memory another user just wrote and gave back; large blocks start on a 2 MiB boundary.
TEST(PixelMemory, ZeroedBlocksReadZeroWhenReused) {
    for (const std::size_t bytes : {std::size_t(1000), std::size_t(3) << 20}) {
        SCOPED_TRACE(bytes);
        auto* dirty = static_cast<unsigned char*>(allocatePixelBlock(bytes, false));
        std::memset(dirty, 0xAB, bytes);
        freePixelBlock(dirty, bytes);
        auto* block = static_cast<unsigned char*>(allocatePixelBlock(bytes, true));
        std::size_t nonzero = 0;
        for (std::size_t i = 0; i < bytes; ++i) nonzero += block[i] != 0;
        EXPECT_EQ(nonzero, 0u);
        const std::uintptr_t alignment = bytes >= (std::size_t(1) << 20) ? std::uintptr_t(2) << 20 : 64;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
        freePixelBlock(block, bytes);
    }
}

}  // namespace
}  // namespace zr::imaging
