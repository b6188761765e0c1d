// An opened session of the 6000 × 4000 portrait with its corrections built, against the floor F
// measured in the same run (libjpeg-turbo's decode and re-encode at quality 95 of the same
// portrait):
// - the canvas preview at 1440 × 900: the compose of the preview-sized source with its
//   pre-blurred base, plus the look, rendered into a 1440 × 900 RGBA8 buffer; the median of
//   the renders, budget 0.3 F;
// - the full-size render for export (compose, look, output encoding, dither, the reference
//   and the integrity check), and the whole export to a JPEG (the same, plus encoding and
//   writing; the corrections are already built), whose budget is the row "compose, look,
//   export rendering, encoding and writing": 2.5 F on 8 cores, 5.5 F on 2 (`taskset -c 0,1`).
// The kernels are the program's bodies, test doubles where none exists yet; the look is a
// 17-point warm table resolved by the benchmark itself.
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "Floor.h"
#include "FloorPortrait.h"
#include "WarmLook.h"
#include "analysis/FaceDetection.h"
#include "compose/ComposePass.h"
#include "engine/DavurodEngine.h"
#include "engine/export/ExportOptions.h"
#include "engine/loading/LoadedImage.h"
#include "looks/ColorLUT.h"
#include "platform/imaging/Filters.h"
#include "session/DavurodSession.h"
#include "support/TestKernelSource.h"

namespace {

using namespace zr;
using namespace zr::bench;
using imaging::Image;
using imaging::Rect;

constexpr int kCanvasWidth = 1440;
constexpr int kCanvasHeight = 900;

WarmLook benchLooks;
std::shared_ptr<engine::DavurodEngine> benchEngine;
std::shared_ptr<session::DavurodSession> opened;
settings::DavurodSettings chosen;
std::optional<looks::ResolvedLook> look;
corrections::WorkCorrections built;
// The canvas's preview level and its pre-blurred base, made once as the canvas keeps them.
Image previewLevel;
Image previewBase;
double previewScale = 1;
std::filesystem::path exportFolder;

double floorSeconds = 0;
double previewMedian = 0;
double previewComposeMedian = 0;
double renderSeconds = 0;
double exportSeconds = 0;

// Read once: other benchmark programs running meanwhile may remove the shared portrait file.
std::vector<std::uint8_t> portraitBytes;

// The median of the canvas renders, with the look or without it.
double canvasPreview(benchmark::State& state, bool withLook) {
    std::vector<std::uint8_t> buffer(std::size_t(kCanvasWidth) * kCanvasHeight * 4);
    const auto snapshot = opened->state();
    const auto context = benchEngine->routeContext();
    // The photograph centred on the canvas.
    const double left = (kCanvasWidth - previewLevel.extent().width) / 2;
    const double bottom = (kCanvasHeight - previewLevel.extent().height) / 2;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const Image composed = compose::composeCorrections(previewLevel, previewBase, *snapshot.analysis, built, chosen,
                                                           *benchEngine, previewScale);
        const Image shown = withLook ? opened->applyLook(composed, chosen, look, previewScale) : composed;
        context->render(shown.translated(left, bottom), Rect(0, 0, kCanvasWidth, kCanvasHeight),
                        imaging::PixelFormat::RGBA8, std::size_t(kCanvasWidth) * 4, buffer.data());
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(buffer.data());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void BM_CanvasPreview(benchmark::State& state) { previewMedian = canvasPreview(state, true); }
void BM_CanvasPreviewWithoutLook(benchmark::State& state) { previewComposeMedian = canvasPreview(state, false); }

void BM_FullSizeRender(benchmark::State& state) {
    engine::ExportOptions options;
    options.format = engine::ExportFormat::jpeg;
    const auto& source = opened->source();
    const auto resolved = engine::resolve(options, source);
    const engine::ExportTarget target{source, exportFolder / "render.jpg", options, resolved,
                                      engine::outputColorSpace(options.colorSpace, source)};
    renderSeconds = timeIterations(state, [&] {
        auto rendered = opened->renderForExport(chosen, look, target);
        benchmark::DoNotOptimize(rendered.pixels.get());
    });
}

void BM_Export(benchmark::State& state) {
    engine::ExportOptions options;
    options.format = engine::ExportFormat::jpeg;
    exportSeconds = timeIterations(state, [&] {
        auto result = opened->exportTo(chosen, exportFolder / "export.jpg", options);
        benchmark::DoNotOptimize(result.written);
    });
}

BENCHMARK(BM_CanvasPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_CanvasPreviewWithoutLook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FullSizeRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    const int cores = zr::bench::runBenchmarks(argc, argv, [] {
        benchEngine = std::make_shared<engine::DavurodEngine>(
            engine::test::makeTestKernelSource({}, engine::test::builtInBodies()));
        exportFolder = std::filesystem::temp_directory_path() / "zr-bench-session";
        std::filesystem::create_directories(exportFolder);
        // Opening (decode, face models, analysis) and the first build are not timed here.
        analysis::prepareFaceDetection();
        portraitBytes = readFile(portrait());
        const auto photo = exportFolder / "portrait.jpg";
        std::filesystem::copy_file(portrait(), photo, std::filesystem::copy_options::overwrite_existing);
        opened = session::DavurodSession::open(photo, benchEngine, benchLooks);
        chosen = settings::DavurodSettings::defaults();
        chosen.look.id = "bench.warm";
        chosen.look.name = "Warm";
        chosen.look.amount = 0.8;
        look = opened->resolveLook(chosen);
        built = opened->buildCorrectionsWithRecovery(chosen);

        const double w = opened->source().pixelSize.width, h = opened->source().pixelSize.height;
        const double fit = std::min(kCanvasWidth / w, kCanvasHeight / h);
        const auto level = opened->previewSource(int(std::lround(std::max(w, h) * fit)));
        previewLevel = level.image;
        previewScale = level.scale;
        const auto analysis = opened->state().analysis;
        const double sigma = std::max(0.5, analysis->textureSigma / (analysis->workScale / previewScale));
        previewBase = benchEngine->materialize(
            imaging::gaussianBlur(previewLevel.clampedToExtent(), sigma).cropped(previewLevel.extent()),
            imaging::PixelFormat::RGBA16F, true);
    });
    if (cores < 0) return 1;
    floorSeconds = sharedFloor().seconds;
    if (floorSeconds > 0) {
        std::printf("F = %.3f s (%d cores)\n", floorSeconds, cores);
        std::printf("canvas preview %dx%d (level %.0fx%.0f), median of 10: %.3f s = %.3f F (budget 0.3 F)\n",
                    kCanvasWidth, kCanvasHeight, previewLevel.extent().width, previewLevel.extent().height,
                    previewMedian, previewMedian / floorSeconds);
        std::printf("  of which the compose alone (no look): %.3f s = %.3f F\n", previewComposeMedian,
                    previewComposeMedian / floorSeconds);
        std::printf("full-size render for export (compose, look, output, reference, check): %.3f s = %.2f F\n",
                    renderSeconds, renderSeconds / floorSeconds);
        std::printf(
            "export to JPEG, corrections built (render, encode, write): %.3f s = %.2f F "
            "(budget 2.5 F on 8 cores, 5.5 F on 2)\n",
            exportSeconds, exportSeconds / floorSeconds);
    }
    std::error_code ignored;
    std::filesystem::remove_all(exportFolder, ignored);
    removePortrait();
    return 0;
}
