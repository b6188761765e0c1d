/*
 * Checks that DetailLevel turns a loaded picture into a stored image and a blurred companion over
 * the same extent, in 8 bits for an 8-bit non-raw source with a colour space and in half floats
 * otherwise. The fixture builds the engine and shares one fault object with it, so a test can make
 * chosen renders fail and see whether the level falls back or throws. Pictures go in as linear
 * grey floats through greyImage and source, and come back as floats through reds, where one
 * channel is enough because all three are equal. The blur's sigma and the upload are also called
 * directly, for their limits and for placement.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/EngineFaults.h"
#include "platform/imaging/Filters.h"
#include "session/cache/DetailLevel.h"
#include "support/TestKernelSource.h"

namespace zr::session {
namespace {

using engine::EngineError;
using imaging::Image;
using imaging::PixelFormat;
using imaging::Rect;

// Half floats keep 11 significant bits.
constexpr float halfTolerance = 1.0f / 1024;

// The sRGB transfer curve for one value, straight near black and a power above it. It gives the
// tests a reference worked out apart from the engine: linear 0.1 encodes to about 0.349, code 89
// of 255, where storing it linearly would give only 26.
double srgbEncode(double linear) {
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// The longest run of equal neighbours.
template <class T>
int longestRun(const std::vector<T>& values) {
    // An empty vector gives 0 and a single value 1. Equality is exact, so this suits quantised
    // values: {3, 3, 5} gives 2.
    int best = values.empty() ? 0 : 1, run = 1;
    for (std::size_t i = 1; i < values.size(); ++i) {
        run = values[i] == values[i - 1] ? run + 1 : 1;
        best = std::max(best, run);
    }
    return best;
}

// Rows given top first; pixel values are grey (v, v, v, 1).
Image greyImage(const std::vector<float>& grey, int width, int height) {
    std::vector<float> values;
    for (float v : grey) values.insert(values.end(), {v, v, v, 1});
    return Image::fromRGBAf(std::move(values), width, height);
}

// Each test gets its own engine and fault object, so failures planted in one test don't reach
// another.
struct DetailLevelTest : testing::Test {
    std::shared_ptr<engine::EngineFaults> faults = std::make_shared<engine::EngineFaults>();
    std::unique_ptr<engine::DavurodEngine> engine;

    DetailLevelTest() {
        engine::EngineOptions options;
        // The engine and the fixture hold the same object, which is why failRenders still takes
        // effect after the engine is built.
        options.faults = faults;
        options.device = engine::ComputeDevice{"Test CPU", true, 1ull << 33, {}};
        engine = std::make_unique<engine::DavurodEngine>(engine::test::makeTestKernelSource(), options);
    }

    static engine::LoadedImage source(Image image, int bitDepth, bool raw = false) {
        engine::LoadedImage loaded;
        // Taken before the move below, after which `image` can't be relied on to have its extent.
        const Rect extent = image.extent();
        loaded.image = std::move(image);
        loaded.pixelSize = {extent.width, extent.height};
        loaded.colorSpace = raw ? color::ColorSpace::proPhotoRGB() : color::ColorSpace::sRGB();
        loaded.bitDepth = bitDepth;
        loaded.isRAW = raw;
        return loaded;
    }
    // Red of every pixel, rows from the top.
    std::vector<float> reds(const Image& image, const Rect& rect) {
        // One region is asked for, so its pixels are entry 0, four floats each; the step of 4
        // below picks the reds.
        auto values = engine->readFloatRegions({{image, rect}}).at(0);
        std::vector<float> red;
        for (std::size_t i = 0; i < values.size(); i += 4) red.push_back(values[i]);
        return red;
    }
};

TEST_F(DetailLevelTest, FormatFollowsTheSource) {
    const Image image = greyImage(std::vector<float>(64, 0.25f), 8, 8);
    struct Row {
        const char* name;
        int bitDepth;
        bool raw;
        PixelFormat expected;
        bool spaceless = false;
    };
    // The third row has 8 bits and still expects half floats, so depth alone doesn't decide. The
    // last row differs from the first only in its missing colour space, which leaves no source
    // encoding to store in.
    const Row rows[] = {
        {"8-bit JPEG", 8, false, PixelFormat::RGBA8},
        {"16-bit TIFF", 16, false, PixelFormat::RGBA16F},
        {"camera raw", 8, true, PixelFormat::RGBA16F},
        {"camera raw, 16 bits", 16, true, PixelFormat::RGBA16F},
        {"8 bits without a colour space", 8, false, PixelFormat::RGBA16F, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto loaded = source(image, row.bitDepth, row.raw);
        if (row.spaceless) loaded.colorSpace = nullptr;
        DetailLevel level = DetailLevel::make(loaded, 2, 1, *engine);
        EXPECT_EQ(level.pixelFormat, row.expected);
        EXPECT_EQ(level.image.extent(), image.extent());
        EXPECT_EQ(level.blur.extent(), image.extent());
        // The tolerance is about one 8-bit step. In sRGB 0.25 encodes to 136.96, is stored as 137
        // and decodes to about 0.2502.
        for (float v : reds(level.image, image.extent())) EXPECT_NEAR(v, 0.25f, 0.004f);
    }
}

// Linear values in 8 bits would band the shadows: the compact path stores the source's own
// encoding, so a dark linear ramp keeps as many steps as the ramp encoded directly.
TEST_F(DetailLevelTest, EightBitsKeepTheShadowsOfADarkRamp) {
    constexpr int width = 4096;
    std::vector<float> ramp(width);
    for (int i = 0; i < width; ++i) ramp[i] = float(0.1 * i / (width - 1));
    DetailLevel level = DetailLevel::make(source(greyImage(ramp, width, 1), 8), 2, 1, *engine);
    ASSERT_EQ(level.pixelFormat, PixelFormat::RGBA8);

    const std::vector<float> stored = reds(level.image, Rect(0, 0, width, 1));
    // Two references for the same ramp: rounded to 8 bits after encoding, and rounded as it is.
    // The longest run is the widest band, roughly 95 pixels when encoded and 160 when linear.
    std::vector<int> encoded(width), linear(width);
    for (int i = 0; i < width; ++i) {
        encoded[i] = int(std::lround(255 * srgbEncode(ramp[i])));
        linear[i] = int(std::lround(255 * ramp[i]));
    }
    // One extra pixel allows for a step that rounds over at a slightly different place in the
    // engine.
    EXPECT_LE(longestRun(stored), longestRun(encoded) + 1);
    // Guards the test itself: if the linear run were no longer than this limit, the check above
    // would pass for linear storage too.
    EXPECT_GT(longestRun(linear), longestRun(encoded) + 1) << "the ramp is dark enough to tell the two apart";
    for (int i = 0; i < width; ++i) {
        // Within one step of the encoding, decoded.
        ASSERT_NEAR(srgbEncode(stored[i]), srgbEncode(ramp[i]), 0.5 / 255 + 1e-4) << "pixel " << i;
    }
}

// The values below 0 and above 1 must come back unclamped, which 8-bit storage couldn't do.
TEST_F(DetailLevelTest, HalfFloatsKeepWorkingSpaceValues) {
    const Image image = greyImage({-0.25f, 0.0f, 0.5f, 1.75f}, 2, 2);
    DetailLevel level = DetailLevel::make(source(image, 16), 2, 1, *engine);
    ASSERT_EQ(level.pixelFormat, PixelFormat::RGBA16F);
    const auto values = reds(level.image, image.extent());
    const float expected[] = {-0.25f, 0.0f, 0.5f, 1.75f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(values[i], expected[i], halfTolerance) << i;
}

// A failure anywhere on the compact path (its image, or its blur) gives the half-float level.
TEST_F(DetailLevelTest, AFailingCompactPathFallsBackToHalfFloats) {
    const Image image = greyImage(std::vector<float>(16, 0.5f), 4, 4);
    for (int failing : {1, 2}) {
        SCOPED_TRACE(failing);
        // The argument picks the render that fails: 1 hits the compact image, 2 its blur. In the
        // second case the compact image already exists, yet the whole level must still come out in
        // half floats.
        faults->failRenders(failing);
        DetailLevel level = DetailLevel::make(source(image, 8), 2, 1, *engine);
        EXPECT_EQ(level.pixelFormat, PixelFormat::RGBA16F);
        for (float v : reds(level.blur, image.extent())) EXPECT_NEAR(v, 0.5f, halfTolerance);
        // Keeps this pass's fault out of the next one.
        faults->clear();
    }
}

TEST_F(DetailLevelTest, AFailingHalfFloatPathIsThrown) {
    const Image image = greyImage(std::vector<float>(16, 0.5f), 4, 4);
    // Fails a long run of renders from the first on, so the half-float fallback fails as well and
    // there is nothing left to return.
    faults->failRenders(1, 100);
    try {
        DetailLevel::make(source(image, 8), 2, 1, *engine);
        FAIL() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::textureAllocation);
    }
}

TEST_F(DetailLevelTest, AnEmptySourceFailsWithRenderFailed) {
    try {
        DetailLevel::make(source(Image(), 8), 2, 1, *engine);
        FAIL() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::renderFailed);
    }
    // Upload refuses a constant image that was never cropped to a size.
    EXPECT_THROW(DetailLevel::upload(Image::constant(1, 1, 1, 1), PixelFormat::RGBA16F, nullptr, *engine), EngineError);
}

TEST(DetailLevelSigma, NeverBelowHalfAPixel) {
    struct Row {
        double textureSigma, workScale, expected;
    };
    // The sigma is textureSigma divided by workScale, raised to at least 0.5: 3 / 0.5 gives 6,
    // while 0.2 / 1 becomes 0.5. A zero or negative scale, NaN and infinity all give 0.5 too, so
    // an infinite sigma isn't passed on as a huge blur.
    const Row rows[] = {
        {3, 0.5, 6}, {1, 1, 1},    {0.2, 1, 0.5}, {0, 1, 0.5},
        {1, 0, 0.5}, {1, -2, 0.5}, {NAN, 1, 0.5}, {INFINITY, 1, 0.5},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(DetailLevel::blurSigma(row.textureSigma, row.workScale), row.expected)
            << row.textureSigma << " / " << row.workScale;
    }
}

// The companion is the image clamped, blurred with the sigma and cropped: a checkerboard is
// blurred even where the analysis asks for less than half a pixel.
TEST_F(DetailLevelTest, TheCompanionIsBlurredWithEdgesKept) {
    std::vector<float> checker(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) checker[y * 8 + x] = (x + y) % 2 ? 1.0f : 0.0f;
    const Image image = greyImage(checker, 8, 8);
    // A sigma of 0.1 at scale 1 is raised to 0.5, the value the expected blur uses.
    DetailLevel level = DetailLevel::make(source(image, 16), 0.1, 1, *engine);
    const auto blurred = reds(level.blur, image.extent());
    // Clamping repeats the edge pixels outwards, so the blur doesn't mix in transparency at the
    // border; the crop then restores the extent.
    const auto expected =
        reds(imaging::gaussianBlur(image.clampedToExtent(), 0.5).cropped(image.extent()), image.extent());
    ASSERT_EQ(blurred.size(), expected.size());
    for (std::size_t i = 0; i < blurred.size(); ++i) EXPECT_NEAR(blurred[i], expected[i], halfTolerance) << i;
    // Pixel 0 is black in the checkerboard, so only its white neighbours can lift it above 0.05.
    EXPECT_GT(blurred[0], 0.05f) << "blurred, not the checkerboard itself";
    EXPECT_LT(blurred[0], 0.95f);
}

// Stored pixels lie over the image's own extent, also away from the origin, the right way up.
TEST_F(DetailLevelTest, UploadKeepsTheExtentAndTheOrientation) {
    // Every pixel has its own value, and neighbours differ by at least 0.01, more than twice the
    // tolerance below. A flipped, mirrored or shifted result therefore fails.
    std::vector<float> rows(6 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) rows[y * 6 + x] = 0.1f * y + 0.01f * x;  // top row darkest
    const Image placed = greyImage(rows, 6, 4).translated(5, -7);
    for (auto [format, space] : {std::pair{PixelFormat::RGBA16F, color::ColorSpacePtr()},
                                 std::pair{PixelFormat::RGBA8, color::ColorSpace::sRGB()},
                                 std::pair{PixelFormat::RGBA8, color::ColorSpace::displayP3()}}) {
        SCOPED_TRACE(std::string(imaging::formatName(format)) + (space ? " " + space->name() : ""));
        Image stored = DetailLevel::upload(placed, format, space, *engine);
        EXPECT_EQ(stored.extent(), Rect(5, -7, 6, 4));
        // Both reads use the placed rectangle, so pixels stored at the origin instead would not
        // match.
        const auto got = reds(stored, placed.extent());
        const auto want = reds(placed, placed.extent());
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.004f) << i;
    }
    // A fractional extent is stored over its whole pixels.
    EXPECT_EQ(DetailLevel::upload(greyImage(rows, 6, 4).translated(0.5, 0.25), PixelFormat::RGBA16F, nullptr, *engine)
                  .extent(),
              Rect(0, 0, 7, 5));
}

}  // namespace
}  // namespace zr::session
