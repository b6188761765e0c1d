// The canvas on the 6000 × 4000 portrait opened with its corrections built and a look, at
// drawables of 1440 × 900 and 2880 × 1800, against two floors measured in the same run:
// B, one 1:1 QPainter blit of a drawable-sized image, and F (BUDGETS.md).
// - a pan frame with the tiles cached (budget 3 B and 0.04 F);
// - a frame during a zoom gesture, drawn from the tiles at hand (budget 5 B and 0.05 F);
// - rendering the visible rectangle after a zoom has rested, from the first pass that asks for
//   tiles until every visible tile is in, against one whole region render of the same rectangle
//   (budget 1.15), with its F ratio and the cache's peak bytes.
// And the canvas view's input over the same picture, its tiles cached, each frame timed from the
// pointer event until its repaint is done:
// - a 240-move brush stroke with the circle, its label and the outlines of 600 marks (budget
//   3 B);
// - pointer moves over a decision map of 500 markers, with hover, focus ring and tag (budget 2 B);
// neither may start a render of the picture. Measured here on 8 cores beside other builds, at
// 1440 × 900: stroke frames 1.2–1.5 B (nine in ten 1.9 B), hover moves 0.2 B (nine in ten 2.0 B);
// with every outline stroked afresh a stroke frame took 7–8 B.
// The canvas renders on its own lane as in the application; the clock is stepped by hand so that
// the zoom's rest costs no waiting.
#include "BenchMain.h"

#include <QApplication>
#include <QMouseEvent>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "BlitFloor.h"
#include "Floor.h"
#include "FloorPortrait.h"
#include "ViewApplication.h"
#include "WarmLook.h"
#include "analysis/FaceDetection.h"
#include "compose/ComposePass.h"
#include "engine/DavurodEngine.h"
#include "looks/ColorLUT.h"
#include "platform/imaging/Filters.h"
#include "platform/work/WorkQueue.h"
#include "session/DavurodSession.h"
#include "support/SteppedClock.h"
#include "support/TestKernelSource.h"
#include "ui/canvas/CanvasRasterView.h"
#include "ui/canvas/CanvasView.h"
#include "ui/canvas/rendering/TileRendering.h"

namespace {

using namespace zr;
using namespace zr::bench;
using imaging::Image;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The main thread's own processor time: on a machine shared with other work, the time the thread
// waited for a core does not count.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The value that nine in ten stay at or below.
double ninetieth(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() * 9 / 10];
}

// The workspace's preview path on an opened session: the smallest stored level that serves the
// scale (up to 1.1 times its own), the compose of the corrections and the look over it, scaled
// back to source pixels.
class SessionPictures final : public workspace::CanvasImageProvider {
public:
    struct Level {
        Image image;
        Image base;
        double scale = 1;
    };
    std::shared_ptr<session::DavurodSession> session;
    std::shared_ptr<engine::DavurodEngine> engine;
    settings::DavurodSettings chosen;
    std::optional<looks::ResolvedLook> look;
    corrections::WorkCorrections built;
    std::vector<Level> levels;

    engine::LoadedImage::Size imageSize() const override { return session->source().pixelSize; }
    std::optional<Image> renderPreview(bool before, double scale) override {
        const Level* level = &levels.back();
        for (const Level& l : levels)
            if (scale <= l.scale * 1.1) {
                level = &l;
                break;
            }
        Image image = level->image;
        if (!before) {
            const auto snapshot = session->state();
            image = compose::composeCorrections(level->image, level->base, *snapshot.analysis, built, chosen, *engine,
                                                level->scale);
            image = session->applyLook(image, chosen, look, level->scale);
        }
        return image.transformed(imaging::Affine::scale(1 / level->scale, 1 / level->scale));
    }
};

WarmLook benchLooks;
SessionPictures pictures;
std::filesystem::path workFolder;

struct Figures {
    QSize drawable;
    double blit = 0;         // B
    double pan = 0;          // median pan frame, repainted on the screen
    double panPass = 0;      // the same frames' draw pass alone, into an image
    double gesture = 0;      // median zoom-gesture frame
    double gesturePass = 0;  // the same frames' pass alone
    double tiled = 0;        // median visible-rectangle render through the tiles
    double whole = 0;        // median whole region render of the same rectangles, after the tiles
    double wholeCold = 0;    // the same, before the tiles
    double recipe = 0;       // the main thread's share of both: the workspace's picture and its recipe
    std::size_t peakBytes = 0;
};

// Every visible tile of the shown layer holds what the view needs.
bool visibleTilesReady(ui::canvas::CanvasRasterView& view) {
    const auto& placed = view.placement();
    const QRect vis = placed.visible;
    const imaging::PixelRect area{vis.x() - placed.origin.x(),
                                  placed.drawable.height() - (vis.y() + vis.height()) - placed.origin.y(), vis.width(),
                                  vis.height()};
    const int size = ui::canvas::CanvasRasterView::tileSize;
    const auto* tiles = view.tileCache().layer(view.shownLayer());
    if (!tiles || view.shownLayer().scale != placed.scale) return false;
    for (int row = int(std::floor(double(area.y) / size)); row * size < area.maxY(); ++row)
        for (int column = int(std::floor(double(area.x) / size)); column * size < area.maxX(); ++column) {
            const imaging::PixelRect needed =
                imaging::PixelRect{column * size, row * size, size, size}.intersected(area);
            if (needed.isEmpty()) continue;
            const auto found = tiles->find({column, row});
            if (found == tiles->end() || !found->second.valid.contains(needed)) return false;
        }
    return true;
}

imaging::PixelRect visibleRegion(const ui::canvas::CanvasRasterView& view) {
    const auto& placed = view.placement();
    const QRect vis = placed.visible;
    return {vis.x() - placed.origin.x(), placed.drawable.height() - (vis.y() + vis.height()) - placed.origin.y(),
            vis.width(), vis.height()};
}

// Sleeps in the event loop between deliveries, as the application's main thread does: a
// polling loop would take a core from the renders it waits for.
void waitUntil(const std::function<bool()>& done) {
    while (!done()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

Figures measure(QSize drawable) {
    Figures figures;
    figures.drawable = drawable;
    figures.blit = blitSeconds(drawable);

    work::WorkQueue queue(ui::canvas::CanvasRasterView::laneLabel, work::WorkQueue::Priority::userInitiated);
    desktop::WorkQueueLane lane(queue);
    zr::test::SteppedClock clock;
    ui::canvas::CanvasRasterView view(lane, clock);
    view.resize(drawable);  // offscreen: one device pixel per point
    view.setProvider(&pictures);
    view.show();
    QApplication::processEvents();

    // Zooms that rest, each at a new scale: the visible tiles, timed from the pass that asks
    // for them; then the same rectangle rendered whole.
    std::vector<double> tiled, whole, wholeCold;
    // One region render of what the view shows, at its scale, as the tiles' yardstick.
    std::vector<double> recipes;
    const auto wholeRenderSeconds = [&] {
        auto start = Clock::now();
        const Image recipe = ui::canvas::tileRecipe(*pictures.renderPreview(false, view.placement().scale),
                                                    view.placement().scale, 6000, 4000);
        recipes.push_back(secondsSince(start));
        start = Clock::now();
        const QImage rendered = ui::canvas::renderRegion(ui::canvas::canvasContext(), recipe, visibleRegion(view));
        const double seconds = secondsSince(start);
        benchmark::DoNotOptimize(rendered.constBits());
        return seconds;
    };
    const double factors[] = {1.25, 1.25, 1.3, 0.8, 1.5};
    for (const double factor : factors) {
        view.setZoom(view.effectiveZoom() * factor);
        view.repaint();
        wholeCold.push_back(wholeRenderSeconds());
        clock.advance(ui::canvas::CanvasRasterView::zoomRestDelay);
        const auto start = Clock::now();
        view.repaint();
        waitUntil([&] { return visibleTilesReady(view); });
        tiled.push_back(secondsSince(start));
        // The rest of the wanted tiles (the original's, whole squares) before the next zoom.
        waitUntil([&] {
            view.repaint();
            return !view.rendering();
        });
        whole.push_back(wholeRenderSeconds());
    }
    figures.tiled = median(tiled);
    figures.whole = median(whole);
    figures.wholeCold = median(wholeCold);
    figures.recipe = median(recipes);

    // Pans within the cached tiles: a few device pixels each way. Each frame is timed as the
    // screen gets it (repaint, with Qt's own work around the pass) and as the pass alone.
    QImage target(drawable, QImage::Format_ARGB32_Premultiplied);
    const auto time = [&](std::vector<double>& screen, std::vector<double>& pass) {
        auto start = Clock::now();
        view.repaint();
        screen.push_back(secondsSince(start));
        start = Clock::now();
        view.render(&target);
        pass.push_back(secondsSince(start));
    };
    std::vector<double> pans, panPasses;
    const ui::canvas::ZoomPoint focus = view.zoomModel().focus();
    const double z = view.effectiveZoom();
    for (int i = 0; i < 40; ++i) {
        const double dx = (i % 2 ? 12 : -12) / z, dy = (i % 4 < 2 ? 8 : -8) / z;
        view.panTo({focus.x + dx, focus.y + dy});
        time(pans, panPasses);
    }
    figures.pan = median(pans);
    figures.panPass = median(panPasses);

    // A zoom gesture: small steps, no rest between them.
    std::vector<double> gestures, gesturePasses;
    for (int i = 0; i < 30; ++i) {
        view.setZoom(view.effectiveZoom() * (i < 15 ? 1.02 : 0.98));
        time(gestures, gesturePasses);
    }
    figures.gesture = median(gestures);
    figures.gesturePass = median(gesturePasses);
    figures.peakBytes = view.tileCache().peakBytes();
    clock.advance(ui::canvas::CanvasRasterView::zoomRestDelay);
    waitUntil([&] {
        view.repaint();
        return !view.rendering();
    });
    return figures;
}

// The workspace's picture with a decision map of its own markers.
class MappedPictures final : public workspace::CanvasImageProvider, public workspace::DecisionMapSource {
public:
    std::vector<workspace::DecisionMarker> markers;
    engine::LoadedImage::Size imageSize() const override { return pictures.imageSize(); }
    std::optional<Image> renderPreview(bool before, double scale) override {
        return pictures.renderPreview(before, scale);
    }
    bool canShowDecisionMap() const override { return !markers.empty(); }
    std::vector<workspace::DecisionMarker> decisionMarkers() const override { return markers; }
    void toggleDecisionMap() override {}
    void toggleDecision(const workspace::DecisionMarker&) override {}
    void addRemovalMark(double, double) override {}
};

struct InputFigures {
    QSize drawable;
    double blit = 0;
    double stroke = 0;  // median frame of the brush stroke
    double hover = 0;   // median pointer move over the map
    // The same three in the main thread's processor time.
    double blitThread = 0;
    double strokeThread = 0;
    double hoverThread = 0;
    // Nine in ten frames, main thread's time: a move that changes the hover repaints, most do not.
    double strokeThread90 = 0;
    double hoverThread90 = 0;
    int strokeRenders = 0;
    int hoverRenders = 0;
    int strokePasses = 0;  // frames that painted
    int hoverPasses = 0;
    bool active = false;
};

InputFigures measureInput(QSize drawable) {
    InputFigures figures;
    figures.drawable = drawable;
    figures.blit = blitSeconds(drawable);
    figures.blitThread = blitSeconds(drawable, threadSeconds);
    work::WorkQueue queue(ui::canvas::CanvasRasterView::laneLabel, work::WorkQueue::Priority::userInitiated);
    desktop::WorkQueueLane lane(queue);
    zr::test::SteppedClock clock;
    MappedPictures mapped;
    ui::canvas::CanvasView view(lane, clock);
    view.resize(drawable);
    view.setProvider(&mapped);
    view.setDecisionMapSource(&mapped);
    view.show();
    view.activateWindow();
    for (int i = 0; i < 100 && !view.isActiveWindow(); ++i) QApplication::processEvents();
    waitUntil([&] {
        view.repaint();
        return !view.rendering();
    });

    // 600 marks on the face's area (the middle of the frame), as a long retouch leaves them.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(1500, 4500), y(1000, 3000), radius(10, 40);
    std::vector<workspace::BrushMark> marks;
    for (int i = 0; i < 600; ++i) marks.push_back({x(random), y(random), radius(random), i % 5 == 0});
    view.setSpots([&] { return marks; });
    // Each dab adds a mark and, at the limit, the oldest goes.
    QObject::connect(&view, &ui::canvas::CanvasView::spotLaid, [&](ui::canvas::ZoomPoint p, double r, settings::BrushMode mode) {
        marks.push_back({p.x, p.y, r, mode == settings::BrushMode::protect});
        if (marks.size() > 600) marks.erase(marks.begin());
    });
    view.setBrushDiameter(60);
    view.setBrushActive(true);
    QApplication::processEvents();

    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, at, view.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    // A frame: the event, then the repaint of what it changed, as the event loop runs it.
    int passes = 0;
    std::vector<double> threadTimes;
    const auto frame = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons, int& renders) {
        const int before = view.drawCount();
        const double threadStart = threadSeconds();
        const auto start = Clock::now();
        send(type, at, buttons);
        // The update request, then the timer that delivers it.
        QApplication::processEvents();
        QApplication::processEvents();
        const double seconds = secondsSince(start);
        threadTimes.push_back(threadSeconds() - threadStart);
        if (view.rendering()) ++renders;
        if (view.drawCount() != before) ++passes;
        return seconds;
    };
    figures.active = view.isActiveWindow();
    const std::int64_t generation = view.generation();
    const double w = drawable.width(), h = drawable.height();
    std::vector<double> stroke;
    frame(QEvent::MouseButtonPress, {w * 0.3, h * 0.5}, Qt::LeftButton, figures.strokeRenders);
    for (int i = 1; i <= 240; ++i) {
        // A wavy stroke across the middle, a few points per move.
        const QPointF at(w * 0.3 + i * w * 0.4 / 240, h * 0.5 + std::sin(i / 12.0) * h * 0.1);
        stroke.push_back(frame(QEvent::MouseMove, at, Qt::LeftButton, figures.strokeRenders));
    }
    frame(QEvent::MouseButtonRelease, {w * 0.7, h * 0.5}, Qt::NoButton, figures.strokeRenders);
    figures.stroke = median(stroke);
    // The moves only, not the press and the release.
    figures.strokeThread = median(std::vector<double>(threadTimes.begin() + 1, threadTimes.end() - 1));
    figures.strokeThread90 = ninetieth(std::vector<double>(threadTimes.begin() + 1, threadTimes.end() - 1));
    threadTimes.clear();
    figures.strokePasses = passes;
    passes = 0;
    view.setBrushActive(false);

    // 500 markers of every style over the same area, each a few points across.
    const corrections::HealDecision::Kind kinds[] = {
        corrections::HealDecision::Kind::blemish, corrections::HealDecision::Kind::mole,
        corrections::HealDecision::Kind::freckle, corrections::HealDecision::Kind::manual};
    const corrections::HealDecision::Outcome outcomes[] = {corrections::HealDecision::Outcome::healed,
                                                           corrections::HealDecision::Outcome::kept,
                                                           corrections::HealDecision::Outcome::protected_};
    for (int i = 0; i < 500; ++i) {
        corrections::HealDecision decision;
        decision.kind = kinds[i % 4];
        decision.outcome = outcomes[i % 3];
        mapped.markers.push_back({decision, {x(random), y(random)}, radius(random)});
    }
    view.requestDraw();
    waitUntil([&] {
        view.repaint();
        return !view.rendering();
    });
    std::vector<double> hover;
    for (int i = 0; i < 240; ++i) {
        const QPointF at(w * 0.3 + i * w * 0.4 / 240, h * 0.45 + std::sin(i / 9.0) * h * 0.15);
        hover.push_back(frame(QEvent::MouseMove, at, Qt::NoButton, figures.hoverRenders));
    }
    figures.hover = median(hover);
    figures.hoverThread = median(threadTimes);
    figures.hoverThread90 = ninetieth(threadTimes);
    figures.hoverPasses = passes;
    if (view.generation() != generation + 1) figures.hoverRenders += 1000;  // a redraw beyond the map's own
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    // Widget updates reach the screen on the next turn of the event loop, not after the platform's
    // idle wait: the input frames time their repaints without sleeping through it.
    setenv("QT_QPA_UPDATE_IDLE_TIME", "0", 0);
    ViewApplication application(argc, argv);
    double floor = 0;
    std::vector<Figures> all;
    std::vector<InputFigures> input;
    const int cores = runBenchmarks(argc, argv, [&] {
        pictures.engine = std::make_shared<engine::DavurodEngine>(
            engine::test::makeTestKernelSource({}, engine::test::builtInBodies()));
        workFolder = std::filesystem::temp_directory_path() / "zr-bench-canvas";
        std::filesystem::create_directories(workFolder);
        analysis::prepareFaceDetection();
        const auto photo = workFolder / "portrait.jpg";
        std::filesystem::copy_file(portrait(), photo, std::filesystem::copy_options::overwrite_existing);
        pictures.session = session::DavurodSession::open(photo, pictures.engine, benchLooks);
        pictures.chosen = settings::DavurodSettings::defaults();
        pictures.chosen.look.id = "bench.warm";
        pictures.chosen.look.name = "Warm";
        pictures.chosen.look.amount = 0.8;
        pictures.look = pictures.session->resolveLook(pictures.chosen);
        pictures.built = pictures.session->buildCorrectionsWithRecovery(pictures.chosen);
        const auto analysis = pictures.session->state().analysis;
        for (const int longSide : {1536, 3072}) {
            const auto level = pictures.session->previewSource(longSide);
            const double sigma = std::max(0.5, analysis->textureSigma / (analysis->workScale / level.scale));
            const Image base = pictures.engine->materialize(
                imaging::gaussianBlur(level.image.clampedToExtent(), sigma).cropped(level.image.extent()),
                imaging::PixelFormat::RGBA16F, true);
            pictures.levels.push_back({level.image, base, level.scale});
        }

        floor = sharedFloor().seconds;
        for (const QSize size : {QSize(1440, 900), QSize(2880, 1800)}) all.push_back(measure(size));
        for (const QSize size : {QSize(1440, 900), QSize(2880, 1800)}) input.push_back(measureInput(size));
    });
    if (cores < 0) return 1;
    std::printf("F = %.3f s (%d cores)\n", floor, cores);
    for (const Figures& f : all) {
        std::printf("drawable %dx%d: B = %.2f ms\n", f.drawable.width(), f.drawable.height(), f.blit * 1000);
        std::printf(
            "  pan frame, tiles cached:   %.2f ms = %.2f B = %.4f F; the pass alone %.2f ms = %.2f B = %.4f F "
            "(budget 3 B, 0.04 F)\n",
            f.pan * 1000, f.pan / f.blit, f.pan / floor, f.panPass * 1000, f.panPass / f.blit, f.panPass / floor);
        std::printf(
            "  zoom-gesture frame:        %.2f ms = %.2f B = %.4f F; the pass alone %.2f ms = %.2f B = %.4f F "
            "(budget 5 B, 0.05 F)\n",
            f.gesture * 1000, f.gesture / f.blit, f.gesture / floor, f.gesturePass * 1000, f.gesturePass / f.blit,
            f.gesturePass / floor);
        std::printf(
            "  visible rectangle after a zoom: %.1f ms through the tiles; one whole region render %.1f ms "
            "before the tiles, %.1f ms after: %.2f of the first (budget 1.15), %.3f F; cache peak %.1f MiB; "
            "the picture's recipe, fetched before either, %.1f ms\n",
            f.tiled * 1000, f.wholeCold * 1000, f.whole * 1000, f.tiled / f.wholeCold, f.tiled / floor,
            double(f.peakBytes) / (1 << 20), f.recipe * 1000);
    }
    for (const InputFigures& f : input) {
        std::printf(
            "drawable %dx%d, canvas input: B = %.3f ms (main thread's time %.3f ms); window active %d; frames that "
            "painted: stroke %d of 242, hover %d of 240\n",
            f.drawable.width(), f.drawable.height(), f.blit * 1000, f.blitThread * 1000, int(f.active), f.strokePasses,
            f.hoverPasses);
        std::printf(
            "  brush stroke frame, 600 marks: %.3f ms = %.2f B; main thread %.3f ms = %.2f B, nine in ten %.2f B "
            "(budget 3 B); frames that started a render: %d\n",
            f.stroke * 1000, f.stroke / f.blit, f.strokeThread * 1000, f.strokeThread / f.blitThread,
            f.strokeThread90 / f.blitThread, f.strokeRenders);
        std::printf(
            "  pointer move, 500 markers:     %.3f ms = %.2f B; main thread %.3f ms = %.2f B, nine in ten %.2f B "
            "(budget 2 B); moves that started a render: %d\n",
            f.hover * 1000, f.hover / f.blit, f.hoverThread * 1000, f.hoverThread / f.blitThread,
            f.hoverThread90 / f.blitThread, f.hoverRenders);
    }
    std::error_code ignored;
    std::filesystem::remove_all(workFolder, ignored);
    removePortrait();
    return 0;
}
