/*
 * Checks how pixels travel between images and memory: reads into bitmaps and byte arrays, images
 * stored as textures or bitmaps, uploads and averages. The fixture makes an engine with plantable
 * faults and one kernel that throws while rendering. Tests mostly read back a ramp, whose pixels
 * hold their own coordinates, or a constant, and compare the values. Image coordinates run y up,
 * while rows in memory come top first. The engine's current route decides which context a read
 * goes through and how a stored image is kept, so tests that depend on it set it first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stop_token>

#include "support/TestKernelSource.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/EngineFaults.h"
#include "platform/PlatformError.h"
#include "platform/imaging/PixelMemory.h"

namespace zr::engine {
namespace {

using imaging::Image;
using imaging::PixelFormat;
using imaging::Rect;

// Pixel (x, y) of the image, y up, holds (x, y, 0, 1); rows are given top first.
Image ramp(int width, int height) {
    std::vector<float> values;
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            // In an image 20 high, the first row in memory holds y 19 and the last holds y 0.
            float y = static_cast<float>(height - 1 - row);
            values.insert(values.end(), {static_cast<float>(x), y, 0, 1});
        }
    }
    return Image::fromRGBAf(std::move(values), width, height);
}

// Image::constant has no bounds of its own, so it is cropped to give reads and kernels a finite
// extent.
Image constant(float r, float g, float b, float a, Rect extent = {0, 0, 4, 4}) {
    return Image::constant(r, g, b, a).cropped(extent);
}

// Each test gets a new fixture, so planted faults and a changed route do not reach the next test.
// The faults object is shared with the engine, which lets a test plant a fault after the engine is
// made.
struct ReadBack : testing::Test {
    std::shared_ptr<EngineFaults> faults = std::make_shared<EngineFaults>();
    std::unique_ptr<DavurodEngine> engine;

    ReadBack() {
        EngineOptions options;
        options.faults = faults;
        options.device = ComputeDevice{"Test CPU", true, 1ull << 33, {}};
        // The body throws only when a render computes a row. Applying the kernel still succeeds,
        // so the error appears at the read, and it is not an EngineError.
        kernels::KernelEntry throwing{"zr_mul",
                                      imaging::KernelKind::Color,
                                      "ii",
                                      [](const imaging::ColorRow&) { throw std::runtime_error("boom"); },
                                      {}};
        engine = std::make_unique<DavurodEngine>(test::makeTestKernelSource({}, {{"zr_mul", throwing}}), options);
    }

    // Replaces the engine's current route inside its route state. The new route holds for later
    // reads and stores until it is set again; the returned 0 is not used.
    void useRoute(EngineRoute route) {
        engine->withRouteState([&](DavurodEngine::RouteState& s) {
            s.degradation.route = route;
            return 0;
        });
    }
    std::vector<float> readFloats(const Image& image, Rect rect) {
        auto values = engine->readFloatRegions({{image, rect}});
        return values.at(0);
    }
    // Applying only describes the result, and the kernel's work happens when the image is read or
    // stored. A fault planted after this call can therefore still hit it.
    Image added(const Image& a, const Image& b) { return *engine->kernels().add->apply(a.extent(), {a, b}); }
};

TEST(AlignedBitmap, RowsAndMemory) {
    struct Row {
        int width, bytesPerPixel;
        std::size_t rowBytes;
    };
    // Row lengths are rounded up to a multiple of 256 bytes: 17 pixels of 16 bytes need 272 and
    // get 512, and 300 single bytes also get 512, while 16 pixels of 16 bytes fit exactly.
    for (auto row : {Row{16, 16, 256}, Row{17, 16, 512}, Row{3, 16, 256}, Row{300, 1, 512}}) {
        auto bitmap = AlignedBitmap::make(row.width, 3, row.bytesPerPixel);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->rowBytes(), row.rowBytes) << row.width;
        // The memory must start on a 16384-byte boundary and come zeroed, padding included.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bitmap->base()) % 16384, 0u);
        for (std::size_t i = 0; i < bitmap->rowBytes() * 3; ++i) ASSERT_EQ(bitmap->base()[i], 0);
    }
    auto bitmap = AlignedBitmap::make(17, 2, 16);
    // Each row has 272 bytes of pixels and 240 of padding. Padding left at 0xff would read as NaN,
    // so a floatValues that did not skip it would fail the comparison with 2.0 as well as the
    // count of 136 values.
    std::memset(bitmap->base(), 0xff, bitmap->rowBytes() * 2);  // padding too
    std::vector<float> row(17 * 4, 2.0f);
    for (int y = 0; y < 2; ++y) std::memcpy(bitmap->base() + y * bitmap->rowBytes(), row.data(), row.size() * 4);
    auto values = bitmap->floatValues();
    ASSERT_EQ(values.size(), 17u * 2 * 4);
    for (float v : values) ASSERT_EQ(v, 2.0f);
    auto data = bitmap->makeData();
    EXPECT_EQ(data.stride, 512u);
    // Unlike floatValues, makeData keeps the padding: two rows of 512 bytes make the 1024 compared
    // here.
    EXPECT_EQ(std::memcmp(data.bytes.get(), bitmap->base(), 1024), 0);

    // A zero size gives no bitmap, while a size that cannot be held throws. The last case needs
    // 2^30 × 2^30 × 16 = 2^64 bytes, which would wrap to 0 in 64-bit arithmetic and look like a
    // tiny request.
    EXPECT_FALSE(AlignedBitmap::make(0, 1, 1));
    EXPECT_FALSE(AlignedBitmap::make(1, 1, 0));
    EXPECT_THROW(AlignedBitmap::make(1 << 30, 1 << 30, 16), EngineError);
}

TEST(AlignedBitmap, HeldBytesCountAsAllocated) {
    auto before = ComputeDevice::currentAllocatedSize();
    {
        // The bitmap lives only in this inner block, so its 16 MiB must be counted inside it and
        // gone from the total after it.
        auto bitmap = AlignedBitmap::make(1024, 1024, 16);
        EXPECT_GE(ComputeDevice::currentAllocatedSize(), before + 16u * 1024 * 1024);
    }
    EXPECT_EQ(ComputeDevice::currentAllocatedSize(), before);
}

TEST_F(ReadBack, ReadRoundsTheRegionOut) {
    // The region spans 0.5 to 10.5 on both axes and is widened to whole pixels, 0 to 11, so the
    // bitmap is 11 by 11 and not 10 by 10.
    auto bitmap = engine->readPixels({ramp(20, 20), {0.5, 0.5, 10, 10}, PixelFormat::RGBAf, 16});
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width(), 11);
    EXPECT_EQ(bitmap->height(), 11);
    auto values = bitmap->floatValues();
    // Row 0 is the top of the region (0, 0, 11, 11): y = 10.
    auto pixel = [&](int column, int row) {
        return std::vector<float>(values.begin() + (row * 11 + column) * 4,
                                  values.begin() + (row * 11 + column) * 4 + 4);
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<float>{0, 10, 0, 1}));
    EXPECT_EQ(pixel(10, 0), (std::vector<float>{10, 10, 0, 1}));
    EXPECT_EQ(pixel(3, 10), (std::vector<float>{3, 0, 0, 1}));
}

TEST_F(ReadBack, FormatsKeepWhatTheyHold) {
    auto image = constant(-0.25f, 0.5f, 1.75f, 0.5f);
    Rect one(0, 0, 1, 1);
    auto bytes = engine->readAll({{image, one, PixelFormat::RGBAf, 16},
                                  {image, one, PixelFormat::RGBA8, 4},
                                  {image, one, PixelFormat::RGBA16, 8},
                                  {image, one, PixelFormat::R8, 1},
                                  {image, one, PixelFormat::RGBAh, 8}});
    ASSERT_EQ(bytes.size(), 5u);
    float f[4];
    std::memcpy(f, bytes[0].data(), 16);
    EXPECT_EQ(std::vector<float>(f, f + 4), (std::vector<float>{-0.25f, 0.5f, 1.75f, 0.5f}));
    // Integer formats clamp to 0..1 and round: -0.25 becomes 0, 1.75 becomes 255, and 0.5 × 255 =
    // 127.5 becomes 128. Green and alpha are both 0.5 and both give 128, so colour is not
    // multiplied by alpha on the way.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes[1].begin(), bytes[1].end()),
              (std::vector<std::uint8_t>{0, 128, 255, 128}));
    std::uint16_t s[4];
    std::memcpy(s, bytes[2].data(), 8);
    EXPECT_EQ(std::vector<std::uint16_t>(s, s + 4), (std::vector<std::uint16_t>{0, 32768, 65535, 32768}));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes[3].begin(), bytes[3].end()), std::vector<std::uint8_t>{0});
    std::uint16_t h[4];
    std::memcpy(h, bytes[4].data(), 8);
    // Half floats keep values outside 0..1, and both of these are exact in half precision, so
    // plain equality holds.
    EXPECT_EQ(imaging::halfToFloat(h[0]), -0.25f);
    EXPECT_EQ(imaging::halfToFloat(h[2]), 1.75f);
}

TEST_F(ReadBack, ReadAllKeepsOrderAndEmptyRegions) {
    auto image = ramp(16, 16);
    auto bytes = engine->readAll({{image, {0, 0, 2, 2}, PixelFormat::RGBAf, 16},
                                  {image, {3, 3, 0, 5}, PixelFormat::RGBAf, 16},
                                  {image, {0, 0, 10.7, 3.2}, PixelFormat::R8, 1}});
    // Results stand in the order of the requests, and an empty region leaves an empty array in its
    // place, so the later indexes do not shift.
    ASSERT_EQ(bytes.size(), 3u);
    EXPECT_EQ(bytes[0].size(), 64u);
    EXPECT_TRUE(bytes[1].empty());
    // 10.7 by 3.2 is widened to 11 by 4, one byte per pixel. The 44 bytes also show that these
    // arrays have no row padding.
    EXPECT_EQ(bytes[2].size(), 11u * 4);
    EXPECT_EQ(readFloats(image, {1, 1, 2, 2}).size(), 16u);
    // A single read of an empty region gives no bitmap instead of an empty one, and it does not
    // throw.
    EXPECT_FALSE(engine->readPixels({image, {3, 3, 5, 0}, PixelFormat::RGBAf, 16}));
}

// How many pixels of a side × side RGBA8 read (rows bottom first) differ from an opaque
// (0.25, 0.5, 0.75) in the lower-left quarter and clear elsewhere.
std::size_t strayPixels(const imaging::PixelVector<std::uint8_t>& read, int side) {
    std::size_t stray = 0;
    for (int row = 0; row < side; ++row) {
        // Row 0 of the array is the top of the image: with side 100 it is y 99, and the lower-left
        // quarter is found in rows 50 to 99.
        const int y = side - 1 - row;  // rows from the top
        for (int x = 0; x < side; ++x) {
            const std::uint8_t* px = read.data() + (std::size_t(row) * side + std::size_t(x)) * 4;
            const bool inside = x < side / 2 && y < side / 2;
            // The expected bytes are the rounded values: 0.25 × 255 = 63.75 gives 64, 127.5 gives
            // 128 and 191.25 gives 191. Outside the quarter alpha must be 0 too.
            const std::uint8_t want[4] = {std::uint8_t(inside ? 64 : 0), std::uint8_t(inside ? 128 : 0),
                                          std::uint8_t(inside ? 191 : 0), std::uint8_t(inside ? 255 : 0)};
            if (std::memcmp(px, want, 4) != 0) ++stray;
        }
    }
    return stray;
}

// The arrays are not cleared before their renders: every byte of a read is the render's, past
// the image's extent too, however dirty the heap memory it is given. The read is small enough
// to come from the allocator's free lists, where the dirty array just freed lies.
TEST_F(ReadBack, ReadAllWritesEveryByteOfReusedMemory) {
    const int side = 100;  // 40 KB of RGBA8
    const std::size_t bytes = std::size_t(side) * side * 4;
    for (int round = 0; round < 3; ++round) {
        { std::vector<std::uint8_t> dirty(bytes, 0xAB); }
        // The lower-left quarter holds the image's opaque pixels; the rest lies outside it.
        const Image small = constant(0.25f, 0.5f, 0.75f, 1, Rect(0, 0, side / 2, side / 2));
        // The read covers four times the area of the image. A byte the render left unwritten in
        // the outer part would still hold 0xAB and be counted as stray.
        const auto read = engine->readAll({{small, Rect(0, 0, side, side), PixelFormat::RGBA8, 4}});
        ASSERT_EQ(read.at(0).size(), bytes);
        EXPECT_EQ(strayPixels(read[0], side), 0u) << "round " << round;
    }
}

// A large read takes memory a render freed, dirty as it is, instead of faulting fresh pages in:
// every byte is still the render's.
TEST_F(ReadBack, ReadAllTakesLargeArraysFromThePool) {
    const int side = 1536;  // 9 MB of RGBA8
    const std::size_t bytes = std::size_t(side) * side * 4;
    // Room for the render's own buffers too.
    const std::size_t dirtyBytes = 8 * bytes;
    // The block is filled and then freed, so the pool holds 72 MiB of known dirty memory when the
    // read starts. The size passed to the free must be the one allocated.
    void* dirty = imaging::allocatePixelBlock(dirtyBytes, false);
    std::memset(dirty, 0xAB, dirtyBytes);
    imaging::freePixelBlock(dirty, dirtyBytes);
    // The address is kept as a number because the block is already freed; it is only compared,
    // never read through.
    const auto pooledFrom = reinterpret_cast<std::uintptr_t>(dirty);
    // Taken after the dirty block was allocated, so that allocation is not counted. If the count
    // is unchanged after the read, neither the array nor the render's buffers took fresh memory.
    const std::size_t fresh = imaging::freshPixelBytes();
    const Image quarter = constant(0.25f, 0.5f, 0.75f, 1, Rect(0, 0, side / 2, side / 2));
    const auto read = engine->readAll({{quarter, Rect(0, 0, side, side), PixelFormat::RGBA8, 4}});
    EXPECT_EQ(imaging::freshPixelBytes(), fresh);
    // The very memory the pool held.
    const auto at = reinterpret_cast<std::uintptr_t>(read.at(0).data());
    EXPECT_TRUE(at >= pooledFrom && at + bytes <= pooledFrom + dirtyBytes);
    ASSERT_EQ(read.at(0).size(), bytes);
    EXPECT_EQ(strayPixels(read[0], side), 0u);
}

TEST_F(ReadBack, UnusableReadsAreRenderFailures) {
    auto image = ramp(4, 4);
    EXPECT_THROW(engine->readPixels({image, Rect::infinite(), PixelFormat::RGBAf, 16}), EngineError);
    // RGBAf takes 16 bytes per pixel, and a request that says 4 is refused instead of being read
    // with the wrong row size.
    EXPECT_THROW(engine->readPixels({image, {0, 0, 2, 2}, PixelFormat::RGBAf, 4}), EngineError);
    // Regions beyond the pixel grid's reach are refused, never read at another size.
    const double far = imaging::PixelRect::kLimit;
    // The second region starts 2 inside the limit but is 4 wide, so its far edge lies 2 beyond it:
    // checking the origin alone would let it through. The third starts beyond the limit on the
    // negative side.
    for (Rect rect : {Rect(1e12, 0, 4, 4), Rect(far - 2, 0, 4, 4), Rect(0, -far - 2, 4, 4)}) {
        EXPECT_THROW(engine->readPixels({image, rect, PixelFormat::RGBAf, 16}), EngineError) << rect.x << "," << rect.y;
        EXPECT_THROW(engine->readAll({{image, rect, PixelFormat::R8, 1}}), EngineError) << rect.x << "," << rect.y;
        EXPECT_THROW(engine->materialize(image.translated(rect.x, rect.y), PixelFormat::RGBA16F, true), EngineError);
        EXPECT_THROW(engine->materializeBitmap(image.translated(rect.x, rect.y), *engine->previewContext()),
                     EngineError);
    }
}

TEST_F(ReadBack, PendingReadKeepsTheRenderError) {
    auto image = constant(1, 1, 1, 1);
    auto failing = *engine->kernels().multiply->apply(image.extent(), {image, image});
    // beginRead does not throw for a render that fails. wait() stores the exception in failure and
    // lets the task go, so a second wait() changes nothing. readPixels throws the stored error on
    // with its original type, here std::runtime_error.
    auto pending = engine->beginRead({failing, {0, 0, 2, 2}, PixelFormat::RGBAf, 16});
    pending.wait();
    ASSERT_TRUE(pending.failure);
    EXPECT_FALSE(pending.task);
    pending.wait();
    EXPECT_TRUE(pending.failure);
    EXPECT_THROW(engine->readPixels({failing, {0, 0, 2, 2}, PixelFormat::RGBAf, 16}), std::runtime_error);
}

TEST_F(ReadBack, AStopEndsTheReadWithCancellation) {
    struct Case {
        const char* name;
        bool before;  // asked for before the read starts; otherwise by the first row computed
    };
    for (const Case& c : {Case{"before", true}, Case{"during", false}}) {
        SCOPED_TRACE(c.name);
        // A stop cannot be taken back, so each case needs a source of its own.
        std::stop_source stop;
        if (c.before) stop.request_stop();
        // The kernel copies its input row, four floats or 16 bytes per pixel, and then asks for
        // the stop. With 64 rows the request comes while the read is under way; repeated requests
        // from other rows have no effect.
        auto stopping = imaging::ColorKernel::make("zr_stop_on_first_row", "i", [&](const imaging::ColorRow& row) {
            std::memcpy(row.out, row.in(0), std::size_t(row.width) * 16);
            stop.request_stop();
        });
        const Image light = ramp(32, 64);
        const Image image = *stopping->apply(light.extent(), {light});
        EXPECT_THROW(engine->readPixels({image, image.extent(), PixelFormat::RGBAf, 16}, stop.get_token()),
                     platform::CancellationError);
    }
}

TEST_F(ReadBack, MaterializeCoversTheRoundedExtent) {
    // The image spans 10.5 to 110.5 and 20.2 to 70.2. Rounded out, that is 10 to 111 and 20 to 71,
    // hence 101 by 51 on the texture route and the bitmap route alike.
    auto image = constant(0.25f, 0.5f, 0.75f, 1, {10.5, 20.2, 100, 50});
    EXPECT_EQ(engine->materialize(image, PixelFormat::RGBA16F, true).extent(), Rect(10, 20, 101, 51));
    useRoute(EngineRoute::candidates()[1]);
    EXPECT_EQ(engine->materialize(image, PixelFormat::RGBA16F, false).extent(), Rect(10, 20, 101, 51));
    // An image with no pixels and a constant without bounds both lack a size that could be stored,
    // so they are refused.
    EXPECT_THROW(engine->materialize(Image(), PixelFormat::RGBA16F, true), EngineError);
    EXPECT_THROW(engine->materialize(Image::constant(1, 1, 1, 1), PixelFormat::RGBA16F, true), EngineError);
}

TEST_F(ReadBack, MaterializeFollowsTheRoute) {
    auto image = constant(1.0001f, 0.5f, 0.25f, 1);
    Rect one(0, 0, 1, 1);
    struct Row {
        EngineRoute route;
        PixelFormat format;
        std::vector<float> expected;
    };
    // Just above 1, half floats lie about 0.001 apart, so 1.0001 is stored as 1. That makes it
    // possible to tell a half-float texture from a bitmap, which keeps 1.0001.
    const float half1 = imaging::halfToFloat(imaging::floatToHalf(1.0001f));
    EngineRoute wide = EngineRoute::defaultRoute();
    wide.widenNarrow = true;
    // A narrow R16F store keeps only red and reads back as (red, 0, 0, 1). With widenNarrow the
    // same request keeps all four channels, and so does RG16F.
    const Row rows[] = {
        {EngineRoute::defaultRoute(), PixelFormat::R16F, {half1, 0, 0, 1}},
        {wide, PixelFormat::R16F, {half1, 0.5f, 0.25f, 1}},
        {wide, PixelFormat::RG16F, {half1, 0.5f, 0.25f, 1}},
        {EngineRoute::defaultRoute(), PixelFormat::RGBA8, {1, 128 / 255.0f, 64 / 255.0f, 1}},
        // Bitmap routes store RGBA float, whatever format was asked for.
        {EngineRoute::candidates()[1], PixelFormat::R16F, {1.0001f, 0.5f, 0.25f, 1}},
    };
    for (const auto& row : rows) {
        useRoute(row.route);
        auto stored = engine->materialize(image, row.format, false);
        useRoute(EngineRoute::candidates()[3]);  // read back through the standard context
        auto values = readFloats(stored, one);
        ASSERT_EQ(values.size(), 4u);
        // The tolerance must stay well below 0.0001, or the half-float and full-float results
        // could not be told apart.
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(values[c], row.expected[c], 1e-6) << row.route.label() << " " << c;
    }
}

TEST_F(ReadBack, Uploads) {
    std::vector<float> values(64);
    for (int i = 0; i < 64; ++i) values[i] = static_cast<float>(i);
    // A 4 by 4 image needs 64 floats; one too few must throw instead of reading past the end of
    // the array.
    EXPECT_THROW(engine->makeTextureImage(std::vector<float>(values.begin(), values.end() - 1), 4, 4), EngineError);
    EXPECT_THROW(engine->makeBitmapImage(std::vector<float>(values.begin(), values.end() - 1), 4, 4), EngineError);
    EXPECT_THROW(engine->makeBitmapImage(values, 0, 4), EngineError);
    for (auto image : {engine->makeTextureImage(values, 4, 4), engine->makeBitmapImage(values, 4, 4)}) {
        EXPECT_EQ(image.extent(), Rect(0, 0, 4, 4));
        useRoute(EngineRoute::candidates()[3]);
        // Uploaded values start at the top left: the first four belong to pixel (0, 3) and the
        // last four, 60 to 63, to pixel (3, 0).
        EXPECT_EQ(readFloats(image, {0, 3, 1, 1}), (std::vector<float>{0, 1, 2, 3}));
        EXPECT_EQ(readFloats(image, {3, 0, 1, 1}), (std::vector<float>{60, 61, 62, 63}));
    }
}

TEST_F(ReadBack, AverageColor) {
    auto average = engine->averageColor(constant(0.25f, 0.5f, 0.75f, 1, {0, 0, 8, 8}), {0, 0, 8, 8});
    EXPECT_EQ(average, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1}));
    // The image covers 4 of the 8 columns, and the uncovered half counts as clear, alpha included,
    // so every channel averages 0.5. An empty region gives zeros.
    auto half = engine->averageColor(constant(1, 1, 1, 1, {0, 0, 4, 8}), {0, 0, 8, 8});
    EXPECT_EQ(half, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(engine->averageColor(constant(1, 1, 1, 1), Rect()), (std::array<float, 4>{0, 0, 0, 0}));
    // Only an array of exactly four values is taken. A shorter one is not padded and a longer one
    // not cut; both give zeros.
    EXPECT_EQ(simd4FromArray({1, 2, 3}), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(simd4FromArray({1, 2, 3, 4, 5}), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(simd4FromArray({1, 2, 3, 4}), (std::array<float, 4>{1, 2, 3, 4}));
}

TEST_F(ReadBack, NthRenderRunsOutOfMemory) {
    auto image = constant(1, 1, 1, 1);
    PixelRead read{image, {0, 0, 2, 2}, PixelFormat::RGBAf, 16};
    // Renders are counted from this call: the first passes, the second fails and the third passes
    // again. The failure is reported as transient.
    faults->failRenders(2);
    EXPECT_TRUE(engine->readPixels(read));
    try {
        engine->readPixels(read);
        ADD_FAILURE() << "the second render should fail";
    } catch (const EngineError& error) {
        EXPECT_EQ(error, EngineError::textureAllocation());
        EXPECT_TRUE(DavurodEngine::isTransientGPUError(error));
    }
    EXPECT_TRUE(engine->readPixels(read));
    // Counting starts again. The three reads use up renders 1 to 3 and the third fails; the second
    // argument makes two renders in a row fail, so the first store, render 4, fails too and render
    // 5 passes.
    faults->failRenders(3, 2);
    EXPECT_THROW(engine->readAll({read, read, read}), EngineError);
    EXPECT_THROW(engine->materialize(image, PixelFormat::RGBA16F, true), EngineError);
    EXPECT_NO_THROW(engine->materialize(image, PixelFormat::RGBA16F, true));
}

TEST_F(ReadBack, KernelFailsOnlyOnItsPath) {
    auto image = constant(1, 1, 1, 1);
    auto withAdd = added(image, image);
    PixelRead read{withAdd, {0, 0, 2, 2}, PixelFormat::RGBAf, 16};
    // A fault on a path hits only renders that both use the kernel and take that path. Float reads
    // on the starting route take previewBitmap, and storing as R16F takes previewNarrow.
    faults->failOnPath("zr_add", RenderPath::previewBitmap);
    faults->failOnPath("zr_add", RenderPath::previewNarrow);
    EXPECT_THROW(engine->readPixels(read), EngineError);
    // The same path without the kernel still works, so the path itself is not broken.
    EXPECT_TRUE(engine->readPixels({image, {0, 0, 2, 2}, PixelFormat::RGBAf, 16}));
    // Further down the recipe counts too.
    EXPECT_THROW(
        engine->readPixels({withAdd.cropped({0, 0, 1, 1}).translated(3, 3), {3, 3, 1, 1}, PixelFormat::RGBAf, 16}),
        EngineError);
    // Storing as RGBA16F takes neither of the two paths, so the same image can be stored although
    // it cannot be read.
    EXPECT_NO_THROW(engine->materialize(withAdd, PixelFormat::RGBA16F, true));
    EXPECT_THROW(engine->materialize(withAdd, PixelFormat::R16F, true), EngineError);
    useRoute(EngineRoute::candidates()[3]);
    EXPECT_TRUE(engine->readPixels(read));
    // The path follows from the context, from whether the target is a texture (the second
    // argument) and from its format. The route context is now the standard one, which is why the
    // read above no longer meets the fault.
    EXPECT_EQ(DavurodEngine::renderPathFor(*engine->routeContext(), false, PixelFormat::RGBAf),
              RenderPath::standardBitmap);
    EXPECT_EQ(DavurodEngine::renderPathFor(*engine->exportOnlyContext(), false, PixelFormat::RGBAf),
              RenderPath::exportBitmap);
    EXPECT_EQ(DavurodEngine::renderPathFor(*engine->previewContext(), true, PixelFormat::RGBA8),
              RenderPath::previewTexture8);
}

}  // namespace
}  // namespace zr::engine
