// The editor area on a 6000 × 4000 (24-megapixel) picture in a 1440 × 900 window, against B,
// one 1:1 QPainter blit of a drawable-sized image measured in the same run (the canvas
// benchmark's floor):
// - switching the before/after split, the original or the brush, with the picture's tiles and the
//   original's cached: from the workspace's change until the next frame is painted (budget 5 B);
// - one step of the empty workspace's moving dashes, which repaints only the drop zone's border
//   (budget 2 B).
// The picture is a flat recipe of the photograph's size on the workspace's stand-in session, so
// what is timed is the editor's own work and the frame, not the retouch; tiles render on a
// manual lane, run only before the timing.
#include "BenchMain.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "BlitFloor.h"
#include "ViewApplication.h"
#include "platform/UserDefaults.h"
#include "platform/work/BatchMemoryGate.h"
#include "session/cache/SessionCache.h"
#include "settings/PresetStore.h"
#include "support/FakeDesktop.h"
#include "support/ManualLane.h"
#include "support/SteppedClock.h"
#include "ui/canvas/CanvasRasterView.h"
#include "ui/canvas/CanvasView.h"
#include "ui/editor/DropZone.h"
#include "ui/editor/EditorView.h"
#include "ui/editor/EmptyWorkspaceView.h"
#include "workspace/WorkspaceModel.h"

namespace {

using namespace zr;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A picture of the photograph's size: the retouched and the original differ in colour.
class FlatPictures final : public workspace::CanvasImageProvider {
public:
    engine::LoadedImage::Size imageSize() const override { return {6000, 4000}; }
    std::optional<imaging::Image> renderPreview(bool before, double) override {
        const float r = before ? 0.3f : 0.8f;
        return imaging::Image::constant(r, 0.5f, 0.4f, 1).cropped(imaging::Rect(0, 0, 6000, 4000));
    }
};

// Counts the canvas's paint events, so a timed frame is known to have been painted.
class PaintCount : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct Figures {
    double blit = 0;
    double split = 0;
    double original = 0;
    double brush = 0;
    double dashes = 0;
};

// The posted updates and the paint they lead to.
void presentFrame() {
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

Figures measure() {
    Figures figures;
    const QSize window(1440, 900);
    figures.blit = bench::blitSeconds(window);

    const auto home = std::filesystem::temp_directory_path() / "zr-bench-editor";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    platform::UserDefaults defaults(home / "defaults.json");
    settings::PresetStore presets(home / "Presets");
    work::BatchMemoryGate gate;
    zr::test::ManualLane probes, interactive, tiles;
    zr::test::SteppedClock clock;
    zr::test::FakeCanvasRedraw redraw;
    workspace::WorkspaceServices services;
    services.defaults = &defaults;
    services.presets = &presets;
    services.appFolder = home / "app";
    services.sessionCache = std::make_shared<session::SessionCache>(
        session::SessionCache::Limits{4, std::int64_t(1) << 40}, nullptr, &gate);
    services.interactiveLane = &interactive;
    services.probeLane = &probes;
    services.clock = &clock;
    services.canvas = &redraw;
    services.isWritable = [](const std::filesystem::path&) { return true; };
    services.registerRelief = false;
    services.gate = &gate;
    workspace::WorkspaceModel model(std::move(services));
    workspace::WorkspaceSeams seams;
    seams.openPhoto = [&model](const workspace::PhotoItem&, std::int64_t, std::shared_ptr<session::SessionSnapshot>) {
        model.installOpenSession({nullptr, 6000, 4000});
    };
    model.setSeams(std::move(seams));

    ui::editor::EditorView::Setup setup;
    setup.defaults = &defaults;
    setup.canvasLane = &tiles;
    setup.clock = &clock;
    ui::editor::EditorView view(model, std::move(setup));
    view.resize(window);
    view.show();
    presentFrame();

    // The dashes, while there is no photograph.
    ui::editor::DropZone* zone = view.emptyWorkspace()->dropZone();
    std::vector<double> dashes;
    for (int i = 1; i <= 120; ++i) {
        const auto start = Clock::now();
        zone->setPhase(double(i % 60) / 60);
        presentFrame();
        dashes.push_back(secondsSince(start));
    }
    figures.dashes = median(dashes);

    // One photograph, open; the canvas draws the flat picture.
    const auto file = home / "photo.png";
    QImage(16, 16, QImage::Format_RGB32).save(QString::fromStdString(file.string()));
    model.addPhotos({file}, workspace::PhotoItem::Origin::added, true);
    probes.runAll();
    presentFrame();
    FlatPictures pictures;
    auto* canvas = view.canvasView();
    canvas->setProvider(&pictures);
    PaintCount count;
    canvas->installEventFilter(&count);
    const auto settle = [&] {
        for (int round = 0; round < 100; ++round) {
            canvas->repaint();
            if (tiles.waitingCount() == 0 && !canvas->rendering()) break;
            tiles.runAll();
            QApplication::processEvents();
            clock.advance(ui::canvas::CanvasRasterView::zoomRestDelay);
        }
    };
    // The retouched picture's tiles, then the original's.
    settle();
    model.setShowOriginal(true);
    settle();
    model.setShowOriginal(false);
    model.setCompareSplit(true);
    settle();
    model.setCompareSplit(false);
    settle();

    const auto switchTimes = [&](auto flip) {
        std::vector<double> times;
        for (int i = 0; i < 40; ++i) {
            const int before = count.paints;
            const auto start = Clock::now();
            flip();
            presentFrame();
            times.push_back(secondsSince(start));
            if (count.paints == before) std::printf("warning: a switch painted no frame\n");
        }
        // Back where it started: nothing rendered meanwhile, the cached tiles serve.
        return median(times);
    };
    figures.split = switchTimes([&] { model.setCompareSplit(!model.compareSplit()); });
    figures.original = switchTimes([&] { model.setShowOriginal(!model.showOriginal()); });
    figures.brush = switchTimes([&] { model.setBrushActive(!model.brushActive()); });
    std::filesystem::remove_all(home);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    // Widget updates reach the screen on the next turn of the event loop.
    setenv("QT_QPA_UPDATE_IDLE_TIME", "0", 0);
    zr::bench::ViewApplication application(argc, argv);
    Figures f;
    const int cores = zr::bench::runBenchmarks(argc, argv, [&] { f = measure(); });
    if (cores < 0) return 1;
    std::printf("window 1440x900: B = %.3f ms (%d cores)\n", f.blit * 1000, cores);
    std::printf("  split switched:    %.3f ms = %.2f B (budget 5 B)\n", f.split * 1000, f.split / f.blit);
    std::printf("  original switched: %.3f ms = %.2f B (budget 5 B)\n", f.original * 1000, f.original / f.blit);
    std::printf("  brush switched:    %.3f ms = %.2f B (budget 5 B)\n", f.brush * 1000, f.brush / f.blit);
    std::printf("  dash step:         %.3f ms = %.2f B (budget 2 B)\n", f.dashes * 1000, f.dashes / f.blit);
    return 0;
}
