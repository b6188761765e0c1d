// Opening the 6000 × 4000 portrait through the workspace model, each against the same core work
// called directly in the same run:
// - a photograph without settings, opened until its corrections are installed (load and
//   analysis, previews, automatic settings, the build on the process's interactive lane, the
//   deliveries and the bookkeeping on the main thread), against those four steps called one
//   after another on the main thread (budget: 1.1 times);
// - re-selecting it from the session cache and rendering its 1440 × 900 canvas preview, against
//   rendering that preview from the cached session's level, corrections and settings directly
//   (budget: 1.2 times).
// Each pair runs by turns in one loop and keeps its best time.
// oneTBB's headers first: Qt's "emit" keyword would clash with them.
#include "BenchMain.h"
#include "BestOfRuns.h"
#include "FloorPortrait.h"
#include "HeldLane.h"
#include "RetouchingWorkspace.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/FaceDetection.h"
#include "compose/ComposePass.h"
#include "desktop/Clock.h"
#include "desktop/Lane.h"
#include "engine/DavurodEngine.h"
#include "platform/work/WorkQueue.h"
#include "session/DavurodSession.h"
#include "session/cache/SessionSnapshot.h"
#include "support/TestKernelSource.h"
#include "workspace/DavurodSessionBackend.h"
#include "workspace/WorkspaceModel.h"

namespace {

using namespace zr;
using imaging::Image;
using imaging::Rect;

constexpr int kCanvasWidth = 1440;
constexpr int kCanvasHeight = 900;

// Keeps the best time of a measured part under `name`, as the figures of BestOfRuns.h are kept.
double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct OpeningBench : bench::RetouchingWorkspace {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "zr-bench-workspace-opening";
    std::filesystem::path photo = folder / "portrait.jpg";
    std::filesystem::path other = folder / "other.jpg";
    std::vector<std::uint8_t> canvas = std::vector<std::uint8_t>(std::size_t(kCanvasWidth) * kCanvasHeight * 4);

    void prepare() {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(bench::portrait(), photo);
        std::filesystem::copy_file(bench::portrait(), other);
        makeWorkspace(folder, {photo, other});
    }

    QUuid id(std::size_t index) const { return model->photos().at(index).id; }

    // Waits on the main loop, without spinning, until the open photograph has its corrections.
    bool waitUntilInstalled() {
        for (;;) {
            if (model->currentOpenFailure()) return false;
            if (model->session() && model->corrections() && !model->isOpening() && !model->buildRunning() &&
                !model->buildPending())
                return true;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

    // The portrait as never opened: no settings, automatic by the preset for new photographs.
    void forgetSettings() {
        auto photos = model->photos();
        photos[0].settings.reset();
        photos[0].presetID.reset();
        photos[0].isEdited = false;
        model->setPhotos(std::move(photos));
    }

    // The canvas's display scale for the portrait, and its centring offset.
    static double fitScale(double width, double height) {
        return std::min(kCanvasWidth / width, kCanvasHeight / height);
    }
    void renderOnCanvas(const Image& sourcePixels, double width, double height) {
        const double fit = fitScale(width, height);
        const double left = (kCanvasWidth - width * fit) / 2;
        const double bottom = (kCanvasHeight - height * fit) / 2;
        const Image shown =
            sourcePixels.transformed(imaging::Affine::scale(fit, fit)).translated(std::round(left), std::round(bottom));
        engine->routeContext()->render(shown, Rect(0, 0, kCanvasWidth, kCanvasHeight), imaging::PixelFormat::RGBA8,
                                       std::size_t(kCanvasWidth) * 4, canvas.data());
        benchmark::DoNotOptimize(canvas.data());
    }

    void finish() {
        finishLoads();
        model.reset();
        cache.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

OpeningBench opening;
bool everyOpenInstalled = true;
bool noBuildOnReselect = true;

void openStepsDirectly() {
    const auto start = std::chrono::steady_clock::now();
    auto session = session::DavurodSession::open(opening.photo, opening.engine, opening.looks);
    auto previews = session->withRecovery(
        "preview", [&] { return session::SessionSnapshot::makePreviews(*session, *session->engine()); });
    settings::DavurodSettings automatic = session->workspaceAutoWithRecovery();
    auto built = session->buildCorrectionsWithRecovery(automatic);
    benchmark::DoNotOptimize(built.maxDonor);
    benchmark::DoNotOptimize(previews.data());
    bench::keepBest("open steps directly", since(start));
}

void openThroughWorkspace() {
    opening.forgetSettings();
    const auto start = std::chrono::steady_clock::now();
    // Forced: any cached session of the photograph is dropped and its file loaded again.
    opening.model->selectPhoto(opening.id(0), true);
    const bool installed = opening.waitUntilInstalled();
    bench::keepBest("open through the workspace", since(start));
    everyOpenInstalled = everyOpenInstalled && installed && opening.model->photos()[0].presetID == "auto";
}

// By turns within one loop, so that a change in the machine's load reaches both.
void BM_OpenWithoutSettings(benchmark::State& state) {
    for (auto _ : state) {
        openStepsDirectly();
        openThroughWorkspace();
    }
}

// The portrait in the cache, its neighbour selected: what both preview rows start from.
std::shared_ptr<session::SessionSnapshot> portraitCached() {
    auto& model = *opening.model;
    if (!model.session() || model.selectedID() != opening.id(0)) {
        model.selectPhoto(opening.id(0));
        opening.waitUntilInstalled();
    }
    model.selectPhoto(opening.id(1));
    opening.waitUntilInstalled();
    return opening.cache->lookup(workspace::photoKey(opening.id(0)), opening.photo);
}

void previewFromCachedSession(const std::shared_ptr<session::SessionSnapshot>& snapshot,
                              const settings::DavurodSettings& chosen) {
    session::DavurodSession& session = *snapshot->session;
    const double width = session.source().pixelSize.width, height = session.source().pixelSize.height;
    const double fit = OpeningBench::fitScale(width, height);
    const auto start = std::chrono::steady_clock::now();
    // The smallest level that serves the display, as the canvas picks it.
    const auto level = std::find_if(snapshot->previews.begin(), snapshot->previews.end(),
                                    [fit](const session::SessionPreview& p) { return fit <= p.scale * 1.1; });
    const session::SessionPreview& used = level != snapshot->previews.end() ? *level : snapshot->previews.back();
    const auto analysis = session.state().analysis;
    const Image composed = compose::composeCorrections(used.image, used.blur, *analysis, *snapshot->corrections, chosen,
                                                       *session.engine(), used.scale);
    const Image looked = session.applyLook(composed, chosen, session.resolveLook(chosen), used.scale);
    opening.renderOnCanvas(looked.transformed(imaging::Affine::scale(1 / used.scale, 1 / used.scale)), width, height);
    bench::keepBest("preview from the cached session", since(start));
}

void reselectAndPreview() {
    auto& model = *opening.model;
    const auto start = std::chrono::steady_clock::now();
    model.selectPhoto(opening.id(0));
    const auto& open = model.session();
    const double width = open ? open->width : 0, height = open ? open->height : 0;
    const auto preview = model.renderPreview(false, OpeningBench::fitScale(width, height));
    if (preview) opening.renderOnCanvas(*preview, width, height);
    bench::keepBest("re-select and preview", since(start));
    noBuildOnReselect = noBuildOnReselect && preview && model.corrections() && !model.buildRunning() &&
                        !model.buildPending() && !model.isOpening();
    // Back to the neighbour, from the cache too: the portrait goes back into the cache.
    model.selectPhoto(opening.id(1));
    QCoreApplication::processEvents();
}

void BM_ReselectAndPreview(benchmark::State& state) {
    const auto snapshot = portraitCached();
    if (!snapshot || !snapshot->corrections) {
        state.SkipWithError("the portrait was not cached with its corrections");
        return;
    }
    const settings::DavurodSettings chosen = *opening.model->photos()[0].settings;
    for (auto _ : state) {
        previewFromCachedSession(snapshot, chosen);
        reselectAndPreview();
    }
}

BENCHMARK(BM_OpenWithoutSettings)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReselectAndPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int cores = zr::bench::runBenchmarks(argc, argv, [] { opening.prepare(); });
    if (cores < 0) return 1;
    bench::printRatio("open without settings until its corrections are installed", "open through the workspace",
                      "open steps directly", 1.1);
    if (!everyOpenInstalled) std::printf("  -- AN OPEN DID NOT INSTALL ITS TUNED SETTINGS AND CORRECTIONS\n");
    bench::printRatio("re-select from the cache and render the 1440x900 preview", "re-select and preview",
                      "preview from the cached session", 1.2);
    if (!noBuildOnReselect) std::printf("  -- A RE-SELECTION BUILT OR OPENED SOMETHING\n");
    opening.finish();
    zr::bench::removePortrait();
    return 0;
}
