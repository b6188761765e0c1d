// Opening a photograph the prefetcher prepared, and the canvas preview drawn from the cached
// snapshot, on the 6000 × 4000 portrait, against the floor F measured in the same run:
// - open from the cache: the look-up that hands the opener the prefetched session, its previews
//   and its built corrections; no load, analysis or build runs (the prefetcher's open and build
//   counts are printed before and after). Budget 0.05 F;
// - the canvas preview at 1440 × 900 from that snapshot: the compose of its 1600-px preview with
//   the pre-blurred twin the cache keeps, rendered into an RGBA8 buffer; median of 10. Budget 0.3 F.
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "Floor.h"
#include "FloorPortrait.h"
#include "analysis/FaceDetection.h"
#include "compose/ComposePass.h"
#include "engine/DavurodEngine.h"
#include "looks/LookLibrary.h"
#include "session/DavurodSession.h"
#include "session/cache/SessionCache.h"
#include "session/cache/SessionPrefetcher.h"
#include "support/TestKernelSource.h"

namespace {

using namespace zr;
using namespace zr::bench;

constexpr int kCanvasWidth = 1440;
constexpr int kCanvasHeight = 900;
// The cache key: scheduling and both look-ups must pass this same id with the same portrait path,
// or the look-ups would ask for a photograph that was never prepared.
const std::string kPhoto = "bench-photo";

std::shared_ptr<engine::DavurodEngine> benchEngine;
// Statics are destroyed in reverse order of declaration, so with the early return from main the
// prefetcher, which was given this cache, still goes before it, and the engine last.
std::unique_ptr<session::SessionCache> cache;
std::shared_ptr<session::SessionPrefetcher> prefetcher;
// Raised by the wrappers main installs around the prefetcher's work; atomic, so the counts hold
// whichever thread calls them.
std::atomic<int> opens{0}, builds{0};
settings::DavurodSettings chosen;

double floorSeconds = 0;
// Stays 0 when the look-up case did not run, and main then prints no figures.
double lookupSeconds = 0;
double previewMedian = 0;
int opensBefore = 0, opensAfter = 0, buildsBefore = 0, buildsAfter = 0;

void BM_OpenFromCache(benchmark::State& state) {
    // Read on both sides of the timed loop: equal counts before and after show that the look-ups
    // opened and built nothing.
    opensBefore = opens;
    buildsBefore = builds;
    lookupSeconds = timeIterations(state, [&] {
        auto snapshot = cache->lookup(kPhoto, portrait());
        // The snapshot's corrections are read under its lock, so taking the lock is part of the
        // timed cost.
        std::lock_guard guard(snapshot->lock);
        benchmark::DoNotOptimize(snapshot->corrections.has_value());
    });
    opensAfter = opens;
    buildsAfter = builds;
}

void BM_CanvasPreviewFromCache(benchmark::State& state) {
    const auto snapshot = cache->lookup(kPhoto, portrait());
    const session::SessionPreview& preview = snapshot->previews.front();
    const auto analysis = snapshot->session->state().analysis;
    // Copied once under the lock, so the timed renders below neither hold it nor wait for it.
    const corrections::WorkCorrections corrections = [&] {
        std::lock_guard guard(snapshot->lock);
        return *snapshot->corrections;
    }();
    const auto context = benchEngine->routeContext();
    std::vector<std::uint8_t> buffer(std::size_t(kCanvasWidth) * kCanvasHeight * 4);
    // The smaller ratio keeps the whole photograph on the canvas. A 1600 × 1067 preview gives 0.90
    // across and 0.84 down, so it is drawn at 0.84, about 1350 × 900.
    const double fit =
        std::min(kCanvasWidth / preview.image.extent().width, kCanvasHeight / preview.image.extent().height);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const imaging::Image composed = compose::composeCorrections(preview.image, preview.blur, *analysis, corrections,
                                                                    chosen, *benchEngine, preview.scale);
        const imaging::Image fitted = composed.transformed(imaging::Affine::scale(fit, fit));
        context->render(fitted, imaging::Rect(0, 0, kCanvasWidth, kCanvasHeight), imaging::PixelFormat::RGBA8,
                        std::size_t(kCanvasWidth) * 4, buffer.data());
        // The clock stops only after the pixels are in the buffer, so compose, scaling and
        // rendering all count.
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(buffer.data());
    }
    std::sort(times.begin(), times.end());
    // With 10 renders this is index 5, the sixth fastest: the upper of the two middle values, not
    // their mean.
    previewMedian = times[times.size() / 2];
}

// A look-up is too short for a fixed handful of iterations. The library may call the case several
// times with growing counts, and the figures kept are those of the last call.
BENCHMARK(BM_OpenFromCache)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_CanvasPreviewFromCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    const int cores = zr::bench::runBenchmarks(argc, argv, [] {
        benchEngine = std::make_shared<engine::DavurodEngine>(
            engine::test::makeTestKernelSource({}, engine::test::builtInBodies()));
        analysis::prepareFaceDetection();
        // The ll suffix matters: 8 << 30 is 8,589,934,592, more than a 32-bit int holds.
        cache = std::make_unique<session::SessionCache>(session::SessionCache::Limits{4, 8ll << 30});
        // The prefetcher prepares the photograph, untimed, counting what it runs.
        session::PrefetchWork work = session::PrefetchWork::program(looks::LookLibrary::shared());
        // Taken out before work.open is replaced, and captured by value: the wrapper then calls
        // the original rather than itself, and outlives this set-up function.
        auto open = work.open;
        work.open = [open](const std::filesystem::path& url, const std::shared_ptr<engine::DavurodEngine>& engine) {
            ++opens;
            return open(url, engine);
        };
        auto build = work.buildCorrections;
        work.buildCorrections = [build](const std::shared_ptr<session::DavurodSession>& s,
                                        const settings::DavurodSettings& settings) {
            ++builds;
            return build(s, settings);
        };
        prefetcher = session::SessionPrefetcher::create(*cache, benchEngine, false, nullptr, std::move(work));
        chosen = settings::DavurodSettings::defaults();
        // The cases use the snapshot's previews and corrections directly, so the wait below must
        // see this job finished before they start. The same settings serve the build here and the
        // compose later.
        prefetcher->schedule({{kPhoto, portrait(), chosen, chosen, std::nullopt}}, nullptr);
        while (prefetcher->hasJob()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    if (cores < 0) return 1;
    floorSeconds = sharedFloor().seconds;
    if (floorSeconds > 0 && lookupSeconds > 0) {
        std::printf("F = %.3f s (%d cores)\n", floorSeconds, cores);
        std::printf("open from the cache: %.6f s = %.5f F (budget 0.05 F); opens %d -> %d, builds %d -> %d\n",
                    lookupSeconds, lookupSeconds / floorSeconds, opensBefore, opensAfter, buildsBefore, buildsAfter);
        std::printf("canvas preview %dx%d from the cached snapshot, median of 10: %.3f s = %.3f F (budget 0.3 F)\n",
                    kCanvasWidth, kCanvasHeight, previewMedian, previewMedian / floorSeconds);
    }
    prefetcher.reset();
    cache.reset();
    removePortrait();
    return 0;
}
