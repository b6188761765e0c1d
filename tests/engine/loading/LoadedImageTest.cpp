/*
 * Loads fixtures and freshly written files through LoadedImage::load() and checks size, type,
 * colour space, metadata and pixels. Pixel tests go through render(), which turns the loaded image
 * into premultiplied linear floats, and compare these with worked-out values or with another
 * decoding of the same picture. Failure tests expect an ImageIOError of a given kind; several of
 * them patch a good file at computed offsets and also bound the growth in memory. The remaining
 * tests cover raw detection, orientation metadata and the collecting of files from folders.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include <tiffio.h>

#include "engine/ImageIOError.h"
#include "engine/loading/ImageTypeSniffer.h"
#include "engine/loading/LoadedImage.h"
#include "engine/loading/TiffStructure.h"
#include "platform/imaging/Context.h"
#include "support/ScopedDiagnostics.h"
#include "support/TempHome.h"

namespace zr::engine {
namespace {

namespace fs = std::filesystem;

fs::path fixture(const std::string& name) { return test::fixturePath("loading/" + name); }

// The sRGB decoding curve for a sample scaled to 0..1, with its straight part near black. For
// example, 200 / 255 gives about 0.578.
double srgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// The whole image as premultiplied RGBA floats, row 0 at the top.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<float> values;
    // There is no range check, and the pointer is valid only while values keeps its storage. In an
    // image 64 pixels wide, (8, 8) starts at float (8 * 64 + 8) * 4 = 2080.
    const float* at(int x, int y) const { return &values[(std::size_t(y) * width + x) * 4]; }
};

Pixels render(const LoadedImage& loaded) {
    Pixels pixels{int(loaded.pixelSize.width), int(loaded.pixelSize.height), {}};
    // The buffer must have its full size before the context writes into it. A row takes 16 bytes
    // per pixel, four floats, with no padding, which is the spacing at() counts on.
    pixels.values.resize(std::size_t(pixels.width) * pixels.height * 4);
    imaging::ContextOptions options;
    options.name = "test";
    imaging::Context context(options);
    context.render(loaded.image, imaging::Rect(0, 0, pixels.width, pixels.height), imaging::PixelFormat::RGBAf,
                   std::size_t(pixels.width) * 16, pixels.values.data());
    return pixels;
}

using Bytes = std::vector<std::uint8_t>;

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path writeFile(const fs::path& path, const Bytes& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // when the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Appends the lowest bytes of the value, highest first: 1036 in two bytes becomes 0x04, 0x0C.
void putBig(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(value >> (8 * i)));
}

// The peak memory of the process grows by less than this while the body runs.
void expectBoundedMemory(const std::function<void()>& body) {
    // On Linux ru_maxrss is in kilobytes and holds the highest value so far, so it never falls.
    // The difference therefore shows only growth beyond any earlier peak, and the bound of 512 *
    // 1024 is 512 MB.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    body();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 512 * 1024) << "kilobytes more at the peak";
}

// Passes only for an ImageIOError of kind unreadable. Any other exception leaves this function and
// fails the calling test.
void expectUnreadable(const fs::path& path) {
    try {
        LoadedImage::load(path);
        ADD_FAILURE() << "loaded";
    } catch (const ImageIOError& error) {
        EXPECT_EQ(error.kind(), ImageIOError::Kind::unreadable);
    }
}

// Averages the premultiplied values, so transparent pixels pull the result towards zero. The image
// needs at least one pixel, since the sum is divided by their number.
std::array<double, 3> meanColour(const Pixels& pixels) {
    std::array<double, 3> sum{};
    for (std::size_t i = 0; i < pixels.values.size(); i += 4) {
        for (int c = 0; c < 3; ++c) sum[c] += pixels.values[i + c];
    }
    for (double& s : sum) s /= double(pixels.values.size() / 4);
    return sum;
}

// What a call wrote to standard error.
std::string standardErrorOf(const std::function<void()>& body) {
    // Text still buffered from before must go to the real standard error, so it is flushed before
    // the switch. The redirection works on descriptor 2 and so also catches C libraries that write
    // there themselves.
    std::fflush(stderr);
    char name[] = "/tmp/zr-stderr-XXXXXX";
    // mkstemp() writes the chosen name into its argument, which is why the name is an array and
    // not a pointer to a literal.
    int file = mkstemp(name);
    int saved = dup(2);
    dup2(file, 2);
    // The body has to return normally, because the lines after it put descriptor 2 back.
    body();
    // Flushed while descriptor 2 still leads to the file; later the text would end up on the real
    // standard error.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // Opening the file again by name gives a reading position at its start; the position of the
    // first descriptor is behind the text just written.
    std::ifstream in(name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    close(file);
    unlink(name);
    return text;
}

class LoadedImageTest : public ::testing::Test {
protected:
    testing_support::ScopedDiagnostics quiet_{false};
};

// The reference: the face crop decoded losslessly.
std::array<double, 3> referenceMean() {
    // Decoded on the first call and kept for the rest of the run, as the test below asks for it
    // once per channel of each compared file.
    static const std::array<double, 3> mean = meanColour(render(LoadedImage::load(fixture("tiff16.tif"))));
    return mean;
}

TEST_F(LoadedImageTest, EachFormatDecodesToItsSizeAndASanePicture) {
    // Tolerances follow the way the picture is stored: lossy files get 0.01 or 0.02, 8-bit
    // lossless ones 0.002, and the reference file itself 0. Files with another content, or with
    // alpha that would shift the mean, are not compared.
    struct Case {
        const char* file;
        const char* type;
        double width, height;
        int bitDepth;
        bool alpha, raw;
        const char* space;
        double tolerance;  // of the mean colour against the lossless reference; < 0: not compared
    } cases[] = {
        {"jpeg_srgb.jpg", imagetype::jpeg, 64, 48, 8, false, false, "sRGB IEC61966-2.1", 0.01},
        {"jpeg_p3.jpg", imagetype::jpeg, 64, 48, 8, false, false, "Display P3", -1},
        {"jpeg_gray.jpg", imagetype::jpeg, 64, 48, 8, false, false, "sRGB IEC61966-2.1", -1},
        {"jpeg_cmyk.jpg", imagetype::jpeg, 64, 48, 8, false, false, "sRGB IEC61966-2.1", 0.02},
        {"png8_alpha.png", imagetype::png, 64, 48, 8, true, false, "sRGB IEC61966-2.1", -1},
        {"png16_alpha.png", imagetype::png, 64, 48, 16, true, false, "sRGB IEC61966-2.1", -1},
        {"tiff8.tif", imagetype::tiff, 64, 48, 8, false, false, "sRGB IEC61966-2.1", 0.002},
        {"tiff16.tif", imagetype::tiff, 64, 48, 16, false, false, "sRGB IEC61966-2.1", 0},
        {"tiff32f_linear.tif", imagetype::tiff, 32, 24, 32, false, false, "Extended Linear sRGB", -1},
        {"tiff8_alpha.tif", imagetype::tiff, 64, 48, 8, true, false, "sRGB IEC61966-2.1", -1},
        {"webp_alpha.webp", imagetype::webp, 64, 48, 8, true, false, "sRGB IEC61966-2.1", -1},
        {"psd_rle.psd", imagetype::photoshop, 64, 48, 8, false, false, "sRGB IEC61966-2.1", 0.002},
        {"heic8.heic", imagetype::heic, 64, 48, 8, false, false, "Display P3", -1},
        {"raw_minimal.dng", imagetype::dng, 64, 48, 16, false, true, "ProPhoto RGB", -1},
        {"size_16x16.png", imagetype::png, 16, 16, 8, false, false, "sRGB IEC61966-2.1", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        LoadedImage loaded = LoadedImage::load(fixture(c.file));
        EXPECT_EQ(loaded.type, c.type);
        EXPECT_EQ(loaded.pixelSize, (LoadedImage::Size{c.width, c.height}));
        // The extent has to start at the origin as well as match the size, because render() asks
        // for exactly that rectangle.
        EXPECT_EQ(loaded.image.extent(), imaging::Rect(0, 0, c.width, c.height));
        EXPECT_EQ(loaded.bitDepth, c.bitDepth);
        EXPECT_EQ(loaded.hasAlpha, c.alpha);
        EXPECT_EQ(loaded.isRAW, c.raw);
        ASSERT_NE(loaded.colorSpace, nullptr);
        EXPECT_EQ(loaded.colorSpace->name(), c.space);
        EXPECT_EQ(loaded.url, fixture(c.file));

        Pixels pixels = render(loaded);
        // Checked before the mean is taken: a single NaN would turn the whole mean into NaN and
        // hide which sample was at fault.
        for (float v : pixels.values) ASSERT_TRUE(std::isfinite(v));
        auto mean = meanColour(pixels);
        for (int ch = 0; ch < 3; ++ch) {
            // These loose bounds reject a black or a fully white picture even where no reference
            // applies.
            EXPECT_GT(mean[ch], 0.01) << "channel " << ch;
            EXPECT_LT(mean[ch], 1.0) << "channel " << ch;
            if (c.tolerance >= 0) {
                // The extra 1e-6 leaves room for float rounding in rows whose tolerance is 0.
                EXPECT_NEAR(mean[ch], referenceMean()[ch], c.tolerance + 1e-6) << "channel " << ch;
            }
        }
    }
}

TEST_F(LoadedImageTest, KnownPatchesLandOnTheirLinearValues) {
    auto srgb = render(LoadedImage::load(fixture("patches_srgb.png")));
    // The 8-bit sRGB values of the two patches, sampled at x 8 and x 24. The rendered values are
    // linear, so the expected ones go through the decoding curve first.
    const double left[3] = {200, 30, 60}, right[3] = {40, 170, 220};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(srgb.at(8, 8)[c], srgbToLinear(left[c] / 255), 1e-3);
        EXPECT_NEAR(srgb.at(24, 8)[c], srgbToLinear(right[c] / 255), 1e-3);
    }
    // Display P3 (230, 60, 40) and (60, 200, 90) through the published P3-to-sRGB matrix.
    const double m[3][3] = {
        {1.2249401, -0.2249404, 0.0}, {-0.0420569, 1.0420571, 0.0}, {-0.0196376, -0.0786361, 1.0982735}};
    LoadedImage p3 = LoadedImage::load(fixture("patches_p3.png"));
    EXPECT_EQ(p3.colorSpace->name(), "Display P3");
    auto pixels = render(p3);
    const double patches[2][3] = {{230, 60, 40}, {60, 200, 90}};
    for (int p = 0; p < 2; ++p) {
        double linear[3];
        // The matrix applies to linear light only, so all three samples are decoded before any of
        // them is mixed. Display P3 shares the sRGB curve, which is why the same function serves
        // here.
        for (int c = 0; c < 3; ++c) linear[c] = srgbToLinear(patches[p][c] / 255);
        for (int c = 0; c < 3; ++c) {
            // The result may leave the range 0..1. For the second patch, red is about 1.225 *
            // 0.045 - 0.225 * 0.578 = -0.075, so a renderer that clipped to sRGB would fail.
            double expected = m[c][0] * linear[0] + m[c][1] * linear[1] + m[c][2] * linear[2];
            EXPECT_NEAR(pixels.at(8 + 16 * p, 8)[c], expected, 1e-3) << "patch " << p << " channel " << c;
        }
    }
}

TEST_F(LoadedImageTest, DeepSamplesKeepTheirPrecision) {
    // 16-bit PNG and 10-bit HEIC patches half-way between 8-bit steps: cut to 8 bits they
    // would move by half a step.
    const double left[3] = {200.5, 30.5, 60.5}, right[3] = {40.5, 170.5, 220.5};
    // The second value is the largest sample of the format: 2^16 - 1 for the PNG and 2^10 - 1 for
    // the HEIC.
    for (auto [file, top] : {std::pair{"patches16.png", 65535.0}, std::pair{"patches10.heic", 1023.0}}) {
        SCOPED_TRACE(file);
        LoadedImage loaded = LoadedImage::load(fixture(file));
        EXPECT_GT(loaded.bitDepth, 8);
        auto deep = render(loaded);
        // Rounds an 8-bit value to the nearest step the file can hold. With 10 bits, 200.5 becomes
        // 804 of 1023, which is about 200.41 on the 8-bit scale, still clearly between 200 and
        // 201. The capture copies top because C++17 does not let a lambda capture a structured
        // binding by its plain name.
        auto stored = [top = top](double eight) { return double(std::lround(eight / 255 * top)) / top; };
        for (int c = 0; c < 3; ++c) {
            // Half an 8-bit step is worth about 3.6e-4 in linear light even for the dark sample
            // 30.5, some seven times this tolerance, so samples cut to 8 bits cannot pass.
            EXPECT_NEAR(deep.at(8, 8)[c], srgbToLinear(stored(left[c])), 5e-5);
            EXPECT_NEAR(deep.at(24, 8)[c], srgbToLinear(stored(right[c])), 5e-5);
        }
    }
    // The float TIFF holds the linear values of 8-bit sRGB samples exactly; a float kept as
    // float gives each of them back to within its rounding.
    auto linear = render(LoadedImage::load(fixture("tiff32f_linear.tif")));
    double worst = 0;
    for (std::size_t i = 0; i < linear.values.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            double v = linear.values[i + c];
            // Each value is encoded to sRGB, moved to the nearest of the 255 steps and decoded
            // again. A value that came from an 8-bit sample returns to itself; one that lost
            // precision on the way does not.
            double encoded = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            worst = std::max(worst, std::fabs(v - srgbToLinear(std::round(encoded * 255) / 255)));
        }
    }
    EXPECT_LT(worst, 1e-6);
}

TEST_F(LoadedImageTest, HalfTransparentPixelsKeepTheirColour) {
    // The fixtures carry alpha 255 on the left quarter, 128 in the middle half, 0 on the right
    // quarter over the same face as tiff8.tif.
    auto opaque = render(LoadedImage::load(fixture("tiff8.tif")));
    struct Case {
        const char* file;
        // Applies to the colour after the division by alpha, not to the premultiplied value.
        double tolerance;
    } cases[] = {
        {"png8_alpha.png", 1e-5},
        {"png16_alpha.png", 1e-5},
        {"tiff8_alpha.tif", 1e-5},
        {"webp_alpha.webp", 1e-5},
        // Stored premultiplied in 8 bits: the colour keeps only about 7 bits at alpha 128.
        {"tiff8_associated_alpha.tif", 0.012},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto pixels = render(LoadedImage::load(fixture(c.file)));
        // In a picture 64 wide, column 5 lies in the opaque quarter (0 to 15), 20 and 40 lie in
        // the half-transparent middle (16 to 47), and 60, used below, lies in the clear quarter.
        for (int x : {5, 20, 40}) {
            for (int y : {3, 30}) {
                const float* p = pixels.at(x, y);
                const float* o = opaque.at(x, y);
                float alpha = x < 16 ? 1.0f : 128.0f / 255.0f;
                // Fatal on purpose of order: the next line divides by this alpha, so it has to be
                // known as non-zero first.
                ASSERT_NEAR(p[3], alpha, 1e-6);
                for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(p[ch] / p[3], o[ch], c.tolerance) << x << "," << y;
            }
        }
        // Fully transparent pixels hold no colour.
        const float* clear = pixels.at(60, 10);
        // Compared exactly: with alpha 0 the premultiplied colour is 0 too, whatever colour the
        // file stores under it.
        EXPECT_EQ(clear[3], 0.0f);
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(clear[ch], 0.0f);
    }
}

TEST_F(LoadedImageTest, EveryOrientationIsTurnedUpright) {
    // Stored: red top left, green top right, blue bottom left, white bottom right.
    enum Colour { red, green, blue, white };
    struct Case {
        int orientation;
        // Three corners are enough to tell all eight orientations apart. With orientation 6 the
        // stored picture is turned clockwise, so the blue bottom left moves to the top left and
        // the red top left to the top right.
        Colour topLeft, topRight, bottomLeft;
    } cases[] = {
        {1, red, green, blue}, {2, green, red, white}, {3, white, blue, green}, {4, blue, white, red},
        {5, red, blue, green}, {6, blue, red, white},  {7, white, green, blue}, {8, green, white, red},
    };
    const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        LoadedImage loaded = LoadedImage::load(fixture("orientation" + std::to_string(c.orientation) + ".tif"));
        // Orientations 5 to 8 exchange the sides, so the stored 32 × 20 picture comes out as 20 ×
        // 32.
        bool swapped = c.orientation >= 5;
        EXPECT_EQ(loaded.pixelSize, (LoadedImage::Size{swapped ? 20.0 : 32.0, swapped ? 32.0 : 20.0}));
        auto pixels = render(loaded);
        int w = pixels.width, h = pixels.height;
        for (int ch = 0; ch < 3; ++ch) {
            // Sampled one pixel in from each corner.
            EXPECT_NEAR(pixels.at(1, 1)[ch], colours[c.topLeft][ch], 1e-6);
            EXPECT_NEAR(pixels.at(w - 2, 1)[ch], colours[c.topRight][ch], 1e-6);
            EXPECT_NEAR(pixels.at(1, h - 2)[ch], colours[c.bottomLeft][ch], 1e-6);
        }
    }
    // A JPEG's Exif orientation 6: the same stored pixels as jpeg_srgb.jpg, turned clockwise.
    auto upright = render(LoadedImage::load(fixture("jpeg_srgb.jpg")));
    LoadedImage turned = LoadedImage::load(fixture("jpeg_orientation6.jpg"));
    EXPECT_EQ(turned.pixelSize, (LoadedImage::Size{48, 64}));
    auto pixels = render(turned);
    for (int y = 0; y < 64; y += 7) {
        for (int x = 0; x < 48; x += 5) {
            // A clockwise turn takes pixel (x, y) from column y and row 47 - x of the stored
            // picture: the new top left (0, 0) is the old bottom left (0, 47). Both files hold the
            // same stored pixels, so the values must be equal exactly.
            for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(pixels.at(x, y)[ch], upright.at(y, 47 - x)[ch]) << x << "," << y;
        }
    }
}

TEST_F(LoadedImageTest, EveryFailureIsAnImageIOErrorAndNothingReachesStandardError) {
    test::TempDir temp;
    std::ofstream(temp.path() / "empty.jpg").close();
    fs::create_directory(temp.path() / "folder.jpg");
    // A 16 × 16 BMP of 24 bits: a valid file of a type that is not accepted.
    Bytes bmp{'B', 'M'};
    auto little = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp.push_back(std::uint8_t(v >> (8 * i)));
    };
    // A row of 16 pixels takes 48 bytes, already a multiple of four, so the BMP needs no row
    // padding. The file size is 54 bytes of headers plus 768 of pixels, 822 in all.
    little(54 + 16 * 48, 4), little(0, 4), little(54, 4);
    little(40, 4), little(16, 4), little(16, 4), little(1, 2), little(24, 2), little(0, 4), little(16 * 48, 4);
    little(2835, 4), little(2835, 4), little(0, 4), little(0, 4);
    bmp.resize(bmp.size() + 16 * 48, 0x80);
    writeFile(temp.path() / "tiny.bmp", bmp);
    using Kind = ImageIOError::Kind;
    struct Case {
        fs::path path;
        Kind kind;
        // Zero stands for "no size given". Only the too small picture is expected to report its
        // size; a too large one must leave both numbers at zero.
        long long width = 0, height = 0;
    } cases[] = {
        {temp.path() / "nothing-here.jpg", Kind::missing},
        {fixture("text.jpg"), Kind::unreadable},
        {temp.path() / "empty.jpg", Kind::unreadable},
        {temp.path() / "folder.jpg", Kind::unreadable},
        {fixture("truncated.jpg"), Kind::unreadable},
        {fixture("truncated.png"), Kind::unreadable},
        {fixture("truncated.tif"), Kind::unreadable},
        {fixture("truncated.heic"), Kind::unreadable},
        {fixture("truncated.dng"), Kind::unreadable},
        {fixture("corrupt_frame.jpg"), Kind::unreadable},
        {fixture("corrupt_data.tif"), Kind::unreadable},
        {fixture("icc_damaged.tif"), Kind::unreadable},
        {fixture("icc_damaged.psd"), Kind::unreadable},
        {fixture("cmyk_4bit_tiled.tif"), Kind::unreadable},
        // Types that are not accepted reach no decoder.
        {fixture("gif8.gif"), Kind::unreadable},
        {temp.path() / "tiny.bmp", Kind::unreadable},
        {fixture("size_15x4000.png"), Kind::tooSmall, 15, 4000},
        {fixture("bomb_100000x100000.png"), Kind::tooLarge},
        {fixture("bomb_100000x100000.tif"), Kind::tooLarge},
        {fixture("bomb_65000x65000.jpg"), Kind::tooLarge},
        {fixture("bomb_4294967295x4294967295.png"), Kind::tooLarge},
        // One row over 400 megapixels is refused; exactly 400 passes the check and then has
        // no pixels to decode.
        {fixture("header_20000x20001.png"), Kind::tooLarge},
        {fixture("header_20000x20000.png"), Kind::unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        // The whole load runs inside the redirection, so a decoder library that prints its own
        // warning makes the last check fail.
        std::string errors = standardErrorOf([&] {
            try {
                LoadedImage::load(c.path);
                ADD_FAILURE() << "loaded";
            } catch (const ImageIOError& error) {
                EXPECT_EQ(error.kind(), c.kind);
                // The error names the file without its folder.
                EXPECT_EQ(error.file(), c.path.filename().string());
                EXPECT_EQ(error.width(), c.width);
                EXPECT_EQ(error.height(), c.height);
                EXPECT_TRUE(error.failureReason().has_value());
                EXPECT_TRUE(error.recoverySuggestion().has_value());
            }
        });
        EXPECT_EQ(errors, "");
    }
}

TEST_F(LoadedImageTest, ClaimedLengthsAreRefusedBeforeTheyAreAllocated) {
    // Photoshop sections that claim about 4 GB of a 10 KB file; TIFF tiles of 3 GB and 3 TB
    // around a 64 × 64 image.
    for (const char* file : {"psd_colour_data_4gb.psd", "psd_resource_4gb.psd", "tile_32768.tif", "tile_1048576.tif"}) {
        SCOPED_TRACE(file);
        // The bound is far below the claimed sizes, so a buffer of the claimed length that was
        // really filled would show up in the peak.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        try {
            LoadedImage::load(fixture(file));
            ADD_FAILURE() << "loaded";
        } catch (const ImageIOError& error) {
            EXPECT_EQ(error.kind(), ImageIOError::Kind::unreadable);
        }
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 512 * 1024) << "kilobytes more at the peak";
    }
}

TEST_F(LoadedImageTest, DamagedProfilesAreRefusedBeforeTheDecoderDescribesThem) {
    // The float TIFF embeds a profile whose "desc" and "cprt" tags are multi-language texts.
    std::ifstream in(fixture("tiff32f_linear.tif"), std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // An ICC header has the signature "acsp" at byte 36, so the profile starts 36 bytes before it.
    const std::size_t profile =
        std::string_view(reinterpret_cast<const char*>(file.data()), file.size()).find("acsp") - 36;
    auto get32 = [](const std::vector<std::uint8_t>& b, std::size_t at) {
        // Each high byte is widened to unsigned before the shift; shifted as an int, a byte of
        // 0x80 or more would reach the sign bit. ICC numbers are big-endian, and put32 below uses
        // the same order.
        return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
    };
    auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
    };
    // The first tag's entry in the tag table, and where its data starts.
    const std::size_t entry = profile + 132;
    const std::size_t data = profile + get32(file, entry + 4);
    // The damage below uses positions inside a multi-language text, so the test stops here if the
    // first tag is of another type.
    ASSERT_EQ(std::string(file.begin() + long(data), file.begin() + long(data) + 4), "mluc");
    struct Case {
        const char* what;
        // Changes a fresh copy of the file. In the multi-language type, 16 bytes of header come
        // before the first record, and that record's text offset is 8 bytes in, hence data + 16 +
        // 8.
        std::function<void(std::vector<std::uint8_t>&)> damage;
        bool loads;
    } cases[] = {
        {"undamaged", [](auto&) {}, true},
        {"a name placed outside the profile", [&](auto& b) { put32(b, data + 16 + 8, 0x40000000); }, false},
        {"a text tag shorter than its header",
         [&](auto& b) {
             // Only the type name and the size change. A size of 4 covers the type name alone and
             // leaves out the reserved bytes that follow it.
             std::memcpy(&b[data], "text", 4);
             put32(b, entry + 8, 4);
         },
         false},
        {"a description shorter than its header",
         [&](auto& b) {
             // The same cut for the older description type, which has a length field after its
             // reserved bytes.
             std::memcpy(&b[data], "desc", 4);
             put32(b, entry + 8, 4);
         },
         false},
        {"a tag outside the profile", [&](auto& b) { put32(b, entry + 4, 0x7FFFFFF0); }, false},
    };
    test::TempDir temp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the undamaged bytes, so the damages do not add up although one
        // path is written again and again.
        std::vector<std::uint8_t> bytes = file;
        c.damage(bytes);
        fs::path path = temp.path() / "profile.tif";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // The undamaged row shows that the rewritten file loads, so the other rows fail because of
        // their damage and not because of the copying.
        if (c.loads) {
            EXPECT_EQ(LoadedImage::load(path).pixelSize, (LoadedImage::Size{32, 24}));
        } else {
            try {
                LoadedImage::load(path);
                ADD_FAILURE() << "loaded";
            } catch (const ImageIOError& error) {
                EXPECT_EQ(error.kind(), ImageIOError::Kind::unreadable);
            }
        }
    }
}

TEST_F(LoadedImageTest, RawDevelopsToTheSceneColours) {
    // The DNG's camera space is linear sRGB over the face of tiff16.tif. The developer picks
    // the exposure, so only the colour of the mean is compared: a mislabelled output space
    // or a channel mix-up moves it.
    auto chromaticity = [](const std::array<double, 3>& mean) {
        // Dividing by the sum removes the exposure: means of (0.2, 0.1, 0.1) and (0.4, 0.2, 0.2)
        // both give (0.5, 0.25). The third share follows from the other two and is left out.
        double sum = mean[0] + mean[1] + mean[2];
        return std::array<double, 2>{mean[0] / sum, mean[1] / sum};
    };
    auto raw = chromaticity(meanColour(render(LoadedImage::load(fixture("raw_minimal.dng")))));
    auto scene = chromaticity(referenceMean());
    EXPECT_NEAR(raw[0], scene[0], 0.005);
    EXPECT_NEAR(raw[1], scene[1], 0.005);
}

TEST_F(LoadedImageTest, ContentDecidesRawOverTheName) {
    test::TempDir temp;
    // A raw file under a JPEG name has to be developed as raw all the same.
    fs::copy_file(fixture("raw_minimal.dng"), temp.path() / "camera.jpg");
    LoadedImage raw = LoadedImage::load(temp.path() / "camera.jpg");
    EXPECT_TRUE(raw.isRAW);
    EXPECT_EQ(raw.bitDepth, 16);
    EXPECT_FALSE(raw.hasAlpha);
    EXPECT_EQ(raw.type, imagetype::dng);

    // A plain TIFF named .dng: the raw decoder fails, the general one reads it.
    fs::copy_file(fixture("tiff8.tif"), temp.path() / "scan.dng");
    LoadedImage tiff = LoadedImage::load(temp.path() / "scan.dng");
    EXPECT_FALSE(tiff.isRAW);
    EXPECT_EQ(tiff.type, imagetype::tiff);
    EXPECT_EQ(tiff.pixelSize, (LoadedImage::Size{64, 48}));

    // isRawFile() must agree with load() on the same two misleading names.
    EXPECT_TRUE(LoadedImage::isRawFile(temp.path() / "camera.jpg"));
    EXPECT_FALSE(LoadedImage::isRawFile(temp.path() / "scan.dng"));
    EXPECT_TRUE(LoadedImage::isRawType(imagetype::cr3));
    EXPECT_FALSE(LoadedImage::isRawType(imagetype::tiff));
}

TEST_F(LoadedImageTest, PropertiesAndMetadataServeExport) {
    LoadedImage jpeg = LoadedImage::load(fixture("jpeg_srgb.jpg"));
    ASSERT_TRUE(jpeg.metadata.has_value());
    // Eight bytes is the length of a TIFF header. The block must begin directly with its
    // byte-order mark "II", without the "Exif" prefix that a JPEG segment puts before it.
    ASSERT_GE(jpeg.metadata->exif.size(), 8u);
    EXPECT_EQ(jpeg.metadata->exif[0], 'I');
    std::string xmp(jpeg.metadata->xmp.begin(), jpeg.metadata->xmp.end());
    EXPECT_NE(xmp.find("xmpmeta"), std::string::npos);
    EXPECT_EQ(jpeg.properties["{TIFF}"]["Make"], "Zorvika Test");
    EXPECT_EQ(jpeg.properties["{TIFF}"]["Model"], "Fixture Camera");
    EXPECT_EQ(jpeg.properties["Depth"], 8);
    EXPECT_EQ(jpeg.properties["ColorModel"], "RGB");
    EXPECT_EQ(jpeg.properties["PixelWidth"], 64);

    LoadedImage p3 = LoadedImage::load(fixture("jpeg_p3.jpg"));
    ASSERT_TRUE(p3.metadata.has_value());
    // The profile handed on for export must be byte for byte the one of the colour space in use.
    EXPECT_EQ(p3.metadata->icc, p3.colorSpace->iccData());
    EXPECT_EQ(p3.properties["ProfileName"], "Display P3");

    LoadedImage gray = LoadedImage::load(fixture("jpeg_gray.jpg"));
    EXPECT_EQ(gray.properties["ColorModel"], "Gray");
    auto pixels = render(gray);
    // A grey picture gets equal channels, while its properties still name the model of the file.
    EXPECT_EQ(pixels.at(10, 10)[0], pixels.at(10, 10)[2]);
    EXPECT_EQ(LoadedImage::load(fixture("jpeg_cmyk.jpg")).properties["ColorModel"], "CMYK");

    LoadedImage turned = LoadedImage::load(fixture("jpeg_orientation6.jpg"));
    // The properties keep the number from the file although load() has already turned the pixels,
    // so code that uses both must not turn the picture a second time.
    EXPECT_EQ(LoadedImage::orientationFromProperties(turned.properties), 6u);

    LoadedImage heic = LoadedImage::load(fixture("heic8.heic"));
    ASSERT_TRUE(heic.metadata.has_value());
    EXPECT_FALSE(heic.metadata->exif.empty());
    EXPECT_EQ(heic.properties["{TIFF}"]["Make"], "Zorvika Test");

    LoadedImage tiff = LoadedImage::load(fixture("tiff32f_linear.tif"));
    EXPECT_EQ(tiff.properties["IsFloat"], true);
}

TEST_F(LoadedImageTest, OrientationFromPropertiesPrefersTheTopLevelNumber) {
    using nlohmann::json;
    // A top-level number wins over the one under "{TIFF}", as the row with 8 and 3 shows. A
    // top-level value that is a string or a negative double is passed over and the nested one is
    // used; without a usable number in either place there is no orientation.
    struct Case {
        json properties;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {json{{"Orientation", 6}}, 6u},
        {json{{"{TIFF}", {{"Orientation", 3}}}}, 3u},
        {json{{"Orientation", 8}, {"{TIFF}", {{"Orientation", 3}}}}, 8u},
        {json{{"Orientation", "6"}, {"{TIFF}", {{"Orientation", 3}}}}, 3u},
        {json{{"Orientation", 6.0}}, 6u},
        // Doubles without an unsigned value are no orientation (their cast is undefined).
        {json{{"Orientation", -1.0}, {"{TIFF}", {{"Orientation", 3}}}}, 3u},
        {json{{"Orientation", std::nan("")}}, std::nullopt},
        {json{{"Orientation", 1e300}}, std::nullopt},
        {json{{"{TIFF}", {{"Orientation", -6.5}}}}, std::nullopt},
        {json::object(), std::nullopt},
        {json::array(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadedImage::orientationFromProperties(c.properties), c.expected) << c.properties;
}

TEST_F(LoadedImageTest, SupportedFilesAreKnownByContent) {
    test::TempDir temp;
    // The names are wrong in both directions: a picture called .txt is supported, and a text
    // called .jpg is not.
    fs::copy_file(fixture("jpeg_srgb.jpg"), temp.path() / "photo.txt");
    fs::copy_file(fixture("text.jpg"), temp.path() / "photo.jpg");
    EXPECT_TRUE(LoadedImage::isSupportedFile(temp.path() / "photo.txt"));
    EXPECT_FALSE(LoadedImage::isSupportedFile(temp.path() / "photo.jpg"));
    EXPECT_FALSE(LoadedImage::isSupportedFile(temp.path()));
    EXPECT_FALSE(LoadedImage::isSupportedFile(temp.path() / "missing.png"));
    for (const char* file : {"psd_rle.psd", "webp_alpha.webp", "heic8.heic", "raw_minimal.dng", "tiff16.tif"}) {
        EXPECT_TRUE(LoadedImage::isSupportedFile(fixture(file))) << file;
    }
    // These counts pin the lists, so adding or removing an extension means changing the numbers
    // here as well.
    EXPECT_EQ(LoadedImage::rawExtensions().size(), 20u);
    EXPECT_EQ(LoadedImage::imageExtensions().size(), 31u);
    EXPECT_EQ(LoadedImage::supportedTypes().front(), imagetype::jpeg);
}

TEST_F(LoadedImageTest, CollectImageFilesTakesRegularFilesInFileBrowserOrder) {
    test::TempDir temp;
    fs::path folder = temp.path() / "shoot";
    fs::create_directories(folder / "sub");
    fs::create_directories(folder / "album.jpg");  // a folder with an image's name
    fs::create_directories(folder / ".cache");
    // Numbers in names sort by value, so b9 must come before b10. The hidden file and the file in
    // the hidden folder must not be found, while the folder named album.jpg is searched like any
    // other.
    for (const char* name : {"b10.jpg", "b9.jpg", ".hidden.jpg", "sub/c.png", ".cache/d.jpg", "album.jpg/e.jpg"}) {
        fs::copy_file(fixture("jpeg_srgb.jpg"), folder / name);
    }
    fs::copy_file(fixture("jpeg_srgb.jpg"), folder / "renamed.dat");  // content decides
    fs::copy_file(fixture("text.jpg"), folder / "notes.txt");
    fs::path single = temp.path() / "single.png";
    fs::copy_file(fixture("size_16x16.png"), single);

    // The arguments keep their order, a missing path is dropped without an error, and a file given
    // twice is listed twice.
    auto found = LoadedImage::collectImageFiles({single, temp.path() / "missing.jpg", folder, single});
    std::vector<fs::path> expected{single,
                                   folder / "album.jpg/e.jpg",
                                   folder / "b9.jpg",
                                   folder / "b10.jpg",
                                   folder / "renamed.dat",
                                   folder / "sub/c.png",
                                   single};
    EXPECT_EQ(found, expected);
}

// One 40 × 24 picture (red across, green down, blue half) in each layout libtiff writes.
struct TiffLayout {
    const char* name;
    const char* mode;  // "w8": BigTIFF
    // The last three hold libtiff's own constants and go into the file's tags unchanged.
    int bits, sampleFormat, photometric, planar;
    int tile;  // 0: strips of 5 rows
    int compression;
};

// Writes the picture in one layout. It returns void because gtest's fatal assertions need that.
void writeTiff(const fs::path& path, const TiffLayout& l) {
    TIFF* tiff = TIFFOpen(path.c_str(), l.mode);
    ASSERT_NE(tiff, nullptr);
    const bool cmyk = l.photometric == PHOTOMETRIC_SEPARATED;
    // CMYK has a fourth sample. Bytes per sample is 1, 2 or 4 for the depths 8, 16 and 32.
    const int samples = cmyk ? 4 : 3, width = 40, height = 24, bytes = l.bits / 8;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, l.sampleFormat);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, l.planar);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, l.compression);
    if (l.tile > 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, l.tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, l.tile);
    } else {
        // 24 rows make five strips, the last of them with four rows.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 5);
    }
    // Gives one sample in 0..1, with red running from 0 at x = 0 to 1 at x = 39. Positions outside
    // the picture give 0 and fill the unused part of edge tiles. For CMYK the inks are the
    // complements and black is 0, so the conversion back leads to the same colour.
    auto value = [&](int x, int y, int c) {
        const double rgb[3] = {x / 39.0, y / 23.0, 0.5};
        if (x >= width || y >= height) return 0.0;
        return cmyk ? (c < 3 ? 1 - rgb[c] : 0.0) : rgb[c];
    };
    // The index counts samples, not bytes. A value of 0.5 is stored as 128 in 8 bits, 32768 in 16
    // bits and exactly in float. memcpy keeps the machine's byte order, which is what libtiff
    // expects in the buffers it is given.
    auto put = [&](Bytes& buffer, std::size_t index, double v) {
        if (l.sampleFormat == SAMPLEFORMAT_IEEEFP) {
            float f = float(v);
            std::memcpy(&buffer[index * 4], &f, 4);
        } else if (bytes == 2) {
            auto w = std::uint16_t(std::lround(v * 65535));
            std::memcpy(&buffer[index * 2], &w, 2);
        } else {
            buffer[index] = std::uint8_t(std::lround(v * 255));
        }
    };
    // Separate planes mean one pass per channel with one sample per pixel; otherwise a single pass
    // carries all channels side by side.
    const int planes = l.planar == PLANARCONFIG_SEPARATE ? samples : 1;
    const int perPixel = planes > 1 ? 1 : samples;
    for (int plane = 0; plane < planes; ++plane) {
        const int blockWidth = l.tile > 0 ? l.tile : width, blockHeight = l.tile > 0 ? l.tile : 5;
        for (int y0 = 0; y0 < height; y0 += blockHeight) {
            for (int x0 = 0; x0 < width; x0 += blockWidth) {
                // Tiles always have their full size: those starting at row 16 reach to row 31,
                // past the picture's 24. A strip ends with the picture instead, so the one
                // starting at row 20 has four rows.
                const int rows = l.tile > 0 ? blockHeight : std::min(blockHeight, height - y0);
                Bytes buffer(std::size_t(blockWidth) * rows * perPixel * bytes);
                for (int r = 0; r < rows; ++r) {
                    for (int x = 0; x < blockWidth; ++x) {
                        for (int c = 0; c < perPixel; ++c) {
                            // With separate planes c is always 0 here, so the channel comes from
                            // the plane.
                            put(buffer, (std::size_t(r) * blockWidth + x) * perPixel + c,
                                value(x0 + x, y0 + r, planes > 1 ? plane : c));
                        }
                    }
                }
                const auto size = tmsize_t(buffer.size());
                if (l.tile > 0) {
                    ASSERT_GE(TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, x0, y0, 0, plane), buffer.data(), size),
                              0);
                } else {
                    ASSERT_GE(TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, y0, plane), buffer.data(), size), 0);
                }
            }
        }
    }
    // The directory is written on closing; before this the file cannot be read back.
    TIFFClose(tiff);
}

TEST_F(LoadedImageTest, EveryTiffLayoutReadsAsTheSamePicture) {
    const TiffLayout layouts[] = {
        {"strips", "w", 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, 0, COMPRESSION_NONE},
        {"tiles", "w", 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, 16, COMPRESSION_LZW},
        {"planes", "w", 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, 0, COMPRESSION_ADOBE_DEFLATE},
        {"tiled planes", "w", 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, 16, COMPRESSION_NONE},
        {"float tiles", "w", 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, 16,
         COMPRESSION_ADOBE_DEFLATE},
        // What the exporter writes for large outputs: the program reopens its own files.
        {"BigTIFF", "w8", 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, 0, COMPRESSION_LZW},
        {"BigTIFF tiles", "w8", 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, 16, COMPRESSION_NONE},
        {"CMYK", "w", 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_SEPARATED, PLANARCONFIG_CONTIG, 0, COMPRESSION_LZW},
        {"CMYK planes", "w", 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_SEPARATED, PLANARCONFIG_SEPARATE, 16, COMPRESSION_NONE},
    };
    test::TempDir temp;
    // The first layout, plain 8-bit strips, becomes the picture that the others are measured
    // against.
    std::optional<Pixels> reference;
    for (const TiffLayout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const fs::path path = temp.path() / (std::string(layout.name) + ".tif");
        writeTiff(path, layout);
        EXPECT_TRUE(LoadedImage::isSupportedFile(path));
        LoadedImage loaded = LoadedImage::load(path);
        EXPECT_EQ(loaded.type, imagetype::tiff);
        EXPECT_EQ(loaded.pixelSize, (LoadedImage::Size{40, 24}));
        EXPECT_EQ(loaded.bitDepth, layout.bits);
        EXPECT_FALSE(loaded.hasAlpha);
        // The properties name the stored colour model, although the pixels compared below are RGB
        // for every layout.
        EXPECT_EQ(loaded.properties["ColorModel"], layout.photometric == PHOTOMETRIC_SEPARATED ? "CMYK" : "RGB");
        Pixels pixels = render(loaded);
        if (!reference) reference = pixels;
        double worst = 0;
        for (std::size_t i = 0; i < pixels.values.size(); ++i)
            worst = std::max(worst, double(std::fabs(pixels.values[i] - reference->values[i])));
        // Rounding to 8 bits moves a sample by up to about 0.002, which the sRGB curve stretches
        // to at most about 0.0045 in linear light, so the depths can agree within this bound.
        EXPECT_LT(worst, 0.01);
    }
}

// psd_rle.psd rebuilt with the given image resources and layer section.
Bytes photoshopFile(const Bytes& resources, const Bytes& layers) {
    const Bytes plain = readFile(fixture("psd_rle.psd"));
    // 26 bytes of header and the four-byte length of the colour mode section.
    Bytes file(plain.begin(), plain.begin() + 30);  // header and an empty colour mode section
    putBig(file, resources.size(), 4);
    file.insert(file.end(), resources.begin(), resources.end());
    putBig(file, layers.size(), 4);
    file.insert(file.end(), layers.begin(), layers.end());
    // Skips the two four-byte lengths at 30 and 34, which the new sections replace. This relies on
    // both sections being empty in the fixture.
    file.insert(file.end(), plain.begin() + 38, plain.end());  // the merged image
    return file;
}

Bytes photoshopResource(std::uint16_t id, const Bytes& data) {
    Bytes out{'8', 'B', 'I', 'M'};
    putBig(out, id, 2);
    putBig(out, 0, 2);  // empty name, padded
    putBig(out, data.size(), 4);
    out.insert(out.end(), data.begin(), data.end());
    // Data of odd length gets a padding byte that its length field does not count: seven bytes are
    // announced as 7 and take up 8.
    if (data.size() % 2 != 0) out.push_back(0);
    return out;
}

// One 64 × 48 layer of three raw channels; `damage` may change the record before it is stored.
Bytes photoshopLayers(const std::function<void(Bytes& record)>& damage = {}) {
    // The cases below change this record by index: bytes 0 to 15 are the rectangle, 16 and 17 the
    // channel count, and from 18 each channel has a two-byte id and a four-byte length.
    Bytes record;
    for (std::int32_t v : {0, 0, 48, 64}) putBig(record, std::uint32_t(v), 4);  // top, left, bottom, right
    putBig(record, 3, 2);
    for (int c = 0; c < 3; ++c) {
        putBig(record, std::uint16_t(c), 2);
        // The length covers the two-byte compression field and one byte per pixel: 2 + 3072 =
        // 3074.
        putBig(record, 2 + 64 * 48, 4);
    }
    for (char ch : std::string("8BIMnorm")) record.push_back(std::uint8_t(ch));
    // Full opacity, then clipping, flags and a filler byte.
    record.insert(record.end(), {255, 0, 0, 0});
    putBig(record, 12, 4);  // extra data: no mask, no blending ranges, an empty name
    putBig(record, 0, 4);
    putBig(record, 0, 4);
    record.insert(record.end(), {0, 0, 0, 0});
    // The damage comes before the record is copied and before the section lengths are taken, so
    // those lengths stay right and only the changed field is wrong.
    if (damage) damage(record);
    Bytes info;
    putBig(info, 1, 2);
    info.insert(info.end(), record.begin(), record.end());
    for (int c = 0; c < 3; ++c) {
        putBig(info, 0, 2);  // raw
        // The channels are flat, with the values 60, 100 and 140.
        info.resize(info.size() + 64 * 48, std::uint8_t(60 + 40 * c));
    }
    Bytes section;
    // The length counts the layer count, the 64-byte record and three channels of 3074 bytes: 9288
    // in an undamaged section.
    putBig(section, info.size(), 4);
    section.insert(section.end(), info.begin(), info.end());
    putBig(section, 0, 4);  // global layer mask
    return section;
}

TEST_F(LoadedImageTest, PhotoshopStructuresAreBoundedByTheFileBeforeOpenImageIOSeesThem) {
    test::TempDir temp;
    Bytes thumbnailHead;
    // A consistent 28-byte description: JPEG format, 160 × 120 pixels, 160 * 3 = 480 bytes per row
    // and 480 * 120 = 57600 in all, followed by 24 bits and one plane. The huge size appears only
    // in the JPEG appended behind it.
    for (std::uint32_t v : {1u, 160u, 120u, 480u, 57600u, 0u}) putBig(thumbnailHead, v, 4);
    putBig(thumbnailHead, 24, 2);
    putBig(thumbnailHead, 1, 2);
    Bytes hugeThumbnail = thumbnailHead;
    const Bytes bomb = readFile(fixture("bomb_65000x65000.jpg"));
    hugeThumbnail.insert(hugeThumbnail.end(), bomb.begin(), bomb.end());

    // The layered file loads: its merged image is the picture.
    const fs::path layered = writeFile(temp.path() / "layered.psd", photoshopFile({}, photoshopLayers()));
    // Shows that the generated layers are valid, so the cases below fail because of the changed
    // bytes alone.
    EXPECT_EQ(LoadedImage::load(layered).pixelSize, (LoadedImage::Size{64, 48}));

    struct Case {
        const char* what;
        // In the layer cases, byte 8 is the highest byte of the bottom edge: 0x10 turns 48 into
        // 0x10000030, and 0xFF makes it negative as a signed number. Bytes 20 to 23 are the first
        // channel's length, where zero leaves no room even for the compression field.
        Bytes file;
    } cases[] = {
        // OpenImageIO 2.4 takes the thumbnail's JPEG length as the resource's less 28: 4 GB.
        {"a thumbnail shorter than its description", photoshopFile(photoshopResource(1036, Bytes(10, 0)), {})},
        {"a thumbnail claiming 65000 x 65000 pixels", photoshopFile(photoshopResource(1036, hugeThumbnail), {})},
        // One changed byte in the layer's bottom: 268 million rows (14 GB of row tables).
        {"a layer 2^28 rows high", photoshopFile({}, photoshopLayers([](Bytes& r) { r[8] = 0x10; }))},
        {"a layer 65584 rows high", photoshopFile({}, photoshopLayers([](Bytes& r) { r[10] = 0x01; }))},
        {"a layer whose bottom is above its top", photoshopFile({}, photoshopLayers([](Bytes& r) { r[8] = 0xFF; }))},
        {"a channel longer than the file", photoshopFile({}, photoshopLayers([](Bytes& r) { r[20] = 0x7F; }))},
        {"a channel without its compression",
         photoshopFile({}, photoshopLayers([](Bytes& r) { r[20] = r[21] = r[22] = r[23] = 0; }))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = writeFile(temp.path() / "damaged.psd", c.file);
        // The right error is not enough; the refusal must also come before large tables are
        // filled.
        expectBoundedMemory([&] { expectUnreadable(path); });
    }
}

TEST_F(LoadedImageTest, RawWithoutSensorDataIsUnreadableNotBlack) {
    const Bytes dng = readFile(fixture("raw_minimal.dng"));
    // The source is a view of these bytes, so dng has to outlive it and stay unchanged. The damage
    // is done to copies.
    MemoryByteSource source{std::span<const std::uint8_t>(dng)};
    TiffStructure tiff(source);
    const auto directory = tiff.readDirectory(tiff.firstDirectoryOffset());
    // 259 is the compression, 273 the offset of the sensor data and 279 its length in bytes.
    const TiffStructure::Entry* compression = TiffStructure::find(directory, 259);
    const TiffStructure::Entry* offsets = TiffStructure::find(directory, 273);
    const TiffStructure::Entry* counts = TiffStructure::find(directory, 279);
    // A single offset or length fits inside its directory entry, so put32 can replace the value in
    // place at valueOffset. With several strips the entry would hold the position of a list
    // instead.
    ASSERT_TRUE(compression && offsets && counts && offsets->count == 1 && counts->count == 1);
    auto put32 = [](Bytes& b, std::uint64_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));  // little-endian file
    };
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        // Said to be lossless JPEG, which the stored samples are not: LibRaw finds no JPEG
        // stream, stops, and leaves its frame all zero.
        {"sensor data that does not decode", [&](Bytes& b) { b[compression->valueOffset] = 7; }},
        {"no sensor bytes to decode",
         [&](Bytes& b) {
             b[compression->valueOffset] = 7;
             put32(b, counts->valueOffset, 0);
         }},
        {"sensor data past the end of the file",
         [&](Bytes& b) { put32(b, offsets->valueOffset, std::uint32_t(b.size() + 4096)); }},
        {"sensor data cut to a row", [&](Bytes& b) { b.resize(std::size_t(offsets->valueOffset) + 128); }},
    };
    test::TempDir temp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case damages its own copy, so the positions found in the intact file remain right.
        Bytes damaged = dng;
        c.damage(damaged);
        expectUnreadable(writeFile(temp.path() / "empty.dng", damaged));
    }
}

}  // namespace
}  // namespace zr::engine
