#include "TestImages.h"

#include "platform/imaging/Context.h"
#include "platform/imaging/Filters.h"
#include "platform/imaging/PixelMemory.h"
#include "platform/imaging/RenderLog.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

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
        // Idle worker time is what the bands left of the pass's wall time on every worker.
        EXPECT_EQ(pass.workers, tbb::this_task_arena::max_concurrency());
        EXPECT_GE(pass.idleMilliseconds, 0.0);
        EXPECT_LE(pass.idleMilliseconds, pass.milliseconds * pass.workers);
        stored = stored || pass.node == "morphology maximum";
    }
    EXPECT_TRUE(stored);
    const std::string line = formatPassLine(output);
    EXPECT_EQ(line.rfind("PASS output ", 0), 0u) << line;
    EXPECT_NE(line.find(" 1024x512 RGBAf "), std::string::npos) << line;
    EXPECT_NE(line.find(" MB idle "), std::string::npos) << line;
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

// The pool behind large blocks: a freed block serves the next request that fits (the same
// pages, zeroed when asked), a smaller request is cut from a larger block and leaves the rest
// pooled, a request larger than any pooled block takes the pooled pages and maps only what
// they lack, and clearing the caches gives everything back.
TEST(PixelMemory, PoolServesFreedBlocksOfAnySizeUntilCleared) {
    constexpr std::size_t MiB = std::size_t(1) << 20;
    struct Case {
        const char* what;
        std::vector<std::size_t> freed;  // MiB, given back before the request
        std::size_t asked;               // MiB
        bool atFirstFreed;               // the request starts where the first freed block did
        std::size_t pooledAfter;         // MiB left in the pool
        std::size_t fresh;               // MiB the request maps afresh
    };
    const Case cases[] = {
        {"same size", {8}, 8, true, 0, 0},
        {"smaller, cut from a larger block", {8}, 3, true, 4, 0},
        {"odd size rounds to whole huge pages", {3}, 4, true, 0, 0},
        {"larger than any block, pieces gathered", {2, 4}, 10, false, 0, 4},
        {"larger than all that is pooled", {2}, 6, false, 0, 4},
    };
    const Context context({"test", WorkingFormat::RGBAf, "", false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        context.clearCaches();
        ASSERT_EQ(pooledPixelBytes(), 0u);
        std::vector<unsigned char*> blocks;
        std::size_t pooled = 0;
        for (std::size_t size : c.freed) {
            auto* b = static_cast<unsigned char*>(allocatePixelBlock(size * MiB, false));
            std::memset(b, 0xAB, size * MiB);
            blocks.push_back(b);
        }
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            freePixelBlock(blocks[k], c.freed[k] * MiB);
            pooled += (c.freed[k] + 1) / 2 * 2 * MiB;
        }
        EXPECT_EQ(pooledPixelBytes(), pooled);
        const std::size_t bytes = c.asked * MiB;
        const std::size_t freshBefore = freshPixelBytes();
        auto* block = static_cast<unsigned char*>(allocatePixelBlock(bytes, true));
        EXPECT_EQ(freshPixelBytes() - freshBefore, c.fresh * MiB);
        if (c.atFirstFreed) {
            EXPECT_EQ(block, blocks.front());
        }
        EXPECT_EQ(pooledPixelBytes(), c.pooledAfter * MiB);
        std::size_t nonzero = 0;
        for (std::size_t i = 0; i < bytes; ++i) nonzero += block[i] != 0;
        EXPECT_EQ(nonzero, 0u);
        std::memset(block, 0x5C, bytes);  // every page of it can be written
        freePixelBlock(block, bytes);
        EXPECT_GE(pooledPixelBytes(), bytes);
    }
    context.clearCaches();
    EXPECT_EQ(pooledPixelBytes(), 0u);
}

}  // namespace
}  // namespace zr::imaging
