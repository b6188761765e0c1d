#include "TestImages.h"

#include "platform/imaging/Errors.h"
#include "platform/imaging/Filters.h"
#include "platform/imaging/Kernel.h"
#include "platform/imaging/PixelFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <set>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace zr::imaging {
namespace {

using test::renderPixels;

// A colour kernel that passes its input through and notes every pixel it computes.
struct Recorder {
    std::mutex mutex;
    std::multiset<std::pair<int, int>> pixels;  // (x, y) once per evaluation
    std::shared_ptr<const ColorKernel> kernel;
    Recorder() {
        kernel = ColorKernel::make("zr_record", "i", [this](const ColorRow& row) {
            std::memcpy(row.out, row.in(0), std::size_t(row.width) * 16);
            std::lock_guard lock(mutex);
            for (int i = 0; i < row.width; ++i) pixels.insert({row.x + i, row.y});
        });
    }
    Image apply(const Image& image) { return *kernel->apply(image.extent(), {image}); }
    std::set<int> rows() {
        std::set<int> r;
        for (auto& p : pixels) r.insert(p.second);
        return r;
    }
};

auto neighbourSum = GeneralKernel::make("zr_neighbours", "i", [](const GeneralTile& t) {
    forEachPixel(t, [&](int x, int y) {
        const Sampler& s = t.input(0);
        return s.at(x - 1, y) + s.at(x + 1, y) * 2.0f + s.at(x, y + 2) * 0.5f - s.at(x, y - 1);
    });
});

Image neighbours(const Image& image) {
    return *neighbourSum->apply(image.extent().insetBy(-1, -2), [](int, const Rect& r) { return r.insetBy(-1, -2); },
                                {image});
}

TEST(RenderTest, BandRenderReadsOnlyTheRowsItNeeds) {
    Recorder rec;
    const Image source = rec.apply(test::ramp(100, 100));
    const Image blurred = gaussianBlur(source, 2.0);  // reaches 7 rows
    renderPixels(blurred, PixelRect{0, 40, 100, 10});
    const std::set<int> rows = rec.rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(*rows.begin(), 33);
    EXPECT_EQ(*rows.rbegin(), 56);
    EXPECT_EQ(rows.size(), 24u);
    for (auto& p : rec.pixels) EXPECT_TRUE(p.first >= 0 && p.first < 100);
}

TEST(RenderTest, ClampedSourceIsReadOnlyAtItsEdge) {
    Recorder rec;
    const Image source = rec.apply(test::ramp(20, 20)).clampedToExtent();
    const auto p = renderPixels(source, PixelRect{25, 30, 5, 5});  // beyond the top right corner
    EXPECT_FALSE(rec.pixels.empty());
    for (auto& px : rec.pixels) EXPECT_EQ(px, std::make_pair(19, 19));
    EXPECT_FLOAT_EQ(p.at(27, 31)[0], 19.0f / 20.0f);
}

TEST(RenderTest, StoredNodeIsEvaluatedOnceForAllItsConsumers) {
    Recorder rec;
    const Image shared = rec.apply(test::ramp(30, 30));
    // Two neighbourhood readers with different reach, and a point reader.
    const Image a = neighbours(shared);
    const Image b = gaussianBlur(shared, 1.0);
    auto add = ColorKernel::make("zr_add3", "iii", [](const ColorRow& r) {
        forEachPixel<3>(r, [](float4 x, float4 y, float4 z) { return x + y + z; });
    });
    const Image sum = *add->apply(shared.extent(), {a, b, shared});
    renderPixels(sum, PixelRect{5, 5, 10, 10});
    std::set<std::pair<int, int>> unique(rec.pixels.begin(), rec.pixels.end());
    EXPECT_EQ(unique.size(), rec.pixels.size()) << "no pixel computed twice";
    // The union of what the three consumers need: the blur reaches 4, the neighbours 1 and 2.
    EXPECT_EQ(*std::min_element(unique.begin(), unique.end()), std::make_pair(1, 1));
}

TEST(RenderTest, TiledRenderEqualsWholeRenderBitForBit) {
    auto tone = ColorKernel::make("zr_tone_test", "i1", [](const ColorRow& r) {
        const float k = r.scalar(0);
        forEachPixel<1>(r, [k](float4 p) { return p * p * k + make4(0.01f, 0, 0, 0); });
    });
    const Image base = test::ramp(70, 50).compositedOver(test::checker(70, 50, 3));
    const Image toned = *tone->apply(base.extent(), {base, 1.5f});
    const Image wide = gaussianBlur(toned.clampedToExtent(), 17.0).cropped(base.extent());  // coarse path
    const Image fine = gaussianBlur(toned, 1.7);
    const Image turned = fine.transformed(Affine::translation(-35, -25)
                                              .concatenated(Affine{0.9, 0.3, -0.3, 0.9, 0, 0})
                                              .concatenated(Affine::translation(35.3, 25.1)));
    const Image grown = morphologyMaximum(neighbours(turned), 2.5);
    const Image scaled = lanczosScale(wide.compositedOver(grown), 0.61, 1.1);
    const Image small = morphologyMinimum(scaled.clampedToExtent(), 1.2).cropped(Rect(-3, -3, 60, 45));
    const Image noisy = small.compositedOver(randomNoise(3).cropped(Rect(-3, -3, 60, 45)));
    const Image mean = areaAverage(noisy, Rect(0, 0, 20, 20)).clampedToExtent().cropped(Rect(-3, -3, 60, 45));
    const Image graph = *tone->apply(Rect(-3, -3, 60, 45), {noisy.compositedOver(mean), 0.5f});

    for (WorkingFormat format : {WorkingFormat::RGBAf, WorkingFormat::RGBAh}) {
        const PixelRect all{-3, -3, 60, 45};
        const auto whole = renderPixels(graph, all, format);
        test::Pixels tiled;
        tiled.rect = all;
        tiled.values.resize(whole.values.size());
        for (int ty = all.y; ty < all.maxY(); ty += 7) {
            for (int tx = all.x; tx < all.maxX(); tx += 11) {
                const PixelRect tile = PixelRect{tx, ty, 11, 7}.intersected(all);
                const auto part = renderPixels(graph, tile, format);
                for (int y = tile.y; y < tile.maxY(); ++y)
                    std::memcpy(&tiled.values[4 * (std::size_t(y - all.y) * all.width + (tile.x - all.x))],
                                &part.values[4 * std::size_t(y - tile.y) * tile.width], std::size_t(tile.width) * 16);
            }
        }
        EXPECT_EQ(0, std::memcmp(whole.values.data(), tiled.values.data(), whole.values.size() * 4))
            << "working format " << int(format);
    }
}

// Morphology rendered straight to the output computes a band of rows at once; each row must be
// what a render of that row alone gives, in every destination format, beside and beyond its
// extent, through a crop and through a clamp (which renders row by row). Other neighbourhood
// passes, which go row by row, are held to the same.
TEST(RenderTest, ANeighbourhoodPassAsTheOutputGivesInBandsTheRowsItGivesAlone) {
    const int w = 1100, h = 70;  // wider than a span, taller than a band
    const Context context({"test", WorkingFormat::RGBAf, "", false});
    // Every channel varies along both axes, so a row out of place shows.
    const Image base = test::makeImage(w, h, [](int x, int y) {
        return make4(float((x * 7 + y * 13) % 17) / 16.0f, float((x * y) % 11) / 10.0f, float((x + 3 * y) % 5) / 4.0f,
                     1.0f);
    });
    const Image mask = context.materialize(base, PixelFormat::R16F);
    const Image pair = context.materialize(base, PixelFormat::RG16F);
    const Rect frame = base.extent();
    const std::vector<std::pair<const char*, Image>> outputs = {
        {"disc maximum of a channel", morphologyMaximumOfChannel(mask, 0, 2.5)},
        {"disc minimum, transparent border", morphologyMinimum(base, 3.2)},
        {"general kernel", neighbours(base)},
        {"narrow blur", gaussianBlur(pair, 1.6)},
        {"cropped", morphologyMaximum(base, 2.0).cropped(Rect(5.0, 3.0, w - 20.0, h - 9.0))},
        {"clamped", morphologyMaximum(base, 2.0).cropped(frame).clampedToExtent()},
    };
    for (const auto& [name, image] : outputs)
        for (const PixelFormat format : {PixelFormat::RGBAf, PixelFormat::RGBA8, PixelFormat::R16F})
            for (const PixelRect region : {PixelRect{0, 0, w, h}, PixelRect{-9, -7, w + 18, h + 14}}) {
                SCOPED_TRACE(testing::Message() << name << ", format " << int(format) << ", region at " << region.x);
                const std::size_t rowBytes = bytesPerPixel(format) * std::size_t(region.width);
                std::vector<unsigned char> whole(rowBytes * std::size_t(region.height), 0xA5);
                context.render(image, region,
                               Destination::bitmap(whole.data(), rowBytes, region.width, region.height, format));
                std::vector<unsigned char> row(rowBytes);
                for (int y = region.y; y < region.maxY(); ++y) {
                    std::fill(row.begin(), row.end(), 0x5A);
                    context.render(image, PixelRect{region.x, y, region.width, 1},
                                   Destination::bitmap(row.data(), rowBytes, region.width, 1, format));
                    // Destination rows run top first.
                    const std::size_t at = rowBytes * std::size_t(region.maxY() - 1 - y);
                    ASSERT_EQ(0, std::memcmp(whole.data() + at, row.data(), rowBytes)) << "row " << y;
                }
            }
}

// Half textures and one-reader kernels read by neighbourhood passes are computed tile by tile
// inside their reader instead of being stored whole; the pixels must be those of the stored
// path. The reference reads the same values from float bitmaps, which are never tiled. The image
// is wider than a tile and taller than a band, so tiles meet inside it.
TEST(RenderTest, InputsComputedPerTileEqualStoredInputs) {
    Context context({"test", WorkingFormat::RGBAf, "", false});
    const Image source = test::ramp(2100, 90).compositedOver(test::checker(2100, 90, 5));
    const Image texture = context.materialize(source, PixelFormat::RGBA16F);  // its values are whole halves
    const Image texturePlain = context.materialize(texture, PixelFormat::RGBAf);
    auto tone = ColorKernel::make("zr_tone_tiles", "i", [](const ColorRow& r) {
        forEachPixel<1>(r, [](float4 p) { return p * p * 1.37f + make4(0.013f, 0, 0, 0); });
    });
    // Readers that are stored themselves (a general kernel, a pass read twice); a reader computed
    // row by row inside its own consumer reads a stored input instead.
    auto sum = ColorKernel::make("zr_sum_tiles", "iiii", [](const ColorRow& r) {
        forEachPixel<4>(r,
                        [](float4 a, float4 b, float4 c, float4 d) { return a + b * 0.5f + c * 0.25f - d * 0.125f; });
    });
    auto readers = [&](const Image& in, const Image& chained) {
        const Image grown = morphologyMaximum(in.clampedToExtent(), 4.5).cropped(in.extent());
        const Image near = neighbours(in.translated(3, -2));
        return *sum->apply(Rect(-6, -6, 2112, 102), {grown, near, neighbours(chained), grown});
    };
    for (WorkingFormat format : {WorkingFormat::RGBAf, WorkingFormat::RGBAh}) {
        // The stored path keeps the chained kernel's output at the working precision.
        const Image chained = *tone->apply(texture.extent(), {texture});
        const Image chainedStored = context.materialize(
            Context({"half", format, "", false})
                .materialize(chained, format == WorkingFormat::RGBAh ? PixelFormat::RGBA16F : PixelFormat::RGBAf),
            PixelFormat::RGBAf);
        const PixelRect all{-6, -6, 2112, 102};
        const auto tiled = renderPixels(readers(texture, chained), all, format);
        const auto stored = renderPixels(readers(texturePlain, chainedStored), all, format);
        EXPECT_EQ(0, std::memcmp(tiled.values.data(), stored.values.data(), tiled.values.size() * 4))
            << "working format " << int(format);
    }
}

TEST(RenderTest, IntermediatesAreFreedAfterTheirLastReader) {
    // A chain of stored stages: while the third runs, the first is gone.
    std::atomic<std::size_t> seenInThird{0};
    auto stage = [](std::function<void()> probe) {
        return GeneralKernel::make("zr_stage", "i", [probe](const GeneralTile& t) {
            if (probe) probe();
            forEachPixel(t, [&](int x, int y) { return t.input(0).at(x, y) + 1.0f; });
        });
    };
    auto k1 = stage({}), k2 = stage({});
    auto k3 = stage([&] { seenInThird = std::max<std::size_t>(seenInThird, bytesAllocated()); });
    const Image src = test::constant(1, 1, 1, 1).cropped(Rect(0, 0, 64, 64));
    auto roi = [](int, const Rect& r) { return r; };
    const Image s1 = *k1->apply(src.extent(), roi, {src});
    const Image s2 = *k2->apply(src.extent(), roi, {s1});
    const Image s3 = *k3->apply(src.extent(), roi, {s2});
    const std::size_t before = bytesAllocated();
    const auto p = renderPixels(s3, PixelRect{0, 0, 64, 64});
    EXPECT_FLOAT_EQ(p.at(10, 10)[0], 4.0f);
    const std::size_t buffer = 64 * 64 * 16;
    EXPECT_EQ(seenInThird.load(), before + 2 * buffer) << "the second stage's buffer and the third's";
    EXPECT_EQ(bytesAllocated(), before);
}

TEST(RenderTest, SeveralThreadsRenderAtOnce) {
    std::vector<Image> images;
    for (int i = 0; i < 4; ++i)
        images.push_back(morphologyMaximum(gaussianBlur(test::ramp(80 + i, 60), 1.0 + 5 * i), 1.5));
    std::vector<test::Pixels> expected;
    for (const Image& im : images) expected.push_back(renderPixels(im, PixelRect{0, 0, 80, 60}));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                const int i = (t + round) % 4;
                const auto got = renderPixels(images[i], PixelRect{0, 0, 80, 60});
                if (std::memcmp(got.values.data(), expected[i].values.data(), got.values.size() * 4) != 0) ++mismatches;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Branches of one render that read nothing of one another: each a stored stage (read at random
// by the sum), noted while it computes.
struct Branches {
    std::mutex mutex;
    std::vector<std::tuple<int, double, double>> spans;  // (branch, start, end) of every tile
    std::atomic<int> failing{-1};                        // the branch that throws, if any

    static double now() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    Image branch(const Image& source, int index, std::chrono::milliseconds pause) {
        auto kernel = GeneralKernel::make("zr_branch", "i", [this, index, pause](const GeneralTile& t) {
            const double start = now();
            if (failing == index) throw std::runtime_error("branch failed");
            std::this_thread::sleep_for(pause);
            forEachPixel(t, [&](int x, int y) { return t.input(0).at(x, y) * float(index + 1); });
            std::lock_guard lock(mutex);
            spans.emplace_back(index, start, now());
        });
        return *kernel->apply(source.extent(), [](int, const Rect& r) { return r; }, {source});
    }
    bool overlapped() {
        for (const auto& [i, a0, a1] : spans)
            for (const auto& [j, b0, b1] : spans)
                if (i != j && a0 < b1 && b0 < a1) return true;
        return false;
    }
};

Image sumOf(const std::vector<Image>& images) {
    auto add = ColorKernel::make(
        "zr_add_pair", "ii", [](const ColorRow& r) { forEachPixel<2>(r, [](float4 x, float4 y) { return x + y; }); });
    Image sum = images.front();
    for (std::size_t i = 1; i < images.size(); ++i) sum = *add->apply(sum.extent(), {sum, images[i]});
    return sum;
}

TEST(RenderTest, BranchesOnSmallGridsRunBesideOneAnotherAndLargeOnesAlone) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core";
    struct Case {
        int side;
        std::chrono::milliseconds pause;
        bool beside;
    };
    // 64 × 64 floats are 64 KB a stage; 1100 × 1000 are 17.6 MB, past what runs beside others.
    for (const Case& c :
         {Case{64, std::chrono::milliseconds(40), true}, Case{1100, std::chrono::milliseconds(0), false}}) {
        Branches noted;
        const Image source = test::ramp(c.side, c.side);
        std::vector<Image> branches;
        for (int i = 0; i < 4; ++i) branches.push_back(noted.branch(source, i, c.pause));
        const PixelRect all{0, 0, c.side, c.side};
        const auto together = renderPixels(sumOf(branches), all);
        EXPECT_EQ(noted.overlapped(), c.beside) << "side " << c.side;
        // The same sum of branches stored one at a time.
        std::vector<Image> stored;
        Context context({"test", WorkingFormat::RGBAf, "", false});
        for (const Image& b : branches) stored.push_back(context.materialize(b, PixelFormat::RGBAf));
        const auto alone = renderPixels(sumOf(stored), all);
        EXPECT_EQ(0, std::memcmp(together.values.data(), alone.values.data(), alone.values.size() * 4))
            << "side " << c.side;
    }
}

TEST(RenderTest, AFailingBranchFailsTheRenderAndFreesWhatTheOthersHeld) {
    Branches noted;
    const Image source = test::ramp(64, 64);
    std::vector<Image> branches;
    for (int i = 0; i < 6; ++i) branches.push_back(noted.branch(source, i, std::chrono::milliseconds(5)));
    const Image sum = sumOf(branches);
    const std::size_t before = bytesAllocated();
    for (int failing : {0, 3, 5}) {
        noted.failing = failing;
        EXPECT_THROW(renderPixels(sum, PixelRect{0, 0, 64, 64}), std::runtime_error) << "branch " << failing;
        EXPECT_EQ(bytesAllocated(), before) << "branch " << failing;
    }
    noted.failing = -1;
    EXPECT_FLOAT_EQ(renderPixels(sum, PixelRect{0, 0, 64, 64}).at(32, 0)[0], 21.0f * 32 / 64);
}

TEST(RenderTest, ASmallReductionSharesOutItsBandsWithoutComputingItsStreamedInputMuchAgain) {
    // Reductions by 8 of a streamed source onto small grids: bands short enough for every
    // worker would read 14 rows past each band, computed again for the next.
    for (const int side : {2048, 1200}) {
        std::atomic<long> computed{0};
        auto counted = ColorKernel::make("zr_counted", "i", [&](const ColorRow& row) {
            std::memcpy(row.out, row.in(0), std::size_t(row.width) * 16);
            computed += row.width;
        });
        const Image source = *counted->apply(Rect(0, 0, side, side * 2 / 3), {test::ramp(side, side * 2 / 3)});
        const Image blurred = gaussianBlur(source, 20.0);
        renderPixels(blurred, PixelRect{0, 0, side, side * 2 / 3});
        const double area = double(side) * (side * 2 / 3);
        EXPECT_LT(double(computed.load()), 1.1 * area) << "side " << side;
    }
}

TEST(RenderTest, RefusesRegionsItCannotRender) {
    Context context({"test", WorkingFormat::RGBAf, "", false});
    std::vector<float> memory(16 * 4);
    const Image image = test::ramp(4, 4);
    EXPECT_THROW(context.render(image, Rect::null(), PixelFormat::RGBAf, 64, memory.data()), RenderError);
    EXPECT_THROW(context.render(image, Rect::infinite(), PixelFormat::RGBAf, 64, memory.data()), RenderError);
    EXPECT_THROW(
        context.render(image, PixelRect{0, 0, 5, 4}, Destination::bitmap(memory.data(), 64, 4, 4, PixelFormat::RGBAf)),
        RenderError);
    EXPECT_THROW(context.render(image, Rect(0, 0, 4, 4), PixelFormat::RGBAf, 32, memory.data()), RenderError);
    EXPECT_THROW(context.materialize(test::constant(1, 1, 1, 1), PixelFormat::RGBAf), RenderError);
    EXPECT_THROW(context.materialize(Image(), PixelFormat::RGBAf), RenderError);
    EXPECT_TRUE(
        context
            .startRender(image, PixelRect{0, 0, 5, 4}, Destination::bitmap(memory.data(), 64, 4, 4, PixelFormat::RGBAf))
            .failed());
}

TEST(RenderTest, MemoryThatCannotBeHadIsAnAllocationError) {
    Context context({"test", WorkingFormat::RGBAf, "", false});
    const Image huge = test::constant(1, 0, 0, 1).cropped(Rect(0, 0, 1 << 27, 1 << 27));
    EXPECT_THROW(context.materialize(huge, PixelFormat::RGBAf), AllocationError);
    // Intermediates too: a stored stage of a huge region, read through a small window.
    const Image blurred = gaussianBlur(huge, 1.0).cropped(Rect(0, 0, 1 << 27, 1 << 27));
    std::vector<float> row(4);
    const auto big = morphologyMaximum(blurred, 1);
    try {
        context.render(areaAverage(big, Rect(0, 0, 1 << 26, 1 << 26)), Rect(0, 0, 1, 1), PixelFormat::RGBAf, 16,
                       row.data());
        ADD_FAILURE() << "no error";
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace
}  // namespace zr::imaging
