// Morphology as the heal stage, the lesion field and evenness run it, at the working size of
// the 24-megapixel portrait (2580 × 1720) in a half render: one channel of a half mask dilated
// and materialised as R16F (alone, or read by a per-pixel maximum), four channels dilated and
// blurred, and the block-maximum reduction. Each pass is printed against a parallel memcpy of
// the bytes it reads and writes (a neighbourhood pass: at least a quarter).
#include "kernels/KernelRegistry.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/Filters.h"
#include "platform/imaging/Kernel.h"

#include "BestOfRuns.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace zr::imaging;
using zr::bench::figures;

// Processor time of all threads, which a shared machine disturbs less than the time on the wall.
double processorSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

std::map<std::string, double>& processorTimes() {
    static std::map<std::string, double> all;
    return all;
}

// As bench::timed, keeping the processor time per iteration beside the best wall time.
template <class F>
void timed(benchmark::State& state, const std::string& name, std::size_t bytes, F&& body) {
    const double cpu = processorSeconds();
    zr::bench::timed(state, name, bytes, body);
    const double perIteration = (processorSeconds() - cpu) / double(state.iterations());
    auto [entry, fresh] = processorTimes().try_emplace(name, perIteration);
    if (!fresh) entry->second = std::min(entry->second, perIteration);
}

constexpr int kWidth = 2580;
constexpr int kHeight = 1720;
constexpr std::size_t kPixels = std::size_t(kWidth) * kHeight;

const Context& context() {
    static Context c({"bench", WorkingFormat::RGBAh, "", false});
    return c;
}

// Sparse marks of a few pixels on a faint ramp, as the lesion and feature masks look.
std::vector<float> marks(unsigned seed) {
    std::vector<float> v(kPixels * 4);
    tbb::parallel_for(0, kHeight, [&](int y) {
        for (int x = 0; x < kWidth; ++x) {
            unsigned h = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u) ^ seed;
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            const float mark = (h % 61u) == 0 ? float(h % 1000u) / 1000.0f : 0.0f;
            float* p = &v[4 * (std::size_t(y) * kWidth + std::size_t(x))];
            p[0] = std::max(mark, 0.02f * float(x) / kWidth);
            p[1] = (h % 89u) == 0 ? 1.0f : 0.0f;
            p[2] = float(y) / kHeight;
            p[3] = 1.0f;
        }
    });
    return v;
}

struct Inputs {
    Image mask;   // R16F, as the callers fix their masks
    Image other;  // R16F
    Image rgba;   // RGBA16F
    Inputs() {
        const Image a = Image::fromRGBAf(marks(1), kWidth, kHeight);
        const Image b = Image::fromRGBAf(marks(2), kWidth, kHeight);
        mask = context().materialize(a, PixelFormat::R16F);
        other = context().materialize(b, PixelFormat::R16F);
        rgba = context().materialize(a, PixelFormat::RGBA16F);
    }
};

Inputs& inputs() {
    static Inputs in;
    return in;
}

Image maximumOf(const Image& a, const Image& b) {
    static const auto kernel = [] {
        const auto* entry = zr::kernels::KernelRegistry::builtIn().find("zr_max");
        return ColorKernel::make("zr_max", entry->parameters, entry->color);
    }();
    return *kernel->apply(a.extent(), {a, b});
}

void materialise(const Image& image, PixelFormat format) {
    const Image out = context().materialize(image, format);
    benchmark::DoNotOptimize(&out);
}

constexpr std::size_t kMaskBytes = kPixels * 2;

std::string oneChannelName(double radius) { return "one channel r" + std::to_string(radius).substr(0, 3); }

void BM_OneChannel(benchmark::State& state) {
    const double radius = double(state.range(0)) / 10;
    const Image grown = morphologyMaximumOfChannel(inputs().mask, 0, radius);
    timed(state, oneChannelName(radius), 2 * kMaskBytes, [&] { materialise(grown, PixelFormat::R16F); });
}
BENCHMARK(BM_OneChannel)
    ->Arg(15)
    ->Arg(25)
    ->Arg(40)
    ->Arg(65)
    ->Arg(160)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1);

void BM_OneChannelThenMaximum(benchmark::State& state) {
    const double radius = double(state.range(0)) / 10;
    const Image grown = maximumOf(inputs().other, morphologyMaximumOfChannel(inputs().mask, 0, radius));
    timed(state, oneChannelName(radius) + " ∨ mask", 3 * kMaskBytes, [&] { materialise(grown, PixelFormat::R16F); });
}
BENCHMARK(BM_OneChannelThenMaximum)->Arg(25)->Arg(65)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void BM_FourChannelsBlurred(benchmark::State& state) {
    const double radius = double(state.range(0)) / 10;
    const Image grown = gaussianBlur(morphologyMaximum(inputs().rgba, radius, Border::replicate), 2.0);
    timed(state, "four channels r" + std::to_string(radius).substr(0, 3) + ", blurred", 2 * 4 * kMaskBytes,
          [&] { materialise(grown, PixelFormat::RGBA16F); });
}
BENCHMARK(BM_FourChannelsBlurred)->Arg(15)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

// The lesion field's background: four channels opened and closed, the second step of each
// streamed a row at a time into the per-pixel mean of the two.
void BM_OpenedAndClosed(benchmark::State& state) {
    const double radius = double(state.range(0)) / 10;
    static const auto kernel = [] {
        const auto* entry = zr::kernels::KernelRegistry::builtIn().find("zr_field_background");
        return ColorKernel::make("zr_field_background", entry->parameters, entry->color);
    }();
    const Image& base = inputs().rgba;
    const Image opened = morphologyMaximum(morphologyMinimum(base, radius, Border::replicate), radius, Border::replicate);
    const Image closed = morphologyMinimum(morphologyMaximum(base, radius, Border::replicate), radius, Border::replicate);
    const Image mean = *kernel->apply(base.extent(), {opened, closed});
    timed(state, "four channels r" + std::to_string(radius).substr(0, 3) + ", opened and closed", 2 * 4 * kMaskBytes,
          [&] { materialise(mean, PixelFormat::RGBA16F); });
}
BENCHMARK(BM_OpenedAndClosed)->Arg(33)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void BM_ParallelMemcpy(benchmark::State& state) { zr::bench::timeParallelMemcpy(state, 8 * kMaskBytes); }
BENCHMARK(BM_ParallelMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void report() {
    const auto& all = figures();
    const auto floor = all.find("memcpy");
    if (floor == all.end()) return;
    std::printf("\n%-28s %9s %9s %s\n", "pass (2580 x 1720)", "ms", "cpu ms", "share of memcpy time");
    for (const std::string& name : zr::bench::figureOrder()) {
        if (name == "memcpy") continue;
        const auto& f = all.at(name);
        const double rate = double(floor->second.bytes) / floor->second.seconds;
        const double share = double(f.bytes) / f.seconds / rate;
        std::printf("%-28s %9.2f %9.2f %.2f (budget 0.25) %s\n", name.c_str(), f.seconds * 1e3,
                    processorTimes()[name] * 1e3, share, share >= 0.25 ? "ok" : "MISSED");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (zr::bench::runBenchmarks(argc, argv) < 0) return 1;
    report();
    return 0;
}
