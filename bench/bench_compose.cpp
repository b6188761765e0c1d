// The compose pass on the 6000 × 4000 portrait against the floor F measured in the same run.
// The full-size compose is the compose share of the "compose, look, export" row of the budgets
// (2.5 F on 8 cores, 5.5 F on 2, with the look and the encoding); it is rendered as an export
// renders, with float intermediates into a 16-bit buffer, and the render of the bare source into
// the same buffer is timed beside it so that the pass's own cost shows. Every pixel takes the
// full path: a stage delta covers the frame, the powder layer is on, the eyes and teeth have
// their masks and the backdrop (with dust at 1) covers everything outside the person. The
// canvas preview (1440 × 900 source with its pre-blurred base, into RGBA8) is the other figure,
// against its budget of 0.3 F with the look.
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "Floor.h"
#include "FloorPortrait.h"
#include "analysis/FaceDetection.h"
#include "analysis/PhotoAnalysis.h"
#include "compose/ComposePass.h"
#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"
#include "engine/loading/LoadedImage.h"
#include "platform/imaging/Filters.h"
#include "support/TestKernelSource.h"

namespace {

using namespace zr::bench;
using zr::imaging::Image;
using zr::imaging::PixelFormat;
using zr::imaging::Rect;

std::shared_ptr<zr::engine::DavurodEngine> engine;
zr::analysis::PhotoAnalysis analysis;
zr::corrections::WorkCorrections corrections;
zr::settings::DavurodSettings settings;
Image source, previewSource, previewBase;
double previewScale = 1;
double floorSeconds = 0, sourceSeconds = 0, composeSeconds = 0, previewSeconds = 0;
// Processor seconds of every thread per full-size compose: on a shared, loaded machine the wall
// time says little, this says what the pass costs.
double composeCpuSeconds = 0, blurSeconds = 0, blurCpuSeconds = 0;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void renderFull(const Image& image) {
    static std::vector<std::uint16_t> buffer(std::size_t(kPortraitWidth) * kPortraitHeight * 4);
    engine->exportOnlyContext()->render(image, Rect(0, 0, kPortraitWidth, kPortraitHeight), PixelFormat::RGBA16,
                                        std::size_t(kPortraitWidth) * 8, buffer.data());
    benchmark::DoNotOptimize(buffer.data());
}

void BM_SourceOnly(benchmark::State& state) {
    sourceSeconds = timeIterations(state, [&] { renderFull(source); });
}

// The blur the pass makes of a full-size source for its base, rendered alone.
void BM_BaseBlur(benchmark::State& state) {
    const double sigma = std::max(0.5, analysis.textureSigma / analysis.workScale);
    const double cpu = processCpuSeconds();
    blurSeconds = timeIterations(state, [&] {
        renderFull(zr::imaging::gaussianBlur(source.clampedToExtent(), sigma).cropped(source.extent()));
    });
    blurCpuSeconds = (processCpuSeconds() - cpu) / double(state.iterations());
}

void BM_ComposeFullSize(benchmark::State& state) {
    const double cpu = processCpuSeconds();
    composeSeconds = timeIterations(state, [&] {
        renderFull(zr::compose::composeCorrections(source, std::nullopt, analysis, corrections, settings, *engine, 1));
    });
    composeCpuSeconds = (processCpuSeconds() - cpu) / double(state.iterations());
}

void BM_ComposeCanvasPreview(benchmark::State& state) {
    std::vector<std::uint8_t> buffer(1440 * 900 * 4);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const Image out = zr::compose::composeCorrections(previewSource, previewBase, analysis, corrections, settings,
                                                          *engine, previewScale);
        engine->previewContext()->render(out, Rect(0, 0, 1440, 900), PixelFormat::RGBA8, 1440 * 4, buffer.data());
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    previewSeconds = times[times.size() / 2];
}

BENCHMARK(BM_SourceOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BaseBlur)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ComposeFullSize)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_ComposeCanvasPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void prepare() {
    engine = std::make_shared<zr::engine::DavurodEngine>(
        zr::engine::test::makeTestKernelSource({}, zr::engine::test::builtInBodies()));
    const auto loaded = zr::engine::LoadedImage::load(portrait());
    zr::analysis::prepareFaceDetection();
    analysis = zr::analysis::PhotoAnalysis::init(loaded, *engine, 1);
    source = loaded.image;

    const zr::engine::ImageOps ops(*engine);
    const int ww = int(analysis.workSize.width), wh = int(analysis.workSize.height);
    const Rect work(0, 0, ww, wh);
    const Image clear = zr::engine::ImageOps::transparentImage(work);
    auto& c = corrections;
    c.heal = c.healMap = c.matte = c.dodgeBurn = c.volume = c.fabric = c.shine = clear;
    c.skin = ops.channel(analysis.maps, 0);
    c.skinTone = engine->materialize(ops.multiply(zr::engine::ImageOps::constantGray(0.01, work), c.skin),
                                     PixelFormat::RGBA16F, true);
    c.powder = engine->materialize(ops.multiply(zr::engine::ImageOps::constantGray(-0.005, work), c.skin),
                                   PixelFormat::RGBA16F, true);
    // The backdrop: outside the person, the photograph blurred under it.
    const std::vector<float> person = engine->readFloatRegions({{ops.channel(analysis.maps, 3), work}}).at(0);
    std::vector<float> mask(person.size());
    for (std::size_t i = 0; i < person.size(); i += 4) {
        const float m = 1 - std::clamp(person[i], 0.0f, 1.0f);
        mask[i] = mask[i + 1] = mask[i + 2] = m;
        mask[i + 3] = 1;
    }
    const Image backdropMask = Image::fromRGBAf(std::move(mask), ww, wh);
    c.backdrop =
        engine->materialize(ops.weightedBlur(ops.fromLab(analysis.lab), backdropMask, 0.19 * analysis.faceScale),
                            PixelFormat::RGBA16F, true);
    c.regions = engine->materialize(ops.apply(engine->kernels().pack4,
                                              {ops.channel(analysis.eyes, 0), ops.channel(analysis.eyes, 1),
                                               ops.channel(analysis.eyes, 2), backdropMask},
                                              work),
                                    PixelFormat::RGBA16F, true);
    c.backdropTau = 0.012f;
    c.maxDonor = 40;
    settings.backdrop.enabled = true;
    settings.backdrop.dust = 1;
    settings.powder.enabled = true;

    // The canvas: the source at 1440 × 900 (the portrait's 3:2 scaled to fit the height and
    // cropped), placed in memory with its blurred companion, as the workspace keeps them.
    previewScale = 900.0 / kPortraitHeight;
    const Rect canvas(0, 0, 1440, 900);
    previewSource = engine->materialize(zr::imaging::lanczosScale(source, previewScale).cropped(canvas),
                                        PixelFormat::RGBA16F, true);
    const double sigma = std::max(0.5, analysis.textureSigma * previewScale / analysis.workScale);
    previewBase = engine->materialize(
        zr::imaging::gaussianBlur(previewSource.clampedToExtent(), sigma).cropped(previewSource.extent()),
        PixelFormat::RGBA16F, true);
}

}  // namespace

int main(int argc, char** argv) {
    const int cores = zr::bench::runBenchmarks(argc, argv, prepare);
    if (cores < 0) return 1;
    floorSeconds = sharedFloor().seconds;
    if (floorSeconds > 0 && composeSeconds > 0) {
        std::printf(
            "compose, %d x %d portrait (work %.0f x %.0f): full size %.3f s = %.2f F, of which the source's "
            "own render %.3f s = %.2f F, so the pass %.2f F (the compose, look and export row is 2.5 F on "
            "8 cores, 5.5 F on 2); canvas preview 1440 x 900 median %.4f s = %.3f F (0.3 F with the look); "
            "F = %.3f s; %d cores; processor time (all threads) per full-size compose %.2f s, of which the "
            "base blur (sigma %.2f) alone %.2f s = %.2f F wall\n",
            kPortraitWidth, kPortraitHeight, analysis.workSize.width, analysis.workSize.height, composeSeconds,
            composeSeconds / floorSeconds, sourceSeconds, sourceSeconds / floorSeconds,
            (composeSeconds - sourceSeconds) / floorSeconds, previewSeconds, previewSeconds / floorSeconds,
            floorSeconds, cores, composeCpuSeconds, std::max(0.5, analysis.textureSigma / analysis.workScale),
            blurCpuSeconds, blurSeconds / floorSeconds);
    }
    removePortrait();
    return 0;
}
