// What a photographer waits for in the editor, through the workspace model and a 1200 × 800
// canvas (offscreen), each until the canvas has painted the new state whole, against F:
// - opening a photograph never opened before (automatic settings) to its first retouched frame
//   (at the canvas's size; the 4-megapixel portrait has none, being too small for one) and to
//   its full-size result, for the 2048 × 2048 fixture portrait
//   (4 megapixels) and the 6000 × 4000 bench portrait (budgets 6 F and 11 F for the bench
//   portrait);
// - a heal dab on the cheek to its first healed frame (retouched at the first look's size, shown
//   at the canvas's fit; budget 1 F) and to its full-size healed frame;
// - undoing and redoing that dab to their frames (budget 0.1 F each);
// - switching between two presets to the first frame (retouched small, as a dab's) and to the
//   full-size frame of the one switched to, its state never built before (budget 4 F);
// - walking on to the next photograph, a copy of the bench portrait never opened, whose first
//   look the prefetcher made while the one before was on screen: to its first retouched frame
//   and to its full-size result (last: the prefetcher only works from then on).
// A frame counts when every tile of the picture it shows belongs to the canvas's newest
// generation and the workspace has nothing left to build, open or tune.
// oneTBB's headers first: Qt's "emit" keyword would clash with them.
#include "BenchMain.h"
#include "BestOfRuns.h"
#include "BuilderHoldings.h"
#include "Floor.h"
#include "FloorPortrait.h"
#include "RetouchingWorkspace.h"
#include "ViewApplication.h"

#include <QApplication>
#include <sys/resource.h>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/FaceDetection.h"
#include "analysis/FaceFrame.h"
#include "analysis/PhotoAnalysis.h"
#include "desktop/Clock.h"
#include "desktop/Lane.h"
#include "engine/DavurodEngine.h"
#include "platform/work/WorkQueue.h"
#include "session/DavurodSession.h"
#include "session/FileIdentity.h"
#include "session/cache/SessionCache.h"
#include "session/cache/SessionPrefetcher.h"
#include "settings/PresetStore.h"
#include "support/TestKernelSource.h"
#include "ui/canvas/CanvasRasterView.h"
#include "ui/canvas/RasterCanvasPresenter.h"
#include "workspace/DavurodSessionBackend.h"
#include "workspace/RecentCorrections.h"
#include "workspace/WorkspaceModel.h"

namespace {

using namespace zr;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Puts frames on screen as the canvas's own presenter does and notes whether each one showed
// its picture whole, from tiles of one generation.
class FrameWatch final : public ui::canvas::CanvasPresenter {
public:
    std::int64_t frames = 0;
    bool lastWhole = false;
    std::int64_t lastGeneration = -1;

    void beginFrame(QWidget& widget, QSize drawable, qreal ratio, const Surround& surround) override {
        layers_ = 0;
        whole_ = true;
        generation_ = -1;
        inner_.beginFrame(widget, drawable, ratio, surround);
    }
    void fill(const QRectF& rect, const QColor& color) override { inner_.fill(rect, color); }
    void fillSurround(const QRect& rect) override { inner_.fillSurround(rect); }
    void drawLayer(const LayerDraw& layer) override {
        ++layers_;
        generation_ = layer.layer.generation;
        if (!layer.standIn.missing.isEmpty()) whole_ = false;
        for (const TileDraw& tile : layer.tiles)
            if (tile.layer.generation != generation_) whole_ = false;
        inner_.drawLayer(layer);
    }
    QPainter& overlayPainter() override { return inner_.overlayPainter(); }
    void endFrame() override {
        inner_.endFrame();
        ++frames;
        lastWhole = layers_ > 0 && whole_;
        lastGeneration = generation_;
    }

private:
    ui::canvas::RasterCanvasPresenter inner_;
    int layers_ = 0;
    bool whole_ = true;
    std::int64_t generation_ = -1;
};

struct Photographer : bench::RetouchingWorkspace {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "zr-bench-photographer";
    std::filesystem::path small = folder / "portrait-4mp.jpg";
    std::filesystem::path large = folder / "portrait-24mp.jpg";
    std::filesystem::path next = folder / "portrait-24mp-next.jpg";
    // The model's prefetcher is made once this is set, not before.
    bool prefetching = false;
    std::unique_ptr<work::WorkQueue> canvasQueue;
    std::unique_ptr<desktop::WorkQueueLane> canvasLane;
    std::unique_ptr<ui::canvas::CanvasRasterView> view;
    FrameWatch* watch = nullptr;

    void prepare() {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(bench::portrait(), large);
        std::filesystem::copy_file(bench::portrait(), next);
        std::filesystem::copy_file(std::filesystem::path(ZR_PORTRAIT_FIXTURES) / "astronaut_2048.jpg", small);
        makePrefetcher = [this](session::SessionCache& cache, std::shared_ptr<engine::DavurodEngine> shared)
            -> std::shared_ptr<session::SessionPrefetcher> {
            if (!prefetching) return nullptr;
            return session::SessionPrefetcher::create(cache, std::move(shared), false, nullptr,
                                                      session::PrefetchWork::program(looks));
        };
        makeWorkspace(folder, {small, large, next});
        canvasQueue = std::make_unique<work::WorkQueue>(ui::canvas::CanvasRasterView::laneLabel,
                                                        work::WorkQueue::Priority::userInitiated);
        canvasLane = std::make_unique<desktop::WorkQueueLane>(*canvasQueue);

        view = std::make_unique<ui::canvas::CanvasRasterView>(*canvasLane, clock);
        auto presenter = std::make_unique<FrameWatch>();
        watch = presenter.get();
        view->setPresenter(std::move(presenter));
        view->resize(1200, 800);
        view->setProvider(model.get());
        view->setController(&model->canvas());
        view->show();
        QCoreApplication::processEvents();
    }

    bool settled() const {
        return model->session() && model->corrections() && !model->isOpening() && !model->isAutoRunning() &&
               !model->buildRunning() && !model->buildPending();
    }

    // Turns the event loop, without spinning, until a frame painted while the workspace was
    // settled shows the canvas's newest generation whole. False on an open's failure.
    // `settledAt`, when given, gets the moment the workspace was first seen settled.
    bool waitForFrame(Clock::time_point* settledAt = nullptr) {
        bool seenSettled = false;
        // Settled before the wait (the frame that a step before waited for may have been the last
        // one): no frame would come unasked, so one is asked for.
        if (settled()) {
            seenSettled = true;
            if (settledAt) *settledAt = Clock::now();
            view->update();
        }
        for (;;) {
            if (const auto failure = model->currentOpenFailure()) {
                std::fprintf(stderr, "open failed: %s: %s\n", failure->title.c_str(), failure->reason.c_str());
                return false;
            }
            const std::int64_t before = watch->frames;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (!seenSettled && settled()) {
                seenSettled = true;
                if (settledAt) *settledAt = Clock::now();
            }
            if (watch->frames != before && settled() && watch->lastWhole &&
                watch->lastGeneration == view->generation())
                return true;
        }
    }

    // Turns the event loop until a frame painted while the canvas shows the photograph's first
    // look (retouched at the canvas's size, before the full-size result) shows it whole. False
    // when the full-size result or a failure came first.
    bool waitForFirstLook() {
        for (;;) {
            if (model->currentOpenFailure() || model->session()) return false;
            const std::int64_t before = watch->frames;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (watch->frames != before && model->showsFirstLook() && watch->lastWhole &&
                watch->lastGeneration == view->generation())
                return true;
        }
    }

    // Turns the event loop until a frame painted while the canvas shows a dab retouched small
    // (before its full-size build ends) shows it whole. False when the full-size build or a
    // failure came first.
    bool waitForSmallRetouch() {
        for (;;) {
            if (model->currentOpenFailure() || settled()) return false;
            const std::int64_t before = watch->frames;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (watch->frames != before && model->showsSmallRetouch() && watch->lastWhole &&
                watch->lastGeneration == view->generation())
                return true;
        }
    }

    // Turns the event loop until `condition` holds; false when `bound` passes first.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds bound) {
        const auto deadline = Clock::now() + bound;
        while (!condition()) {
            if (Clock::now() > deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // The photograph as never opened: no settings, automatic by the preset for new photographs.
    void forgetSettings(std::size_t index) {
        auto photos = model->photos();
        photos[index].settings.reset();
        photos[index].presetID.reset();
        photos[index].isEdited = false;
        model->setPhotos(std::move(photos));
    }

    // Image pixels beside and below the widest face's centre, shifted along for each `step`.
    QPointF cheek(int step) const {
        const auto& open = *model->session();
        const auto analysis = open.session->state().analysis;
        const double w = analysis->workSize.width, h = analysis->workSize.height;
        const auto faces = analysis::faceEllipses(analysis->workFaces);
        double x = 0.5, y = 0.5;
        if (!faces.empty()) {
            const auto& face = faces.front();
            const double c = std::cos(face.angle), s = std::sin(face.angle);
            const double across = (0.3 + 0.04 * step) * face.rx, down = -0.3 * face.ry;
            x = (face.center.x + across * c - down * s) / w;
            y = (face.center.y + across * s + down * c) / h;
        }
        return {x * open.width, y * open.height};
    }

    void finish() {
        finishLoads();
        view.reset();
        model.reset();
        cache.reset();
        canvasLane.reset();
        canvasQueue.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Photographer photographer;
bool everyFramePainted = true;
// The bytes of the layers one state's corrections hold of their own, and the undo cache's states
// and bytes after the dabs.
std::size_t stateBytes = 0;
std::size_t keptStates = 0;
std::size_t keptBytes = 0;

bool firstLookEveryTime = true;
bool smallRetouchEveryTime = true;
bool preparedLookEveryTime = true;
// Peak resident bytes before the prefetcher starts (its sessions of the neighbours come on top).
double peakBeforePrefetching = 0;

double peakResidentBytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024;
}

// Bytes of one "<field>: <n> kB" line of /proc/self/status; 0 where /proc does not tell.
double statusBytes(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    const std::string pattern = std::string(field) + ": %lf kB";
    char line[256];
    double kilobytes = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, pattern.c_str(), &kilobytes) == 1) break;
    std::fclose(status);
    return kilobytes * 1024;
}

// The kernel's high-water mark of resident memory (VmHWM), which writing 5 to clear_refs sets back
// to what is resident now: the peak of one stretch of the run.
double residentHighWater() { return statusBytes("VmHWM"); }

// What is resident now (VmRSS).
double residentNow() { return statusBytes("VmRSS"); }

void restartResidentHighWater() {
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

// The editor's peaks on the bench portrait: from the moment its open starts (the 4-megapixel
// photograph before it kept in the session cache, as it would be) to its full-size result, and
// on through a dab, its undo and its redo.
double openPeak = 0;
double editPeak = 0;
// What is resident with the bench portrait open and settled, after its full-size result and after
// the dabs, their undo and redo.
double restingAfterOpen = 0;
double restingAfterEdits = 0;
// What the full-size builder holds once the open settled, and after the dabs.
std::string heldAfterOpen;
std::string heldAfterEdits;

void openToFirstFrame(std::size_t index, const std::string& size) {
    auto& model = *photographer.model;
    photographer.forgetSettings(index);
    const auto start = Clock::now();
    // Forced: any cached session of the photograph is dropped and its file loaded again.
    model.selectPhoto(model.photos().at(index).id, true);
    // A photograph under twice the first look's size goes to its full size at once.
    if (photographer.waitForFirstLook()) {
        bench::keepBest("open to the first retouched frame, " + size, since(start));
    } else if (index == 1) {
        firstLookEveryTime = false;
    }
    everyFramePainted = photographer.waitForFrame() && everyFramePainted;
    bench::keepBest("open to the full-size result, " + size, since(start));
}

void BM_OpenToFirstRetouchedFrame4MP(benchmark::State& state) {
    for (auto _ : state) openToFirstFrame(0, "4 MP");
}

void BM_OpenToFirstRetouchedFrame24MP(benchmark::State& state) {
    for (auto _ : state) {
        restartResidentHighWater();
        openToFirstFrame(1, "24 MP");
        openPeak = std::max(openPeak, residentHighWater());
    }
}

// On the bench portrait, opened: a dab on the cheek, its undo and its redo, each to its frame.
void BM_DabUndoRedo(benchmark::State& state) {
    auto& model = *photographer.model;
    // Opened anew, so that the peak covers the whole road from the open.
    restartResidentHighWater();
    openToFirstFrame(1, "24 MP");
    restingAfterOpen = residentNow();
    if (model.session())
        heldAfterOpen = bench::BuilderHoldings::report("the full-size builder holds, opened",
                                                       *model.session()->session->state().builder);
    int step = 0;
    const auto timed = [](const char* name, auto&& act) {
        const auto start = Clock::now();
        act();
        Clock::time_point settledAt = start;
        everyFramePainted = photographer.waitForFrame(&settledAt) && everyFramePainted;
        bench::keepBest(name, since(start));
        bench::keepBest(std::string(name) + ": its corrections shown",
                        std::chrono::duration<double>(settledAt - start).count());
    };
    for (auto _ : state) {
        const QPointF at = photographer.cheek(step++ % 5);
        {
            const auto start = Clock::now();
            model.applyBrushMark(settings::BrushMode::remove, at.x(), at.y(), model.session()->width * 0.003);
            if (photographer.waitForSmallRetouch()) {
                bench::keepBest("a dab to its first healed frame", since(start));
            } else {
                smallRetouchEveryTime = false;
            }
            Clock::time_point settledAt = start;
            everyFramePainted = photographer.waitForFrame(&settledAt) && everyFramePainted;
            bench::keepBest("a dab to its healed frame", since(start));
            bench::keepBest("a dab to its healed frame: its corrections shown",
                            std::chrono::duration<double>(settledAt - start).count());
        }
        timed("undo to its frame", [&] { model.editor().undo(); });
        timed("redo to its frame", [&] { model.editor().redo(); });
    }
    if (model.corrections()) stateBytes = workspace::RecentCorrections::bytesOf(*model.corrections());
    keptStates = model.recentCorrections().size();
    keptBytes = model.recentCorrections().bytes();
    editPeak = residentHighWater();
    restingAfterEdits = residentNow();
    if (model.session())
        heldAfterEdits = bench::BuilderHoldings::report("the full-size builder holds, after the dabs",
                                                        *model.session()->session->state().builder);
}

void BM_PresetSwitch(benchmark::State& state) {
    auto& model = *photographer.model;
    std::vector<std::string> ids;
    for (const auto& preset : model.builtInPresets())
        if (preset.id != settings::automaticPresetID) ids.push_back(preset.id);
    if (ids.size() < 2) {
        state.SkipWithError("fewer than two presets besides the automatic one");
        return;
    }
    model.applyPreset(ids[0]);
    photographer.waitForFrame();
    int turn = 1;
    for (auto _ : state) {
        // Untimed, a dab elsewhere first: the state switched to is then one never built, as
        // a preset tried for the first time is (a switch back to a recent state is an undo's).
        state.PauseTiming();
        const QPointF at = photographer.cheek(10 + turn);
        model.applyBrushMark(settings::BrushMode::remove, at.x(), at.y(), model.session()->width * 0.003);
        photographer.waitForFrame();
        state.ResumeTiming();
        const auto start = Clock::now();
        model.applyPreset(ids[std::size_t(turn++ % 2)]);
        if (photographer.waitForSmallRetouch()) bench::keepBest("a preset switch to its first frame", since(start));
        everyFramePainted = photographer.waitForFrame() && everyFramePainted;
        bench::keepBest("a preset switch to its frame", since(start));
    }
}

// From the edited bench portrait on to the next photograph (a copy of it, never opened; the
// prefetcher not yet started): the portrait goes into the session cache, and the peak from the
// selection to the next one's full-size result counts what the cache keeps of it.
double leavingPeak = 0;

void BM_OnToTheNextPhotograph(benchmark::State& state) {
    auto& model = *photographer.model;
    const std::string nextKey = workspace::photoKey(model.photos().at(2).id);
    for (auto _ : state) {
        state.PauseTiming();
        photographer.forgetSettings(2);
        photographer.cache->remove({nextKey});
        model.selectPhoto(model.photos().at(1).id);
        photographer.waitForFrame();
        state.ResumeTiming();
        restartResidentHighWater();
        const auto start = Clock::now();
        model.selectPhoto(model.photos().at(2).id);
        everyFramePainted = photographer.waitForFrame() && everyFramePainted;
        bench::keepBest("on to the next photograph: full size", since(start));
        leavingPeak = std::max(leavingPeak, residentHighWater());
    }
    // Back to the portrait, as the next step expects, the next photograph forgotten.
    model.selectPhoto(model.photos().at(1).id);
    photographer.waitForFrame();
    photographer.cache->remove({nextKey});
}

// From the bench portrait on screen, on to the next photograph once the prefetcher has made its
// first look (its full-size work may still be under way: the open then waits for that stage).
void BM_NextPhotographMadeAhead(benchmark::State& state) {
    auto& model = *photographer.model;
    peakBeforePrefetching = peakResidentBytes();
    photographer.prefetching = true;
    const std::string nextKey = workspace::photoKey(model.photos().at(2).id);
    for (auto _ : state) {
        state.PauseTiming();
        photographer.forgetSettings(2);
        photographer.cache->remove({nextKey});
        model.selectPhoto(model.photos().at(1).id, true);
        photographer.waitForFrame();
        const auto identity = session::FileIdentity::of(photographer.next);
        if (!identity || !photographer.waitUntil([&] { return photographer.cache->hasFirstLook(nextKey, *identity); },
                                                 std::chrono::seconds(300))) {
            state.SkipWithError("the prefetcher made no first look of the next photograph");
            return;
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        model.selectPhoto(model.photos().at(2).id);
        if (photographer.waitForFirstLook()) {
            bench::keepBest("next photo, first look made ahead: first frame", since(start));
        } else {
            preparedLookEveryTime = false;
        }
        everyFramePainted = photographer.waitForFrame() && everyFramePainted;
        bench::keepBest("next photo, first look made ahead: full size", since(start));
    }
}

BENCHMARK(BM_OpenToFirstRetouchedFrame4MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenToFirstRetouchedFrame24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DabUndoRedo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PresetSwitch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_OnToTheNextPhotograph)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_NextPhotographMadeAhead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void printRow(const char* name, double budget) {
    const auto found = bench::figures().find(name);
    if (found == bench::figures().end()) return;
    // The floor prints itself when first measured.
    const double f = bench::sharedFloor().seconds;
    const double s = found->second.seconds;
    if (budget > 0) {
        std::printf("  %-52s %7.3f s = %6.2f F (budget %g F)\n", name, s, s / f, budget);
    } else {
        std::printf("  %-52s %7.3f s = %6.2f F\n", name, s, s / f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Widget updates reach the screen on the next turn of the event loop.
    setenv("QT_QPA_UPDATE_IDLE_TIME", "0", 0);
    zr::bench::ViewApplication application(argc, argv);
    const int cores = zr::bench::runBenchmarks(argc, argv, [] { photographer.prepare(); });
    if (cores < 0) return 1;
    std::printf("what a photographer waits for, best of the runs (%d cores):\n", cores);
    printRow("open to the first retouched frame, 4 MP", 0);
    printRow("open to the first retouched frame, 24 MP", 6);
    printRow("open to the full-size result, 4 MP", 0);
    printRow("open to the full-size result, 24 MP", 11);
    printRow("a dab to its first healed frame", 1);
    printRow("a dab to its healed frame", 0);
    printRow("a dab to its healed frame: its corrections shown", 0);
    printRow("undo to its frame", 0.1);
    printRow("redo to its frame", 0.1);
    printRow("a preset switch to its first frame", 4);
    printRow("a preset switch to its frame", 0);
    printRow("on to the next photograph: full size", 0);
    printRow("next photo, first look made ahead: first frame", 6);
    printRow("next photo, first look made ahead: full size", 11);
    if (stateBytes > 0)
        std::printf("  one state's corrections hold %.0f MB of their own layers; the undo cache %zu states in "
                    "%.0f MB\n",
                    stateBytes / 1e6, keptStates, keptBytes / 1e6);
    if (restingAfterOpen > 0)
        std::printf("  resident memory, opened and settled, 24 MP                    %5.2f GB (budget 2.0 GB)\n",
                    restingAfterOpen / 1e9);
    if (restingAfterEdits > 0)
        std::printf("  resident memory, settled after dab, undo, redo, 24 MP         %5.2f GB (budget 2.0 GB)\n",
                    restingAfterEdits / 1e9);
    if (openPeak > 0)
        std::printf("  peak resident memory, open to the full-size result, 24 MP     %5.2f GB (budget 2.5 GB)\n",
                    openPeak / 1e9);
    if (editPeak > 0)
        std::printf("  peak resident memory, open, full size, dab, undo, redo, 24 MP %5.2f GB (budget 2.5 GB)\n",
                    editPeak / 1e9);
    if (leavingPeak > 0)
        std::printf("  peak resident memory, on from the edited portrait to the next, 24 MP %5.2f GB\n",
                    leavingPeak / 1e9);
    std::fputs(heldAfterOpen.c_str(), stdout);
    std::fputs(heldAfterEdits.c_str(), stdout);
    if (peakBeforePrefetching > 0)
        std::printf("  peak resident memory before the prefetcher %.2f GB\n", peakBeforePrefetching / 1e9);
    std::printf("  peak resident memory %.2f GB\n", peakResidentBytes() / 1e9);
    if (!smallRetouchEveryTime) std::printf("  -- A DAB SHOWED NO SMALL RETOUCH BEFORE ITS FULL-SIZE BUILD\n");
    if (!preparedLookEveryTime) std::printf("  -- THE NEXT PHOTOGRAPH SHOWED NO FIRST LOOK MADE AHEAD\n");
    if (!firstLookEveryTime) std::printf("  -- AN OPEN SHOWED NO FIRST LOOK BEFORE ITS FULL-SIZE RESULT\n");
    if (!everyFramePainted) std::printf("  -- A STEP ENDED WITHOUT ITS FRAME (an open failed)\n");
    photographer.finish();
    zr::bench::removePortrait();
    return 0;
}
