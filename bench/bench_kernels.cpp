// Kernel figures on a 6000 × 4000 float RGBA image, each as a throughput ratio against a
// parallel memcpy of the bytes the passes read and write, measured in the same run:
//   per-pixel kernels (zr_add, zr_to_lab): at least half;
//   passes with several inputs or a neighbourhood: at least a quarter. A chain counts the
//   bytes of each of its passes (the weighted blur: zr_weighted 3 images, the blur 2,
//   zr_unweight 2; the guided filter: zr_gf_prep 3, blur 2, zr_gf_coef 2, blur 2,
//   zr_gf_apply 3), so its budget is the sum of its passes' budgets. The Gaussian blur alone
//   is measured beside them, as the share of the chains that is not the kernels'.
#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"
#include "kernels/KernelRegistry.h"
#include "kernels/KernelSignature.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/Filters.h"

#include "BestOfRuns.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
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

// The engine can only be made once every core kernel has a body; until then the kernels not
// measured here are plain copies, never applied by these benchmarks.
class BenchKernelSource : public kernels::KernelSource {
public:
    BenchKernelSource() {
        auto add = [this](const kernels::KernelSignature& row) {
            if (const auto* real = kernels::KernelRegistry::builtIn().find(row.name)) {
                entries_.emplace(std::string(row.name), *real);
                return;
            }
            kernels::KernelEntry copy{std::string(row.name),
                                      row.general ? imaging::KernelKind::General : imaging::KernelKind::Color,
                                      std::string(row.parameters),
                                      {},
                                      {}};
            if (row.general) {
                copy.general = [](const imaging::GeneralTile& t) {
                    imaging::forEachPixel(t, [&t](int x, int y) { return t.input(0).at(x, y); });
                };
            } else {
                copy.color = [](const imaging::ColorRow& r) {
                    imaging::forEachPixel<1>(r, [](imaging::float4 p) { return p; });
                };
            }
            entries_.emplace(std::string(row.name), std::move(copy));
        };
        for (const auto& row : kernels::KernelSignature::table()) add(row);
        for (const auto& row : kernels::KernelSignature::lookTable()) add(row);
    }
    const kernels::KernelEntry* find(std::string_view name) const override {
        auto it = entries_.find(std::string(name));
        return it == entries_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, kernels::KernelEntry> entries_;
};

std::vector<float> pattern(int period) {
    std::vector<float> v(kPixels * 4);
    tbb::parallel_for(0, kHeight, [&](int y) {
        for (int x = 0; x < kWidth; ++x) {
            float* p = &v[4 * (std::size_t(y) * kWidth + x)];
            p[0] = 0.2f + 0.6f * float((x / period) % 2);
            p[1] = 0.3f + 0.4f * float(((x + y) / period) % 2);
            p[2] = 0.5f;
            p[3] = 1.0f;
        }
    });
    return v;
}

struct Setup {
    engine::DavurodEngine engine{std::make_shared<BenchKernelSource>()};
    engine::ImageOps ops{engine};
    imaging::Context context{{"bench", imaging::WorkingFormat::RGBAf, "", false}};
    Image a = Image::fromRGBAf(pattern(97), kWidth, kHeight);
    Image b = Image::fromRGBAf(pattern(31), kWidth, kHeight);
    std::vector<float> out = std::vector<float>(kPixels * 4);

    void render(const Image& image) {
        context.render(image, imaging::Rect(0, 0, kWidth, kHeight), imaging::PixelFormat::RGBAf,
                       std::size_t(kWidth) * 16, out.data());
        benchmark::DoNotOptimize(out.data());
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_ParallelMemcpy(benchmark::State& state) { zr::bench::timeParallelMemcpy(state, 3 * kImageBytes); }
BENCHMARK(BM_ParallelMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_Add(benchmark::State& state) {
    Setup& s = setup();
    const Image sum = s.ops.add(s.a, s.b);
    timed(state, "zr_add", 3 * kImageBytes, [&] { s.render(sum); });
}
BENCHMARK(BM_Add)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_ToLab(benchmark::State& state) {
    Setup& s = setup();
    const Image lab = s.ops.toLab(s.a);
    timed(state, "zr_to_lab", 2 * kImageBytes, [&] { s.render(lab); });
}
BENCHMARK(BM_ToLab)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_GaussianBlur(benchmark::State& state) {
    Setup& s = setup();
    const Image blurred = imaging::gaussianBlur(s.a.clampedToExtent(), 8).cropped(s.a.extent());
    timed(state, "gaussian blur σ8", 2 * kImageBytes, [&] { s.render(blurred); });
}
BENCHMARK(BM_GaussianBlur)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_WeightedBlur(benchmark::State& state) {
    Setup& s = setup();
    const Image blurred = s.ops.weightedBlur(s.a, s.b, 8);
    timed(state, "weighted blur σ8", 7 * kImageBytes, [&] { s.render(blurred); });
}
BENCHMARK(BM_WeightedBlur)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_GuidedFilter(benchmark::State& state) {
    Setup& s = setup();
    const Image filtered = s.ops.guidedFilter(s.a, s.b, 8, 0.001f);
    timed(state, "guided filter σ8", 12 * kImageBytes, [&] { s.render(filtered); });
}
BENCHMARK(BM_GuidedFilter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The heal stage's multi-scale fill at working size: the weighted image stored as halves, five
// wide blurs of it unweighted and merged from coarse to fine, written as halves. As a chain it
// counts each pass's bytes: the five reductions read the stored image (8 bytes a pixel each),
// the merged pass writes 8; the coarse grids' own passes are small beside them.
void BM_MultiScaleFill(benchmark::State& state) {
    constexpr int kFillWidth = 2579, kFillHeight = 1719;
    constexpr double kFaceScale = 420;
    Setup& s = setup();
    const auto& k = s.engine.kernels();
    const imaging::Rect W(0, 0, kFillWidth, kFillHeight);
    const Image weight = s.ops.applyOrEmpty(k.channel, {s.b}, W);
    const Image P = s.engine.materialize(s.ops.applyOrEmpty(k.weightedPow, {s.a, weight, s.b, 2.0f}, W),
                                         imaging::PixelFormat::RGBA16F, true);
    Image merged;
    for (double divisor : {7.0, 18.0, 45.0, 70.0, 110.0}) {
        const Image blurred = imaging::gaussianBlur(P, kFaceScale / divisor, imaging::Border::replicate);
        const Image u = s.ops.applyOrEmpty(k.unweight, {blurred, 1e-5f}, W);
        merged = merged.isEmpty() ? u : s.ops.applyOrEmpty(k.fillMerge, {merged, u}, W);
    }
    // Half working pixels, as the stages render: the coarse grids are kept as halves.
    static const imaging::Context halfContext{{"bench-half", imaging::WorkingFormat::RGBAh, "", false}};
    std::vector<std::uint16_t> halves(std::size_t(kFillWidth) * kFillHeight * 4);
    timed(state, "multi-scale fill", 6 * halves.size() * sizeof(std::uint16_t), [&] {
        halfContext.render(merged, W, imaging::PixelFormat::RGBAh, std::size_t(kFillWidth) * 8, halves.data());
        benchmark::DoNotOptimize(halves.data());
    });
}
BENCHMARK(BM_MultiScaleFill)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The heal stage's local modulation at working size: a wide blur (grid factor 32) of a half
// image, of which the kernel reads red and alpha, written as one half a pixel. Beside it the
// same body declared as reading every channel, which makes the blur expand all four: the
// share of the pass the channel restriction saves. Counts the bytes written, as the pass list.
void BM_LocalModulation(benchmark::State& state) {
    constexpr int kModWidth = 2579, kModHeight = 1719;
    Setup& s = setup();
    const imaging::Rect W(0, 0, kModWidth, kModHeight);
    const Image clip = s.engine.materialize(s.a.cropped(W), imaging::PixelFormat::RGBA16F, true);
    const Image blurred = imaging::gaussianBlur(clip, 60, imaging::Border::replicate);
    const kernels::KernelEntry* entry = kernels::KernelRegistry::builtIn().find("zr_local_mod");
    const auto kernel = state.range(0) ? imaging::ColorKernel::make(entry->name, entry->parameters, entry->color)
                                       : imaging::ColorKernel::make(entry->name, entry->parameters, entry->color, {},
                                                                    entry->reads);
    const Image modulation = *kernel->apply(W, {blurred, 0.01f, 0.0001f});
    static const imaging::Context halfContext{{"bench-half", imaging::WorkingFormat::RGBAh, "", false}};
    std::vector<std::uint16_t> halves(std::size_t(kModWidth) * kModHeight);
    timed(state, state.range(0) ? "local modulation, all channels" : "local modulation", halves.size() * 2, [&] {
        halfContext.render(modulation, W, imaging::PixelFormat::R16F, std::size_t(kModWidth) * 2, halves.data());
        benchmark::DoNotOptimize(halves.data());
    });
}
BENCHMARK(BM_LocalModulation)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The gather kernels of the lesion field and the skin-tone stage, applied to the whole image as
// the stages apply them at working size: each reads its neighbourhood from one input.
struct Gather {
    const char* figure;
    const char* kernel;
    double margin;
    std::vector<imaging::Argument> parameters;
    bool readsInPlaceToo = false;  // the ring reads a target and a weight where it writes
};

void BM_Gather(benchmark::State& state) {
    static const Gather gathers[] = {
        {"zr_field_hessian", "zr_field_hessian", 3, {2.0f, 1.5f}},
        {"zr_tone_tensor", "zr_tone_tensor", 1, {}},
        {"zr_tone_ring", "zr_tone_ring", 9, {imaging::Vector(4, 7, 0.02f, 1.5f)}, true},
        {"zr_field_heads", "zr_field_heads", 7, {2.0f, 5.0f}},
    };
    const Gather& g = gathers[state.range(0)];
    Setup& s = setup();
    auto kernel = std::dynamic_pointer_cast<const imaging::GeneralKernel>(
        kernels::KernelRegistry::builtIn().make(g.kernel, imaging::KernelKind::General));
    std::vector<imaging::Argument> arguments{s.a.clampedToExtent()};
    if (g.readsInPlaceToo) arguments.insert(arguments.end(), {s.b, s.b});
    arguments.insert(arguments.end(), g.parameters.begin(), g.parameters.end());
    const Image out = *kernel->apply(s.a.extent(), imaging::roiGrownBy(g.margin), arguments);
    timed(state, g.figure, (g.readsInPlaceToo ? 4 : 2) * kImageBytes, [&] { s.render(out); });
}
BENCHMARK(BM_Gather)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    if (zr::bench::runBenchmarks(argc, argv) < 0) return 1;
    const auto& all = figures();
    auto floor = all.find("memcpy");
    if (floor == all.end()) return 0;
    const std::map<std::string, double> budgets = {{"zr_add", 0.5},
                                                   {"zr_to_lab", 0.5},
                                                   {"gaussian blur σ8", 0.25},
                                                   {"weighted blur σ8", 0.25},
                                                   {"guided filter σ8", 0.25},
                                                   {"zr_field_hessian", 0.25},
                                                   {"zr_tone_tensor", 0.25},
                                                   {"zr_tone_ring", 0.25},
                                                   {"zr_field_heads", 0.25},
                                                   {"multi-scale fill", 0.25},
                                                   {"local modulation", 0.25},
                                                   {"local modulation, all channels", 0.25}};
    for (const auto& [name, figure] : all) {
        auto budget = budgets.find(name);
        if (budget == budgets.end()) continue;
        zr::bench::printAgainstMemcpy(name, figure, floor->second, budget->second);
        std::printf("\n");
    }
    return 0;
}
