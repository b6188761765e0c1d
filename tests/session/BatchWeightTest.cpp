/*
 * Checks how much memory a batch job on a photograph is reckoned to need and how many such jobs
 * may run at once. A file's header gives pixels and bit depth, these give a cost, and the
 * costliest file of the batch is set against a memory budget to plan the number of jobs. Files
 * that cannot be weighed take a fixed fallback weight instead of failing. The last test covers the
 * other side: deciding from an error, and from the errors nested in it, whether a job ran short of
 * memory.
 */
#include "session/BatchWeight.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "support/FileText.h"
#include "support/TempHome.h"
#include "engine/EngineError.h"
#include "engine/ImageIOError.h"
#include "platform/PlatformError.h"

namespace zr::session {
namespace {

constexpr double megapixels24 = 24'000'000;

// The expected costs fit a fixed 350'000'000 plus 280 per pixel at 8 bits, or 330 per pixel above
// that. For 24'000'000 pixels at 8 bits: 280 × 24'000'000 = 6'720'000'000, plus 350'000'000 =
// 7'070'000'000. The row with 0 pixels pins the fixed part alone.
TEST(BatchWeightTest, JobCostGrowsWithPixelsAndDeepness) {
    struct Case {
        BatchWeight weight;
        double cost;
    };
    const Case cases[] = {
        {{megapixels24, 8}, 7'070'000'000}, {{megapixels24, 16}, 8'270'000'000},
        {{12'000'000, 8}, 3'710'000'000},   {{0, 8}, 350'000'000},
        {{1'000'000, 9}, 680'000'000},  // anything over 8 bits is carried at 16
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.weight.jobCost(), c.cost) << c.weight.pixels << " px at " << c.weight.bitDepth;
    }
}

// Leaves `throttled` and `hasUnifiedMemory` at their defaults, which must permit parallel work:
// the table below expects more than 1 from facts made here, and the loop after it flips each flag
// in turn.
ParallelismFacts machine(std::uint64_t workingSet, std::uint64_t physical, BatchWeight heaviest, int parallel) {
    ParallelismFacts facts;
    facts.recommendedWorkingSet = workingSet;
    facts.physicalMemory = physical;
    facts.heaviest = heaviest;
    facts.parallelOption = parallel;
    return facts;
}

// The share is the budget divided by the cost of the heaviest job, and the option only caps it. At
// 12e9 a 12-megapixel job fits 12 / 3.71 = 3.2 times, so both three and eight give 3, while
// automatic (0) stays at 2. The 24-megapixel job fits 12 / 7.07 = 1.7 times and still gives 2, so
// the share is not simply cut down to a whole number. A budget below one job gives 1, never 0.
TEST(BatchWeightTest, ParallelismFollowsTheBudget) {
    const BatchWeight jpeg24{megapixels24, 8};
    const BatchWeight jpeg12{12'000'000, 8};
    const std::uint64_t ws20 = 20'000'000'000, mem32 = 32'000'000'000;  // budget 12e9
    const std::uint64_t ws10 = 10'000'000'000, mem16 = 16'000'000'000;  // budget 6e9
    // Budgets that hold 5.4 and 1.5 jobs of the 24-megapixel photograph, as working sets.
    const auto workingSetFor = [&](double jobs) { return static_cast<std::uint64_t>(jobs * jpeg24.jobCost() / 0.6); };
    struct Case {
        const char* name;
        ParallelismFacts facts;
        int expected;
    };
    const std::vector<Case> cases = {
        {"24 MP, 12e9, automatic", machine(ws20, mem32, jpeg24, 0), 2},
        {"24 MP, 12e9, one", machine(ws20, mem32, jpeg24, 1), 1},
        {"24 MP, 12e9, three raised to two", machine(ws20, mem32, jpeg24, 3), 2},
        {"24 MP, 12e9, eight", machine(ws20, mem32, jpeg24, 8), 2},
        {"12 MP, 12e9, automatic", machine(ws20, mem32, jpeg12, 0), 2},
        {"12 MP, 12e9, one", machine(ws20, mem32, jpeg12, 1), 1},
        {"12 MP, 12e9, three", machine(ws20, mem32, jpeg12, 3), 3},
        {"12 MP, 12e9, eight", machine(ws20, mem32, jpeg12, 8), 3},
        {"24 MP, 6e9, automatic", machine(ws10, mem16, jpeg24, 0), 1},
        {"24 MP, 6e9, one", machine(ws10, mem16, jpeg24, 1), 1},
        {"24 MP, 6e9, three", machine(ws10, mem16, jpeg24, 3), 1},
        {"24 MP, 6e9, eight", machine(ws10, mem16, jpeg24, 8), 1},
        {"5.4 jobs, eight", machine(workingSetFor(5.4), mem32 * 4, jpeg24, 8), 5},
        {"1.5 jobs, eight", machine(workingSetFor(1.5), mem32 * 4, jpeg24, 8), 2},
        {"physical memory is the smaller", machine(mem32 * 4, ws20, jpeg24, 3), 2},
        {"a working set that reads 0", machine(0, mem32, jpeg24, 8), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(planParallelism(c.facts), c.expected) << c.name;

    // The light 12-megapixel job is used because its budget would permit up to 3: a result of 1
    // can then come only from the flag that was changed.
    for (int parallel : {0, 1, 3, 8}) {
        auto throttled = machine(ws20, mem32, jpeg12, parallel);
        throttled.throttled = true;
        EXPECT_EQ(planParallelism(throttled), 1) << "throttled, parallel " << parallel;
        auto separate = machine(ws20, mem32, jpeg12, parallel);
        separate.hasUnifiedMemory = false;
        EXPECT_EQ(planParallelism(separate), 1) << "no unified memory, parallel " << parallel;
    }
    // The overload that takes the device itself: with a null device, neither the option of 8 nor
    // the light job lifts the plan above 1.
    EXPECT_EQ(planParallelism(nullptr, false, 8, jpeg12), 1);
}

// The budget is 0.6 of the smaller of the two figures: of 64e9 and 16e9 the second counts, giving
// 9.6e9. A working set of 0 is taken as 1 byte, hence 0.6, so the budget stays above zero.
TEST(BatchWeightTest, BudgetTakesTheSmallerMemory) {
    EXPECT_DOUBLE_EQ(memoryBudget(20'000'000'000, 32'000'000'000), 12'000'000'000);
    EXPECT_DOUBLE_EQ(memoryBudget(10'000'000'000, 16'000'000'000), 6'000'000'000);
    EXPECT_DOUBLE_EQ(memoryBudget(64'000'000'000, 16'000'000'000), 9'600'000'000);
    EXPECT_DOUBLE_EQ(memoryBudget(0, 16'000'000'000), 0.6);
}

// The photograph of a JPEG with its frame header rewritten to claim another size: the weight
// must come from the header, since the pixel data cannot be decoded at that size.
std::filesystem::path jpegClaiming(const std::filesystem::path& folder, int width, int height) {
    std::string bytes = test::readFileText(test::fixturePath("loading/jpeg_srgb.jpg"));
    // Starts after the two bytes that open every JPEG. The bound keeps the last byte written, `i +
    // 8`, inside the string.
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        auto marker = static_cast<unsigned char>(bytes[i + 1]);
        if (static_cast<unsigned char>(bytes[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            // In the frame header the marker is followed by two length bytes and one precision
            // byte, then height before width, each with its high byte first. A height of 4000 is
            // stored as 0x0F, 0xA0. Two bytes hold at most 65535, so larger sizes cannot be
            // claimed this way.
            bytes[i + 5] = static_cast<char>(height >> 8);
            bytes[i + 6] = static_cast<char>(height & 0xFF);
            bytes[i + 7] = static_cast<char>(width >> 8);
            bytes[i + 8] = static_cast<char>(width & 0xFF);
            break;
        }
    }
    // The size in the name keeps files with different claims from overwriting each other in one
    // folder.
    auto file = folder / ("claimed_" + std::to_string(width) + "x" + std::to_string(height) + ".jpg");
    test::writeFileText(file, bytes);
    return file;
}

// Every row must return a weight without throwing, even for a missing file or a folder. The real
// fixtures are tiny, so their 64 × 48 pixels cannot be mistaken for the fallback's 24'000'000.
TEST(BatchWeightTest, WeightsComeFromTheHeader) {
    test::TempDir folder;
    auto garbage = folder.path() / "garbage.jpg";
    test::writeFileText(garbage, "not an image at all");
    auto empty = folder.path() / "empty.png";
    test::writeFileText(empty, "");
    struct Case {
        std::filesystem::path file;
        BatchWeight expected;
    };
    const std::vector<Case> cases = {
        {jpegClaiming(folder.path(), 6000, 4000), {megapixels24, 8}},
        {test::fixturePath("loading/jpeg_srgb.jpg"), {64 * 48, 8}},
        {test::fixturePath("loading/tiff8.tif"), {64 * 48, 8}},
        {test::fixturePath("loading/tiff16.tif"), {64 * 48, 16}},
        {test::fixturePath("loading/png16_alpha.png"), {64 * 48, 16}},
        {test::fixturePath("loading/patches_srgb.png"), {32 * 16, 8}},
        // Types the header probe does not size, and files that cannot be read.
        {test::fixturePath("loading/heic8.heic"), BatchWeight::fallback()},
        {test::fixturePath("loading/raw_minimal.dng"), BatchWeight::fallback()},
        {test::fixturePath("loading/text.jpg"), BatchWeight::fallback()},
        {garbage, BatchWeight::fallback()},
        {empty, BatchWeight::fallback()},
        {folder.path() / "missing.jpg", BatchWeight::fallback()},
        {folder.path(), BatchWeight::fallback()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BatchWeight::of(c.file), c.expected) << c.file;
    }
    // Spelled out in numbers because the rows above compare with `fallback()` itself and would
    // pass whatever it held.
    EXPECT_EQ(BatchWeight::fallback(), (BatchWeight{megapixels24, 16}));
}

// A damaged file may give either its header's size or the fallback, so the loop only demands a
// weight the cost can be computed from: pixels above 0 and a depth of 8 or 16.
TEST(BatchWeightTest, BombsAreWeighedWithoutDecoding) {
    for (const char* name :
         {"bomb_4294967295x4294967295.png", "bomb_100000x100000.png", "bomb_100000x100000.tif", "bomb_65000x65000.jpg",
          "header_20000x20001.png", "tile_1048576.tif", "psd_colour_data_4gb.psd", "icc_damaged.tif",
          "cmyk_4bit_tiled.tif", "truncated.jpg", "truncated.png", "truncated.heic"}) {
        auto weight = BatchWeight::of(test::fixturePath(std::string("loading/") + name));
        EXPECT_GT(weight.pixels, 0) << name;
        EXPECT_TRUE(weight.bitDepth == 8 || weight.bitDepth == 16) << name;
    }
    // 100000 × 100000 is 1e10, more than 32 bits can hold, so the product has to be formed in a
    // wider type.
    EXPECT_DOUBLE_EQ(BatchWeight::of(test::fixturePath("loading/bomb_100000x100000.png")).pixels, 1e10);
    EXPECT_DOUBLE_EQ(BatchWeight::of(test::fixturePath("loading/bomb_65000x65000.jpg")).pixels, 65000.0 * 65000.0);
}

TEST(BatchWeightTest, HeaviestIsTheCostliestFile) {
    test::TempDir folder;
    auto big = jpegClaiming(folder.path(), 6000, 4000);
    auto deep = test::fixturePath("loading/tiff16.tif");
    auto small = test::fixturePath("loading/jpeg_srgb.jpg");
    // The search starts from `lightest()`, which is therefore also the answer for an empty batch.
    EXPECT_EQ(heaviestWeight({}), BatchWeight::lightest());
    // Lighter than the starting weight, so the start stays.
    EXPECT_EQ(heaviestWeight({small, deep}), BatchWeight::lightest());
    // Cost decides, not depth: the 16-bit TIFF has only 3072 pixels and costs about 0.35e9,
    // against 7.07e9 for the claimed 24 megapixels at 8 bits. The large file stands in the middle,
    // so taking the first or the last would fail.
    EXPECT_EQ(heaviestWeight({small, big, deep}), (BatchWeight{megapixels24, 8}));
    // An unreadable file weighs the heavy default.
    EXPECT_EQ(heaviestWeight({big, folder.path() / "gone.jpg"}), BatchWeight::fallback());
}

// The level serves as the error code, so each wrapper in a chain can be told apart.
platform::PlatformError wrapper(int level) { return platform::PlatformError("ZorvikaDavurod.Test", level); }

// An error with `inner` as the only underlying error `levels` levels down (0: inner itself).
std::exception_ptr buried(std::exception_ptr inner, int levels, bool asMultiple) {
    // Builds from the inside out: with `levels` 2, wrapper 1 goes around the inner error, then
    // wrapper 0 around that, and wrapper 0 is returned.
    for (int level = levels - 1; level >= 0; --level) {
        auto outer = wrapper(level);
        // Among several, the one that matters comes last, after an unrelated error and an
        // entry that is no error at all.
        if (asMultiple) {
            outer.addMultipleUnderlying(platform::PlatformError("ZorvikaDavurod.Other", 1));
            outer.addMultipleUnderlying(0);
        }
        // An exception pointer does not reveal its type, so it is thrown again to reach the
        // overload for the caught type. Only these two types can be buried; anything else leaves
        // the function as an exception.
        try {
            std::rethrow_exception(inner);
        } catch (const platform::PlatformError& platformError) {
            asMultiple ? outer.addMultipleUnderlying(platformError) : outer.setUnderlying(platformError);
        } catch (const std::system_error& systemError) {
            asMultiple ? outer.addMultipleUnderlying(systemError) : outer.setUnderlying(systemError);
        }
        inner = std::make_exception_ptr(outer);
    }
    return inner;
}

// The nested cases fix how deep the search goes: ENOMEM four levels below the outer error is
// found, five levels below is not, whether it is the single underlying error or one of several.
TEST(BatchWeightTest, MemoryPressureFailures) {
    auto enomem = std::make_exception_ptr(std::system_error(ENOMEM, std::generic_category()));
    auto posixNoMemory = std::make_exception_ptr(platform::PlatformError("NSPOSIXErrorDomain", ENOMEM));
    auto commandBuffer = [](long long code) {
        return std::make_exception_ptr(platform::PlatformError("MTLCommandBufferErrorDomain", code));
    };
    // The engine's kernel failure in the platform's shape, wrapping a memory failure.
    auto kernelFailedWrapping = platform::PlatformError(
        engine::EngineError::domain, static_cast<long long>(engine::EngineError::Kind::kernelFailed));
    // The wrapped ENOMEM would count on its own. The expected `false` shows that a kernel failure
    // is decided by its own domain and code, before anything beneath it is considered.
    kernelFailedWrapping.setUnderlying(std::system_error(ENOMEM, std::generic_category()));
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"texture allocation", std::make_exception_ptr(engine::EngineError::textureAllocation()), true},
        {"render failed", std::make_exception_ptr(engine::EngineError::renderFailed()), true},
        {"kernel failed", std::make_exception_ptr(engine::EngineError::kernelFailed("zr_heal")), false},
        {"kernel failed wrapping ENOMEM", std::make_exception_ptr(kernelFailedWrapping), false},
        {"kernel missing", std::make_exception_ptr(engine::EngineError::kernelMissing("zr_heal")), false},
        {"corrupt render", std::make_exception_ptr(engine::ImageIOError::corruptRender("a.jpg")), true},
        {"unreadable", std::make_exception_ptr(engine::ImageIOError::unreadable("a.jpg")), false},
        {"bad_alloc", std::make_exception_ptr(std::bad_alloc()), true},
        {"ENOMEM", enomem, true},
        {"ENOMEM as a platform error", posixNoMemory, true},
        {"ENOSPC", std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category())), false},
        {"command buffer timeout", commandBuffer(2), true},
        {"command buffer out of memory", commandBuffer(8), true},
        {"command buffer memoryless", commandBuffer(10), true},
        {"command buffer other", commandBuffer(3), false},
        {"another error", std::make_exception_ptr(std::runtime_error("no")), false},
        {"not an exception", std::make_exception_ptr(42), false},
        {"nothing", nullptr, false},
        {"ENOMEM at level 1, single", buried(enomem, 1, false), true},
        {"ENOMEM at level 4, single", buried(enomem, 4, false), true},
        {"ENOMEM at level 5, single", buried(enomem, 5, false), false},
        {"ENOMEM at level 1, among several", buried(posixNoMemory, 1, true), true},
        {"ENOMEM at level 4, among several", buried(posixNoMemory, 4, true), true},
        {"ENOMEM at level 5, among several", buried(posixNoMemory, 5, true), false},
        {"command buffer memory at level 2", buried(commandBuffer(8), 2, false), true},
    };
    for (const auto& c : cases) EXPECT_EQ(isMemoryPressureFailure(c.error), c.expected) << c.name;
}

}  // namespace
}  // namespace zr::session
