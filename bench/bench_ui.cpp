// The design system's controls against Qt's own, in the same run: repainting a panel of 200 of
// our buttons, switches, rows, choices and small elements costs at most twice repainting 200 of
// Qt's Fusion buttons, check boxes and sliders (the same panel size, the same dark palette). B,
// one 1:1 blit of a panel-sized image, is printed beside them for scale.
// oneTBB first: Qt's "emit" keyword would break its headers.
#include "BenchMain.h"
#include "BestOfRuns.h"
#include "ViewApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QMouseEvent>
#include <QSlider>
#include <QVBoxLayout>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "app/DropOverlay.h"
#include "app/HeaderBar.h"
#include "desktop/Clock.h"
#include "desktop/Lane.h"
#include "platform/UserDefaults.h"
#include "platform/work/BatchMemoryGate.h"
#include "platform/work/WorkQueue.h"
#include "session/cache/SessionCache.h"
#include "settings/PresetStore.h"
#include "workspace/WorkspaceModel.h"
#include "settings/DavurodSettings.h"
#include "ui/design/ZRBadge.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZRChoice.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRProgressBar.h"
#include "ui/design/ZRSlider.h"
#include "ui/design/ZRSurfaceView.h"
#include "ui/design/ZRSegmented.h"
#include "ui/design/ZRSwitch.h"
#include "ui/design/ZRToggleRow.h"
#include "ui/toolcolumn/ToolCardChrome.h"
#include "ui/toolcolumn/ToolCardView.h"
#include "Floor.h"
#include "FloorPortrait.h"
#include "batch/BatchController.h"
#include "batch/BatchEngine.h"
#include "session/cache/ThumbnailCache.h"
#include "ui/batch/BatchGrid.h"
#include "ui/batch/BatchThumbnails.h"
#include "ui/batch/BatchView.h"
#include "workspace/EditorState.h"

namespace {

using namespace zr::ui::design;

// Times widget work by handing a body to timed under a name: repainting panels, sending mouse
// drags, painting an overlay's pulse, resizing a header, and opening and scrolling a batch screen.
// Widgets are built and shown ahead of the timing unless opening them is the subject, and events
// are pumped by hand since main starts no event loop. The names are the keys by which main forms
// its ratios, so a renamed figure must change in both places. Two benchmarks also leave counts in
// lastDrag and lastBatchScroll for main to print.
constexpr int kControls = 200;
constexpr int kColumns = 10;

// A shown panel of `kControls` controls made by `make(i)`.
std::unique_ptr<QWidget> panelOf(const std::function<QWidget*(int)>& make) {
    auto panel = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(panel.get());
    grid->setSpacing(6);
    // Division and remainder place the controls row by row: control 37 lands in row 3, column 7,
    // and 200 controls fill 20 rows. The layout gives the widgets to the panel as children, so the
    // panel deletes what make returned.
    for (int i = 0; i < kControls; ++i) grid->addWidget(make(i), i / kColumns, i % kColumns);
    panel->resize(1400, 900);
    // Showing the panel and pumping events here gets the first layout done before a caller starts
    // timing.
    panel->show();
    QApplication::processEvents();
    return panel;
}

// Returns a widget without a parent, which the caller must hand to one. The remainder by 8 picks
// the case, so each case serves 25 of the 200 controls. The option list is static and therefore
// built once.
QWidget* designControl(int i) {
    static const QList<ZRChoice::Option> options{{0, QStringLiteral("Мягко")}, {1, QStringLiteral("Сильно")}};
    switch (i % 8) {
        case 0:
            return new ZRButton(QStringLiteral("Сохранить"), {ZRButtonKind::primary, false, false});
        case 1:
            return new ZRButton(QStringLiteral("Отмена"), {ZRButtonKind::secondary, false, false});
        case 2: {
            auto* control = new ZRSwitch(i % 3 == 0, QStringLiteral("Родинки"));
            control->setChecked(i % 2 == 0);
            return control;
        }
        case 3:
            return new ZRToggleRow(QStringLiteral("Родинки"), i % 2 == 0, {});
        case 4:
            return new ZRChoice(options, 1);
        case 5:
            return new ZRSegmented(options, 0);
        case 6:
            return new ZRIconButton(QStringLiteral("gearshape"), QStringLiteral("Настройки"), i % 3 == 0);
        default:
            return i % 2 == 0 ? static_cast<QWidget*>(new ZRBadge(QStringLiteral("Новое"), Qt::cyan))
                              : static_cast<QWidget*>(new ZRProgressBar(0.4, 4));
    }
}

// The remainder by 3 spreads the 200 controls as 67 buttons, 67 check boxes and 66 sliders. As
// with designControl, the caller takes over the widget.
QWidget* qtControl(int i) {
    switch (i % 3) {
        case 0:
            return new QPushButton(QStringLiteral("Сохранить"));
        case 1: {
            auto* box = new QCheckBox(QStringLiteral("Родинки"));
            // The indices that arrive here are 1, 4, 7 and so on, in turn odd and even, so checked
            // and unchecked boxes alternate.
            box->setChecked(i % 2 == 0);
            return box;
        }
        default: {
            auto* slider = new QSlider(Qt::Horizontal);
            slider->setValue(40);
            return slider;
        }
    }
}

// Paints one panel again and again into one image, so neither building the controls nor allocating
// the target is timed.
void repaint(benchmark::State& state, const char* name, const std::function<QWidget*(int)>& make) {
    const auto panel = panelOf(make);
    // The size is taken from the panel after layout, which may have made it larger than requested.
    // At a pixel ratio of 2, 1400 points need 2800 pixels; setting the ratio on the image lets the
    // panel go on painting in points.
    QImage target(panel->size() * panel->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(panel->devicePixelRatioF());
    zr::bench::timed(state, name, 0, [&] {
        panel->render(&target);
        // constBits reads the image without detaching it, and passing the pointer on marks the
        // painted pixels as used.
        benchmark::DoNotOptimize(target.constBits());
    });
}

void BM_RepaintDesignPanel(benchmark::State& state) { repaint(state, "design panel", designControl); }
void BM_RepaintQtPanel(benchmark::State& state) { repaint(state, "qt panel", qtControl); }

// B: one 1:1 QPainter blit of an image the panel's size.
void BM_Blit(benchmark::State& state) {
    QImage source(QSize(1400, 900), QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::darkGray);
    QImage target(source.size(), QImage::Format_ARGB32_Premultiplied);
    // The painter is made and ended inside the timed body, so its setup belongs to the cost of B,
    // while filling the source does not.
    zr::bench::timed(state, "blit", 0, [&] {
        QPainter painter(&target);
        painter.drawImage(0, 0, source);
    });
}

// A drag of 1,000 pointer moves across a slider 300 points wide, there and back on alternate
// iterations, events sent as the window would; the frame is painted once at the end. Our value
// slider (through its surface, quantiser and binding) against a QSlider of 1,000 steps.
constexpr int kMoves = 1000;
constexpr int kSliderWidth = 300;

// Tally of what a slider's setter received. The set drops repeats, so 101 writes with 100 distinct
// values mean that one value was written twice.
struct DragCount {
    int writes = 0;
    std::set<double> values;  // distinct values written
};
// Kept outside the benchmark so that main can print it; a later run of BM_DragValueSlider
// overwrites it.
DragCount lastDrag;

// Presses at fromX, moves to toX and releases there, all in the target's own coordinates.
// sendEvent returns after the event is handled, so the moves cannot be merged, while paints queued
// by update() wait for the processEvents at the end.
void drag(QWidget& target, double fromX, double toX, double y) {
    const auto send = [&](QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF at(x, y);
        // The event carries the position relative to the widget, its window and the screen.
        // sendEvent does not take ownership, so the event can live on the stack.
        QMouseEvent event(type, at, target.mapTo(target.window(), at), target.mapToGlobal(at), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&target, &event);
    };
    send(QEvent::MouseButtonPress, fromX, Qt::LeftButton, Qt::LeftButton);
    // Counting from 1 to kMoves makes the last move land on toX. From 8 to 292 a step is 0.284
    // points and move 500 is at 150, so several moves in a row can fall within one point.
    for (int i = 1; i <= kMoves; ++i) {
        // A move reports no button as its cause but the left one as held; the release below does
        // the opposite.
        send(QEvent::MouseMove, fromX + (toX - fromX) * i / kMoves, Qt::NoButton, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, toX, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
}

// value and count are declared before the window because the slider, a child of the window, holds
// lambdas that refer to them; this way they outlive it.
void BM_DragValueSlider(benchmark::State& state) {
    double value = 0;
    DragCount count;
    ZRSlider::Setup setup;
    setup.title = QStringLiteral("Сила");
    // The getter returns what the setter stored, so after a drag the slider stands where the next
    // drag, in the opposite direction, takes hold of it.
    setup.value = {[&] { return value; },
                   [&](double v) {
                       value = v;
                       ++count.writes;
                       count.values.insert(v);
                   }};
    QWidget window;
    auto* slider = new ZRSlider(setup, &window);
    slider->resize(kSliderWidth, slider->sizeHint().height());
    window.resize(kSliderWidth, slider->height());
    window.show();
    QApplication::processEvents();
    ZRSurfaceView& surface = *slider->surfaceView();
    const double inset = 8;  // on the thumb at either end: the drag moves it from where it stands
    const double left = inset;
    const double right = surface.width() - inset;
    bool forth = true;
    zr::bench::timed(state, "value slider drag", 0, [&] {
        // Counts one drag alone. Without the reset, the way back would write the values of the way
        // there again, and the writes would outnumber the distinct values even if neither drag
        // repeated one.
        count = {};
        drag(surface, forth ? left : right, forth ? right : left, surface.height() / 2.0);
        forth = !forth;
    });
    lastDrag = count;
}

void BM_DragQtSlider(benchmark::State& state) {
    QWidget window;
    auto* slider = new QSlider(Qt::Horizontal, &window);
    slider->setRange(0, 1000);
    slider->resize(kSliderWidth, slider->sizeHint().height());
    window.resize(kSliderWidth, slider->height());
    window.show();
    QApplication::processEvents();
    // The slider is 300 points wide, so the drag runs from 4 to 296 in steps of 0.292 points.
    const double left = 4;
    const double right = slider->width() - 4;
    bool forth = true;
    zr::bench::timed(state, "qt slider drag", 0, [&] {
        drag(*slider, forth ? left : right, forth ? right : left, slider->height() / 2.0);
        forth = !forth;
    });
}

// A drag of the heal card's strength through 200 values over the editor's settings: with all
// ten tool cards shown and opened (their fine controls built) against the heal card alone, in
// the same run. Only the card whose content changed may redraw, so the other nine cost little.
constexpr int kHealValues = 200;

// Puts the cards over one editor state and drags the strength slider of the first card. The clock
// and the editor are declared before the window, so they outlive the cards, which are its
// children.
void dragHealStrength(benchmark::State& state, const char* name, bool allCards) {
    zr::desktop::QtClock clock;
    zr::workspace::EditorState editor(clock);
    auto settings = editor.settings();
    // The settings are copied, changed and set back as a whole before the cards are made, so the
    // cards start out with these three tools enabled.
    settings.volume.enabled = settings.backdrop.enabled = settings.fabric.enabled = true;
    editor.setSettings(settings);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    std::vector<zr::ui::toolcolumn::ToolCardView*> cards;
    for (auto tool : zr::settings::allCases<zr::settings::DavurodTool>()) {
        if (!allCards && tool != zr::settings::DavurodTool::heal) continue;
        // The first callback answers true and the second ignores what it is given, so nothing that
        // happens in a card can change that state.
        cards.push_back(
            new zr::ui::toolcolumn::ToolCardView(tool, editor, {[] { return true; }, [](bool) {}}, &window));
        column->addWidget(cards.back());
    }
    column->addStretch(1);
    window.resize(340, allCards ? 4200 : 600);
    window.show();
    QApplication::processEvents();
    // front() is the heal card when it stands alone. With all cards shown it is the first of
    // allCases, so comparing the two runs needs heal to come first in that list.
    ZRSurfaceView& surface = *cards.front()->chrome()->strengthSlider()->surfaceView();
    const double inset = 8;
    // Fractions are laid over the width between the two insets: on a surface 316 points wide the
    // length is 300, and 0.9 lies at x = 278.
    const double length = surface.width() - 2 * inset;
    const double y = surface.height() / 2.0;
    bool forth = true;
    const auto send = [&](QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF at(x, y);
        QMouseEvent event(type, at, surface.mapTo(surface.window(), at), surface.mapToGlobal(at), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&surface, &event);
    };
    zr::bench::timed(state, name, 0, [&] {
        // From the thumb at 90 % down to 10 % and back, one redraw per value.
        const double from = forth ? 0.9 : 0.1;
        const double to = forth ? 0.1 : 0.9;
        send(QEvent::MouseButtonPress, inset + from * length, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= kHealValues; ++i) {
            // The fraction changes by 0.004 a move: starting from 0.9, move 50 is at 0.7 and move
            // 200 at 0.1.
            send(QEvent::MouseMove, inset + (from + (to - from) * i / kHealValues) * length, Qt::NoButton,
                 Qt::LeftButton);
            // Pumping after each move lets its repaint happen before the next value arrives.
            // Otherwise Qt would merge the pending updates and the drag would cost far fewer
            // frames.
            QApplication::processEvents();
        }
        send(QEvent::MouseButtonRelease, inset + to * length, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
        // The next drag starts from the end where this one let go.
        forth = !forth;
    });
}

void BM_HealDragAllCards(benchmark::State& state) { dragHealStrength(state, "heal drag, ten cards", true); }
void BM_HealDragOneCard(benchmark::State& state) { dragHealStrength(state, "heal drag, heal card", false); }

// The window's chrome against B over a 1440 × 900 window: one frame of the drop overlay's pulse
// (only the dashed band and the badge are repainted, with the content under them) at most 2 B;
// laying out the header bar on a resize that changes its layout at most 1 B.
constexpr QSize kWindow{1440, 900};

// B of the window: one 1:1 blit of a drawable-sized image.
void BM_WindowBlit(benchmark::State& state) {
    QImage source(kWindow, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::darkGray);
    QImage target(source.size(), QImage::Format_ARGB32_Premultiplied);
    zr::bench::timed(state, "window blit", 0, [&] {
        QPainter painter(&target);
        painter.drawImage(0, 0, source);
    });
}

// What lies under the overlay: a photograph-sized picture drawn 1:1, as the canvas does.
class PictureContent final : public QWidget {
public:
    // The gradient is painted once into an image without alpha, so later frames have only pixels
    // to copy.
    explicit PictureContent(QWidget* parent) : QWidget(parent), picture_(kWindow, QImage::Format_RGB32) {
        QPainter painter(&picture_);
        QLinearGradient ramp(0, 0, kWindow.width(), kWindow.height());
        ramp.setColorAt(0, QColor(90, 70, 60));
        ramp.setColorAt(1, QColor(200, 170, 150));
        painter.fillRect(picture_.rect(), ramp);
        // Qt then leaves out erasing the background before paintEvent, which must cover its region
        // by itself. The picture is as large as kWindow, so the widget must not grow beyond that.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Source and target rectangles are the same, so nothing is scaled and nothing outside the
    // region is touched. paintEvent and BM_OverlayPulseFrame both paint through this.
    void paintRegion(QPainter& painter, const QRegion& region) const {
        for (const QRect& part : region) painter.drawImage(part, picture_, part);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        paintRegion(painter, event->region());
    }

private:
    QImage picture_;
};

// A shown window with the overlay above the picture; the overlay is created second, and later
// siblings stack on top. The window owns both children and the pointers only refer to them. It
// must stay the first member, because the other two are constructed with it as their parent.
struct PulseWindow {
    QWidget window;
    PictureContent* content;
    zr::app::DropOverlay* overlay;
    int step = 0;

    PulseWindow() : content(new PictureContent(&window)), overlay(new zr::app::DropOverlay(true, &window)) {
        window.resize(kWindow);
        content->resize(kWindow);
        overlay->resize(kWindow);
        window.show();
        QApplication::processEvents();
    }
    // One step of the 1.1 s pulse at 60 frames a second.
    void step60() {
        // 1.1 s at 60 frames a second are 66 frames. The step runs from 0 to 65, so the pulse
        // climbs to 65/66 and then starts again at 0 without reaching 1.
        step = (step + 1) % 66;
        overlay->setPulse(step / 66.0);
    }
};

// The frame's painting: the content under the pulse region, then the overlay over it.
void BM_OverlayPulseFrame(benchmark::State& state) {
    PulseWindow pulse;
    QImage target(kWindow * pulse.window.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(pulse.window.devicePixelRatioF());
    // The loop paints the pulse region alone, and a new QImage is uninitialised, so the rest needs
    // a defined colour.
    target.fill(Qt::black);
    zr::bench::timed(state, "overlay pulse frame", 0, [&] {
        pulse.step60();
        const QRegion region = pulse.overlay->pulseRegion();
        QPainter painter(&target);
        // The picture is opaque and has to go first, or it would cover the overlay's frame.
        pulse.content->paintRegion(painter, region);
        pulse.overlay->paintFrame(painter, region);
        // Ends the painting before the pixels are handed on; the destructor would do so only after
        // the next line.
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    });
}

// The same frame through the widgets' own repaint (the backing store's bookkeeping included).
void BM_OverlayPulseRepaint(benchmark::State& state) {
    PulseWindow pulse;
    zr::bench::timed(state, "overlay pulse repaint", 0, [&] {
        pulse.step60();
        // repaint paints before it returns, where update would merely queue a paint, so the frame
        // falls inside the timed body without pumping events.
        pulse.window.repaint(pulse.overlay->pulseRegion());
    });
}

// A workspace model together with the services it points to. The declaration order matters: the
// lane refers to the queue, and the model receives the addresses of the defaults, presets, gate,
// lane and clock, so it comes last and is destroyed ahead of them.
struct HeaderWorkspace {
    std::filesystem::path scratch = std::filesystem::temp_directory_path() / "zr-bench-header";
    zr::platform::UserDefaults defaults{scratch / "defaults.json"};
    zr::settings::PresetStore presets{scratch / "Presets"};
    zr::work::BatchMemoryGate gate;
    zr::work::WorkQueue queue{"net.zorvika.davurod.bench-header", zr::work::WorkQueue::Priority::userInitiated};
    zr::desktop::WorkQueueLane lane{queue};
    zr::desktop::QtClock clock;
    std::unique_ptr<zr::workspace::WorkspaceModel> model;

    HeaderWorkspace() {
        std::filesystem::remove_all(scratch);
        zr::workspace::WorkspaceServices services;
        services.defaults = &defaults;
        services.presets = &presets;
        services.appFolder = scratch / "app";
        // The cast comes before the shift because 1 << 40 does not fit a 32-bit int; the result is
        // 1,099,511,627,776. The cache also receives the gate's address, so the gate has to
        // outlive it.
        services.sessionCache = std::make_shared<zr::session::SessionCache>(
            zr::session::SessionCache::Limits{4, std::int64_t(1) << 40}, nullptr, &gate);
        services.interactiveLane = &lane;
        services.probeLane = &lane;
        services.clock = &clock;
        services.registerRelief = false;
        services.gate = &gate;
        services.isWritable = [](const std::filesystem::path&) { return true; };
        model = std::make_unique<zr::workspace::WorkspaceModel>(std::move(services));
        std::vector<zr::workspace::PhotoItem> photos(3);
        for (int i = 0; i < 3; ++i) photos[i].url = scratch / ("photo" + std::to_string(i) + ".jpg");
        model->setPhotos(std::move(photos));
        // Gives the model an open session of 6000 × 4000 without reading a file.
        model->installOpenSession({nullptr, 6000, 4000});
    }
    ~HeaderWorkspace() {
        // Members are destroyed after this body, so the model is dropped by hand to be gone before
        // its folder is deleted.
        model.reset();
        std::filesystem::remove_all(scratch);
    }
};

void BM_HeaderResizeLayout(benchmark::State& state) {
    HeaderWorkspace workspace;
    zr::app::HeaderBar bar(*workspace.model, {});
    bar.resize(kWindow.width(), zr::app::HeaderBar::barHeight);
    bar.show();
    QApplication::processEvents();
    // Wide, narrower, narrowest: every resize changes the layout shown.
    const int widths[] = {kWindow.width(), bar.idealWidth(1) - 1, bar.idealWidth(2) - 1};
    int next = 0;
    zr::bench::timed(state, "header resize layout", 0, [&] {
        // The bar starts at widths[0] and the index then runs 1, 2, 0, so the first timed resize
        // already leaves the starting width.
        next = (next + 1) % 3;
        bar.resize(widths[next], zr::app::HeaderBar::barHeight);
        // Delivers the queued layout requests of all objects and leaves other posted events
        // waiting. processEvents would add painting to a figure meant for layout.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        benchmark::DoNotOptimize(bar.variant());
    });
}

// Alternating, so all three see the same machine.
BENCHMARK(BM_Blit)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_RepaintQtPanel)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_RepaintDesignPanel)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_DragQtSlider)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_DragValueSlider)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_HealDragOneCard)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_HealDragAllCards)->Unit(benchmark::kMillisecond)->Repetitions(3);

// The overlay and header figures are divided by this blit, so it is registered next to them and
// runs close to them in time.
BENCHMARK(BM_WindowBlit)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_OverlayPulseFrame)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_OverlayPulseRepaint)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_HeaderResizeLayout)->Unit(benchmark::kMillisecond)->Repetitions(3);

// ---- The batch screen over 5,000 photographs, against F (BUDGETS.md) in the same run: opening
// it (made, laid out and painted once) costs at most 0.1 F; scrolling the grid by a page costs at
// most 0.02 F per frame; it holds pictures only for the cells on screen.

std::filesystem::path batchScratch() { return std::filesystem::temp_directory_path() / "zr-bench-batch-screen"; }

// Runs nothing: the screen is measured, not the run.
class IdleBatchEngine final : public zr::batch::BatchEngine {
public:
    bool isAvailable() const override { return true; }
    std::string unavailableReason() const override { return {}; }
    // Answers at once without looking at the job, so even a run that was started would do no
    // export work.
    zr::engine::ExportResult runJob(const zr::batch::BatchJob&) override { return {true, {}}; }
    std::optional<zr::engine::ExportFormat> inPlaceFormat(const std::filesystem::path&) override {
        return zr::engine::ExportFormat::jpeg;
    }
    void clearCaches() override {}
    bool isMemoryFailure(const std::exception_ptr&) override { return false; }
    zr::session::BatchWeight heaviestWeight(const std::vector<std::filesystem::path>&) override { return {}; }
    int parallelism(bool throttled, int, zr::session::BatchWeight) override { return throttled ? 1 : 2; }
};

// A thumbnail of the size the cells ask for, without a file behind it.
std::optional<zr::engine::RenderedImage> benchThumbnail(const std::filesystem::path&, int maxPixel) {
    zr::engine::RenderedImage image;
    image.width = maxPixel;
    // Makes a 3:2 picture: a maxPixel of 300 gives 300 × 200. The multiplication has to come
    // first, as 2 / 3 in integers is 0.
    image.height = maxPixel * 2 / 3;
    // Four bytes a pixel and no padding: 300 × 200 takes 1,200 bytes a row and 240,000 in all.
    image.rowBytes = std::size_t(image.width) * 4;
    auto pixels = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[image.rowBytes * std::size_t(image.height)]);
    std::fill_n(pixels.get(), image.rowBytes * std::size_t(image.height), std::uint8_t(120));
    // Shares ownership with the array pointer while exposing a plain byte pointer, so the last
    // release still runs delete[]. A new shared_ptr made from the raw address would use plain
    // delete and free the block a second time.
    image.pixels = std::shared_ptr<const std::uint8_t>(pixels, pixels.get());
    return image;
}

// Nothing is added while the screen is measured: probes would wait here for good.
class HeldLane final : public zr::desktop::Lane {
public:
    // The item is neither run nor stored; this lane's reference to it ends with the call.
    void enqueue(std::stop_token, std::shared_ptr<Item>) override {}
};

// Everything the batch screen needs, for 5,000 photographs. The model and the controller hold
// addresses of the members above them, so those must be declared first and outlive them.
struct BatchScreenWorkspace {
    static constexpr int photoCount = 5000;
    zr::platform::UserDefaults defaults{batchScratch() / "defaults.json"};
    zr::settings::PresetStore presets{batchScratch() / "Presets"};
    zr::work::BatchMemoryGate gate;
    zr::desktop::QtClock clock;
    IdleBatchEngine engine;
    HeldLane probes;
    // Pictures come from benchThumbnail, so the cache fills with generated images and no disk
    // access enters the timings.
    zr::session::ThumbnailCache thumbnails{zr::session::ThumbnailCache::Limits{}, &benchThumbnail};
    std::unique_ptr<zr::workspace::WorkspaceModel> model;
    std::unique_ptr<zr::batch::BatchController> batch;

    BatchScreenWorkspace() {
        std::filesystem::remove_all(batchScratch());
        zr::workspace::WorkspaceServices services;
        services.defaults = &defaults;
        services.presets = &presets;
        services.appFolder = batchScratch() / "app";
        services.sessionCache = std::make_shared<zr::session::SessionCache>(
            zr::session::SessionCache::Limits{4, std::int64_t(1) << 40}, nullptr, &gate);
        services.clock = &clock;
        services.probeLane = &probes;
        services.registerRelief = false;
        services.gate = &gate;
        services.isWritable = [](const std::filesystem::path&) { return true; };
        model = std::make_unique<zr::workspace::WorkspaceModel>(std::move(services));
        std::vector<zr::workspace::PhotoItem> photos(photoCount);
        for (int i = 0; i < photoCount; ++i)
            photos[std::size_t(i)].url = batchScratch() / ("IMG_" + std::to_string(10000 + i) + ".jpg");
        // The names run from IMG_10000 to IMG_14999, all with five digits, so sorting them as text
        // or by number gives the same order.
        model->setPhotos(std::move(photos));
        zr::batch::BatchServices batchServices;
        batchServices.defaults = &defaults;
        batchServices.clock = &clock;
        batchServices.engine = &engine;
        batchServices.gate = &gate;
        // The controller takes a raw pointer to the model, so it is made after it and, as the last
        // member, destroyed before it.
        batch = std::make_unique<zr::batch::BatchController>(model.get(), std::move(batchServices));
    }
};

// Built on first use and shared by both batch benchmarks and main, so the thumbnail cache outlasts
// any single view.
BatchScreenWorkspace& batchScreenWorkspace() {
    static BatchScreenWorkspace workspace;
    return workspace;
}

constexpr QSize batchScreenSize(1440, 860);

// Returns the view sized but not shown, which leaves showing it to the caller, inside or outside
// the timing.
std::unique_ptr<zr::ui::batch::BatchView> makeBatchScreen() {
    auto& workspace = batchScreenWorkspace();
    zr::ui::batch::BatchViewServices services;
    services.thumbnails = &workspace.thumbnails;
    auto view = std::make_unique<zr::ui::batch::BatchView>(*workspace.model, *workspace.batch, std::move(services));
    view->resize(batchScreenSize);
    return view;
}

// State of the grid after scrolling, left for main: the thumbnail loaders held, an upper bound on
// the cells in view, and the bytes in the shared cache.
struct BatchScrollRecord {
    qsizetype loaders = 0;
    int visibleCells = 0;
    std::size_t cacheBytes = 0;
};
BatchScrollRecord lastBatchScroll;

void BM_BatchScreenOpen(benchmark::State& state) {
    QImage target(batchScreenSize * qApp->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(qApp->devicePixelRatio());
    // The view is made and destroyed within the body, so the figure covers closing the screen as
    // well as opening it.
    zr::bench::timed(state, "batch screen open", 0, [&] {
        auto view = makeBatchScreen();
        view->show();
        QApplication::processEvents();
        view->render(&target);
    });
}

void BM_BatchGridScrollPage(benchmark::State& state) {
    auto view = makeBatchScreen();
    view->show();
    QApplication::processEvents();
    zr::ui::batch::BatchGrid& grid = *view->grid();
    QWidget& viewport = *grid.viewport();
    QImage target(viewport.size() * viewport.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(viewport.devicePixelRatioF());
    QScrollBar& bar = *grid.verticalScrollBar();
    zr::bench::timed(state, "batch grid page", 0, [&] {
        // Down a page, back to the top at the end.
        const int next = bar.value() + bar.pageStep();
        // With a maximum of 5000 and a page of 800 the values go 0, 800 and on to 4800; the next
        // would be 5600, so the grid returns to 0.
        bar.setValue(next > bar.maximum() ? 0 : next);
        QApplication::processEvents();
        viewport.render(&target);
    });
    // Handles what the last page left in the queue before the counts are read.
    QApplication::processEvents();
    // A bound on the cells in view. A viewport of 1000 × 600 with cells of 150 × 170 holds 6 a row
    // and 3 full rows; the 2 extra rows allow for those cut at the top and bottom, giving 30. The
    // inner max calls prevent a division by zero when the grid size is empty.
    const int perRow = std::max(1, viewport.width() / std::max(1, grid.gridSize().width()));
    const int rows = viewport.height() / std::max(1, grid.gridSize().height()) + 2;
    lastBatchScroll = {grid.thumbnails().loaderCount(), perRow * rows, batchScreenWorkspace().thumbnails.totalBytes()};
}

BENCHMARK(BM_BatchScreenOpen)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_BatchGridScrollPage)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    zr::bench::ViewApplication application(argc, argv);
    // A negative result ends the program before any figure is read.
    if (zr::bench::runBenchmarks(argc, argv) < 0) return 1;
    zr::bench::printRatio("repainting 200 design controls", "design panel", "qt panel", 2);
    const auto& figures = zr::bench::figures();
    // at() throws for a missing name, and a figure is missing when its benchmark did not run, so
    // all three are checked first.
    if (figures.count("blit") != 0 && figures.count("design panel") != 0 && figures.count("qt panel") != 0) {
        const double blit = figures.at("blit").seconds;
        std::printf("in B (one 1:1 blit of the panel, %.3f ms): design panel %.1f B, Qt panel %.1f B\n", blit * 1e3,
                    figures.at("design panel").seconds / blit, figures.at("qt panel").seconds / blit);
    }
    zr::bench::printRatio("a heal strength drag of 200 values, ten cards open", "heal drag, ten cards",
                          "heal drag, heal card", 1.5);
    zr::bench::printRatio("a drag of 1,000 moves across a value slider", "value slider drag", "qt slider drag", 1.5);
    // Each write enters its value in the set, so the distinct values cannot outnumber the writes,
    // and the test below passes only when the two are equal. Without a drag there is nothing to
    // print.
    if (lastDrag.writes > 0) {
        std::printf("value slider drag: %d binding writes for %zu distinct values (at most one each: %s)\n",
                    lastDrag.writes, lastDrag.values.size(),
                    static_cast<std::size_t>(lastDrag.writes) <= lastDrag.values.size() ? "yes" : "no");
    }
    zr::bench::printRatio("one frame of the drop overlay's pulse over 1440 x 900", "overlay pulse frame", "window blit",
                          2);
    zr::bench::printRatio("the same frame through the widgets' repaint (not budgeted)", "overlay pulse repaint",
                          "window blit", 2);
    zr::bench::printRatio("laying out the header bar on a resize", "header resize layout", "window blit", 1);
    // The floor is needed for the batch figures alone, so it is fetched only when the batch screen
    // was measured.
    if (zr::bench::figures().count("batch screen open") != 0) {
        // Stored under "F" because the two ratios below look it up by that name.
        zr::bench::keepBest("F", zr::bench::sharedFloor().seconds);
        zr::bench::printRatio("opening the batch screen over 5,000 photographs", "batch screen open", "F", 0.1);
        zr::bench::printRatio("one frame of scrolling its grid by a page", "batch grid page", "F", 0.02);
        // The picture count is cast to match %lld, as the width of qsizetype depends on the
        // platform. With a bound of 30 cells, 30 loaders print "ok" and 31 print "MISSED".
        std::printf(
            "batch grid after scrolling through 5,000 photographs: %lld pictures held for at most %d cells "
            "on screen (%s); thumbnail cache %zu bytes within its bound of %zu\n",
            (long long)lastBatchScroll.loaders, lastBatchScroll.visibleCells,
            lastBatchScroll.loaders <= lastBatchScroll.visibleCells ? "ok" : "MISSED", lastBatchScroll.cacheBytes,
            batchScreenWorkspace().thumbnails.limits().bytes);
        zr::bench::removePortrait();
        std::filesystem::remove_all(batchScratch());
    }
    return 0;
}
