/*
 * Exports images through a real engine running test kernels, then checks the pixels, the written
 * files and the errors. An image, loaded from a fixture or made in memory, is bound to a path and
 * options in an ExportTarget, rendered by an engine whose stated memory decides the height of the
 * bands, and then either inspected in memory or written and read back. The integrity tests also
 * pass a reduced reference picture, against which the render is compared tile by tile. The
 * streaming tests let the rows render while the file is being written and expect the same bytes,
 * or no file at all when something fails. Tests that damage or fail a certain band share one
 * EngineFaults object between the engine and a kernel body, and clear its render count before each
 * counted render.
 */
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stop_token>
#include <cstring>
#include <mutex>

#include "ExportTestFiles.h"
#include "support/LogCapture.h"
#include "support/ResourceLimits.h"
#include "support/ScopedDiagnostics.h"
#include "support/TestKernelSource.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/EngineFaults.h"
#include "engine/export/ExportTarget.h"
#include "engine/ImageIOError.h"
#include "engine/ImageOps.h"
#include "engine/export/RenderIntegrity.h"
#include "platform/MachineFacts.h"
#include "platform/imaging/Filters.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/Kernel.h"
#include "platform/PlatformError.h"
#include "support/TempHome.h"

namespace zr::engine {
namespace {

using imaging::Image;
using imaging::Rect;

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
// Working sets that put a 64 × 300 export into 128-row bands, and that refuse it.
constexpr std::uint64_t kBandedWorkingSet = 590'000'000;
constexpr std::uint64_t kRefusingWorkingSet = 500'000'000;

// The device is stated rather than detected, so band heights come out the same on every machine.
// The default of 64 GiB lets the images of these tests render in one piece. `leaveOut` names
// kernels that the source must lack, for testing what the engine does without them.
std::shared_ptr<DavurodEngine> makeEngine(std::uint64_t workingSet = std::uint64_t(64 * kGiB),
                                          std::shared_ptr<EngineFaults> faults = nullptr,
                                          const std::set<std::string>& leaveOut = {}) {
    EngineOptions options;
    options.device = ComputeDevice{"test", true, workingSet, {}};
    options.faults = std::move(faults);
    return std::make_shared<DavurodEngine>(test::makeTestKernelSource(leaveOut, test::builtInBodies()), options);
}

// Fills a target without touching the disk; the path matters only to tests that go on to write.
// Quality is set to 1.0 so that the lossy formats stay close enough to the source to be compared
// in codes.
ExportTarget targetFor(const LoadedImage& source, const std::filesystem::path& url, ExportFormat format,
                       ExportBitDepth depth, ExportColorSpace space = ExportColorSpace::original) {
    ExportTarget target;
    target.source = source;
    target.url = url;
    target.options.format = format;
    target.options.bitDepth = depth;
    target.options.colorSpace = space;
    target.options.jpegQuality = 1.0;
    // Resolving reads the finished options together with the source, so it has to come after the
    // format, depth, space and quality are set. A field changed later would leave `resolved`
    // describing the old options.
    target.resolved = resolve(target.options, source);
    target.colorSpace = outputColorSpace(space, source);
    return target;
}

// A source made in memory: the working-space image and the facts the export reads.
LoadedImage syntheticSource(const Image& image, bool hasAlpha = false) {
    // The path names no file that is opened here. The pixels come from `image`, whose extent must
    // be finite because the pixel size is read from it; this is why constant images are cropped
    // before they get here.
    LoadedImage source;
    source.url = "/photos/made.png";
    source.image = image;
    source.pixelSize = {image.extent().width, image.extent().height};
    source.colorSpace = color::ColorSpace::sRGB();
    source.type = imagetype::png;
    source.hasAlpha = hasAlpha;
    return source;
}

// A smooth light image with some detail, width × height, opaque.
Image lightImage(int width, int height) {
    // Red runs from 0.45 to 0.85, green from 0.55 to 0.85 and blue stays within 0.3 … 0.7, so
    // nothing clips on the way to an output space. Row 0 of the values is the top of the picture,
    // which gives the top the least green; the band test relies on that to tell which way up a
    // render is.
    std::vector<float> values;
    values.reserve(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float u = float(x) / width, v = float(y) / height;
            values.insert(values.end(),
                          {0.45f + 0.4f * u, 0.55f + 0.3f * v, 0.5f + 0.2f * std::sin(float(x + y) * 0.05f), 1});
        }
    }
    return Image::fromRGBAf(std::move(values), width, height);
}

// Gives the raw code at the render's own depth: 0 … 255 or 0 … 65535. Pixels have four components
// even when the render reports no alpha, and the row pointer takes care of the stride, so x needs
// only the factor 4.
std::uint32_t sample(const RenderedImage& image, int x, int y, int c) {
    const std::uint8_t* row = image.row(y);
    return image.bitsPerComponent == 16 ? reinterpret_cast<const std::uint16_t*>(row)[4 * x + c] : row[4 * x + c];
}

// The source file's samples carried into the output profile by LittleCMS: a second path to
// what the export must write, as 0 … 1 values (RGB per pixel).
std::vector<double> expectedColours(const zr::test::ReadBack& source, const std::vector<std::uint8_t>& outputProfile) {
    // A file without an embedded profile is read as sRGB. The profile bytes are copied into a
    // local vector, which stays alive while LittleCMS works from that memory.
    std::vector<std::uint8_t> inputProfile = source.icc.empty() ? color::ColorSpace::sRGB()->iccData() : source.icc;
    cmsHPROFILE in = cmsOpenProfileFromMem(inputProfile.data(), cmsUInt32Number(inputProfile.size()));
    cmsHPROFILE out = cmsOpenProfileFromMem(outputProfile.data(), cmsUInt32Number(outputProfile.size()));
    cmsHTRANSFORM transform =
        cmsCreateTransform(in, TYPE_RGB_DBL, out, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    const double scale = source.bits == 16 ? 65535.0 : 255.0;
    // Filled row by row with three values per pixel, so the colour c of pixel (x, y) is at (y ×
    // width + x) × 3 + c. The comparison in the first test indexes it that way.
    std::vector<double> colours;
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            double rgb[3], mapped[3];
            for (int c = 0; c < 3; ++c) rgb[c] = source.at(x, y, c) / scale;
            cmsDoTransform(transform, rgb, mapped, 1);
            // A transform in doubles can give values outside 0 … 1 when the output space is
            // smaller than the input, for example a saturated Display P3 red carried into sRGB. An
            // integer file cannot hold them, so the expected value is clipped too.
            for (double v : mapped) colours.push_back(std::clamp(v, 0.0, 1.0));
        }
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return colours;
}

// Loaded fixtures exported in every format, depth and colour space, read back from the file
// and compared with the source's samples carried into the output space by LittleCMS.
TEST(ExportRender, LoadedPhotographsReadBackInEveryFormatDepthAndSpace) {
    struct Row {
        const char* fixture;
        ExportFormat format;
        ExportBitDepth depth;
        ExportColorSpace space;
        // The depth the render must arrive at. For rows with an automatic depth this checks the
        // choice itself: 8 bits for the JPEG fixtures, 16 for the 16-bit TIFF.
        int bits;
        double maxError;   // largest difference, in output codes
        double meanError;  // mean difference, in output codes
    };
    // 8 bits: rounding and dither within one code; 16 bits: the conversion tables within two.
    // JPEG and HEIC (quality 100) lose a little at the face's edges.
    const Row rows[] = {
        {"jpeg_srgb.jpg", ExportFormat::jpeg, ExportBitDepth::automatic, ExportColorSpace::original, 8, 10, 1},
        {"jpeg_srgb.jpg", ExportFormat::png, ExportBitDepth::eight, ExportColorSpace::displayP3, 8, 1, 0.5},
        {"jpeg_srgb.jpg", ExportFormat::tiff, ExportBitDepth::eight, ExportColorSpace::adobeRGB, 8, 1, 0.5},
        {"jpeg_srgb.jpg", ExportFormat::heic, ExportBitDepth::automatic, ExportColorSpace::sRGB, 8, 10, 1},
        {"jpeg_p3.jpg", ExportFormat::png, ExportBitDepth::automatic, ExportColorSpace::original, 8, 1, 0.5},
        {"jpeg_p3.jpg", ExportFormat::tiff, ExportBitDepth::sixteen, ExportColorSpace::sRGB, 16, 2, 0.5},
        {"tiff16.tif", ExportFormat::tiff, ExportBitDepth::automatic, ExportColorSpace::original, 16, 2, 0.5},
        {"tiff16.tif", ExportFormat::png, ExportBitDepth::sixteen, ExportColorSpace::displayP3, 16, 2, 0.5},
        {"tiff16.tif", ExportFormat::tiff, ExportBitDepth::sixteen, ExportColorSpace::adobeRGB, 16, 2, 0.5},
        {"tiff16.tif", ExportFormat::png, ExportBitDepth::eight, ExportColorSpace::sRGB, 8, 1, 0.5},
    };
    auto engine = makeEngine();
    zr::test::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.fixture) + " → " + std::string(defaultExtension(row.format)) + " " +
                     std::to_string(row.bits) + " " + std::to_string(int(row.space)));
        const auto fixture = zr::test::fixturePath(std::string("loading/") + row.fixture);
        LoadedImage source = LoadedImage::load(fixture);
        // Rows of the same format share one output name, so a later row also replaces the file of
        // an earlier one.
        ExportTarget target = targetFor(source, dir.path() / ("out." + std::string(defaultExtension(row.format))),
                                        row.format, row.depth, row.space);
        RenderedImage rendered = target.render(source.image, *engine);
        EXPECT_EQ(rendered.bitsPerComponent, row.bits);
        EXPECT_EQ(rendered.alpha, RenderedAlpha::none);
        target.write(rendered);

        zr::test::ReadBack written = zr::test::readBack(target.url);
        // The original is decoded by the test's own reader and not taken from `source`, so a
        // mistake made while loading shows up as a difference as well.
        zr::test::ReadBack original = zr::test::readBack(fixture);
        ASSERT_EQ(written.width, original.width);
        ASSERT_EQ(written.height, original.height);
        EXPECT_EQ(written.channels, 3);
        EXPECT_EQ(written.bits, row.bits);
        // The embedded profile must be the target's byte for byte; a reader interprets the codes
        // through it. The expected colours below are then computed with the profile found in the
        // file.
        EXPECT_EQ(written.icc, target.colorSpace->iccData());
        std::vector<double> expected = expectedColours(original, written.icc);
        const double scale = row.bits == 16 ? 65535.0 : 255.0;
        double worst = 0, sum = 0;
        for (int y = 0; y < written.height; ++y) {
            for (int x = 0; x < written.width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    // The expected value is left unrounded. A perfectly rounded sample may
                    // therefore still differ by up to half a code, and dithering, which may choose
                    // the farther neighbour, by up to a whole one.
                    double difference =
                        std::fabs(written.at(x, y, c) - expected[(std::size_t(y) * written.width + x) * 3 + c] * scale);
                    worst = std::max(worst, difference);
                    sum += difference;
                }
            }
        }
        EXPECT_LE(worst, row.maxError);
        EXPECT_LE(sum / (written.width * written.height * 3.0), row.meanError);
    }
}

// The alpha fixtures: alpha 255 on the left quarter, 128 in the middle half, 0 on the right.
TEST(ExportRender, AlphaIsKeptByPngTiffAndHeicAndFlattenedOnWhiteInJpeg) {
    struct Row {
        const char* fixture;
        ExportFormat format;
        ExportBitDepth depth;
        // Also decides what is expected of the render: four channels mean that alpha is kept
        // beside undivided colour codes, three mean that the picture was flattened and reports no
        // alpha.
        int channels;
        int tolerance;  // in 8-bit codes
    };
    const Row rows[] = {
        {"png8_alpha.png", ExportFormat::png, ExportBitDepth::automatic, 4, 2},
        {"png16_alpha.png", ExportFormat::png, ExportBitDepth::automatic, 4, 1},
        {"png8_alpha.png", ExportFormat::tiff, ExportBitDepth::eight, 4, 2},
        {"png8_alpha.png", ExportFormat::heic, ExportBitDepth::automatic, 4, 12},
        {"png8_alpha.png", ExportFormat::jpeg, ExportBitDepth::automatic, 3, 16},
    };
    auto engine = makeEngine();
    zr::test::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.fixture) + " → " + std::string(defaultExtension(row.format)));
        const auto fixture = zr::test::fixturePath(std::string("loading/") + row.fixture);
        LoadedImage source = LoadedImage::load(fixture);
        ASSERT_TRUE(source.hasAlpha);
        ExportTarget target = targetFor(source, dir.path() / ("alpha." + std::string(defaultExtension(row.format))),
                                        row.format, row.depth);
        RenderedImage rendered = target.render(source.image, *engine);
        EXPECT_EQ(rendered.alpha, row.channels == 4 ? RenderedAlpha::unassociated : RenderedAlpha::none);
        target.write(rendered);

        zr::test::ReadBack written = zr::test::readBack(target.url);
        zr::test::ReadBack original = zr::test::readBack(fixture);
        ASSERT_EQ(written.channels, row.channels);
        // 65535 is 255 × 257, so dividing a 16-bit code by 257 puts it on the 8-bit scale: 32896
        // becomes 128. Source and output get separate divisors because their depths may differ.
        const double toEight = original.bits == 16 ? 257.0 : 1.0;
        const double writtenToEight = written.bits == 16 ? 257.0 : 1.0;
        int worst = 0;
        // The columns away from the alpha steps, where lossy codecs blur nothing across them.
        for (int y = 2; y < written.height - 2; ++y) {
            // One column from each alpha region: opaque at the left, half covered in the middle,
            // transparent at the right. Staying two pixels from the border keeps clear of edge
            // effects too.
            for (int x : {2, written.width / 2, written.width - 3}) {
                const double alpha = original.at(x, y, 3) / toEight / 255.0;
                for (int c = 0; c < row.channels; ++c) {
                    const double got = written.at(x, y, c) / writtenToEight;
                    double want = original.at(x, y, c) / toEight;
                    // The mix is taken on the encoded codes and not in linear light. At alpha 128
                    // a code of 200 becomes 200 × 128/255 + 127, about 227. Black becomes 127,
                    // where a mix in linear light would give about 187, far outside the tolerance.
                    if (row.channels == 3) want = want * alpha + 255.0 * (1 - alpha);  // over white
                    // Colour multiplied by an alpha of 0 is lost and cannot be divided out again.
                    // The alpha channel itself is still compared in these pixels.
                    if (row.channels == 4 && c < 3 && alpha == 0) continue;            // no colour to keep
                    worst = std::max(worst, int(std::lround(std::fabs(got - want))));
                }
            }
        }
        EXPECT_LE(worst, row.tolerance);
    }
}

TEST(ExportRender, AnOpaqueSourceIsNeverDarkenedByAlphaBelowOne) {
    // A render that leaves alpha at 0.5 (premultiplied colour) for a photograph without alpha.
    const Rect frame(0, 0, 32, 16);
    // Colours in an image are premultiplied, so this is the same colour as `opaque` at half
    // coverage. A constant image has no bounds until it is cropped.
    Image halfCovered = Image::constant(0.2f * 0.5f, 0.4f * 0.5f, 0.6f * 0.5f, 0.5f).cropped(frame);
    Image opaque = Image::constant(0.2f, 0.4f, 0.6f, 1).cropped(frame);
    auto engine = makeEngine();
    for (ExportFormat format : {ExportFormat::tiff, ExportFormat::jpeg}) {
        LoadedImage source = syntheticSource(opaque);
        // The source says that it has no alpha. The export must then divide the colour by the
        // stray 0.5; dropping alpha without dividing would write half the light.
        ExportTarget target = targetFor(source, "/out/x.tif", format, ExportBitDepth::sixteen);
        RenderedImage got = target.render(halfCovered, *engine);
        RenderedImage want = target.render(opaque, *engine);
        EXPECT_EQ(got.alpha, RenderedAlpha::none);
        // One pixel stands for the whole constant picture. It is the same pixel in both renders,
        // so a pattern that depends on position falls alike on both and exact equality can be
        // asked for.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(sample(got, 5, 5, c), sample(want, 5, 5, c)) << c;
    }
}

// A colour between two 8-bit codes: dithered, the codes around it mix to its value.
TEST(ExportRender, EightBitExportsAreDitheredUnlessSwitchedOff) {
    const double encoded = 100.3 / 255.0;
    // Inverts the sRGB curve: 100.3/255 is 0.3933, which decodes to a linear value of about 0.128.
    // Encoded again by the export, it lands on code 100.3 and has to be rounded or dithered.
    const float linear = float(std::pow((encoded + 0.055) / 1.055, 2.4));
    const Rect frame(0, 0, 64, 64);
    LoadedImage source = syntheticSource(Image::constant(linear, linear, linear, 1).cropped(frame));
    struct Row {
        const char* what;
        std::shared_ptr<DavurodEngine> engine;
        ExportBitDepth depth;
        bool dithered;
    };
    auto switchedOff = makeEngine();
    // The route state belongs to the engine and is read when rendering, so the feature is disabled
    // here, before the loop makes its renders with this engine.
    switchedOff->withRouteState(
        [](DavurodEngine::RouteState& s) { s.degradation.disabled.insert(DegradableFeature::dither); });
    // Dithering is expected in one of four cases. With the kernel missing from the source the
    // export must still succeed, just without dither.
    const Row rows[] = {
        {"8-bit", makeEngine(), ExportBitDepth::eight, true},
        {"dither switched off", switchedOff, ExportBitDepth::eight, false},
        {"no zr_dither kernel", makeEngine(std::uint64_t(64 * kGiB), nullptr, {"zr_dither"}), ExportBitDepth::eight,
         false},
        {"16-bit", makeEngine(), ExportBitDepth::sixteen, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ExportTarget target = targetFor(source, "/out/d.png", ExportFormat::png, row.depth, ExportColorSpace::sRGB);
        RenderedImage image = target.render(source.image, *row.engine);
        std::set<std::uint32_t> values;
        double sum = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                values.insert(sample(image, x, y, 1));
                sum += sample(image, x, y, 1);
            }
        }
        // The mean has to come back to 100.3, which means that about 30 % of the 4096 pixels hold
        // 101 and the others 100. A wider noise would bring in further codes and fail the set
        // comparison even if its mean were right.
        if (row.dithered) {
            EXPECT_EQ(values, (std::set<std::uint32_t>{100, 101}));
            EXPECT_NEAR(sum / (image.width * image.height), 100.3, 0.05);
        } else {
            // Without dither a constant picture rounds to one code everywhere. The code itself is
            // not checked, since the 16-bit row is on another scale.
            EXPECT_EQ(values.size(), 1u);
        }
    }
}

TEST(ExportRender, BandsGiveTheSameImageAsOneRender) {
    const int w = 64, h = 300;
    const Rect frame(0, 0, w, h);
    // A neighbourhood pass, so that each band reads beyond its own rows.
    Image image = imaging::gaussianBlur(lightImage(w, h).clampedToExtent(), 3).cropped(frame);
    LoadedImage source = syntheticSource(image);
    // The two engines differ only in the memory they state, so any difference between the renders
    // comes from the banding.
    auto whole = makeEngine();
    auto banded = makeEngine(kBandedWorkingSet);
    for (ExportBitDepth depth : {ExportBitDepth::eight, ExportBitDepth::sixteen}) {
        const bool deep = depth == ExportBitDepth::sixteen;
        // Guards the test itself: if the memory model changed and both engines chose one piece,
        // the comparison below would pass without testing bands. Here 300 rows are cut into 128,
        // 128 and 44.
        ASSERT_EQ(ExportTarget::tileRows(w, h, deep, ExportTarget::memoryBudget(banded->device())), 128);
        ASSERT_EQ(ExportTarget::tileRows(w, h, deep, ExportTarget::memoryBudget(whole->device())), h);
        ExportTarget target = targetFor(source, "/out/b.tif", ExportFormat::tiff, depth, ExportColorSpace::displayP3);
        RenderedImage one = target.render(image, *whole);
        RenderedImage bands = target.render(image, *banded);
        ASSERT_EQ(bands.height, h);
        for (int y = 0; y < h; ++y) {
            // Compares the pixels of a row and leaves out the bytes that may pad it to the stride.
            // Equality must also hold at 8 bits, so the dither pattern has to follow the position
            // in the picture and not the position in the band.
            ASSERT_EQ(std::memcmp(one.row(y), bands.row(y), std::size_t(w) * one.bytesPerPixel()), 0) << "row " << y;
        }
        // Upright: the first row is the image's top, where its green is least.
        EXPECT_LT(sample(one, 0, 0, 1), sample(one, 0, h - 1, 1));
    }
}

TEST(ExportRender, AStopAskedForDuringABandEndsTheRenderThere) {
    const int w = 64, h = 300;
    const Image light = lightImage(w, h);
    struct Case {
        const char* name;
        std::shared_ptr<DavurodEngine> engine;
        int lowestRow;     // y-up: the lowest row the render may compute before it stops
        bool inReference;  // the stop comes while the integrity check renders the reference
    };
    // In 128-row bands from the top the first band is rows 172 … 299; in one piece, every row.
    const std::vector<Case> cases{{"bands", makeEngine(kBandedWorkingSet), h - 128, false},
                                  {"one piece", makeEngine(), 0, false},
                                  {"integrity reference", makeEngine(), 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::stop_source stop;
        // Guards the set of rows in case the kernel body is called from several threads at once.
        std::mutex lock;
        std::set<int> rows;
        // Passes its input through unchanged, 16 bytes for each pixel of four floats, and asks for
        // the stop from inside the render. A stop requested before the call would prove only that
        // the token is looked at on entry.
        auto stopping = imaging::ColorKernel::make("zr_stop_on_first_row", "i", [&](const imaging::ColorRow& row) {
            std::memcpy(row.out, row.in(0), std::size_t(row.width) * 16);
            std::lock_guard guard(lock);
            rows.insert(row.y);
            stop.request_stop();
        });
        const Image stopped = *stopping->apply(light.extent(), {light});
        // In the reference case the picture itself is free of the stopping kernel, so its render
        // runs to the end. The stop is then requested only once the integrity check renders the
        // reference.
        const Image image = c.inReference ? light : stopped;
        const std::optional<Image> reference = c.inReference ? std::optional<Image>(stopped) : std::nullopt;
        const ExportTarget target =
            targetFor(syntheticSource(light), "/out/stopped.png", ExportFormat::png, ExportBitDepth::eight);
        EXPECT_THROW((void)target.render(image, *c.engine, reference, stop.get_token()), platform::CancellationError);
        ASSERT_FALSE(rows.empty());
        // Rows already under way when the stop comes may finish, so the test looks at how far down
        // the render got. With bands, a row below 172 (300 − 128) would mean that the second band
        // had started. In the other two cases the bound is 0, and the exception is what counts.
        EXPECT_GE(*rows.begin(), c.lowestRow);
    }
}

TEST(ExportRender, BandHeightsFollowTheMemoryModel) {
    struct Row {
        int width, height;
        bool deep;
        double budget;
        int rows;
    };
    // The band height shrinks with the budget and with the depth but stops at 128, even for a
    // budget of one byte: the function reports the smallest band and leaves it to others to find
    // that it does not fit. An empty picture still gets at least one row, so a loop stepping by
    // the band height would move on.
    const Row rows[] = {
        {6000, 4000, false, 64 * kGiB, 4000},  // fits in one piece
        {6000, 4000, false, 2e9, 192},
        {6000, 4000, true, 2e9, 128},
        {64, 100, false, 1, 100},  // 100 rows are one piece whatever the budget
        {64, 300, false, 1, 128},
        {0, 5, false, 1, 5},
        {5, 0, false, 1, 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ExportTarget::tileRows(row.width, row.height, row.deep, row.budget), row.rows)
            << row.width << "x" << row.height << " deep " << row.deep << " budget " << row.budget;
    }
}

// The budget an engine made without a device has on this machine, and the bands it gives
// ordinary and very large photographs.
TEST(ExportRender, BandHeightsOnThisMachinesMemory) {
    // Made without options, so the engine finds its device by itself. The figures differ from
    // machine to machine, so the rest of the test checks relations between them and not fixed
    // heights.
    DavurodEngine engine(test::makeTestKernelSource({}, test::builtInBodies()));
    const ComputeDevice machine = ComputeDevice::systemDefault();
    EXPECT_EQ(engine.device().recommendedMaxWorkingSetSize, machine.recommendedMaxWorkingSetSize);
    const double budget = ExportTarget::memoryBudget(engine.device());
    ASSERT_GT(budget, 0);
    EXPECT_LE(budget, double(platform::physicalMemory()));
    struct Size {
        int width, height;
        bool deep;
    };
    const Size sizes[] = {
        {6000, 4000, false}, {6000, 4000, true}, {12000, 8400, true}, {24000, 16000, true}, {64, 300, false}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) +
                     (size.deep ? " 16-bit" : " 8-bit") + " budget " + std::to_string(budget / kGiB) + " GiB");
        const int rows = ExportTarget::tileRows(size.width, size.height, size.deep, budget);
        // The first argument of bandsFit is the band height. Passing the full height asks whether
        // the picture fits as a single piece, which must then be the choice.
        if (ExportTarget::bandsFit(size.height, size.width, size.height, size.deep, budget)) {
            EXPECT_EQ(rows, size.height) << "what fits whole renders in one piece";
            continue;
        }
        EXPECT_LE(rows, size.height);
        // A picture lower than 128 rows cannot have a band of 128, hence the smaller of the two as
        // the bound.
        EXPECT_GE(rows, std::min(size.height, 128));
        // Heights strictly between the smallest band and the whole picture come in steps of 64,
        // such as the 192 in the table of the test above. The two ends are exempt, because a full
        // height may be any number.
        if (rows < size.height && rows > 128) {
            EXPECT_EQ(rows % 64, 0) << rows;
        }
        // Whenever the smallest bands fit, the chosen ones do too: nothing is refused that fits.
        if (ExportTarget::bandsFit(128, size.width, size.height, size.deep, budget)) {
            EXPECT_TRUE(ExportTarget::bandsFit(rows, size.width, size.height, size.deep, budget)) << rows;
        }
        // Twice the memory never gives lower bands.
        EXPECT_GE(ExportTarget::tileRows(size.width, size.height, size.deep, 2 * budget), rows);
    }
}

TEST(ExportRender, WithoutAWorkingSetFigureTheBudgetIsThePhysicalMemory) {
    const double budget = ExportTarget::memoryBudget(ComputeDevice{"test", true, 0, {}});
    EXPECT_EQ(budget, double(platform::physicalMemory()));
    // A working set of 1 is as good as no figure and falls back to the physical memory, just like
    // 0. A million bytes is taken as it stands, however small for a photograph.
    EXPECT_EQ(ExportTarget::memoryBudget(ComputeDevice{"test", true, 1, {}}), budget);
    EXPECT_EQ(ExportTarget::memoryBudget(ComputeDevice{"test", true, 1'000'000, {}}), 1'000'000.0);
    // A 24-megapixel photograph is never refused for want of a figure.
    for (bool deep : {false, true}) {
        // The smallest band is returned whether or not it fits, so a plausible height alone proves
        // nothing. Either the picture goes in one piece or the bands have to pass bandsFit.
        int rows = ExportTarget::tileRows(6000, 4000, deep, budget);
        EXPECT_TRUE(rows == 4000 || ExportTarget::bandsFit(rows, 6000, 4000, deep, budget)) << deep;
    }
}

TEST(ExportRender, ABudgetTooSmallForBandsIsRefusedWithItsOwnMessage) {
    // With this budget even the smallest bands of a picture 300 rows high do not fit, so the
    // render must refuse before it produces anything.
    auto engine = makeEngine(kRefusingWorkingSet);
    LoadedImage tall = syntheticSource(lightImage(64, 300));
    ExportTarget target = targetFor(tall, "/out/big.tif", ExportFormat::tiff, ExportBitDepth::eight);
    // The exception is caught by hand because its contents are checked, which EXPECT_THROW cannot
    // do.
    try {
        target.render(tall.image, *engine);
        FAIL() << "rendered";
    } catch (const ImageIOError& error) {
        EXPECT_EQ(error.kind(), ImageIOError::Kind::tooLarge);
        EXPECT_TRUE(error.forMemory());
        // The kind `tooLarge` is shared with an error that has another cause, and forMemory()
        // tells them apart. The user must not read the other error's reason when it is memory that
        // is short.
        EXPECT_NE(error.failureReason(), ImageIOError::tooLarge("big.tif").failureReason());
        // These are the words the user sees, with the file name taken from the target's path. They
        // are compared in full, so a change of wording has to be made here as well.
        EXPECT_EQ(error.errorDescription(), "Фото «big.tif» слишком большое, чтобы сохранить его на этом компьютере");
        EXPECT_EQ(error.failureReason(),
                  "Для сохранения фото в этом размере и глубине цвета не хватает памяти этого компьютера");
    }
    // 100 rows go in one piece on the same budget.
    LoadedImage shortOne = syntheticSource(lightImage(64, 100));
    ExportTarget small = targetFor(shortOne, "/out/small.tif", ExportFormat::tiff, ExportBitDepth::eight);
    EXPECT_EQ(small.render(shortOne.image, *engine).height, 100);
}

TEST(ExportRender, SixteenBitExportsUseTheExportContextUnlessTheRouteSaysOtherwise) {
    auto faults = std::make_shared<EngineFaults>();
    // The fault is tied to one kernel on one render path, which makes it a probe: a render fails
    // if and only if it runs zr_add on the export bitmap path.
    faults->failOnPath("zr_add", RenderPath::exportBitmap);
    auto engine = makeEngine(std::uint64_t(64 * kGiB), faults);
    const Rect frame(0, 0, 32, 16);
    Image base = Image::constant(0.3f, 0.3f, 0.3f, 1).cropped(frame);
    // Adding transparent black changes no value but puts zr_add into the image. Nothing is
    // computed at this point, so the fault strikes later, when an export renders the image.
    Image image = *engine->kernels().add->apply(frame, {base, Image::constant(0, 0, 0, 0).cropped(frame)});
    LoadedImage source = syntheticSource(image);

    ExportTarget deep = targetFor(source, "/out/c.tif", ExportFormat::tiff, ExportBitDepth::sixteen);
    ExportTarget eight = targetFor(source, "/out/c.tif", ExportFormat::tiff, ExportBitDepth::eight);
    // The 16-bit export goes through the probed path and fails, while the 8-bit one goes another
    // way and succeeds. The same image and engine serve both, so the depth alone makes the
    // difference.
    EXPECT_THROW(deep.render(image, *engine), EngineError);
    EXPECT_NO_THROW(eight.render(image, *engine));
    // Once the route sends exports to the primary path, the same 16-bit target renders without
    // meeting the fault, which shows that it no longer uses the probed path.
    engine->withRouteState([](DavurodEngine::RouteState& s) { s.degradation.route.exportOnPrimary = true; });
    EXPECT_NO_THROW(deep.render(image, *engine));
}

// ---- Integrity.

struct IntegrityCase {
    LoadedImage source;
    Image reference;
};

// The picture is 512 × 384 and its reference 256 × 192. With tiles of 16 cells a side this makes
// 16 × 12 tiles, which the test of the corrupted band counts on.
IntegrityCase lightPhotograph() {
    Image image = lightImage(512, 384);
    return {syntheticSource(image), imaging::lanczosScale(image, 0.5)};
}

// Diagnostics are on for as long as the object lives. The tests open a block around it where they
// also want to see the behaviour with diagnostics off.
class ScopedDiag : public testing_support::ScopedDiagnostics {
public:
    ScopedDiag() : ScopedDiagnostics(true) {}
};

TEST(ExportIntegrity, AGoodRenderPassesAndPrintsItsLineUnderDiag) {
    auto engine = makeEngine();
    IntegrityCase photo = lightPhotograph();
    ExportTarget target = targetFor(photo.source, "/out/good.png", ExportFormat::png, ExportBitDepth::eight);
    {
        ScopedDiag diag;
        // GoogleTest allows one capture of stderr at a time, so each capture must be collected
        // before the next begins.
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(target.render(photo.source.image, *engine, photo.reference));
        std::string err = testing::internal::GetCapturedStderr();
        // rfind with position 0 tests for a prefix. The score is printed with four decimals, so
        // the prefix 0.00 asks for a worst tile below 0.01.
        EXPECT_EQ(err.rfind("integrity good.png worst=0.00", 0), 0u) << err;
        EXPECT_NE(err.find("ms\n"), std::string::npos);
    }
    // With diagnostics off, a good render must stay silent both with and without a reference.
    testing::internal::CaptureStderr();
    target.render(photo.source.image, *engine, photo.reference);
    target.render(photo.source.image, *engine);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    {
        ScopedDiag diag;
        testing::internal::CaptureStderr();
        target.render(photo.source.image, *engine);  // no reference, no check
        EXPECT_EQ(testing::internal::GetCapturedStderr().find("integrity"), std::string::npos);
    }
}

// The worst tile's score that the ZR_DIAG line of an export with a reference reports.
double reportedWorst(const ExportTarget& target, const Image& image, const DavurodEngine& engine,
                     const Image& reference) {
    ScopedDiag diag;
    testing::internal::CaptureStderr();
    try {
        target.render(image, engine, reference);
    } catch (const std::exception& error) {
        // FAIL() returns without a value and cannot be used in a function that returns one. Going
        // on is also needed so that the capture begun above is collected.
        ADD_FAILURE() << "refused: " << error.what();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::size_t at = err.find(" worst=");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no integrity line: " << err;
        // No valid score is negative, so −1 also fails the caller's check for at least 0. A check
        // that was skipped prints worst=-1.0000 and is caught in the same way.
        return -1;
    }
    // " worst=" with its leading space is 7 characters long, so the number begins right after it;
    // stod stops at the space that follows.
    return std::stod(err.substr(at + 7));
}

// A crop of the grained astronaut: hair, skin texture and the suit's edges, at pixel level.
Image detailedCrop(int width, int height) {
    LoadedImage full = LoadedImage::load(zr::test::fixturePath("portraits/astronaut_2048.jpg"));
    // Rows from the top 300 … 300 + height, columns from 700; y-up inside the image.
    const double top = full.pixelSize.height - 300 - height;
    // With y pointing up, `top` is the lower edge of the crop. In a picture of 2048 rows and a
    // crop of 384 it is 1364, and the crop ends at 1748, 300 rows below the top. The crop is moved
    // back so that its extent starts at (0, 0).
    return full.image.cropped(Rect(700, top, width, height)).translated(-700, -top);
}

// A disc of colour on a transparent ground, its edge antialiased over one pixel.
Image discOnTransparent(int side) {
    std::vector<float> values;
    values.reserve(std::size_t(side) * side * 4);
    const float centre = side / 2.0f, radius = side * 0.35f;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Distance from the pixel's centre, hence the half pixel added to both coordinates.
            const float d = std::hypot(x + 0.5f - centre, y + 0.5f - centre);
            // For a side of 160 the radius is 56: alpha is 1 up to a distance of 55.5, 0.5 at 56
            // and 0 from 56.5 on. The colour below is multiplied by it, since image values are
            // premultiplied.
            const float a = std::clamp(radius + 0.5f - d, 0.0f, 1.0f);
            values.insert(values.end(), {0.8f * a, 0.45f * a, 0.2f * a, a});
        }
    }
    return Image::fromRGBAf(std::move(values), side, side);
}

// Squares of `square` pixels, black and white.
Image checkerboard(int width, int height, int square) {
    std::vector<float> values;
    values.reserve(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division numbers the squares, and the parity of the sum picks the colour.
            // With squares of 2 the columns 0 and 1 of the first row are black, 2 and 3 white.
            const float v = (x / square + y / square) % 2 ? 1.0f : 0.0f;
            values.insert(values.end(), {v, v, v, 1});
        }
    }
    return Image::fromRGBAf(std::move(values), width, height);
}

// Good renders against references made the way previews are (Lanczos): fine detail near the
// reference's resolution and transparent surroundings are no damage.
TEST(ExportIntegrity, DetailAndTransparencyAreNoDamage) {
    struct Row {
        std::string what;
        LoadedImage source;
        double scale;
        ExportFormat format;
        ExportBitDepth depth;
        bool inTexture = false;  // the reference materialised, its extent rounded out to whole pixels
        // A preview's own resize to whole pixels on both sides (their ratios then differ), or
        // the reference moved by a fraction of a cell.
        bool previewResize = false;
        double offset = 0;
    };
    const LoadedImage photo = syntheticSource(detailedCrop(512, 384));
    const LoadedImage halfTransparent = LoadedImage::load(zr::test::fixturePath("loading/png8_alpha.png"));
    const LoadedImage halfTransparent16 = LoadedImage::load(zr::test::fixturePath("loading/png16_alpha.png"));
    // Marked as having alpha so that the export keeps it. Otherwise the transparent ground would
    // be treated as a stray alpha on an opaque picture.
    const LoadedImage disc = syntheticSource(discOnTransparent(160), true);
    const LoadedImage checks = syntheticSource(checkerboard(256, 192, 2));
    std::vector<Row> rows;
    // The scales run from nearly full size, where the reference shows almost every pixel, down to
    // 1/8. Each is tried with a lossy 8-bit format and a lossless 16-bit one.
    for (double scale : {0.99, 0.5, 0.25, 0.125}) {
        rows.push_back({"photograph", photo, scale, ExportFormat::jpeg, ExportBitDepth::automatic});
        rows.push_back({"photograph", photo, scale, ExportFormat::tiff, ExportBitDepth::sixteen});
    }
    for (ExportFormat format : {ExportFormat::png, ExportFormat::tiff, ExportFormat::heic}) {
        for (double scale : {0.99, 0.5}) {
            rows.push_back({"half-transparent", halfTransparent, scale, format, ExportBitDepth::automatic});
            rows.push_back({"disc on transparent", disc, scale, format, ExportBitDepth::automatic});
        }
    }
    rows.push_back({"half-transparent 16-bit", halfTransparent16, 0.5, ExportFormat::png, ExportBitDepth::sixteen});
    // A preview of 256 pixels on the longer side, kept in a texture as sessions keep it.
    const LoadedImage wide = syntheticSource(detailedCrop(600, 400));
    // 400 × 256/600 is 170.67 rows, so the reference's extent is not whole until it is
    // materialised and rounded out to 171. The check must cope with a size that differs a little
    // from the exact ratio.
    rows.push_back({"preview in a texture", wide, 256.0 / 600, ExportFormat::tiff, ExportBitDepth::sixteen, true});
    // Halved, each 2 × 2 square becomes a single reference cell, so neighbouring cells alternate
    // between black and white. This is the finest detail the reference can hold, and a small
    // misalignment would show at once.
    rows.push_back({"2-pixel checkerboard", checks, 0.5, ExportFormat::png, ExportBitDepth::eight});
    // A cap of gold embroidery: high-contrast detail at the top of a 512 × 600 portrait, whose
    // preview is 218 × 256.
    const LoadedImage embroidery = LoadedImage::load(zr::test::fixturePath("portraits/grace_hopper.jpg"));
    for (ExportFormat format : {ExportFormat::jpeg, ExportFormat::png, ExportFormat::tiff, ExportFormat::heic})
        rows.push_back({"embroidery preview", embroidery, 256.0 / 600, format, ExportBitDepth::automatic, false, true});
    rows.push_back(
        {"photograph half a cell off", photo, 0.25, ExportFormat::png, ExportBitDepth::eight, false, false, 0.5});
    auto engine = makeEngine();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what + " at " + std::to_string(row.scale) + " as " +
                     std::string(defaultExtension(row.format)));
        ASSERT_FALSE(row.source.image.isEmpty());
        ExportTarget target =
            targetFor(row.source, "/out/good." + std::string(defaultExtension(row.format)), row.format, row.depth);
        const Rect whole = row.source.image.extent();
        // Rounding each side by itself gives slightly different ratios: 512 × 600 at 256/600
        // becomes 218 × 256, which is 0.4258 across and 0.4267 down.
        Image reference = row.previewResize ? ImageOps::resize(row.source.image, std::round(whole.width * row.scale),
                                                               std::round(whole.height * row.scale))
                                            : imaging::lanczosScale(row.source.image, row.scale);
        if (row.inTexture) reference = engine->materialize(reference, imaging::PixelFormat::RGBAh, true);
        if (row.offset != 0) {
            const Rect extent = reference.extent();
            // The edge values are extended before cropping to the old extent. Without this the
            // shift would leave a strip at the border that is partly transparent and would count
            // as damage, and the size would no longer match.
            reference = reference.translated(row.offset, row.offset).clampedToExtent().cropped(extent);
        }
        const double worst = reportedWorst(target, row.source.image, *engine, reference);
        // Rejects the −1 that stands for a missing line or a skipped comparison; the upper bound
        // alone would let it pass.
        EXPECT_GE(worst, 0);
        // Both sides filtered alike: what is left is rounding, far below the threshold.
        EXPECT_LE(worst, RenderIntegrity::damageThreshold / 10);
    }
}

TEST(ExportIntegrity, ACorruptedBandIsCaught) {
    // A GPU that hands back one band of an export black: the photograph goes through zr_add,
    // whose body writes black while the export's second band renders.
    auto faults = std::make_shared<EngineFaults>();
    auto corruptOnce = std::make_shared<std::atomic<bool>>(false);
    auto bodies = test::builtInBodies();
    // The entry is copied and its body kept in `sum`, so that the replacement can first do the
    // real addition and then overwrite the result. The lambda holds the shared objects by
    // shared_ptr, which keeps them alive as long as the kernel.
    kernels::KernelEntry add = bodies.at("zr_add");
    const imaging::ColorBody sum = add.color;
    add.color = [sum, faults, corruptOnce](const imaging::ColorRow& row) {
        sum(row);
        // The count starts at the last clear(), and bands render in order from the top. A count of
        // 2 therefore means the second band, and the other renders, the reference included, stay
        // intact.
        if (*corruptOnce && faults->rendersCounted() == 2) {
            for (int i = 0; i < row.width; ++i) imaging::store4(row.out + 4 * i, imaging::make4(0, 0, 0, 1));
        }
    };
    bodies["zr_add"] = add;
    EngineOptions options;
    // A memory budget that puts a 512 × 384 export into three bands of 128 rows.
    options.device = ComputeDevice{"test", true, 650'000'000, {}};
    // The engine counts its renders in the same object that the kernel body reads. With separate
    // objects the corruption would not strike the intended band.
    options.faults = faults;
    auto engine = std::make_shared<DavurodEngine>(test::makeTestKernelSource({}, bodies), options);

    IntegrityCase photo = lightPhotograph();
    const Rect frame = photo.source.image.extent();
    // Takes the photograph through zr_add without changing it, so that the replaced body runs for
    // each row of the export.
    Image image =
        *engine->kernels().add->apply(frame, {photo.source.image, Image::constant(0, 0, 0, 0).cropped(frame)});
    for (ExportBitDepth depth : {ExportBitDepth::eight, ExportBitDepth::sixteen}) {
        SCOPED_TRACE(depth == ExportBitDepth::eight ? "8-bit" : "16-bit");
        const bool deep = depth == ExportBitDepth::sixteen;
        // The expected counts and tile rows below hold only for three bands, so the band height is
        // checked first, at each depth.
        ASSERT_EQ(ExportTarget::tileRows(512, 384, deep, ExportTarget::memoryBudget(engine->device())), 128);
        ExportTarget target = targetFor(photo.source, "/out/bad.tif", ExportFormat::tiff, depth);
        *corruptOnce = false;
        // Sets the count back to zero before the first render. This pass with the corruption off
        // shows that the later refusal comes from the black band and not from the banding or the
        // replaced kernel.
        faults->clear();
        EXPECT_NO_THROW(target.render(image, *engine, photo.reference)) << "the bands of a good render join up";

        *corruptOnce = true;
        faults->clear();
        test::LogCapture log;
        try {
            target.render(image, *engine, photo.reference);
            FAIL() << "not caught";
        } catch (const ImageIOError& error) {
            EXPECT_EQ(error, ImageIOError::corruptRender("bad.tif"));
            // Damage of this kind may be gone on a second attempt, so it must be classed as
            // transient, or a caller that retries transient errors would give up at once.
            EXPECT_TRUE(DavurodEngine::isTransientGPUError(error));
        }
        EXPECT_EQ(faults->rendersCounted(), 4) << "three bands and the reference";
        auto lines = log.lines();
        ASSERT_FALSE(lines.empty());
        // The grid is 256 × 192: 16 × 12 tiles; the second band is grid rows 64 … 127, tile rows 4 … 7.
        int tileX = -1, tileY = -1, tiles = 0;
        // The score is read but not stored (%*f), which leaves three stored values, and sscanf
        // returns their number.
        ASSERT_EQ(std::sscanf(lines.back().c_str(), "render integrity bad.tif worst=%*f tile=%d,%d of %d", &tileX,
                              &tileY, &tiles),
                  3)
            << lines.back();
        EXPECT_EQ(tiles, 192);
        // The second band covers rows 128 … 255 of the picture, 64 … 127 of the halved grid.
        // Divided by 16 this gives tile rows 4 … 7, so the report must point at the band that was
        // damaged.
        EXPECT_GE(tileY, 4);
        EXPECT_LE(tileY, 7);
        EXPECT_NE(lines.back().find(" full=512x384"), std::string::npos) << lines.back();
    }
}

TEST(ExportIntegrity, WhatCannotBeComparedGoesOnUnchecked) {
    auto engine = makeEngine();
    IntegrityCase photo = lightPhotograph();
    ExportTarget target = targetFor(photo.source, "/out/u.png", ExportFormat::png, ExportBitDepth::eight);
    RenderedImage rendered = target.render(photo.source.image, *engine);
    RenderedImage floats = rendered;
    // Only the stated depth changes, not the pixels. That is enough, since the check must turn the
    // layout down before reading a sample.
    floats.bitsPerComponent = 32;
    struct Row {
        const char* what;
        // A reference, so the images must outlive the table; both are declared before it.
        const RenderedImage& image;
        Image reference;
        std::string line;
    };
    const Row rows[] = {
        {"larger reference", rendered, imaging::lanczosScale(photo.source.image, 2), "reference=1024x768"},
        {"empty reference", rendered, Image(), "reference=0x0"},
        {"float layout", floats, photo.reference, "layout bits=32/128 info=5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::LogCapture log;
        RenderIntegrity result = RenderIntegrity::check(row.image, row.reference, *engine, "u.png");
        // An unchecked result is not damaged: its score and tile count stay 0, and the export goes
        // on. Callers that need to know whether a comparison took place have to look at
        // `unchecked`.
        EXPECT_TRUE(result.unchecked);
        EXPECT_FALSE(result.isDamaged());
        EXPECT_EQ(result.worst, 0);
        EXPECT_EQ(result.tiles, 0);
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines().back(), "render integrity unchecked u.png full=512x384 " + row.line);
        ScopedDiag diag;
        testing::internal::CaptureStderr();
        // The verdict lets the render pass, but the printed line shows −1 for the score and the
        // tile, so that it cannot be taken for a perfect match. The 3 given here is printed as the
        // milliseconds.
        EXPECT_NO_THROW(result.applyVerdict("u.png", row.image, 3));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "integrity u.png worst=-1.0000 tile=-1,-1 3ms\n");
    }
}

TEST(ExportIntegrity, WorstTileIsTheFirstOfTheGreatestMeanDifference) {
    const int columns = 256, rows = 171;
    std::vector<float> grid(std::size_t(columns) * rows * 3, 0.5f);
    std::vector<float> reference(std::size_t(columns) * rows * 3, 0.5f);
    auto same = RenderIntegrity::worstTile(grid, reference, columns, rows);
    // 171 rows do not divide by 16: the eleventh row of tiles is only 11 cells high and still
    // counts. Equal grids score 0 and report the first tile.
    EXPECT_EQ(same.tiles, 16 * 11);
    EXPECT_EQ(same.worst, 0);
    EXPECT_EQ(same.tileX, 0);
    EXPECT_EQ(same.tileY, 0);

    // One cell in tile (3, 2) and one in tile (5, 1) differ alike; in tile (0, 0) a reference
    // value over 1 is clamped, and matches.
    auto cell = [&](int x, int y) { return std::size_t(y) * columns + x; };
    // Cell (50, 37), which lies in tile (3, 2). Only the first of its three values is changed, as
    // in the other cells below.
    grid[3 * cell(3 * 16 + 2, 2 * 16 + 5)] = 1.0f;
    grid[3 * cell(5 * 16, 16)] = 1.0f;
    grid[3 * cell(1, 1)] = 1.0f;
    reference[3 * cell(1, 1)] = 7.0f;
    auto found = RenderIntegrity::worstTile(grid, reference, columns, rows);
    // Both tiles have the same score, and the scan goes along the rows: tile (5, 1) comes before
    // (3, 2) because its row is higher up. Only a greater score replaces the one found first.
    EXPECT_EQ(found.tileX, 5);
    EXPECT_EQ(found.tileY, 1);
    // The difference of 0.5 in one value is averaged over the 3 values of all 256 cells of the
    // tile, about 0.00065.
    EXPECT_NEAR(found.worst, 0.5 / 3 / 256, 1e-9);

    RenderIntegrity atThreshold;
    atThreshold.worst = RenderIntegrity::damageThreshold;
    EXPECT_FALSE(atThreshold.isDamaged());
    // The threshold itself still passes. The next representable number above it is the smallest
    // score that counts as damage.
    atThreshold.worst = std::nextafter(RenderIntegrity::damageThreshold, 1.0);
    EXPECT_TRUE(atThreshold.isDamaged());
}

TEST(ExportIntegrity, SampleGridAveragesInLinearLight) {
    // Half the columns black, half white, the alpha byte 0 of an opaque image ignored: the
    // colour in linear light is 0.5, encoded 0.735.
    RenderedImage image = zr::test::solidImage(8, 8, 0, 0, 0, 0, RenderedAlpha::none);
    auto* bytes = const_cast<std::uint8_t*>(image.pixels.get());
    for (int y = 0; y < 8; ++y) {
        // Sets three colour bytes of each four-byte pixel to white and leaves alpha at 0. A
        // sampler that honoured this byte would see a fully transparent picture.
        for (int x = 4; x < 8; ++x) std::fill_n(bytes + y * image.rowBytes + 4 * x, 3, 255);
    }
    auto grid = RenderIntegrity::sampleGrid(image, 1, 2, 1.0 / 8, 2.0 / 8);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->size(), 8u);
    for (int cell = 0; cell < 2; ++cell) {
        const float* v = grid->data() + 4 * cell;
        // The grid holds premultiplied cells of four floats, so the colour is found by dividing by
        // the fourth, which has to be above 0 first.
        ASSERT_GT(v[3], 0);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(v[c] / v[3], 0.5f, 1e-3) << cell;
    }
    // The first flag asks for sRGB-encoded values and the second for weighting by alpha. Averaging
    // the encoded bytes instead of the light would have given 0.5 here, not 0.735.
    for (float v : RenderIntegrity::comparable(*grid, true, false)) EXPECT_NEAR(v, 0.7354f, 1e-3);
}

// The render's grid is the reference's filter applied to the render's own pixels: the same
// as scaling the decoded, premultiplied pixels with lanczosScale; exactly above scale 1/8,
// within a small tolerance (boxes averaged first) below.
TEST(ExportIntegrity, SampleGridIsTheReferenceFilterOverTheRender) {
    struct Row {
        int width, height, columns, rows, bits;
        double scaleX, scaleY;
        double tolerance;
    };
    // The horizontal scale is the grid's width over the picture's, such as 13/40 = 0.325, and
    // differs from the vertical one in some rows. The first two rows lie above 1/8, the last two
    // below it, where the tolerance is a hundred times wider.
    const Row table[] = {
        {40, 30, 13, 15, 8, 13.0 / 40, 0.5, 1e-4},
        {40, 30, 13, 15, 16, 13.0 / 40, 0.5, 1e-4},
        // Detail at every pixel, the worst case for the boxes averaged first.
        {400, 300, 20, 15, 8, 0.05, 0.05, 1e-2},
        {333, 250, 14, 10, 16, 14.0 / 333, 0.04, 1e-2},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + " bits " +
                     std::to_string(row.bits));
        RenderedImage image = zr::test::patternImage(row.width, row.height, row.bits, RenderedAlpha::unassociated);
        const double max = row.bits == 16 ? 65535.0 : 255.0;
        std::vector<float> values;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const double alpha = zr::test::componentAt(image, x, y, 3) / max;
                for (int c = 0; c < 3; ++c) {
                    const double v = zr::test::componentAt(image, x, y, c) / max;
                    // Decodes the sRGB curve and only then multiplies by alpha, because the filter
                    // works on premultiplied linear light. The other order would darken the
                    // half-covered pixels.
                    const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
                    values.push_back(float(linear * alpha));
                }
                values.push_back(float(alpha));
            }
        }
        // The filter takes the vertical scale and an aspect factor for the width: 0.5 and 0.325 /
        // 0.5 = 0.65 give 0.325 across again.
        Image scaled = imaging::lanczosScale(Image::fromRGBAf(std::move(values), row.width, row.height), row.scaleY,
                                             row.scaleX / row.scaleY);
        std::vector<float> expected(std::size_t(row.columns) * row.rows * 4);
        imaging::Context context(imaging::ContextOptions{"test", imaging::WorkingFormat::RGBAf, "", false});
        // Each row takes 16 bytes per cell, four floats, without padding, which matches the layout
        // of the grid it is compared with.
        auto destination = imaging::Destination::bitmap(expected.data(), std::size_t(row.columns) * 16, row.columns,
                                                        row.rows, imaging::PixelFormat::RGBAf);
        context.render(scaled, imaging::PixelRect{0, 0, row.columns, row.rows}, destination);

        auto grid = RenderIntegrity::sampleGrid(image, row.columns, row.rows, row.scaleX, row.scaleY);
        ASSERT_TRUE(grid);
        ASSERT_EQ(grid->size(), expected.size());
        double worst = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::fabs(double((*grid)[i]) - expected[i]));
        EXPECT_LT(worst, row.tolerance);
    }
}

// Each reference value moves toward the render's as far as its neighbourhood reaches: detail
// one cell away matches, a value beyond everything around it keeps its full distance.
TEST(ExportIntegrity, TheReferenceReachesOneCellAround) {
    // One channel shown; all three alike. A 4 × 3 reference with a bright cell at (1, 1) and
    // one over 1 at (0, 2), which counts as 1.
    const int columns = 4, rows = 3;
    auto spread = [](std::vector<float> one) {
        std::vector<float> three;
        for (float v : one) three.insert(three.end(), {v, v, v});
        return three;
    };
    const std::vector<float> reference = spread({0.2f, 0.2f, 0.2f, 0.2f,  //
                                                 0.2f, 0.9f, 0.2f, 0.2f,  //
                                                 1.5f, 0.2f, 0.2f, 0.2f});
    struct Row {
        const char* what;
        std::vector<float> grid;
        std::vector<float> expected;
    };
    // What comes back when the render shows the reference itself. The cell of 1.5 is clamped to 1
    // before anything is compared.
    const std::vector<float> same = {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.9f, 0.2f, 0.2f, 1.0f, 0.2f, 0.2f, 0.2f};
    const std::vector<float> oneRight = {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.9f, 0.2f, 1.0f, 0.2f, 0.2f, 0.2f};
    const std::vector<float> twoRight = {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.9f, 1.0f, 0.2f, 0.2f, 0.2f};
    // The results equal the render's value held between the least and the greatest reference value
    // around the cell. One to the right, 0.9 is still within reach of the bright cell; two to the
    // right, the surroundings are all 0.2, so 0.2 is returned and a difference of 0.7 remains.
    // Black lies below everything nearby and is answered with 0.2.
    const Row table[] = {
        {"the same", same, same},
        {"the bright cell one to the right", oneRight, oneRight},
        {"the bright cell two to the right",
         twoRight,
         {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 1.0f, 0.2f, 0.2f, 0.2f}},
        {"black everywhere", std::vector<float>(12, 0.0f), std::vector<float>(12, 0.2f)},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        const std::vector<float> reached = RenderIntegrity::withinReach(spread(row.grid), reference, columns, rows);
        // Exact equality is possible because the values are picked from the inputs and not
        // computed.
        EXPECT_EQ(reached, spread(row.expected));
    }
}

// Weighted by alpha, a transparent cell compares as black whatever colour divides out of it;
// unweighted (opaque outputs), colour alone counts.
TEST(ExportIntegrity, ComparableValuesWeighColourByAlpha) {
    const std::vector<float> cells = {
        0.5f, 0.25f, 0.0f, 1.0f,    // opaque
        0.1f, 0.05f, 0.0f, 0.5f,    // half covered
        0.3f, 0.3f,  0.3f, 0.001f,  // ringing: colour 300 divided out
        0.2f, 0.2f,  0.2f, -0.01f,  // negative alpha
        0.0f, 0.0f,  0.0f, 0.0f,    // transparent
    };
    // Colour is divided by alpha, clamped to 0 … 1 and multiplied by alpha again. The ringing cell
    // goes from 0.3 to 300, is clamped to 1 and ends as 0.001; a negative alpha counts as 0. Alpha
    // itself is dropped, which leaves three values for each cell.
    const std::vector<float> weighted = RenderIntegrity::comparable(cells, false, true);
    const std::vector<float> want = {0.5f, 0.25f, 0, 0.1f, 0.05f, 0, 0.001f, 0.001f, 0.001f, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(weighted.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(weighted[i], want[i], 1e-6) << i;
    // Without the weight the ringing cell keeps its full clamped colour of 1. Where alpha is not
    // positive there is nothing to divide by, and the result is 0.
    const std::vector<float> colour = RenderIntegrity::comparable(cells, false, false);
    EXPECT_NEAR(colour[3], 0.2f, 1e-6);
    EXPECT_NEAR(colour[6], 1.0f, 1e-6);
    EXPECT_EQ(colour[9], 0.0f);
    // The encoding is applied to the divided colour and the weight comes last: linear 0.2 encodes
    // to 0.4845 and is then halved. Encoding the weighted 0.1 would give another value.
    const std::vector<float> encoded = RenderIntegrity::comparable(cells, true, true);
    EXPECT_NEAR(encoded[0], 0.7354f, 1e-3);         // linear 0.5
    EXPECT_NEAR(encoded[3], 0.4845f * 0.5f, 1e-3);  // linear 0.2 at alpha 0.5
}

// Files written while their rows render band by band, against files of the same image
// rendered in one piece: byte for byte, with bands that do not divide the height and a single
// band, the integrity check on.
TEST(ExportStreaming, BandsRenderedAsTheFileIsWrittenGiveTheSameFileAsOneRender) {
    const int w = 64, h = 300;
    const Rect frame(0, 0, w, h);
    // A neighbourhood pass, so that each band reads beyond its own rows.
    Image image = imaging::gaussianBlur(lightImage(w, h).clampedToExtent(), 3).cropped(frame);
    LoadedImage source = syntheticSource(image);
    const Image reference = imaging::lanczosScale(image, 0.5);
    // With 64 GiB stated, the plain render of the comparison file goes in one piece. The bands of
    // the other files come from the height passed explicitly.
    auto engine = makeEngine();
    zr::test::TempDir dir;
    struct Case {
        ExportFormat format;
        ExportBitDepth depth;
    };
    const std::vector<Case> cases{{ExportFormat::jpeg, ExportBitDepth::eight},
                                  {ExportFormat::png, ExportBitDepth::eight},
                                  {ExportFormat::png, ExportBitDepth::sixteen},
                                  {ExportFormat::tiff, ExportBitDepth::eight},
                                  {ExportFormat::tiff, ExportBitDepth::sixteen}};
    for (const Case& c : cases) {
        const std::string extension(defaultExtension(c.format));
        const std::filesystem::path whole = dir.path() / ("whole." + extension);
        ExportTarget oneTarget = targetFor(source, whole, c.format, c.depth, ExportColorSpace::displayP3);
        oneTarget.write(oneTarget.render(image, *engine, reference));
        const std::string expected = zr::test::readBytes(whole);
        // Bands of 7 leave 6 rows over, bands of 37 leave 4 and bands of 128 leave 44. The full
        // height is the case of a single band.
        for (int band : {7, 37, 128, h}) {
            SCOPED_TRACE(extension + (c.depth == ExportBitDepth::sixteen ? " 16-bit" : " 8-bit") + ", bands of " +
                         std::to_string(band));
            const std::filesystem::path banded = dir.path() / ("banded." + extension);
            ExportTarget target = targetFor(source, banded, c.format, c.depth, ExportColorSpace::displayP3);
            target.write(target.renderInBands(image, *engine, reference, {}, band));
            // Compared inside EXPECT_TRUE so that a failure prints the message and not two binary
            // files.
            EXPECT_TRUE(zr::test::readBytes(banded) == expected) << "the files differ";
        }
    }
}

// The check's grid made from bands is the grid of the whole render to the bit, for reductions
// that sum boxes of rows across band edges and for ones that do not.
TEST(ExportIntegrity, TheGridMadeBandByBandIsTheWholeRendersGrid) {
    for (int bits : {8, 16}) {
        for (RenderedAlpha alpha : {RenderedAlpha::none, RenderedAlpha::unassociated}) {
            const RenderedImage image = zr::test::patternImage(97, 203, bits, alpha);
            for (double scale : {0.5, 0.05}) {
                // lround rounds halves away from zero: 97 × 0.5 = 48.5 gives 49 columns, 203 × 0.5
                // gives 102 rows. The scales are then taken from the rounded sizes, so that the
                // grid spans the whole picture.
                const int columns = std::max(1, int(std::lround(97 * scale)));
                const int rows = std::max(1, int(std::lround(203 * scale)));
                const double scaleX = double(columns) / 97, scaleY = double(rows) / 203;
                const std::optional<std::vector<float>> whole =
                    RenderIntegrity::sampleGrid(image, columns, rows, scaleX, scaleY);
                ASSERT_TRUE(whole);
                // Single rows, bands that leave a rest (3 and 64), bands that divide the height
                // evenly (7 × 29 = 203) and the whole picture at once.
                for (int band : {1, 3, 7, 64, 203}) {
                    SCOPED_TRACE(std::to_string(bits) + " bits, scale " + std::to_string(scale) + ", bands of " +
                                 std::to_string(band));
                    auto sampler = RenderIntegrity::GridSampler::make(image, columns, rows, scaleX, scaleY);
                    ASSERT_TRUE(sampler);
                    // The bands are handed over from the top without gaps or overlaps, and the
                    // last one is cut to the rows that remain.
                    for (int top = 0; top < image.height; top += band)
                        sampler->addRows(image.row(top), image.rowBytes, top, std::min(band, image.height - top));
                    const std::vector<float> grid = sampler->grid();
                    ASSERT_EQ(grid.size(), whole->size());
                    // Compared bit for bit. Floating-point sums depend on the order of the
                    // additions, so the sampler must add the rows in the same order however they
                    // are divided into bands.
                    EXPECT_EQ(std::memcmp(grid.data(), whole->data(), grid.size() * sizeof(float)), 0);
                }
            }
        }
    }
}

// A write that fails part-way through the bands (the file-size limit, for root too): the
// writer's error, no file at the destination and no temporary file left.
TEST(ExportStreaming, AWriteFailingPartWayThroughTheBandsLeavesNothing) {
    const int w = 128, h = 300;
    // Noise, so that no format packs it under the limit.
    std::vector<float> values(std::size_t(w) * h * 4, 1.0f);
    // Multiplying the index by a large odd number scatters the values over 0 … 0.999, the same on
    // each run. Every fourth value is alpha and stays at 1.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (i % 4 != 3) values[i] = float((i * 2654435761u) % 1000u) / 1000.0f;
    Image image = Image::fromRGBAf(std::move(values), w, h);
    LoadedImage source = syntheticSource(image);
    auto engine = makeEngine();
    zr::test::TempDir dir;
    for (ExportFormat format : {ExportFormat::jpeg, ExportFormat::png, ExportFormat::tiff}) {
        const std::string extension(defaultExtension(format));
        SCOPED_TRACE(extension);
        const std::filesystem::path destination = dir.path() / ("out." + extension);
        ExportTarget target = targetFor(source, destination, format, ExportBitDepth::sixteen);
        // A first write without the limit shows that the target works and how large its file is.
        // At more than twice the limit, the second write is bound to fail before its end.
        target.write(target.renderInBands(image, *engine, std::nullopt, {}, 37));
        ASSERT_GT(std::filesystem::file_size(destination), 8192u) << "the image must not fit under the limit";
        // Must go before the second write, or the check that no file exists would find this one.
        std::filesystem::remove(destination);

        // Stays empty if nothing is thrown, which then also fails the comparison with writeFailed.
        std::optional<ImageIOError::Kind> failure;
        try {
            // The limit ends with the try block, before the checks run, so it does not hinder what
            // the test writes afterwards.
            zr::test::ScopedFileSizeLimit limit(4096);
            target.write(target.renderInBands(image, *engine, imaging::lanczosScale(image, 0.5), {}, 37));
        } catch (const ImageIOError& error) {
            failure = error.kind();
        }
        EXPECT_EQ(failure, ImageIOError::Kind::writeFailed);
        EXPECT_FALSE(std::filesystem::exists(destination));
        EXPECT_TRUE(zr::test::hiddenEntries(dir.path()).empty());
    }
}

// A band that comes back damaged fails the write as a damaged render (which the recovery
// ladder retries), not as the file's failure, and nothing is left behind; a render failing
// in a band passes through the writer as the render's error.
TEST(ExportStreaming, ABandThatFailsFailsTheWriteWithTheRendersErrorAndLeavesNothing) {
    auto faults = std::make_shared<EngineFaults>();
    auto corrupt = std::make_shared<std::atomic<bool>>(false);
    auto bodies = test::builtInBodies();
    kernels::KernelEntry add = bodies.at("zr_add");
    const imaging::ColorBody sum = add.color;
    add.color = [sum, faults, corrupt](const imaging::ColorRow& row) {
        sum(row);
        // As in the integrity test, a count of 2 since the last clear() marks the second band,
        // here while its rows are on their way to the file.
        if (*corrupt && faults->rendersCounted() == 2) {
            for (int i = 0; i < row.width; ++i) imaging::store4(row.out + 4 * i, imaging::make4(0, 0, 0, 1));
        }
    };
    bodies["zr_add"] = add;
    EngineOptions options;
    // No device is stated, because the band height is passed to renderInBands directly: 384 rows
    // in bands of 128 make three.
    options.faults = faults;
    auto engine = std::make_shared<DavurodEngine>(test::makeTestKernelSource({}, bodies), options);

    IntegrityCase photo = lightPhotograph();
    const Rect frame = photo.source.image.extent();
    Image image =
        *engine->kernels().add->apply(frame, {photo.source.image, Image::constant(0, 0, 0, 0).cropped(frame)});
    zr::test::TempDir dir;
    const std::filesystem::path destination = dir.path() / "bad.png";
    ExportTarget target = targetFor(photo.source, destination, ExportFormat::png, ExportBitDepth::eight);

    faults->clear();
    // The same write with the corruption off has to succeed first, so that the later failure can
    // be put down to the black band. Its file is removed so that the test for a leftover means
    // something.
    EXPECT_NO_THROW(target.write(target.renderInBands(image, *engine, photo.reference, {}, 128)));
    std::filesystem::remove(destination);

    *corrupt = true;
    faults->clear();
    test::LogCapture log;
    try {
        target.write(target.renderInBands(image, *engine, photo.reference, {}, 128));
        ADD_FAILURE() << "not caught";
    } catch (const ImageIOError& error) {
        // The comparison includes the file name. A writer that wrapped what its row source throws
        // would report a write failure here, and the retry meant for damaged renders would not
        // happen.
        EXPECT_EQ(error, ImageIOError::corruptRender("bad.png"));
    }
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_TRUE(zr::test::hiddenEntries(dir.path()).empty());

    // The render itself failing in its second band: the engine's error, not a write failure.
    *corrupt = false;
    faults->clear();
    // Makes the second render fail, counted from the clear() above. The first band has already
    // been rendered by then, so the failure comes in the middle of the picture.
    faults->failRenders(2, 2);
    try {
        target.write(target.renderInBands(image, *engine, photo.reference, {}, 128));
        ADD_FAILURE() << "not caught";
    } catch (const EngineError& error) {
        // Only EngineError is caught, so an error turned into an ImageIOError on its way through
        // the writer would leave the test as an uncaught exception and fail it.
        EXPECT_EQ(error.kind(), EngineError::Kind::textureAllocation);
    }
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_TRUE(zr::test::hiddenEntries(dir.path()).empty());
}

}  // namespace
}  // namespace zr::engine
