// The look pass on a 6000 × 4000 float RGBA image, as a throughput ratio against a parallel
// memcpy of the bytes the pass reads and writes, measured in the same run. The pass has several
// inputs (the photograph, the table, the skin mask), so its budget is a quarter. With
// protection it reads the photograph and a mask of the same size and writes the result (3
// images); without, it reads and writes one image each (2 images). The table is too small to count.
#include "engine/DavurodEngine.h"
#include "engine/routes/OptionalKernelCache.h"
#include "looks/BuiltInLook.h"
#include "looks/ColorLUT.h"
#include "looks/LookRender.h"
#include "looks/LookTableGenerator.h"
#include "looks/LookTextureCache.h"
#include "platform/imaging/Context.h"
#include "support/TestKernelSource.h"

#include "BenchMain.h"
#include "BestOfRuns.h"

#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace zr;
using imaging::Image;
using zr::bench::figures;
using zr::bench::timed;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr std::size_t kPixels = std::size_t(kWidth) * kHeight;
constexpr std::size_t kImageBytes = kPixels * 16;

// A smooth colour field with fine variation, every value inside the table's range.
std::vector<float> photograph() {
    std::vector<float> v(kPixels * 4);
    tbb::parallel_for(0, kHeight, [&](int y) {
        for (int x = 0; x < kWidth; ++x) {
            float* p = &v[4 * (std::size_t(y) * kWidth + x)];
            p[0] = 0.05f + 0.8f * float(x) / kWidth + 0.02f * float((x * 7 + y * 3) % 11) / 11;
            p[1] = 0.1f + 0.6f * float(y) / kHeight;
            p[2] = 0.3f + 0.3f * std::sin(float(x + y) * 0.001f);
            p[3] = 1.0f;
        }
    });
    return v;
}

// Skin in a large ellipse, soft at its edge.
std::vector<float> mask() {
    std::vector<float> v(kPixels * 4);
    tbb::parallel_for(0, kHeight, [&](int y) {
        for (int x = 0; x < kWidth; ++x) {
            const float d =
                std::hypot((x - kWidth * 0.5f) / (kWidth * 0.25f), (y - kHeight * 0.5f) / (kHeight * 0.35f));
            const float m = std::clamp((1.1f - d) / 0.2f, 0.0f, 1.0f);
            float* p = &v[4 * (std::size_t(y) * kWidth + x)];
            p[0] = p[1] = p[2] = m;
            p[3] = 1.0f;
        }
    });
    return v;
}

struct Setup {
    std::shared_ptr<engine::DavurodEngine> engine =
        std::make_shared<engine::DavurodEngine>(engine::test::makeTestKernelSource({}, engine::test::builtInBodies()));
    imaging::Context context{{"bench", imaging::WorkingFormat::RGBAf, "", false}};
    Image source = Image::fromRGBAf(photograph(), kWidth, kHeight);
    Image skin = Image::fromRGBAf(mask(), kWidth, kHeight);
    std::shared_ptr<const looks::ColorLUT> table = looks::ColorLUT::make(
        looks::builtInTableSize, looks::LUTSpace::sRGB,
        looks::generateLookTable(looks::BuiltInLook::find("builtin.warm.1")->recipe, looks::builtInTableSize), false);
    looks::LookSettings look = [] {
        looks::LookSettings s;
        s.id = "builtin.warm.1";
        s.amount = 0.8;
        return s;
    }();
    std::vector<float> out = std::vector<float>(kPixels * 4);
    engine::OptionalKernelCache kernels;
    std::shared_ptr<looks::LookTextureCache> textures = looks::LookTextureCache::make(4);

    looks::LookRenderCaches caches() { return {kernels, *textures}; }

    void render(const Image& image) {
        context.render(image, imaging::Rect(0, 0, kWidth, kHeight), imaging::PixelFormat::RGBAf,
                       std::size_t(kWidth) * 16, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    // As export renders: bands of rows, top first (rows of `out` from the top).
    void renderBands(const Image& image, int rows) {
        for (int top = 0; top < kHeight; top += rows) {
            const int h = std::min(rows, kHeight - top);
            context.render(image, imaging::Rect(0, kHeight - top - h, kWidth, h), imaging::PixelFormat::RGBAf,
                           std::size_t(kWidth) * 16, out.data() + std::size_t(top) * kWidth * 4);
        }
        benchmark::DoNotOptimize(out.data());
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_ParallelMemcpy(benchmark::State& state) { zr::bench::timeParallelMemcpy(state, 3 * kImageBytes); }
BENCHMARK(BM_ParallelMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_LookProtected(benchmark::State& state) {
    Setup& s = setup();
    const Image out = looks::renderLook(s.source, *s.table, false, s.look,
                                        looks::LookProtection::fromMask(s.skin, 1, 0.5f), s.engine, s.caches(), true);
    timed(state, "look, protected", 3 * kImageBytes, [&] { s.render(out); });
}
BENCHMARK(BM_LookProtected)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_LookPlain(benchmark::State& state) {
    Setup& s = setup();
    const Image out =
        looks::renderLook(s.source, *s.table, false, s.look, looks::LookProtection::none(), s.engine, s.caches(), true);
    timed(state, "look", 2 * kImageBytes, [&] { s.render(out); });
}
BENCHMARK(BM_LookPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_LookProtectedBands(benchmark::State& state) {
    Setup& s = setup();
    const Image out = looks::renderLook(s.source, *s.table, false, s.look,
                                        looks::LookProtection::fromMask(s.skin, 1, 0.5f), s.engine, s.caches(), true);
    timed(state, "look, protected, 256-row bands", 3 * kImageBytes, [&] { s.renderBands(out, 256); });
}
BENCHMARK(BM_LookProtectedBands)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    if (zr::bench::runBenchmarks(argc, argv) < 0) return 1;
    const auto& all = figures();
    auto floor = all.find("memcpy");
    if (floor == all.end()) return 0;
    for (const auto& name : zr::bench::figureOrder()) {
        if (name == "memcpy") continue;
        zr::bench::printAgainstMemcpy(name, all.at(name), floor->second, 0.25);
        std::printf("\n");
    }
    return 0;
}
