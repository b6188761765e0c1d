/*
 * Renders looks on a CPU engine and checks the pixels, the data handed to the kernel and the
 * errors thrown. An image goes through renderLook with a table, settings and a protection; read()
 * then evaluates the result, which is compared with written figures, with the source, or with
 * cpuLook, a separate path through the same table. Tests that switch looks off, inject faults or
 * record the kernel build engines of their own, while the others share one. The process-wide
 * kernel and texture caches serve both. The portrait tests work on a photograph and write PNGs to
 * the output folder.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/EngineFaults.h"
#include "engine/KernelFaults.h"
#include "engine/loading/LoadedImage.h"
#include "engine/routes/OptionalKernelCache.h"
#include "looks/BuiltInLook.h"
#include "looks/LookCubeReader.h"
#include "looks/LookRender.h"
#include "looks/LookTableGenerator.h"
#include "looks/LookTextureCache.h"
#include "looks/LookError.h"
#include "platform/Paths.h"
#include "support/TestKernelSource.h"

namespace zr::looks {
namespace {

using imaging::Image;
using imaging::Rect;
using Pixels = std::vector<float>;

// The device is described by hand instead of being looked up, so the results do not hang on the
// machine's graphics hardware. Each call gives a separate engine, with its own route state and its
// own entries in the texture cache.
std::shared_ptr<engine::DavurodEngine> makeEngine(std::shared_ptr<engine::EngineFaults> faults = nullptr) {
    engine::EngineOptions options;
    options.faults = std::move(faults);
    options.device = engine::ComputeDevice{"Test CPU", true, 1ull << 33, {}};
    return std::make_shared<engine::DavurodEngine>(
        engine::test::makeTestKernelSource({}, engine::test::builtInBodies()), options);
}

// Built on the first call and kept until the process ends. Textures made for it can therefore
// outlive a test, which is why the shared cache's count is compared before and after a call and
// not with zero.
const std::shared_ptr<engine::DavurodEngine>& sharedEngine() {
    static const auto engine = makeEngine();
    return engine;
}

// The process's caches, as the renders here used before the caches were passed in.
LookRenderCaches processCaches() { return {engine::OptionalKernelCache::shared(), LookTextureCache::shared()}; }

// Supplies the process's caches so that a test names just what matters to it. The default for
// looksOn is evaluated at each call; passing false turns the pass off for that call alone.
Image renderLook(const Image& image, const ColorLUT& table, bool monochrome, const LookSettings& look,
                 const LookProtection& protection, const std::shared_ptr<const engine::DavurodEngine>& engine,
                 bool looksOn = looksEnabled()) {
    return looks::renderLook(image, table, monochrome, look, protection, engine, processCaches(), looksOn);
}

Image makeLookProtectionMask(const Image& maps, const Image& zones, double workWidth, double workHeight,
                             bool facesFound, const std::shared_ptr<const engine::DavurodEngine>& engine) {
    return looks::makeLookProtectionMask(maps, zones, workWidth, workHeight, facesFound, engine,
                                         engine::OptionalKernelCache::shared());
}

// Reads the table from the resource directory instead of generating it. The key must name a look
// whose file is there, since both lookups are dereferenced at once. The table's monochrome flag is
// worked out from its values.
std::shared_ptr<const ColorLUT> builtInTable(const std::string& key) {
    const auto look = BuiltInLook::find("builtin." + key + ".1");
    auto cube = readLookCube(*BuiltInLook::resourceURL(*look, platform::resourceDirectory()));
    return ColorLUT::make(cube.size, LUTSpace::sRGB, cube.values, isNeutralTable(cube.values));
}

// The other fields keep their defaults, among them protect at 0.7, which the portrait test asserts
// before relying on it.
LookSettings chosen(const std::string& key, double amount = 1) {
    LookSettings look;
    look.id = "builtin." + key + ".1";
    look.amount = amount;
    return look;
}

// Gives the whole extent as RGBA floats, row by row from the top, so pixel i starts at 4i. The
// extent must be finite. Evaluation runs on the shared engine even if the image was made with
// another.
Pixels read(const Image& image) { return sharedEngine()->readFloatRegions({{image, image.extent()}})[0]; }

// ---- Colour measures (CIELab D65 from linear sRGB).

std::array<double, 3> lab(const float* p) {
    // XYZ is divided by the D65 white, whose Y is 1. The curve is a cube root above 216/24389 and
    // a straight line below, which keeps the slope finite near black. White (1, 1, 1) gives x = y
    // = z = 1, hence L = 100 and a = b = 0.
    const double r = p[0], g = p[1], b = p[2];
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// Plain Euclidean distance in Lab, the 1976 formula; the bounds 0.05 and 1.0 below are in its
// units.
double deltaE(const float* a, const float* b) {
    const auto p = lab(a), q = lab(b);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// The table applied on the CPU at full strength: sRGB code values through the table and back.
std::array<float, 3> cpuLook(const ColorLUT& table, const float* p) {
    // The table covers code values from 0 to 1 only, so clamping comes before encoding. No matrix
    // is applied, which limits this path to tables in sRGB primaries, and it ignores protection
    // and amount.
    auto encode = [](double v) {
        v = std::clamp(v, 0.0, 1.0);
        return float(v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
    };
    const auto out = sampleLookTable(table.values(), table.size(), {encode(p[0]), encode(p[1]), encode(p[2])});
    const auto decoded = linearize(LUTSpace::sRGB, {out[0], out[1], out[2]});
    return {float(decoded[0]), float(decoded[1]), float(decoded[2])};
}

void writePng(const std::filesystem::path& file, const Pixels& pixels, int width, int height) {
    std::vector<unsigned char> bytes(std::size_t(width) * height * 3);
    for (std::size_t i = 0; i < bytes.size() / 3; ++i)
        for (int c = 0; c < 3; ++c) {
            // Pixels are linear and a PNG viewer expects sRGB codes: 0.5 encodes to about 0.7354
            // and is stored as 188. Alpha is left out, so the source advances by four values and
            // the target by three.
            double v = std::clamp(double(pixels[4 * i + c]), 0.0, 1.0);
            v = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            bytes[3 * i + c] = static_cast<unsigned char>(std::lround(v * 255));
        }
    // libpng's simplified writer needs the structure zeroed and its version set before use. Rows
    // are packed, so the stride passed below is width * 3.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    png_image_write_to_file(&image, file.c_str(), 0, bytes.data(), width * 3, nullptr);
}

// ---- The pass's rules.

TEST(LookRender, BelowTheThresholdOrOffTheInputItself) {
    const Image image = Image::constant(0.2f, 0.3f, 0.4f, 1).cropped(Rect(0, 0, 8, 8));
    const auto table = builtInTable("warm");
    // When the pass is skipped the result must compare equal to the input image itself, which
    // shows that nothing was added to it. An amount of 0.004 is still below the threshold, while
    // 0.005 already renders.
    EXPECT_EQ(renderLook(image, *table, false, chosen("warm", 0.004), LookProtection::none(), sharedEngine()), image);
    EXPECT_EQ(renderLook(image, *table, false, LookSettings::defaults(), LookProtection::none(), sharedEngine()),
              image);
    EXPECT_EQ(renderLook(image, *table, false, chosen("warm"), LookProtection::none(), sharedEngine(), false), image);
    const Image rendered =
        renderLook(image, *table, false, chosen("warm", 0.005), LookProtection::none(), sharedEngine());
    EXPECT_FALSE(rendered == image);
    EXPECT_EQ(rendered.extent(), image.extent());
    // Tells a real look pass from some other change to the image.
    EXPECT_TRUE(rendered.usesNodeNamed({"zr_look"}));
}

TEST(LookRender, UnavailableWhenTheEngineSwitchedLooksOff) {
    // A private engine is needed: the set of disabled features is engine state, and on the shared
    // one it would turn looks off for later tests.
    auto engine = makeEngine();
    engine->withRouteState([](engine::DavurodEngine::RouteState& s) {
        s.degradation.disabled.insert(engine::DegradableFeature::look);
        return 0;
    });
    // The unchanged count shows that availability is checked before the table is turned into a
    // texture.
    const auto cache = LookTextureCache::shared().count();
    const Image image = Image::constant(0.2f, 0.3f, 0.4f, 1).cropped(Rect(0, 0, 8, 8));
    try {
        renderLook(image, *builtInTable("clean"), false, chosen("clean"), LookProtection::none(), engine);
        ADD_FAILURE();
    } catch (const LookError& error) {
        EXPECT_EQ(error, LookError::unavailable());
    }
    EXPECT_EQ(LookTextureCache::shared().count(), cache) << "no texture was built";

    engine::EngineOptions options;
    options.device = engine::ComputeDevice{"Test CPU", true, 1ull << 33, {}};
    // A kernel the engine does not have ends in a LookError, whereas one that fails when applied
    // ends in an EngineError, as the next test shows.
    auto missing = std::make_shared<engine::DavurodEngine>(engine::test::makeTestKernelSource({"zr_look"}), options);
    EXPECT_THROW(renderLook(image, *builtInTable("clean"), false, chosen("clean"), LookProtection::none(), missing),
                 LookError);
}

TEST(LookRender, KernelThatYieldsNothingIsRecorded) {
    auto faults = std::make_shared<engine::EngineFaults>();
    faults->failApply("zr_look");
    auto engine = makeEngine(faults);
    auto record = std::make_shared<engine::KernelFaults>();
    // The scope has to be alive while the pass is built, because the failure is noted in the
    // record it installs. The kernel's name must reach both the exception and that record.
    engine::KernelFaults::Scope scope(record);
    const Image image = Image::constant(0.2f, 0.3f, 0.4f, 1).cropped(Rect(0, 0, 8, 8));
    try {
        renderLook(image, *builtInTable("clean"), false, chosen("clean"), LookProtection::none(), engine);
        ADD_FAILURE();
    } catch (const engine::EngineError& error) {
        EXPECT_EQ(error.kernel(), "zr_look");
    }
    EXPECT_EQ(record->firstName(), "zr_look");
}

TEST(LookRender, IdentityTableInEverySpaceKeepsTheImage) {
    // Seventeen steps put the grid at multiples of 1/16, which floats hold exactly, so the table
    // itself adds no rounding.
    std::vector<float> values;
    for (int k = 0; k < 17; ++k)
        for (int j = 0; j < 17; ++j)
            for (int i = 0; i < 17; ++i) values.insert(values.end(), {i / 16.0f, j / 16.0f, k / 16.0f});
    Pixels source;
    // Red grows along a row to 0.9 and green down the rows to 0.8 over a fixed blue, so the 64
    // pixels differ and stay inside the table's range.
    for (int i = 0; i < 64; ++i)
        source.insert(source.end(), {(i % 8) / 7.0f * 0.9f, (i / 8) / 7.0f * 0.8f, 0.35f, 1.0f});
    const Image image = Image::fromRGBAf(source, 8, 8);
    LookSettings look = chosen("clean");
    look.color = 1.5;  // identity tables change nothing, whatever the weights
    look.tone = 0.5;
    for (LUTSpace space : allLUTSpaces) {
        // With an identity table, the way into the space and the way back must cancel. A wrong
        // matrix or transfer curve in either direction shows up as a colour difference.
        const auto table = ColorLUT::make(17, space, values, false);
        const Pixels out = read(renderLook(image, *table, false, look, LookProtection::none(), sharedEngine()));
        for (std::size_t i = 0; i < out.size(); i += 4)
            EXPECT_LT(deltaE(&out[i], &source[i]), 0.05) << rawValue(space) << " pixel " << i / 4;
    }
}

TEST(LookRender, AlphaIsKeptAndColourPremultiplied) {
    const auto table = builtInTable("warm");
    // (0.1, 0.2, 0.3) at alpha 0.5 is the premultiplied form of (0.2, 0.4, 0.6). The pass has to
    // divide by alpha before the lookup and multiply afterwards, or the half pixel would not come
    // out as half the opaque one. The second pixel has alpha 0, which must stay 0.
    const Pixels source = {0.1f, 0.2f, 0.3f, 0.5f, 0, 0, 0, 0};
    const Pixels opaque = {0.2f, 0.4f, 0.6f, 1.0f, 0, 0, 0, 1};
    const Pixels half = read(renderLook(Image::fromRGBAf(source, 2, 1), *table, false, chosen("warm"),
                                        LookProtection::none(), sharedEngine()));
    const Pixels full = read(renderLook(Image::fromRGBAf(opaque, 2, 1), *table, false, chosen("warm"),
                                        LookProtection::none(), sharedEngine()));
    EXPECT_EQ(half[3], 0.5f);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(half[c], full[c] * 0.5f, 1e-5);
    EXPECT_EQ(half[7], 0.0f);
}

// What the pass hands its kernel: a stand-in body records the first vector and what it was
// given of the protection image.
struct Recorded {
    // Tiles may be worked on by several threads, so the vectors are filled under this lock. The
    // test reads them after readFloatRegions has returned, when no tile is running.
    std::mutex lock;
    std::vector<imaging::float4> heads;
    std::vector<imaging::PixelRect> maskRegions;
    std::vector<imaging::float4> maskPixels;
};

std::shared_ptr<engine::DavurodEngine> recordingEngine(const std::shared_ptr<Recorded>& record) {
    auto bodies = engine::test::builtInBodies();
    // Copying the real entry and replacing its body alone leaves the rest of the kernel's
    // description as it was, so the pass prepares its parameters and regions as usual.
    kernels::KernelEntry look = bodies.at("zr_look");
    look.general = [record](const imaging::GeneralTile& tile) {
        {
            std::lock_guard guard(record->lock);
            record->heads.push_back(tile.param(0));
            record->maskRegions.push_back(tile.input(2).valid());
            record->maskPixels.push_back(tile.input(2).at(tile.rect.x, tile.rect.y));
        }
        // Hands the source through unchanged; the tests look at the records, not at the pixels.
        imaging::forEachPixel(tile, [&](int x, int y) { return tile.input(0).at(x, y); });
    };
    bodies["zr_look"] = look;
    engine::EngineOptions options;
    options.device = engine::ComputeDevice{"Test CPU", true, 1ull << 33, {}};
    return std::make_shared<engine::DavurodEngine>(engine::test::makeTestKernelSource({}, bodies), options);
}

TEST(LookRender, MaskIsReadAtItsScaleAndMonochromeLooksTakeNone) {
    auto record = std::make_shared<Recorded>();
    auto engine = recordingEngine(record);
    const Image image = Image::constant(0.2f, 0.3f, 0.4f, 1).cropped(Rect(0, 0, 40, 20));
    const Image mask = Image::constant(1, 1, 1, 1).cropped(Rect(0, 0, 20, 10));
    const auto table = builtInTable("warm");
    // The mask is half the image's size in each direction, which is what the scale 0.5 says: mask
    // pixels per image pixel.
    const Image out =
        renderLook(image, *table, false, chosen("warm"), LookProtection::fromMask(mask, 0.5, 0.3f), engine);
    engine->readFloatRegions({{out, Rect(10, 4, 20, 8)}});
    ASSERT_FALSE(record->heads.empty());
    // The third component adds up flags, 2 for protection and 1 for a monochrome look, so the
    // second render must give 1 alone. The fourth is the mask's scale.
    EXPECT_EQ(record->heads[0][2], 2.0f) << "protects";
    EXPECT_EQ(record->heads[0][3], 0.5f);
    // The rectangle (10, 4, 20, 8) halved is (5, 2, 10, 4), grown by 2: (3, 0, 14, 8).
    imaging::PixelRect asked = record->maskRegions[0];
    // Each tile asks for its own part of the mask, and how the work is split is not fixed, so the
    // union of the parts is compared.
    for (const auto& r : record->maskRegions) asked = asked.united(r);
    EXPECT_EQ(asked, (imaging::PixelRect{3, 0, 14, 8}));

    record->heads.clear();
    record->maskPixels.clear();
    // A real white mask with scale 0.5 is passed on purpose: for a monochrome look the pass must
    // drop both, falling back to scale 1 and a black image.
    const Image mono =
        renderLook(image, *builtInTable("mono"), true, chosen("mono"), LookProtection::fromMask(mask, 0.5, 1), engine);
    engine->readFloatRegions({{mono, Rect(0, 0, 4, 4)}});
    ASSERT_FALSE(record->heads.empty());
    EXPECT_EQ(record->heads[0][2], 1.0f) << "monochrome, no protection bit";
    EXPECT_EQ(record->heads[0][3], 1.0f);
    const imaging::float4 stand = record->maskPixels[0];
    EXPECT_TRUE(stand[0] == 0 && stand[1] == 0 && stand[2] == 0 && stand[3] == 1) << "the black stand-in";
}

TEST(LookRender, ResolvingForARender) {
    // Ignores the settings and returns the answer planted by the test, so that resolveLook's own
    // handling can be checked without files.
    struct Fixed : LookResolving {
        LookResolution answer;
        LookResolution resolve(const LookSettings&) override { return answer; }
    } resolver;
    LookSettings look;
    look.id = "user.0123456789abcdef";
    // Reduces each outcome to a string: the name carried by the error, or "resolved" if nothing
    // was thrown.
    auto missingWith = [&](const LookResolution& answer) {
        resolver.answer = answer;
        try {
            resolveLook(look, resolver);
        } catch (const LookError& error) {
            return error.name();
        }
        return std::string("resolved");
    };
    // The settings have no name for the first three calls. A missing look goes by the name in the
    // answer, and with no answer the id from the settings is used. For an unknown built-in look
    // the stored name, once set, takes precedence over the id.
    EXPECT_EQ(missingWith(LookResolution::missing("Film")), "Film");
    EXPECT_EQ(missingWith(LookResolution::none()), "user.0123456789abcdef");
    look.id = "builtin.gone.1";
    EXPECT_EQ(missingWith(LookResolution::unknownBuiltIn("builtin.gone.1")), "builtin.gone.1");
    look.name = "Gone";
    EXPECT_EQ(missingWith(LookResolution::unknownBuiltIn("builtin.gone.1")), "Gone");
    resolver.answer = LookResolution::ready({"builtin.warm.1", "Тёплый портрет", builtInTable("warm"), false});
    EXPECT_EQ(resolveLook(look, resolver).name, "Тёплый портрет");
}

// ---- The texture cache.

TEST(LookTextureCache, EntriesPerTableAndEngineWithinCapacity) {
    // The argument is memory in bytes: 16 GiB allows eight entries and 8 GiB four.
    EXPECT_EQ(LookTextureCache::capacityFor(16ull << 30), 8);
    EXPECT_EQ(LookTextureCache::capacityFor(8ull << 30), 4);
    auto cache = LookTextureCache::make(8);
    std::vector<std::shared_ptr<const ColorLUT>> tables;
    for (int i = 0; i < 9; ++i)
        tables.push_back(ColorLUT::make(2, LUTSpace::sRGB, std::vector<float>(24, i / 10.0f), true));
    // The ninth table pushes one out of a cache of eight.
    for (const auto& table : tables) cache->image(*table, sharedEngine());
    EXPECT_EQ(cache->count(), 8u);

    auto small = LookTextureCache::make(4);
    const Image first = small->image(*tables[0], sharedEngine());
    EXPECT_EQ(small->image(*tables[0], sharedEngine()), first) << "reused";
    auto other = makeEngine();
    // The engine is part of the key, so the same table gets a second entry for another engine.
    EXPECT_FALSE(small->image(*tables[0], other) == first);
    EXPECT_EQ(small->count(), 2u);
    other.reset();
    // There were two entries, one of them for the engine just released. Without the clean-up the
    // count would be 3, still within the capacity of 4, so the number does tell the two apart.
    small->image(*tables[1], sharedEngine());
    EXPECT_EQ(small->count(), 2u) << "the released engine's entry is dropped at the next insertion";

    // The engine's call reaches both caches, though neither was passed to it, and leaves one entry
    // in each instead of emptying them.
    sharedEngine()->relieveGPU();
    EXPECT_EQ(small->count(), 1u);
    EXPECT_EQ(cache->count(), 1u);
    EXPECT_EQ(small->image(*tables[1], sharedEngine()), small->image(*tables[1], sharedEngine()));
}

TEST(LookTextureCache, TableImageLayout) {
    std::vector<float> values;
    // Red carries the entry's own index, from 0 to 26, so a misplaced entry shows up by its value.
    for (int i = 0; i < 27; ++i) values.insert(values.end(), {float(i), 0.5f, 0.25f});
    const auto table = ColorLUT::make(3, LUTSpace::sRGB, values, false);
    auto cache = LookTextureCache::make(1);
    const Image image = cache->image(*table, sharedEngine());
    // The width is 3²: red and green run along a row together and blue picks the row. Entry 14,
    // with red 2, green 1 and blue 1, is at column 5 of row 1.
    EXPECT_EQ(image.extent(), Rect(0, 0, 9, 3));
    const Pixels pixels = read(image);
    // Rows from the top: entry i at column i mod 9 of row i / 9.
    for (int i = 0; i < 27; ++i) EXPECT_EQ(pixels[4 * i], float(i));
    EXPECT_EQ(pixels[3], 1.0f);
}

// ---- The protection mask.

TEST(LookProtectionMask, FromMapsAndZones) {
    // With faces found, 0.9 in the first channel gives full protection and 0.05 none, although the
    // second pixel's alpha is 1. Without faces the first pixel is held to 0.2, the value of its
    // fourth channel.
    const Image maps = Image::fromRGBAf({0.9f, 1, 0, 0.2f, 0.05f, 1, 0, 1}, 2, 1);
    const Image zones = Image::fromRGBAf({0, 0, 0, 0, 0, 0, 0, 0}, 2, 1);
    const Pixels faces = read(makeLookProtectionMask(maps, zones, 2, 1, true, sharedEngine()));
    EXPECT_FLOAT_EQ(faces[0], 1.0f);
    EXPECT_FLOAT_EQ(faces[4], 0.0f);
    const Pixels noFaces = read(makeLookProtectionMask(maps, zones, 2, 1, false, sharedEngine()));
    EXPECT_FLOAT_EQ(noFaces[0], 0.2f) << "limited to the person";

    auto engine = makeEngine();
    engine->withRouteState([](engine::DavurodEngine::RouteState& s) {
        s.degradation.disabled.insert(engine::DegradableFeature::look);
        return 0;
    });
    // Unlike renderLook, the mask does not throw when looks are switched off: it comes back fully
    // zero at the working size.
    const Image off = makeLookProtectionMask(maps, zones, 2, 1, true, engine);
    EXPECT_EQ(off.extent(), Rect(0, 0, 2, 1));
    EXPECT_EQ(read(off), Pixels(8, 0.0f));
}

// ---- The portrait.

struct Portrait {
    Image image;
    Pixels pixels;
    int width = 0, height = 0;
};

const Portrait& portrait() {
    // Decoded once and shared by the portrait tests. The image is rebuilt from the pixels that
    // were read back, so the render and the CPU comparison start from the same numbers.
    static const Portrait loaded = [] {
        Portrait p;
        const auto source = engine::LoadedImage::loadReduced(
            std::filesystem::path(ZR_TEST_FIXTURES) / "portraits/astronaut_2048.jpg", 512);
        p.width = int(source.pixelSize.width);
        p.height = int(source.pixelSize.height);
        p.pixels = sharedEngine()->readFloatRegions({{source.image, Rect(0, 0, p.width, p.height)}})[0];
        p.image = Image::fromRGBAf(p.pixels, p.width, p.height);
        return p;
    }();
    return loaded;
}

// Drawn by hand on the 512-pixel picture (x right, y down): the face's skin is inside this
// ellipse, the wall to the right of the hair in the box.
constexpr double kFaceX = 224, kFaceY = 126, kFaceRX = 30, kFaceRY = 44;
constexpr int kWallLeft = 305, kWallRight = 352, kWallTop = 22, kWallBottom = 100;

double faceMask(double x, double y) {
    // d is 1 on the ellipse. The mask is full up to d = 0.9, one half on the ellipse and zero from
    // 1.1 outwards. Tests that ask for at least 0.9 therefore take pixels up to d = 0.92, safely
    // within the skin.
    const double d = std::hypot((x - kFaceX) / kFaceRX, (y - kFaceY) / kFaceRY);
    return std::clamp((1.1 - d) / 0.2, 0.0, 1.0);
}

// At half the picture's resolution, as the analysis makes it.
Image halfSizeMask(int width, int height) {
    const int w = width / 2, h = height / 2;
    Pixels mask;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // One mask pixel covers two picture pixels each way, so its centre is at 2(x + 0.5) in
            // picture coordinates: mask pixel 0 samples at 1.0, between pixels 0 and 1.
            const float m = float(faceMask(2 * (x + 0.5), 2 * (y + 0.5)));
            mask.insert(mask.end(), {m, m, m, 1});
        }
    return Image::fromRGBAf(mask, w, h);
}

// Adds up a and b and takes the angle of the sum. Averaging the angles would go wrong at ±180
// degrees and would give nearly grey pixels, whose hue is mostly noise, the same weight as
// coloured ones. The result is in degrees; with skin false it covers the pixels outside the face.
double meanHue(const Pixels& pixels, int width, int height, bool skin) {
    double a = 0, b = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (skin != (faceMask(x + 0.5, y + 0.5) >= 0.9)) continue;
            const auto c = lab(&pixels[4 * (std::size_t(y) * width + x)]);
            a += c[1], b += c[2];
        }
    return std::atan2(b, a) * 180 / M_PI;
}

// A look that turns skin hues well away, for the protection to hold back.
std::shared_ptr<const ColorLUT> skinTurningTable() {
    LookRecipe recipe;
    recipe.bands = {{25, 45, 30, 1.3}};
    recipe.shadowTint = {150, 0.02};
    // The 33 here and in make() must agree, because the values hold 33³ entries.
    const auto values = generateLookTable(recipe, 33);
    return ColorLUT::make(33, LUTSpace::sRGB, values, false);
}

TEST(LookRenderPortrait, SkinKeepsItsHueWhileTheWallTakesTheLook) {
    const Portrait& p = portrait();
    // The ellipse and the wall box are given in pixels of this width; at another size they would
    // cover other parts of the picture.
    ASSERT_EQ(p.width, 512);
    const Image mask = halfSizeMask(p.width, p.height);
    const double skinHue = meanHue(p.pixels, p.width, p.height, true);
    for (const std::string key : {"warm", "mint", "skin-turning"}) {
        // "skin-turning" is no built-in look. The table is passed apart from the settings, so it
        // can run under the clean look's id, which is a valid one.
        const auto table = key == "skin-turning" ? skinTurningTable() : builtInTable(key);
        const LookSettings look = chosen(key == "skin-turning" ? "clean" : key);
        ASSERT_EQ(look.protect, 0.7);
        const Image out =
            renderLook(p.image, *table, false, look, LookProtection::fromMask(mask, 0.5, 0), sharedEngine());
        const Pixels pixels = read(out);
        writePng(std::filesystem::path(ZR_LOOKS_TEST_OUTPUT) / ("portrait_" + key + ".png"), pixels, p.width, p.height);

        const double shift = std::fabs(meanHue(pixels, p.width, p.height, true) - skinHue);
        EXPECT_LT(shift, 3.0) << key;
        if (key == "skin-turning") {
            // The control for the check above: the same table without protection must move the
            // skin by more than 10 degrees, or staying under 3 would prove nothing.
            const Pixels unprotected =
                read(renderLook(p.image, *table, false, look, LookProtection::none(), sharedEngine()));
            EXPECT_GT(std::fabs(meanHue(unprotected, p.width, p.height, true) - skinHue), 10.0)
                << "the look turns skin";
        }

        // The mask ends near x = 224 + 33 = 257 and the wall box starts at 305, so the look acts
        // there at full strength and must match the CPU path. The worst pixel is taken because a
        // mean could hide a small patch.
        double worst = 0;
        for (int y = kWallTop; y < kWallBottom; ++y)
            for (int x = kWallLeft; x < kWallRight; ++x) {
                const std::size_t at = 4 * (std::size_t(y) * p.width + x);
                const auto expected = cpuLook(*table, &p.pixels[at]);
                worst = std::max(worst, deltaE(&pixels[at], expected.data()));
            }
        EXPECT_LT(worst, 1.0) << key;
    }
}

TEST(LookRenderPortrait, MonoLeavesNoChroma) {
    const Portrait& p = portrait();
    // A mask is passed although monochrome looks ignore it; if it were used, skin would keep some
    // of its colour and the sum below would show it.
    const Pixels out =
        read(renderLook(p.image, *builtInTable("mono"), true, chosen("mono"),
                        LookProtection::fromMask(halfSizeMask(p.width, p.height), 0.5, 1), sharedEngine()));
    writePng(std::filesystem::path(ZR_LOOKS_TEST_OUTPUT) / "portrait_mono.png", out, p.width, p.height);
    double before = 0, after = 0;
    for (std::size_t i = 0; i < out.size(); i += 4) {
        const auto a = lab(&p.pixels[i]), b = lab(&out[i]);
        // The length of (a, b) is the chroma. Comparing sums over the whole picture leaves room
        // for rounding while allowing 0.5% of the original colour at most.
        before += std::hypot(a[1], a[2]);
        after += std::hypot(b[1], b[2]);
    }
    EXPECT_LT(after, 0.005 * before);
}

TEST(LookRenderPortrait, SkinFilterLightensWarmTonesInBlackAndWhite) {
    const Portrait& p = portrait();
    // The two settings differ only in the filter's sign, so a difference in brightness at the same
    // pixel comes from the filter.
    LookSettings warm = chosen("mono"), cool = chosen("mono");
    warm.skinFilter = 1;
    cool.skinFilter = -1;
    const auto table = builtInTable("mono");
    const Pixels w = read(renderLook(p.image, *table, true, warm, LookProtection::none(), sharedEngine()));
    const Pixels c = read(renderLook(p.image, *table, true, cool, LookProtection::none(), sharedEngine()));
    double lighter = 0;
    int count = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (faceMask(x + 0.5, y + 0.5) < 0.9) continue;
            const std::size_t at = 4 * (std::size_t(y) * p.width + x);
            // Compares L pixel by pixel, so the picture's own light and shade cancel out and the
            // mean over the skin is the filter's effect.
            lighter += lab(&w[at])[0] - lab(&c[at])[0];
            ++count;
        }
    EXPECT_GT(lighter / count, 2.0) << "skin is warm: the warm filter lifts it";
}

}  // namespace
}  // namespace zr::looks
