/*
 * Runs the image operations on small synthetic images and reads the pixels back as floats, then
 * checks how kernel failures are recorded. The fixture shares an EngineFaults object with its
 * engine, so a test can make a kernel fail after the engine exists. On such a failure apply
 * throws, while wrappers such as multiply return an empty image. The kernel's name goes to the
 * KernelFaults record that a Scope has bound to the current thread; without one it is neither kept
 * nor logged. Work on another thread sees the record if carry or a WorkQueue takes it there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <thread>

#include "support/LogCapture.h"
#include "support/TestKernelSource.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/EngineFaults.h"
#include "engine/ImageOps.h"
#include "engine/KernelFaults.h"
#include "platform/imaging/Filters.h"
#include "platform/work/WorkQueue.h"

namespace zr::engine {
namespace {

using imaging::Image;
using imaging::Rect;
using imaging::Vector;
using Pixel = std::array<float, 4>;

// Pixel (x, y), y up, from a function of the position.
Image makeImage(int width, int height, const std::function<Pixel(int, int)>& at) {
    std::vector<float> values;
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            // The buffer is filled from the top row down while the callback counts y upwards, so
            // row 0 asks for y = height - 1.
            Pixel p = at(x, height - 1 - row);
            values.insert(values.end(), p.begin(), p.end());
        }
    }
    return Image::fromRGBAf(std::move(values), width, height);
}

Image solid(Pixel p, int width = 1, int height = 1) {
    return makeImage(width, height, [p](int, int) { return p; });
}

// The pixels of the rectangle, y up: pixel (x, y) of the result is at [y][x].
std::vector<std::vector<Pixel>> pixels(const Image& image, const Rect& rect) {
    imaging::Context context({"test", imaging::WorkingFormat::RGBAf, "", false});
    const int width = static_cast<int>(rect.width), height = static_cast<int>(rect.height);
    std::vector<Pixel> top(static_cast<std::size_t>(width) * height);
    // Each pixel is four floats, hence 16 bytes, and the rows follow each other without padding,
    // as the slicing below expects.
    context.render(image, rect, imaging::PixelFormat::RGBAf, static_cast<std::size_t>(width) * 16, top.data());
    std::vector<std::vector<Pixel>> rows(height);
    // The slices turn the rows over. With a height of 3, y = 0 takes the pixels from 2 * width up
    // to 3 * width, which is the last rendered row.
    for (int y = 0; y < height; ++y)
        rows[y].assign(top.begin() + (height - 1 - y) * width, top.begin() + (height - y) * width);
    return rows;
}

// Every call renders a rectangle of one pixel, which suits single checks; the loops over whole
// images call pixels once and index the result.
Pixel pixel(const Image& image, int x = 0, int y = 0) { return pixels(image, Rect(x, y, 1, 1))[0][0]; }

void expectNear(const Pixel& actual, const Pixel& expected, float tolerance, const std::string& what = {}) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[c], expected[c], tolerance) << what << " channel " << c;
}

struct ImageOpsTest : testing::Test {
    std::shared_ptr<EngineFaults> faults = std::make_shared<EngineFaults>();
    std::unique_ptr<DavurodEngine> engine;

    ImageOpsTest() {
        faults->failBuild("zr_overlay");
        EngineOptions options;
        options.faults = faults;
        // A fixed device with 8 GiB of working set keeps the engine's memory figures the same on
        // every machine.
        options.device = ComputeDevice{"Test CPU", true, 1ull << 33, {}};
        engine = std::make_unique<DavurodEngine>(test::makeTestKernelSource({}, test::builtInBodies()), options);
    }
    ImageOps ops() const { return ImageOps(*engine); }
};

TEST_F(ImageOpsTest, SingleKernelWrappers) {
    const Image a = solid({0.2f, 0.6f, 1.4f, 1}), b = solid({0.5f, 0.3f, 0.5f, 1});
    struct Case {
        const char* what;
        Image result;
        Pixel expected;
    };
    // Blue starts above 1 to tell the operations apart: add gives 1.4 + 0.5 = 1.9 and even an
    // alpha of 2, so it does not clamp. With a gain of 2.5, green goes from 0.6 to 1.5 and
    // gainClamp cuts it to 1.
    const Case cases[] = {
        {"add", ops().add(a, b), {0.7f, 0.9f, 1.9f, 2}},
        {"multiply", ops().multiply(a, b), {0.1f, 0.18f, 0.7f, 1}},
        {"maximum", ops().maximum(a, b), {0.5f, 0.6f, 1.4f, 1}},
        {"gainClamp", ops().gainClamp(a, 2.5f), {0.5f, 1, 1, 1}},
        {"toLab of white", ops().toLab(solid({1, 1, 1, 1})), {1, 0, 0, 1}},
    };
    for (const auto& c : cases) expectNear(pixel(c.result), c.expected, 1e-5f, c.what);
}

TEST_F(ImageOpsTest, ChannelPicksOneChannelAsGrey) {
    const Image image = solid({0.1f, 0.2f, 0.3f, 0.4f});
    // Indices 4 and -1 lie outside the channels and give opaque black instead of an error.
    const std::pair<int, float> cases[] = {{0, 0.1f}, {1, 0.2f}, {2, 0.3f}, {3, 0.4f}, {4, 0}, {-1, 0}};
    for (auto [index, value] : cases)
        expectNear(pixel(ops().channel(image, index)), {value, value, value, 1}, 1e-7f, std::to_string(index));
}

TEST_F(ImageOpsTest, PairsRunOverTheFirstExtent) {
    const Image big = solid({1, 1, 1, 1}, 100, 100), small = solid({0.5f, 0.5f, 0.5f, 1}, 50, 50);
    // The first operand alone decides the extent, so swapping the operands changes the size of the
    // result even where the arithmetic is symmetric.
    EXPECT_EQ(ops().multiply(big, small).extent(), Rect(0, 0, 100, 100));
    EXPECT_EQ(ops().add(small, big).extent(), Rect(0, 0, 50, 50));
    // Outside the second image it reads transparent.
    expectNear(pixel(ops().multiply(big, small), 75, 75), {0, 0, 0, 0}, 0);
}

TEST_F(ImageOpsTest, LabThereAndBack) {
    // Red runs from -0.2 at x = 0 to 1.3 at x = 15, so the round trip is also checked for values
    // below 0 and above 1.
    const Image ramp = makeImage(16, 16, [](int x, int y) {
        return Pixel{x / 10.0f - 0.2f, y / 15.0f, (x * y) / 225.0f, 1};
    });
    const auto in = pixels(ramp, ramp.extent()), back = pixels(ops().fromLab(ops().toLab(ramp)), ramp.extent());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            expectNear(back[y][x], in[y][x], 1e-5f, std::to_string(x) + "," + std::to_string(y));
}

TEST_F(ImageOpsTest, WeightedBlurIgnoresPixelsWithoutWeight) {
    // The block holds 100 but has weight 0. Any share of it in the blur would far exceed the
    // tolerance, while a weighted mean over the flat background is the background itself, even
    // inside the block.
    auto inBlock = [](int x, int y) { return x >= 6 && x < 10 && y >= 6 && y < 10; };
    const Image image = makeImage(16, 16, [&](int x, int y) {
        return inBlock(x, y) ? Pixel{100, 100, 100, 1} : Pixel{0.5f, 0.25f, 0.75f, 1};
    });
    const Image weight = makeImage(16, 16, [&](int x, int y) {
        return inBlock(x, y) ? Pixel{0, 0, 0, 1} : Pixel{1, 1, 1, 1};
    });
    const Image blurred = ops().weightedBlur(image, weight, 2);
    EXPECT_EQ(blurred.extent(), image.extent());
    for (const auto& row : pixels(blurred, image.extent())) {
        for (const auto& p : row) {
            EXPECT_NEAR(p[0], 0.5f, 1e-5f);
            EXPECT_NEAR(p[1], 0.25f, 1e-5f);
            EXPECT_NEAR(p[2], 0.75f, 1e-5f);
        }
    }
}

TEST_F(ImageOpsTest, WeightedBlurLeavesSmallSigmasOut) {
    const Image checker = makeImage(8, 8, [](int x, int y) {
        return (x + y) % 2 ? Pixel{1, 1, 1, 1} : Pixel{0, 0, 0, 1};
    });
    const Image weight = solid({1, 1, 1, 1}, 8, 8);
    // Pixel (3, 4) is white because 3 + 4 is odd, and its direct neighbours are black. At 0.35 it
    // stays exactly 1, so no blur ran; at 0.36 some black is mixed in. The two values enclose the
    // threshold.
    EXPECT_EQ(pixel(ops().weightedBlur(checker, weight, 0.35), 3, 4)[0], 1.0f);
    EXPECT_LT(pixel(ops().weightedBlur(checker, weight, 0.36), 3, 4)[0], 0.999f);
}

TEST_F(ImageOpsTest, GuidedFilterKeepsTheGuidesEdge) {
    auto step = [](int x) { return x < 16 ? 0.2f : 0.8f; };
    const Image guide = makeImage(32, 8, [&](int x, int) { return Pixel{step(x), 0, 0, 1}; });
    const Image noisy = makeImage(32, 8, [&](int x, int y) {
        // The noise is a checkerboard of ±0.03 around the step, small against the step's height of
        // 0.6, so smoothing it and keeping the edge can be told apart.
        float v = step(x) + ((x + y) % 2 ? 0.03f : -0.03f);
        return Pixel{v, v, v, 1};
    });
    const auto out = pixels(ops().guidedFilter(guide, noisy, 2, 0.001f), Rect(0, 0, 32, 8));
    // Clamping repeats the border pixels outwards, so the plain blur does not mix in transparency
    // at the image's sides.
    const auto blurred = pixels(imaging::gaussianBlur(guide.clampedToExtent(), 2), Rect(0, 0, 32, 8));
    for (int x : {14, 15, 16, 17}) {
        EXPECT_NEAR(out[4][x][0], step(x), 0.05f) << "edge at " << x;
        // Shows that the blur radius is large enough to make the edge check mean something: a
        // Gaussian of sigma 2 moves the value by about 0.14 at x = 14 and 0.24 at x = 15.
        EXPECT_GT(std::abs(blurred[4][x][0] - step(x)), 0.1f) << "a plain blur would have moved " << x;
    }
    for (int x : {2, 5, 8, 24, 29}) EXPECT_NEAR(out[4][x][0], step(x), 0.01f) << "noise smoothed at " << x;
    // The guide carries its values in red alone, yet the result is grey and opaque.
    EXPECT_EQ(out[4][20][1], out[4][20][0]);
    EXPECT_EQ(out[4][20][3], 1.0f);
}

TEST_F(ImageOpsTest, PushPullFillsAHoleFromItsSurroundings) {
    // Levels 64×48 … 8×6; the hole empties no pixel of the coarsest level.
    const Pixel a{0.7f, 0.1f, 0.1f, 1}, b{0.2f, 0.2f, 0.6f, 1};
    auto inHole = [](int x, int y) { return x >= 10 && x < 18 && y >= 20 && y < 28; };
    // The hole holds 5, far from either colour, so any leak of its content into the result would
    // show.
    const Image image = makeImage(64, 48, [&](int x, int y) {
        return inHole(x, y) ? Pixel{5, 5, 5, 1} : (x < 32 ? a : b);
    });
    // The weight is 1 inside the hole too, so it is the mask alone that keeps those pixels out.
    const Image weight = solid({1, 1, 1, 1}, 64, 48);
    const Image mask = makeImage(64, 48, [&](int x, int y) {
        return inHole(x, y) ? Pixel{1, 1, 1, 1} : Pixel{0, 0, 0, 1};
    });
    const Image filled = ops().pushPullFill(image, weight, mask, 2, 3);
    EXPECT_EQ(filled.extent(), Rect(0, 0, 64, 48));
    const auto out = pixels(filled, filled.extent());
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Pixel& expected = x < 32 ? a : b;
            // Filled pixels are rebuilt from coarser levels and get a looser tolerance; pixels
            // outside the hole must come through practically unchanged. The hole ends at x = 17,
            // well left of the border at 32, so the first colour is expected there.
            const float tolerance = inHole(x, y) ? 0.002f : 1e-5f;
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[y][x][c], expected[c], tolerance) << x << "," << y;
        }
    }
}

TEST_F(ImageOpsTest, PushPullWithoutAnyWeightGivesTheFallback) {
    const Image image = solid({0.3f, 0.3f, 0.3f, 1}, 20, 20);
    // The mask marks no hole, but with zero weight everywhere no pixel counts as known. The result
    // is then a fixed colour that has nothing to do with the image's 0.3.
    const Image filled = ops().pushPullFill(image, solid({0, 0, 0, 1}, 20, 20), solid({0, 0, 0, 1}, 20, 20), 2, 3);
    expectNear(pixel(filled, 10, 10), {0.62f, 0.03f, 0.03f, 1}, 1e-6f);
}

TEST_F(ImageOpsTest, PushPullPyramid) {
    auto sizes = [](Rect base) {
        std::vector<std::pair<double, double>> list;
        for (const auto& level : ImageOps::pushPullLevels(base)) list.emplace_back(level.width, level.height);
        return list;
    };
    using Sizes = std::vector<std::pair<double, double>>;
    // Each side is halved and rounded up: 25 × 15 gives 13 × 8, then 7 × 4.
    EXPECT_EQ(sizes({0, 0, 100, 60}), (Sizes{{100, 60}, {50, 30}, {25, 15}, {13, 8}, {7, 4}}));
    const auto huge = ImageOps::pushPullLevels({0, 0, 65536, 65536});
    // 65536 is 2 to the 16th, so 13 halvings lead to 8, and with the base itself that makes 14
    // levels.
    ASSERT_EQ(huge.size(), 14u);
    EXPECT_EQ(huge.back(), Rect(0, 0, 8, 8));
    EXPECT_TRUE(ImageOps::pushPullLevels(Rect()).empty());
    // The short side of 6 ends the pyramid at the base, however long the other side is; an empty
    // base gives no level at all.
    EXPECT_EQ(sizes({0, 0, 6, 500}), (Sizes{{6, 500}}));
}

TEST_F(ImageOpsTest, Helpers) {
    const Image corners = makeImage(2, 2, [](int x, int y) { return Pixel{float(x), float(y), 0.5f, 1}; });
    const Image stretched = ImageOps::stretchToRect(corners, {10, 20, 4, 4});
    EXPECT_EQ(stretched.extent(), Rect(10, 20, 4, 4));
    // The outermost pixels must show the source's corner values unmixed, with no transparency
    // drawn in from outside. The upper right one is at 10 + 4 - 1 = 13 and 20 + 4 - 1 = 23.
    expectNear(pixel(stretched, 10, 20), {0, 0, 0.5f, 1}, 1e-6f, "lower left");
    expectNear(pixel(stretched, 13, 23), {1, 1, 0.5f, 1}, 1e-6f, "upper right");
    // An empty source still gives an image of the requested size, so later steps have an extent to
    // work on.
    const Image clear = ImageOps::stretchToRect(Image(), {0, 0, 3, 3});
    EXPECT_EQ(clear.extent(), Rect(0, 0, 3, 3));
    expectNear(pixel(clear, 1, 1), {0, 0, 0, 0}, 0, "transparent");

    const Image grey = ImageOps::constantGray(0.25, {1, 2, 3, 4});
    EXPECT_EQ(grey.extent(), Rect(1, 2, 3, 4));
    expectNear(pixel(grey, 2, 3), {0.25f, 0.25f, 0.25f, 1}, 0, "grey");

    const Image offset = solid({0.5f, 0.5f, 0.5f, 1}, 100, 100).translated(10, 10);
    // Both sizes differ from the present 100 by less than half a pixel, so the same image comes
    // back, with its offset of (10, 10). A real resize, as in the next step, places its result at
    // the origin.
    EXPECT_EQ(ImageOps::resize(offset, 100.4, 99.6), offset);
    const Image half = ImageOps::resize(offset, 50, 50);
    EXPECT_EQ(half.extent(), Rect(0, 0, 50, 50));
    expectNear(pixel(half, 25, 25), {0.5f, 0.5f, 0.5f, 1}, 1e-5f, "resized");
    EXPECT_EQ(ImageOps::resize(Image(), 10, 10), Image());
}

TEST_F(ImageOpsTest, StandInGivesTheClearImageAndRecordsNothing) {
    ASSERT_EQ(engine->kernels().overlay, engine->kernels().standIn);
    auto bound = std::make_shared<KernelFaults>();
    KernelFaults::Scope scope(bound);
    const Image image = solid({1, 1, 1, 1}, 4, 4);
    const Image clear = ops().apply(engine->kernels().overlay, {image, image, Vector(1, 1, 1, 1), 0.5f}, {0, 0, 4, 4});
    EXPECT_EQ(clear.extent(), Rect(0, 0, 4, 4));
    expectNear(pixel(clear, 2, 2), {0, 0, 0, 0}, 0);
    EXPECT_TRUE(bound->names().empty());
    // The field channel, made from the same function, runs.
    expectNear(pixel(ops().apply(engine->kernels().channel, {image, Vector(1, 0, 0, 0)}, {0, 0, 4, 4})), {1, 1, 1, 1},
               0);
}

TEST_F(ImageOpsTest, FailedKernelIsRecordedAndLoggedOnce) {
    faults->failApply("zr_mul");
    const Image image = solid({1, 1, 1, 1}, 4, 4);
    auto bound = std::make_shared<KernelFaults>();
    test::LogCapture log;
    {
        KernelFaults::Scope scope(bound);
        EXPECT_TRUE(ops().multiply(image, image).isEmpty());
        EXPECT_TRUE(ops().multiply(image, image).isEmpty());
        // The same failure takes two forms: the wrapper above hides it behind an empty image,
        // while apply itself throws an error that names the kernel.
        try {
            ops().apply(engine->kernels().multiply, {image, image}, image.extent());
            ADD_FAILURE() << "apply should throw";
        } catch (const EngineError& error) {
            EXPECT_EQ(error, EngineError::kernelFailed("zr_mul"));
        }
        // Later failing passes of a chain go on with empty images.
        faults->failApply("zr_weighted");
        EXPECT_NO_THROW(ops().weightedBlur(image, image, 2));
    }
    // The three failures of zr_mul above leave one name and one log line, and the names are listed
    // in the order of their first failure.
    EXPECT_EQ(bound->names(), (std::vector<std::string>{"zr_mul", "zr_weighted"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"kernel apply failed zr_mul", "kernel apply failed zr_weighted"}));
}

TEST_F(ImageOpsTest, WithoutBindingAFailureIsNeitherRecordedNorLogged) {
    faults->failApply("zr_add");
    const Image image = solid({1, 1, 1, 1});
    test::LogCapture log;
    // The exception does not depend on a bound record; just the recording and the log line do.
    EXPECT_THROW(ops().apply(engine->kernels().add, {image, image}, image.extent()), EngineError);
    EXPECT_TRUE(ops().add(image, image).isEmpty());
    EXPECT_TRUE(log.lines().empty());
}

TEST(KernelFaultsTest, ScopesNestAndRestore) {
    EXPECT_EQ(KernelFaults::current(), nullptr);
    auto outer = std::make_shared<KernelFaults>(), inner = std::make_shared<KernelFaults>();
    {
        KernelFaults::Scope first(outer);
        EXPECT_EQ(KernelFaults::current(), outer);
        {
            KernelFaults::Scope second(inner);
            EXPECT_EQ(KernelFaults::current(), inner);
            // Binding a null record hides the outer ones for the length of the scope. At the
            // closing brace the scopes end in reverse order: this one restores inner, then second
            // restores outer.
            KernelFaults::Scope none(nullptr);
            EXPECT_EQ(KernelFaults::current(), nullptr);
        }
        EXPECT_EQ(KernelFaults::current(), outer);
    }
    EXPECT_EQ(KernelFaults::current(), nullptr);
}

TEST(KernelFaultsTest, CarriedIntoOtherThreads) {
    auto faults = std::make_shared<KernelFaults>();
    KernelFaults::Scope scope(faults);
    std::shared_ptr<KernelFaults> carried, plain;
    // The wrapper is made here, on the thread that has the binding, and takes it along. The plain
    // lambda starts on a thread with no binding and so sees null.
    std::thread withCarry(KernelFaults::carry([&] { carried = KernelFaults::current(); }));
    std::thread without([&] { plain = KernelFaults::current(); });
    // Both threads must be joined before carried and plain are read, since the threads write to
    // them.
    withCarry.join();
    without.join();
    EXPECT_EQ(carried, faults);
    EXPECT_EQ(plain, nullptr);
    // carry keeps the binding of where it was called, not of where it runs.
    auto task = KernelFaults::carry([](int n) { return KernelFaults::current() ? n : -n; });
    KernelFaults::Scope none(nullptr);
    // A result of 3 and not -3 means that the carried record was current inside the task, in spite
    // of the null scope around the call.
    EXPECT_EQ(task(3), 3);
}

TEST_F(ImageOpsTest, AKernelFailingInALaneReachesTheCallersRecord) {
    faults->failApply("zr_mul");
    const Image image = solid({1, 1, 1, 1}, 4, 4);
    work::WorkQueue lane("test.faults", work::WorkQueue::Priority::userInitiated);
    auto caller = std::make_shared<KernelFaults>();
    std::future<Image> quiet, thrown;
    {
        // The scope ends before the results are fetched, so the lane has to take the binding when
        // run is called and cannot look it up later. The lambdas capture locals by reference,
        // which stay alive because get waits for both tasks.
        KernelFaults::Scope scope(caller);
        // A chain that goes on with an empty image, and a single apply that throws.
        quiet = lane.run([&] { return ops().multiply(image, image); });
        thrown = lane.run([&] { return ops().apply(engine->kernels().multiply, {image, image}, image.extent()); });
    }
    EXPECT_TRUE(quiet.get().isEmpty());
    // The exception is thrown on the lane and stored in the future, and get throws it again here.
    EXPECT_THROW(thrown.get(), EngineError);
    EXPECT_EQ(caller->names(), std::vector<std::string>{"zr_mul"});
    // Work handed over without a record records nowhere, and the lane kept none of the caller's.
    faults->failApply("zr_add");
    EXPECT_TRUE(
        lane.run([&] { return KernelFaults::current() == nullptr && ops().add(image, image).isEmpty(); }).get());
    // The failure of zr_add left no trace in the caller's record, whose scope had ended before
    // that work was handed over.
    EXPECT_EQ(caller->names(), std::vector<std::string>{"zr_mul"});
}

TEST(KernelFaultsTest, SharedByManyThreads) {
    auto faults = std::make_shared<KernelFaults>();
    KernelFaults::Scope scope(faults);
    test::LogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back(KernelFaults::carry([t] {
            // Each thread alternates between the two names, 100 times each. The 1600 calls from
            // eight threads must still leave two names and one log line for each.
            for (int i = 0; i < 200; ++i) KernelFaults::current()->record((i + t) % 2 ? "zr_a" : "zr_b");
        }));
    }
    for (auto& thread : threads) thread.join();
    auto names = faults->names();
    // Which name arrives first depends on the threads' timing, so a sorted copy is compared. The
    // last check asks the record itself, whose order is untouched by the sort.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"zr_a", "zr_b"}));
    auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "kernel apply failed zr_a"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "kernel apply failed zr_b"), 1);
    EXPECT_EQ(faults->firstName(), faults->names().front());
}

}  // namespace
}  // namespace zr::engine
