#include "TestImages.h"

#include "platform/imaging/Filters.h"
#include "platform/imaging/Kernel.h"
#include "platform/imaging/RenderLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zr::imaging {
namespace {

using test::renderPixels;

// Restores the switch however a case ends.
struct FusionSwitch {
    explicit FusionSwitch(bool on) { setTileFusionEnabled(on); }
    ~FusionSwitch() { setTileFusionEnabled(true); }
};

// Renders with inputs computed inside their readers and with every input stored whole.
std::pair<test::Pixels, test::Pixels> fusedAndStored(const Image& image, const PixelRect& region, WorkingFormat f) {
    test::Pixels fused, stored;
    {
        FusionSwitch on(true);
        fused = renderPixels(image, region, f);
    }
    {
        FusionSwitch off(false);
        stored = renderPixels(image, region, f);
    }
    return {fused, stored};
}

struct FamilyCase {
    std::string name;
    std::function<Image(const Image& texture)> make;
};

// Each family reads a half texture (what materialised intermediates are) the way the builds do:
// through a neighbourhood pass, a resampling, or a resampling that a kernel reads a row at a
// time. The image is wider than a tile and taller than a band, so tiles and blocks meet inside.
TEST(TileFusion, EveryFilterFamilyRendersTheSamePixelsFusedAndStored) {
    Context context({"test", WorkingFormat::RGBAf, "", false});
    const int w = 2100, h = 130;
    const Image source = test::ramp(w, h).compositedOver(test::checker(w, h, 5));
    const Image texture = context.materialize(source, PixelFormat::RGBA16F);
    const Rect frame = texture.extent();
    auto tone = ColorKernel::make("zr_tone_fusion", "i", [](const ColorRow& r) {
        forEachPixel<1>(r, [](float4 p) { return p * p * 1.37f + make4(0.013f, 0, 0, 0); });
    });
    auto toned = [&](const Image& in) { return *tone->apply(in.extent(), {in}); };
    const std::vector<FamilyCase> cases = {
        {"small blur", [&](const Image& t) { return gaussianBlur(t, 1.8, Border::replicate); }},
        {"coarse blur", [&](const Image& t) { return gaussianBlur(toned(t), 21.0, Border::replicate); }},
        {"maximum", [&](const Image& t) { return morphologyMaximum(t, 4.5, Border::replicate); }},
        {"minimum of a kernel", [&](const Image& t) { return morphologyMinimum(toned(t), 2.5, Border::replicate); }},
        {"lanczos reduction", [&](const Image& t) { return lanczosScale(t, 0.47); }},
        {"lanczos enlargement", [&](const Image& t) { return lanczosScale(toned(t), 1.6).cropped(frame); }},
        {"rotation read by a kernel",
         [&](const Image& t) {
             const Affine turn = Affine::translation(-w / 2.0, -h / 2.0)
                                     .concatenated(Affine{0.99, 0.08, -0.08, 0.99, 0, 0})
                                     .concatenated(Affine::translation(w / 2.0 + 0.3, h / 2.0 - 0.2));
             return toned(t.clampedToExtent().transformed(turn).cropped(frame));
         }},
        {"enlarged mask read by a kernel",
         [&](const Image& t) {
             const Image small = context.materialize(lanczosScale(t, 0.25), PixelFormat::RG16F);
             return toned(small.transformed(Affine::scale(4.02, 3.97)).cropped(frame));
         }},
        {"area average", [&](const Image& t) { return areaAverage(t, Rect(10, 10, 900, 100)); }},
    };
    for (const FamilyCase& c : cases) {
        const Image image = c.make(texture);
        const PixelRect region = PixelRect::fromRect(image.extent());
        for (WorkingFormat format : {WorkingFormat::RGBAf, WorkingFormat::RGBAh}) {
            const auto [fused, stored] = fusedAndStored(image, region, format);
            EXPECT_EQ(0, std::memcmp(fused.values.data(), stored.values.data(), fused.values.size() * 4))
                << c.name << ", working format " << int(format);
        }
    }
}

// A small area of a long chain renders the same pixels as the same area of the whole chain.
TEST(TileFusion, ASmallAreaOfAChainEqualsThatAreaOfTheWholeRender) {
    Context context({"test", WorkingFormat::RGBAh, "", false});
    const Image texture = context.materialize(test::ramp(1300, 300), PixelFormat::RGBA16F);
    Image chain = texture;
    for (int k = 0; k < 6; ++k)
        chain = morphologyMaximum(gaussianBlur(chain, 1.5 + k, Border::replicate), 1.5, Border::replicate)
                    .transformed(Affine::translation(0.25, -0.5))
                    .cropped(texture.extent());
    const PixelRect all = PixelRect::fromRect(texture.extent());
    const PixelRect area{500, 100, 60, 40};
    const auto whole = renderPixels(chain, all, WorkingFormat::RGBAh);
    const auto part = renderPixels(chain, area, WorkingFormat::RGBAh);
    for (int y = area.y; y < area.maxY(); ++y)
        EXPECT_EQ(0, std::memcmp(&part.values[4 * std::size_t(y - area.y) * area.width],
                                 &whole.values[4 * (std::size_t(y - all.y) * all.width + (area.x - all.x))],
                                 std::size_t(area.width) * 16))
            << "row " << y;
}

// Restores the switch and the log however a case ends.
struct NarrowSwitch {
    explicit NarrowSwitch(bool on) { setNarrowStorageEnabled(on); }
    ~NarrowSwitch() {
        setNarrowStorageEnabled(true);
        setPassLog({});
    }
};

// Renders in a half context with stored intermediates kept as half floats and as floats, and
// counts the passes each stored as half.
struct NarrowAndWide {
    test::Pixels narrow, wide;
    int narrowHalfPasses = 0, wideHalfPasses = 0;
};

NarrowAndWide narrowAndWide(const Image& image, const PixelRect& region) {
    NarrowAndWide r;
    for (bool on : {true, false}) {
        NarrowSwitch narrow(on);
        int& halves = on ? r.narrowHalfPasses : r.wideHalfPasses;
        setPassLog([&halves](const PassRecord& pass) {
            if (pass.format == "RGBAh") ++halves;
        });
        (on ? r.narrow : r.wide) = renderPixels(image, region, WorkingFormat::RGBAh);
    }
    return r;
}

// Intermediates that several readers share, or that are read at random, are stored; in a half
// render they keep half floats, read back a span, a band or a tile at a time. Every kind of
// reader gives the same pixels as from float storage, since the stored values are half anyway.
TEST(NarrowStorage, EveryReaderOfAStoredIntermediateGetsTheSamePixelsFromHalfStorage) {
    Context context({"test", WorkingFormat::RGBAf, "", false});
    const int w = 2100, h = 130;
    const Image source = test::ramp(w, h).compositedOver(test::checker(w, h, 5));
    const Image texture = context.materialize(source, PixelFormat::RGBA16F);
    const Rect frame = texture.extent();
    auto tone = ColorKernel::make("zr_tone_narrow", "i", [](const ColorRow& r) {
        forEachPixel<1>(r, [](float4 p) { return p * p * 1.37f + make4(0.013f, 0, 0, 0); });
    });
    auto sum = ColorKernel::make("zr_sum_narrow", "ii", [](const ColorRow& r) {
        forEachPixel<2>(r, [](float4 a, float4 b) { return a * 0.6f + b * 0.4f; });
    });
    // A general kernel (always stored) reading its input three pixels around.
    auto spread = GeneralKernel::make("zr_spread_narrow", "i", [](const GeneralTile& t) {
        forEachPixel(t, [&](int x, int y) {
            const Sampler& s = t.input(0);
            return (s.at(x - 3, y) + s.at(x + 3, y) + s.at(x, y - 2) + s.at(x, y + 2)) * 0.25f;
        });
    });
    auto toned = [&](const Image& in) { return *tone->apply(in.extent(), {in}); };
    auto mixed = [&](const Image& a, const Image& b) { return *sum->apply(a.extent(), {a, b}); };
    auto spreaded = [&](const Image& in) { return *spread->apply(in.extent(), roiGrownBy(3), {in}); };
    const std::vector<FamilyCase> cases = {
        {"kernel shared by two point readers",
         [&](const Image& t) {
             const Image k = toned(t);
             return mixed(k, toned(k));
         }},
        {"general kernel read by rows", [&](const Image& t) { return toned(spreaded(toned(t))); }},
        {"general kernel read at random by a general kernel", [&](const Image& t) { return spreaded(spreaded(t)); }},
        {"kernel shared by a blur and a point reader",
         [&](const Image& t) {
             const Image k = toned(t);
             return mixed(gaussianBlur(k, 1.5, Border::replicate), k);
         }},
        {"kernel shared by a coarse blur and a maximum",
         [&](const Image& t) {
             const Image k = toned(t);
             return mixed(gaussianBlur(k, 21.0, Border::replicate), morphologyMaximum(k, 4.5, Border::replicate));
         }},
        {"general kernel resampled", [&](const Image& t) { return lanczosScale(spreaded(t), 0.47); }},
        {"general kernel turned and read by a kernel",
         [&](const Image& t) {
             const Affine turn = Affine::translation(-w / 2.0, -h / 2.0)
                                     .concatenated(Affine{0.99, 0.08, -0.08, 0.99, 0, 0})
                                     .concatenated(Affine::translation(w / 2.0 + 0.3, h / 2.0 - 0.2));
             return toned(spreaded(t).clampedToExtent().transformed(turn).cropped(frame));
         }},
        {"general kernel averaged", [&](const Image& t) { return areaAverage(spreaded(t), Rect(10, 10, 900, 100)); }},
    };
    int halfPasses = 0;
    for (const FamilyCase& c : cases) {
        const Image image = c.make(texture);
        const NarrowAndWide r = narrowAndWide(image, PixelRect::fromRect(image.extent()));
        ASSERT_EQ(r.narrow.values.size(), r.wide.values.size()) << c.name;
        EXPECT_EQ(0, std::memcmp(r.narrow.values.data(), r.wide.values.data(), r.narrow.values.size() * 4)) << c.name;
        EXPECT_EQ(0, r.wideHalfPasses) << c.name;
        halfPasses += r.narrowHalfPasses;
    }
    // The switch is not idle: the shared and general intermediates above were stored as half.
    EXPECT_GE(halfPasses, 4);
}

// Blurs read the intermediates they blur, and their own coarse grids, as half floats where they
// lie: rows held as they are are converted in registers, rows at clamped edges or partly outside
// through the sampler's rule. Every sigma (direct, and on grids 2 to 16 times coarser), both
// borders, and regions reaching past the extent give the pixels of float storage; and a half
// render then stores nothing as float. Values include negatives and half subnormals.
TEST(NarrowStorage, BlursReadHalfIntermediatesInPlaceWithTheSamePixels) {
    Context context({"test", WorkingFormat::RGBAf, "", false});
    // Tall enough that the grid twice coarser is a logged pass too.
    const int w = 2100, h = 520;
    const Image texture =
        context.materialize(test::ramp(w, h).compositedOver(test::checker(w, h, 7)), PixelFormat::RGBA16F);
    auto tone = ColorKernel::make("zr_tone_blur_narrow", "i", [](const ColorRow& r) {
        forEachPixel<1>(r, [](float4 p) { return make4(p[0] * p[0] * 1.37f - 0.3f, p[1] * 3e-6f, p[2] + 0.013f, p[3]); });
    });
    const Image toned = *tone->apply(texture.extent(), {texture});
    struct BlurCase {
        double sigma;
        Border border;
    };
    const BlurCase blurs[] = {{1.2, Border::replicate}, {2.6, Border::transparent}, {4.0, Border::replicate},
                              {9.0, Border::transparent}, {23.0, Border::replicate}, {40.0, Border::transparent}};
    const PixelRect regions[] = {PixelRect{-30, -30, w + 60, h + 60}, PixelRect{w - 70, h - 25, 90, 40},
                                 PixelRect{1000, 40, 50, 3}};
    for (const BlurCase& b : blurs) {
        const Image blurred = gaussianBlur(toned, b.sigma, b.border);
        for (const PixelRect& region : regions) {
            SCOPED_TRACE("sigma " + std::to_string(b.sigma) + ", region at " + std::to_string(region.x));
            const NarrowAndWide r = narrowAndWide(blurred, region);
            ASSERT_EQ(r.narrow.values.size(), r.wide.values.size());
            EXPECT_EQ(0, std::memcmp(r.narrow.values.data(), r.wide.values.data(), r.narrow.values.size() * 4));
        }
        // Nothing the blur reads is kept as float.
        NarrowSwitch narrow(true);
        std::vector<std::string> floats;
        setPassLog([&floats](const PassRecord& pass) {
            if (pass.format != "RGBAh" && pass.node.rfind("output", 0) != 0) floats.push_back(pass.node);
        });
        renderPixels(blurred, PixelRect::fromRect(texture.extent()), WorkingFormat::RGBAh);
        EXPECT_TRUE(floats.empty()) << "sigma " << b.sigma << ": " << floats.front() << " stored as float";
    }
}

// Textures read at random by general kernels and resamplings are read where they lie, in their
// own format: every read (whole pixels, bilinear, first channel, a fast interior through
// direct(), rows converted a span at a time) gives the pixels of inputs copied to float first,
// near the edges and inside, through clamps, translations and crops, whatever else reads the
// same texture.
TEST(NarrowStorage, GeneralKernelsReadStoredTexturesInPlaceWithTheSamePixels) {
    Context context({"test", WorkingFormat::RGBAf, "", false});
    const int w = 1100, h = 70;
    auto tone = ColorKernel::make("zr_tone_in_place", "i", [](const ColorRow& r) {
        forEachPixel<1>(r, [](float4 p) { return p * p * 1.37f - make4(0.3f, 0, 0.1f, 0); });
    });
    auto toned = [&](const Image& in) { return *tone->apply(in.extent(), {in}); };
    const Image source = toned(test::ramp(w, h).compositedOver(test::checker(w, h, 5)));
    const Image mask = context.materialize(lanczosScale(source, 0.5), PixelFormat::R16F);
    std::atomic<int> narrowTiles{0};
    auto gather = GeneralKernel::make("zr_gather_in_place", "ii", [&](const GeneralTile& t) {
        const Sampler& s = t.input(0);
        const Sampler& m = t.input(1);
        if (!s.holdsFloats()) ++narrowTiles;
        auto rest = [&](int x, int y) {
            return s.sample(x + 0.25f, y - 1.6f) + make4(s.sampleFirst(x - 1.7f, y + 0.4f), 0, 0, 0) +
                   m.sample(x * 0.5f + 0.1f, y * 0.5f) * 0.5f;
        };
        forEachPixel(
            t, s.direct(), 3, [&](int x, int y) { return load4(s.pixel(x - 2, y + 1)) * 0.3f + rest(x, y); },
            [&](int x, int y) { return s.at(x - 2, y + 1) * 0.3f + rest(x, y); });
    });
    auto rows = GeneralKernel::make("zr_rows_in_place", "i", [&](const GeneralTile& t) {
        const Sampler& s = t.input(0);
        if (!s.holdsFloats()) ++narrowTiles;
        std::vector<float> row(4 * std::size_t(t.rect.width));
        for (int y = t.rect.y; y < t.rect.maxY(); ++y) {
            const PixelRect span{t.rect.x, y, t.rect.width, 1};
            if (s.holdsFloats() || !s.valid().contains(span)) {
                for (int x = t.rect.x; x < t.rect.maxX(); ++x) store4(t.out(y) + 4 * (x - t.rect.x), s.at(x, y));
                continue;
            }
            s.readRow(y, t.rect.x, t.rect.width, row.data());
            std::memcpy(t.out(y), row.data(), row.size() * 4);
        }
    });
    auto sum = ColorKernel::make("zr_sum_in_place", "ii", [](const ColorRow& r) {
        forEachPixel<2>(r, [](float4 a, float4 b) { return a * 0.6f + b * 0.4f; });
    });
    const Rect frame(0, 0, w, h);
    // The mask is read at half the resolution.
    auto roi = [](int input, const Rect& r) {
        return input == 0 ? r.insetBy(-4, -4)
                          : Rect(r.x * 0.5, r.y * 0.5, r.width * 0.5, r.height * 0.5).insetBy(-2, -2);
    };
    auto gathered = [&](const Image& t) { return *gather->apply(frame, roi, {t, mask.clampedToExtent()}); };
    auto mixed = [&](const Image& a, const Image& b) { return *sum->apply(frame, {a, b}); };
    struct Storage {
        const char* what;
        std::function<Image()> make;
        bool inPlace;
    };
    const Storage storages[] = {
        {"R byte", [&] { return context.materialize(source, PixelFormat::R8); }, true},
        {"RGBA half", [&] { return context.materialize(source, PixelFormat::RGBA16F); }, true},
        {"RG half", [&] { return context.materialize(source, PixelFormat::RG16F); }, true},
        {"R half", [&] { return context.materialize(source, PixelFormat::R16F); }, true},
        {"float", [&] { return context.materialize(source, PixelFormat::RGBAf); }, false},
        {"computed", [&] { return toned(context.materialize(source, PixelFormat::RGBA16F)); }, false},
    };
    const std::vector<FamilyCase> readers = {
        {"clamped", [&](const Image& t) { return gathered(t.clampedToExtent()); }},
        {"transparent beyond the edges", [&](const Image& t) { return gathered(t); }},
        {"translated and cropped",
         [&](const Image& t) {
             return gathered(t.translated(3, -2).cropped(Rect(1, 0, w - 9, h - 1)).clampedToExtent());
         }},
        {"rows and a point reader",
         [&](const Image& t) { return mixed(*rows->apply(frame.insetBy(-2, -2), roiGrownBy(0), {t}), toned(t)); }},
        {"also blurred", [&](const Image& t) { return mixed(gathered(t), gaussianBlur(t, 2.0, Border::replicate)); }},
        {"turned",
         [&](const Image& t) {
             const Affine turn = Affine::translation(-w / 2.0, -h / 2.0)
                                     .concatenated(Affine{0.99, 0.08, -0.08, 0.99, 0, 0})
                                     .concatenated(Affine::translation(w / 2.0 + 0.3, h / 2.0 - 0.2));
             return toned(t.clampedToExtent().transformed(turn).cropped(frame));
         }},
        {"enlarged and reduced",
         [&](const Image& t) {
             const Image big = t.clampedToExtent().transformed(Affine::scale(2.31, 1.97)).cropped(frame);
             return mixed(gathered(big), t.transformed(Affine{0.43, 0, 0, 0.5, 7.2, -1.3}));
         }},
        {"also a point reader", [&](const Image& t) { return mixed(gathered(t.clampedToExtent()), toned(t)); }},
    };
    for (const Storage& storage : storages) {
        const Image texture = storage.make();
        for (const FamilyCase& c : readers) {
            const Image image = c.make(texture);
            for (const PixelRect& region : {PixelRect{-5, -5, w + 10, h + 10}, PixelRect{w - 40, h - 17, 45, 20}})
                for (WorkingFormat format : {WorkingFormat::RGBAf, WorkingFormat::RGBAh}) {
                    SCOPED_TRACE(std::string(storage.what) + ", " + c.name + ", region at " + std::to_string(region.x) +
                                 ", working format " + std::to_string(int(format)));
                    test::Pixels narrow, wide;
                    {
                        NarrowSwitch on(true);
                        narrowTiles = 0;
                        narrow = renderPixels(image, region, format);
                        // A blur converts the rows it reads too: the texture it shares stays in place. A
                        // half render reads bytes rounded to half, as they were.
                        const bool halfBytes = format == WorkingFormat::RGBAh && std::string(storage.what) == "R byte";
                        // (A computed input that several read is stored, as half in a half render, and
                        // read in place too.)
                        const bool computed = std::string(storage.what) == "computed";
                        if (c.name != "turned" && c.name != "enlarged and reduced" && !computed) {
                            EXPECT_EQ(narrowTiles > 0, storage.inPlace && !halfBytes)
                                << "read in place";
                        }
                    }
                    {
                        NarrowSwitch off(false);
                        narrowTiles = 0;
                        wide = renderPixels(image, region, format);
                        EXPECT_EQ(narrowTiles, 0);
                    }
                    ASSERT_EQ(narrow.values.size(), wide.values.size());
                    EXPECT_EQ(0, std::memcmp(narrow.values.data(), wide.values.data(), narrow.values.size() * 4));
                }
        }
    }
}

// A float render keeps float intermediates: its values are not rounded.
TEST(NarrowStorage, AFloatRenderStoresNoHalfIntermediate) {
    const Image texture = test::ramp(1200, 300);
    auto spread = GeneralKernel::make("zr_spread_float", "i", [](const GeneralTile& t) {
        forEachPixel(t, [&](int x, int y) { return t.input(0).at(x + 1, y) * 1.0001f; });
    });
    const Image image = *spread->apply(texture.extent(), roiGrownBy(1), {texture});
    NarrowSwitch on(true);
    int halves = 0;
    setPassLog([&halves](const PassRecord& pass) {
        if (pass.format == "RGBAh") ++halves;
    });
    const test::Pixels pixels = renderPixels(gaussianBlur(image, 2.0, Border::replicate),
                                             PixelRect::fromRect(texture.extent()), WorkingFormat::RGBAf);
    EXPECT_EQ(0, halves);
    ASSERT_FALSE(pixels.values.empty());
}

// A half render's stored root that covers the region as it is keeps its pixels in a half RGBA
// texture directly, without an output pass; anything else (a shifted or larger region, other
// formats) goes through the output pass. Either way the texture holds what the output pass of a
// float-stored render writes, rows in place (the image is not symmetric top to bottom).
TEST(NarrowStorage, AHalfRootKeptInTheTextureGivesTheOutputPassPixels) {
    Context context({"test", WorkingFormat::RGBAh, "", false});
    // Large enough for the pass log, which counts the output passes.
    const int w = 1300, h = 240;
    const Image source = test::ramp(w, h).compositedOver(test::checker(w, h, 5)).translated(-31, 17);
    auto lap = GeneralKernel::make("zr_lap_in_texture", "i", [](const GeneralTile& t) {
        const Sampler& s = t.input(0);
        forEachPixel(t, [&](int x, int y) {
            return s.at(x + 2, y) + s.at(x, y + 1) * 2.0f - s.at(x - 1, y - 2) * 1.3f + make4(0.001f * x, 0, 0, 0);
        });
    });
    const Rect frame = source.extent();
    const Image root = *lap->apply(frame, roiGrownBy(2), {gaussianBlur(source, 2.2, Border::replicate)});
    struct Case {
        const char* what;
        Image image;
        PixelFormat format;
        bool inTexture;
    };
    const std::vector<Case> cases = {
        {"whole RGBA half", root, PixelFormat::RGBA16F, true},
        {"cropped RGBA half", root.cropped(Rect(frame.x + 40, frame.y + 9, 1231, 215)), PixelFormat::RGBA16F, true},
        {"shifted", root.translated(3, -2), PixelFormat::RGBA16F, false},
        {"beyond the edges", root.clampedToExtent().cropped(frame.insetBy(-5, -3)), PixelFormat::RGBA16F, false},
        {"two channels", root, PixelFormat::RG16F, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Pixels kept[2];
        int outputPasses[2] = {0, 0};
        for (bool narrow : {true, false}) {
            NarrowSwitch on(narrow);
            int& outputs = outputPasses[narrow ? 0 : 1];
            setPassLog([&outputs](const PassRecord& pass) {
                if (pass.node.rfind("output ", 0) == 0) ++outputs;
            });
            const Image texture = context.materialize(c.image, c.format);
            setPassLog({});
            kept[narrow ? 0 : 1] = test::renderPixels(texture, PixelRect::fromRect(texture.extent()));
        }
        ASSERT_EQ(kept[0].rect, kept[1].rect);
        ASSERT_EQ(kept[0].values.size(), kept[1].values.size());
        EXPECT_EQ(0, std::memcmp(kept[0].values.data(), kept[1].values.data(), kept[0].values.size() * sizeof(float)));
        EXPECT_EQ(c.inTexture ? 0 : 1, outputPasses[0]);
        EXPECT_EQ(1, outputPasses[1]);
    }
}

// A constant read at random is read from one row for every row it covers: each reader still
// sees the colour inside the image's window and transparent beyond it, clamped or not; random
// readers of a half render get it rounded to half, as from a stored copy, and rows readers as
// they would stream it.
TEST(ConstantInputs, ReadersAtRandomAndByRowsSeeTheColourInsideItsWindowOnly) {
    const float4 colour = make4(0.1f, 0.7f, 0.3f, 0.9f);
    const Rect window(6, 4, 20, 9);
    const PixelRect region{0, 0, 40, 20};
    auto gather = GeneralKernel::make("zr_constant_gather", "ii", [](const GeneralTile& t) {
        forEachPixel(t, [&](int x, int y) {
            return t.input(0).at(x - 3, y + 2) + t.input(1).sample(x + 0.5f, y - 1.5f) * 2.0f;
        });
    });
    auto pass = ColorKernel::make("zr_constant_pass", "ii", [](const ColorRow& r) {
        forEachPixel<2>(r, [](float4 gathered, float4 own) { return gathered + own * 4.0f; });
    });
    struct Case {
        const char* what;
        Image image;
        bool clamped;
    };
    const Image cropped = Image::constant(colour).cropped(window);
    const std::vector<Case> cases = {{"cropped", cropped, false},
                                     {"cropped and clamped", cropped.clampedToExtent(), true},
                                     {"cropped and moved", cropped.translated(5, -2), false}};
    for (const Case& c : cases)
        for (const WorkingFormat format : {WorkingFormat::RGBAf, WorkingFormat::RGBAh}) {
            SCOPED_TRACE(std::string(c.what) + (format == WorkingFormat::RGBAh ? ", half" : ", float"));
            const Rect frame = region.toRect();
            const Image gathered = *gather->apply(frame, roiGrownBy(4), {c.image, c.image});
            const test::Pixels out = test::renderPixels(*pass->apply(frame, {gathered, c.image}), region, format);
            const PixelRect inside =
                c.clamped ? region.grownBy(10, 10) : PixelRect::fromRect(c.image.extent());
            // What a half render keeps of a stored value.
            auto kept = [&](float4 v) {
                if (format == WorkingFormat::RGBAh)
                    for (int k = 0; k < 4; ++k) v[k] = halfToFloat(floatToHalf(v[k]));
                return v;
            };
            const float4 stored = kept(colour);
            auto read = [&](int x, int y, float4 value) { return inside.contains(x, y) ? value : make4(0, 0, 0, 0); };
            for (int y = region.y; y < region.maxY(); ++y)
                for (int x = region.x; x < region.maxX(); ++x) {
                    // The sample lies on pixel (x, y - 2)'s centre: it is that pixel.
                    const float4 want =
                        kept(read(x - 3, y + 2, stored) + read(x, y - 2, stored) * 2.0f) + read(x, y, colour) * 4.0f;
                    const float4 got = out.at(x, y);
                    for (int k = 0; k < 4; ++k) ASSERT_EQ(got[k], want[k]) << "at " << x << "," << y << " channel " << k;
                }
        }
}

// A gather over a wide reach of a texture it reads in place is computed in tiles as tall as
// the threads allow rather than in full-width bands of few rows: every pixel once, and the
// pixels the bands give.
TEST(TileFusion, AWideGatherOfATextureReadInPlaceComputesEveryPixelOnceAsInBands) {
    Context context({"test", WorkingFormat::RGBAf, "", false});
    const int w = 2100, h = 300;
    const Image texture =
        context.materialize(test::ramp(w, h).compositedOver(test::checker(w, h, 7)), PixelFormat::RGBA16F);
    std::mutex lock;
    std::vector<PixelRect> tiles;
    auto gather = GeneralKernel::make("zr_wide_gather", "ii", [&](const GeneralTile& t) {
        {
            const std::lock_guard<std::mutex> hold(lock);
            tiles.push_back(t.rect);
        }
        const Sampler& s = t.input(0);
        const Sampler& spots = t.input(1);
        forEachPixel(t, [&](int x, int y) {
            return s.sample(x + 40.5f, y - 39.25f) * 0.5f + s.at(x - 40, y + 40) * 0.25f +
                   make4(s.sampleFirst(x + 0.5f, y + 40.5f), 0, 0, 0) + spots.at(x, y);
        });
    });
    const Rect frame(0, 0, w, h);
    const PixelRect region{0, 0, w, h};
    const Image spots = Image::constant(0.25f, 0, 0, 1).cropped(Rect(100, 50, 600, 100));
    const Image image = *gather->apply(frame, roiGrownBy(42), {texture.clampedToExtent(), spots});
    for (const WorkingFormat format : {WorkingFormat::RGBAf, WorkingFormat::RGBAh}) {
        SCOPED_TRACE(format == WorkingFormat::RGBAh ? "half" : "float");
        tiles.clear();
        test::Pixels fused, banded;
        {
            FusionSwitch on(true);
            fused = renderPixels(image, region, format);
        }
        std::vector<int> computed(std::size_t(w) * h, 0);
        for (const PixelRect& t : tiles)
            for (int y = t.y; y < t.maxY(); ++y)
                for (int x = t.x; x < t.maxX(); ++x) ++computed[std::size_t(y) * w + std::size_t(x)];
        EXPECT_TRUE(std::all_of(computed.begin(), computed.end(), [](int n) { return n == 1; }));
        {
            FusionSwitch off(false);
            banded = renderPixels(image, region, format);
        }
        ASSERT_EQ(fused.values.size(), banded.values.size());
        EXPECT_EQ(std::memcmp(fused.values.data(), banded.values.data(), fused.values.size() * sizeof(float)), 0);
    }
}

// An input read at random is computed inside its reader's tiles only while what the tiles compute
// again over their overlap costs less than storing it once and reading it back: a point kernel
// is cheap to recompute however far round the tiles read, a short blur chain only with a narrow
// reach; storing float pixels costs twice what half pixels do. Computed in tiles, the pixels are
// those of the input stored.
TEST(TileFusion, AnInputIsComputedInTilesOnlyWhileRecomputingCostsLessThanStoring) {
    Context context({"test", WorkingFormat::RGBAf, "", false});
    // One tile across and tall enough that the tile height the reach asks for leaves a tile for
    // every thread of up to 16.
    const int w = 1024, h = 4096;
    const Image texture =
        context.materialize(test::ramp(w, h).compositedOver(test::checker(w, h, 7)), PixelFormat::RGBA16F);
    auto tone = ColorKernel::make("zr_tone_cost", "i", [](const ColorRow& r) {
        forEachPixel<1>(r, [](float4 p) { return p * p * 1.37f + make4(0.013f, 0, 0, 0); });
    });
    struct Case {
        const char* upstream;
        int reach;
        WorkingFormat format;
        bool stored;
    };
    const Case cases[] = {
        {"zr_tone_cost", 1, WorkingFormat::RGBAh, false},
        {"zr_tone_cost", 24, WorkingFormat::RGBAh, false},
        {"gaussian blur (rows)", 1, WorkingFormat::RGBAh, false},
        {"gaussian blur (rows)", 24, WorkingFormat::RGBAh, true},
        {"gaussian blur (rows)", 24, WorkingFormat::RGBAf, false},
    };
    for (const Case& c : cases) {
        const bool blur = std::string(c.upstream) != "zr_tone_cost";
        SCOPED_TRACE(std::string(c.upstream) + ", reach " + std::to_string(c.reach) +
                     (c.format == WorkingFormat::RGBAh ? ", half" : ", float"));
        // 21 taps each way, blurred directly (no coarser grid).
        const Image upstream =
            blur ? gaussianBlur(texture, 2.7, Border::transparent) : *tone->apply(texture.extent(), {texture});
        const int d = c.reach;
        auto gather = GeneralKernel::make("zr_reach_cost", "i", [d](const GeneralTile& t) {
            const Sampler& s = t.input(0);
            forEachPixel(t, [&](int x, int y) { return (s.at(x - d, y + d) + s.at(x + d, y - d)) * 0.5f; });
        });
        const Image image = *gather->apply(texture.extent(), roiGrownBy(d), {upstream});
        const PixelRect region = PixelRect::fromRect(texture.extent());
        std::vector<std::string> passes;
        setPassLog([&passes](const PassRecord& pass) { passes.push_back(pass.node); });
        test::Pixels fused, stored;
        {
            FusionSwitch on(true);
            fused = renderPixels(image, region, c.format);
        }
        setPassLog({});
        EXPECT_EQ(c.stored, std::find(passes.begin(), passes.end(), c.upstream) != passes.end());
        if (c.stored) continue;  // no pixel of it computed in tiles
        {
            FusionSwitch off(false);
            stored = renderPixels(image, region, c.format);
        }
        ASSERT_EQ(fused.values.size(), stored.values.size());
        EXPECT_EQ(0, std::memcmp(fused.values.data(), stored.values.data(), fused.values.size() * sizeof(float)));
    }
}

}  // namespace
}  // namespace zr::imaging
