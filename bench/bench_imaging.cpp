// Image layer figures on a 6000 × 4000 float RGBA image, each a ratio to a floor measured
// beside it in the same run and printed after the benchmarks:
//   per-pixel kernel (the registered zr_add): at least half the throughput of a parallel memcpy of its
//   input plus output bytes;
//   Gaussian blur at sigma 1, 4, 8, 16 and 40: at least a quarter of it (a neighbourhood
//   pass), sigma 40 at most twice sigma 4 and a tenth of OpenCV's GaussianBlur at sigma 40,
//   largest error against an exact Gaussian on a [0, 1] step pattern at most 0.005;
//   morphology maximum of radius 40 at most 1.5 times radius 4;
//   the Lanczos reduction to the working size: at least a quarter of it;
//   a 300 × 300 read of a 20-pass chain at most 0.05 of rendering the whole chain.
#include "kernels/KernelRegistry.h"
#include "platform/color/ColorSpace.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/Filters.h"
#include "platform/imaging/Kernel.h"

#include "BestOfRuns.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zr::imaging;
using zr::bench::figures;
using zr::bench::timed;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr std::size_t kPixels = std::size_t(kWidth) * kHeight;
constexpr std::size_t kImageBytes = kPixels * 16;

// Periodic steps of 0 and 1 along x, with some variation along y for the other channels.
std::vector<float> stepPattern(int period) {
    std::vector<float> v(kPixels * 4);
    tbb::parallel_for(0, kHeight, [&](int y) {
        for (int x = 0; x < kWidth; ++x) {
            float* p = &v[4 * (std::size_t(y) * kWidth + x)];
            p[0] = float((x / period) % 2);
            p[1] = float(((x + y) / period) % 2);
            p[2] = 0.5f;
            p[3] = 1.0f;
        }
    });
    return v;
}

struct Inputs {
    Image a;
    Image b;
    std::vector<float> out;
    Inputs() : out(kPixels * 4) {
        a = Image::fromRGBAf(stepPattern(97), kWidth, kHeight);
        b = Image::fromRGBAf(stepPattern(31), kWidth, kHeight);
        std::memset(out.data(), 0, kImageBytes);
    }
};

Inputs& inputs() {
    static Inputs in;
    return in;
}

const Context& context() {
    static Context c({"bench", WorkingFormat::RGBAf, "", false});
    return c;
}

void render(const Image& image) {
    Inputs& in = inputs();
    context().render(image, Rect(0, 0, kWidth, kHeight), PixelFormat::RGBAf, std::size_t(kWidth) * 16, in.out.data());
    benchmark::DoNotOptimize(in.out.data());
}

void BM_ParallelMemcpy(benchmark::State& state) {
    // The bytes a two-input per-pixel kernel moves: two inputs and one output.
    zr::bench::timeParallelMemcpy(state, 3 * kImageBytes);
}
BENCHMARK(BM_ParallelMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_AddKernel(benchmark::State& state) {
    // The registered body, as the engine applies it.
    const auto* entry = zr::kernels::KernelRegistry::builtIn().find("zr_add");
    if (entry == nullptr) {
        state.SkipWithError("zr_add is not registered");
        return;
    }
    auto add = ColorKernel::make("zr_add", entry->parameters, entry->color);
    Inputs& in = inputs();
    const Image sum = *add->apply(in.a.extent(), {in.a, in.b});
    timed(state, "zr_add", 3 * kImageBytes, [&] { render(sum); });
}
BENCHMARK(BM_AddKernel)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Largest error of one rendered row against an exact Gaussian of the x steps (replicated border).
double blurError(double sigma) {
    Inputs& in = inputs();
    const Image blurred = gaussianBlur(in.a.clampedToExtent(), sigma);
    std::vector<float> row(std::size_t(kWidth) * 4);
    context().render(blurred, Rect(0, kHeight / 2, kWidth, 1), PixelFormat::RGBAf, row.size() * 4, row.data());
    const int reach = int(std::ceil(10 * sigma));
    std::vector<double> weights(2 * reach + 1);
    double norm = 0;
    for (int k = -reach; k <= reach; ++k) norm += weights[k + reach] = std::exp(-0.5 * k * k / (sigma * sigma));
    double worst = 0;
    for (int x = 0; x < kWidth; ++x) {
        double sum = 0;
        for (int k = -reach; k <= reach; ++k) sum += weights[k + reach] * ((std::clamp(x + k, 0, kWidth - 1) / 97) % 2);
        worst = std::max(worst, std::abs(sum / norm - row[4 * std::size_t(x)]));
    }
    return worst;
}

std::string blurName(double sigma) { return "gaussian blur σ" + std::to_string(int(sigma)); }

void BM_GaussianBlur(benchmark::State& state) {
    const double sigma = double(state.range(0));
    Inputs& in = inputs();
    const Image blurred = gaussianBlur(in.a.clampedToExtent(), sigma).cropped(in.a.extent());
    timed(state, blurName(sigma), 2 * kImageBytes, [&] { render(blurred); });
    const double error = blurError(sigma);
    figures()[blurName(sigma)].error = error;
    state.counters["max_abs_error"] = error;
}
BENCHMARK(BM_GaussianBlur)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Arg(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

std::string morphologyName(int radius) { return "morphology maximum r" + std::to_string(radius); }

void BM_MorphologyMaximum(benchmark::State& state) {
    const int radius = int(state.range(0));
    Inputs& in = inputs();
    const Image grown = morphologyMaximum(in.a, radius, Border::replicate);
    timed(state, morphologyName(radius), 2 * kImageBytes, [&] { render(grown); });
}
BENCHMARK(BM_MorphologyMaximum)->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The reduction to the working size (0.43 of the 6000 × 4000 image, as the bench portrait's
// load makes it): the row pass and the column pass, rendered whole.
void BM_LanczosReduce(benchmark::State& state) {
    Inputs& in = inputs();
    const Image reduced = lanczosScale(in.a.clampedToExtent(), 0.43).cropped(Rect(0, 0, 2580, 1720));
    const std::size_t outBytes = std::size_t(2580) * 1720 * 16;
    timed(state, "lanczos reduce 0.43", kImageBytes + outBytes, [&] {
        context().render(reduced, Rect(0, 0, 2580, 1720), PixelFormat::RGBAf, std::size_t(2580) * 16, in.out.data());
        benchmark::DoNotOptimize(in.out.data());
    });
}
BENCHMARK(BM_LanczosReduce)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// A weight-normalised blur as the builds run it at the working size: a half context, a half
// texture in, a kernel forming the weighted sums, the blur, a kernel undoing them, half out.
// The second argument keeps the stored intermediates as half floats (1) or as floats (0), so
// the bytes saved and the cost of converting the rows read back are seen side by side.
void BM_HalfWeightedBlur(benchmark::State& state) {
    const double sigma = double(state.range(0));
    const bool narrow = state.range(1) != 0;
    constexpr int w = 2580, h = 1720;
    static const Context half({"bench half", WorkingFormat::RGBAh, "", false});
    static const Image texture =
        half.materialize(lanczosScale(inputs().a.clampedToExtent(), 0.43).cropped(Rect(0, 0, w, h)),
                         PixelFormat::RGBA16F);
    static const auto weighted = ColorKernel::make("bench_weighted", "i", [](const ColorRow& r) {
        forEachPixel<1>(r, [](float4 p) { return make4(p[0] * p[1], p[1] * p[1], p[2] * p[1], p[1]); });
    });
    static const auto unweighted = ColorKernel::make("bench_unweighted", "i", [](const ColorRow& r) {
        forEachPixel<1>(r, [](float4 p) { return p / std::max(p[3], 1e-4f); });
    });
    const Image blurred = gaussianBlur(*weighted->apply(texture.extent(), {texture}), sigma, Border::replicate);
    const Image out = *unweighted->apply(texture.extent(), {blurred});
    setNarrowStorageEnabled(narrow);
    std::vector<std::uint16_t> pixels(std::size_t(w) * h * 4);
    timed(state, "half weighted blur σ" + std::to_string(int(sigma)) + (narrow ? " half stored" : " float stored"),
          std::size_t(w) * h * 16, [&] {
              half.render(out, Rect(0, 0, w, h), PixelFormat::RGBA16F, std::size_t(w) * 8, pixels.data());
              benchmark::DoNotOptimize(pixels.data());
          });
    setNarrowStorageEnabled(true);
}
BENCHMARK(BM_HalfWeightedBlur)
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({6, 0})
    ->Args({6, 1})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1);

// The same reduction as the analysis makes it: in a half render, through a kernel of the same
// pixel (the two passes store the row pass whole; the one pass streams blocks of rows into it).
void BM_LanczosReduceHalfWorking(benchmark::State& state) {
    static Context half({"bench half", WorkingFormat::RGBAh, "", false});
    Inputs& in = inputs();
    const bool onePass = state.range(0) == 1;
    const Image source = in.a.clampedToExtent();
    const Image scaled = onePass ? lanczosScaleHalfWorking(source, 0.43) : lanczosScale(source, 0.43);
    const Image reduced = scaled.premultiplied().cropped(Rect(0, 0, 2580, 1720));
    const std::size_t outBytes = std::size_t(2580) * 1720 * 8;
    timed(state, onePass ? "lanczos reduce 0.43, half, one pass" : "lanczos reduce 0.43, half, two passes",
          kImageBytes + outBytes, [&] {
              half.render(reduced, Rect(0, 0, 2580, 1720), PixelFormat::RGBA16F, std::size_t(2580) * 8, in.out.data());
              benchmark::DoNotOptimize(in.out.data());
          });
}
BENCHMARK(BM_LanczosReduceHalfWorking)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The analysis's reduction of a stored map of two halves a pixel (red, green) to 1719 × 1146,
// against the same values stored as four halves a pixel.
void BM_LanczosReduceTwoHalves(benchmark::State& state) {
    static Context half({"bench half", WorkingFormat::RGBAh, "", false});
    Inputs& in = inputs();
    const bool narrow = state.range(0) == 1;
    static const Image twoHalves = half.materialize(in.a, PixelFormat::RG16F);
    static const Image fourHalves = half.materialize(twoHalves, PixelFormat::RGBA16F);
    const Image reduced = lanczosScaleHalfWorking(narrow ? twoHalves : fourHalves, 0.2865);
    const Rect frame(0, 0, 1719, 1146);
    const std::size_t outBytes = std::size_t(1719) * 1146 * 8;
    timed(state, narrow ? "lanczos reduce 0.2865 of two halves" : "lanczos reduce 0.2865 of four halves",
          kPixels * (narrow ? 4 : 8) + outBytes, [&] {
              half.render(reduced, frame, PixelFormat::RGBA16F, std::size_t(1719) * 8, in.out.data());
              benchmark::DoNotOptimize(in.out.data());
          });
}
BENCHMARK(BM_LanczosReduceTwoHalves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

// The reductions of a decoded photograph: 8-bit RGB matched from sRGB to the working space,
// scaled to the working size (as the analysis does, in a half render) and to 256 columns (a
// thumbnail). Their row passes read the source's bytes and carry most of the time.
void BM_LanczosReduceFromBytes(benchmark::State& state) {
    static Context half({"bench half", WorkingFormat::RGBAh, "", false});
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(kPixels * 3);
        tbb::parallel_for(0, kHeight, [&](int y) {
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    b[3 * (std::size_t(y) * kWidth + x) + c] = std::uint8_t((x * (c + 1) + y * 7 + (x ^ y)) & 255);
        });
        return b;
    }();
    const Image source = Image::fromMemory(bytes.data(), kWidth, kHeight, std::size_t(kWidth) * 3,
                                           {SampleType::U8, ChannelLayout::RGB}, nullptr)
                             .colorMatched(zr::color::ColorSpace::sRGB()->toWorkingSpace());
    const int w = int(state.range(0)), h = int(std::lround(double(w) * kHeight / kWidth));
    const Image reduced = lanczosScale(source, double(w) / kWidth).cropped(Rect(0, 0, w, h));
    std::vector<std::uint16_t> out(std::size_t(w) * h * 4);
    timed(state, "lanczos reduce of 8-bit sRGB to " + std::to_string(w), kPixels * 3 + out.size() * 2, [&] {
        half.render(reduced, Rect(0, 0, w, h), PixelFormat::RGBA16F, std::size_t(w) * 8, out.data());
        benchmark::DoNotOptimize(out.data());
    });
}
BENCHMARK(BM_LanczosReduceFromBytes)->Arg(2579)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// A stored map of one, two or four halves a pixel read by a per-pixel kernel in a half render,
// as the correction stages read their masks and deltas: the read converts and spreads each row.
void BM_StoredHalvesReadByAPixelKernel(benchmark::State& state) {
    static Context half({"bench half", WorkingFormat::RGBAh, "", false});
    static const auto twice = ColorKernel::make("bench_twice", "i", [](const ColorRow& r) {
        forEachPixel<1>(r, [](float4 p) { return p * 2.0f; });
    });
    Inputs& in = inputs();
    const int channels = int(state.range(0));
    const PixelFormat format = channels == 1 ? PixelFormat::R16F : channels == 2 ? PixelFormat::RG16F : PixelFormat::RGBA16F;
    const Image stored = half.materialize(in.a, format);
    const Image doubled = *twice->apply(stored.extent(), {stored});
    timed(state, "stored map of " + std::to_string(channels) + " halves read by a pixel kernel",
          kPixels * 2 * std::size_t(channels) + kPixels * 8, [&] {
              half.render(doubled, Rect(0, 0, kWidth, kHeight), PixelFormat::RGBA16F, std::size_t(kWidth) * 8,
                          in.out.data());
              benchmark::DoNotOptimize(in.out.data());
          });
}
BENCHMARK(BM_StoredHalvesReadByAPixelKernel)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

// Twenty passes: blurs, maxima and resamplings in turn, as the heal stage chains them.
Image longChain() {
    Inputs& in = inputs();
    Image chain = in.a;
    for (int k = 0; k < 20; ++k) {
        switch (k % 3) {
            case 0:
                chain = gaussianBlur(chain, 2.0, Border::replicate);
                break;
            case 1:
                chain = morphologyMaximum(chain, 2.5, Border::replicate);
                break;
            default:
                chain = chain.clampedToExtent().transformed(Affine::translation(0.5, -0.25)).cropped(in.a.extent());
                break;
        }
    }
    return chain;
}

void BM_ChainWhole(benchmark::State& state) {
    const Image chain = longChain();
    timed(state, "20-pass chain, whole", 0, [&] { render(chain); });
}
BENCHMARK(BM_ChainWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_ChainSmallRead(benchmark::State& state) {
    const Image chain = longChain();
    std::vector<float> area(300 * 300 * 4);
    timed(state, "20-pass chain, 300 x 300 read", 0, [&] {
        context().render(chain, Rect(2800, 1800, 300, 300), PixelFormat::RGBAf, 300 * 16, area.data());
        benchmark::DoNotOptimize(area.data());
    });
}
BENCHMARK(BM_ChainSmallRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void BM_OpenCVGaussianBlur(benchmark::State& state) {
    const double sigma = double(state.range(0));
    std::vector<float> pixels = stepPattern(97);
    cv::Mat copy(kHeight, kWidth, CV_32FC4, pixels.data());
    cv::Mat dst;
    timed(state, "opencv σ" + std::to_string(int(sigma)), 0, [&] {
        cv::GaussianBlur(copy, dst, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(dst.data);
    });
}

void report() {
    const auto& all = figures();
    auto floor = all.find("memcpy");
    if (floor == all.end()) return;
    for (const std::string& name : zr::bench::figureOrder()) {
        const zr::bench::Figure& figure = all.at(name);
        if (name == "memcpy" || !figure.bytes) continue;
        const double budget = name == "zr_add" ? 0.5 : 0.25;
        zr::bench::printAgainstMemcpy(name, figure, floor->second, budget);
        if (figure.error >= 0)
            std::printf("  max error %.5f (budget 0.005) %s", figure.error, figure.error <= 0.005 ? "ok" : "MISSED");
        std::printf("\n");
    }
    auto s4 = all.find(blurName(4)), s40 = all.find(blurName(40)), cv40 = all.find("opencv σ40");
    if (s4 != all.end() && s40 != all.end()) {
        const double r = s40->second.seconds / s4->second.seconds;
        std::printf("blur σ40 / σ4       %.2f (budget 2) %s\n", r, r <= 2 ? "ok" : "MISSED");
    }
    auto m4 = all.find(morphologyName(4)), m40 = all.find(morphologyName(40));
    if (m4 != all.end() && m40 != all.end()) {
        const double r = m40->second.seconds / m4->second.seconds;
        std::printf("maximum r40 / r4    %.2f (budget 1.5) %s\n", r, r <= 1.5 ? "ok" : "MISSED");
    }
    auto whole = all.find("20-pass chain, whole"), small = all.find("20-pass chain, 300 x 300 read");
    if (whole != all.end() && small != all.end()) {
        const double r = small->second.seconds / whole->second.seconds;
        std::printf("small read / chain  %.4f (budget 0.05) %s\n", r, r <= 0.05 ? "ok" : "MISSED");
    }
    if (s40 != all.end() && cv40 != all.end()) {
        const double r = s40->second.seconds / cv40->second.seconds;
        std::printf("blur σ40 / OpenCV   %.4f (budget 0.1) %s\n", r, r <= 0.1 ? "ok" : "MISSED");
    }
}
BENCHMARK(BM_OpenCVGaussianBlur)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (zr::bench::runBenchmarks(argc, argv) < 0) return 1;
    report();
    return 0;
}
