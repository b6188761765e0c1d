#include "app/FirstPaintDiagnostic.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "ui/canvas/CanvasRasterView.h"
#include "workspace/WorkspaceModel.h"

namespace zr::app {
namespace {

// The last pass drew the canvas's newest generation whole and retouched: none of its tiles is
// still wanted, under way or waiting for a zoom to rest.
bool drawsNewestRetouchedWhole(const ui::canvas::CanvasRasterView& canvas) {
    if (!canvas.isVisible() || canvas.drawCount() == 0) return false;
    const ui::canvas::TileLayerKey shown = canvas.shownLayer();
    return shown.generation == canvas.generation() && !shown.original && !canvas.rendering();
}

// The pass about to run draws the open photograph retouched and whole, its corrections built.
bool drawsWholeRetouchedPhoto(const ui::canvas::CanvasRasterView& canvas, const workspace::WorkspaceModel* model) {
    return model && model->corrections() && drawsNewestRetouchedWhole(canvas);
}

// The pass about to run draws the photograph's first look (retouched small, before its
// full-size work) whole.
bool drawsWholeFirstLook(const ui::canvas::CanvasRasterView& canvas, const workspace::WorkspaceModel* model) {
    return model && !model->session() && model->showsFirstLook() && drawsNewestRetouchedWhole(canvas);
}

}  // namespace

bool FirstPaintDiagnostic::wanted() { return std::getenv(variable) != nullptr; }

FirstPaintDiagnostic::FirstPaintDiagnostic(QWidget& window, std::function<const workspace::WorkspaceModel*()> workspace)
    : window_(&window), workspace_(std::move(workspace)) {
    QCoreApplication::instance()->installEventFilter(this);
}

FirstPaintDiagnostic::~FirstPaintDiagnostic() = default;

bool FirstPaintDiagnostic::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!windowMarked_ && window_ && widget->window() == window_) {
        windowMarked_ = true;
        markAfterThisPaint("window");
    }
    if (!photoMarked_) {
        auto* canvas = qobject_cast<ui::canvas::CanvasRasterView*>(widget);
        if (canvas && canvas->window() == window_) {
            const workspace::WorkspaceModel* model = workspace_();
            if (!firstLookMarked_ && drawsWholeFirstLook(*canvas, model)) {
                firstLookMarked_ = true;
                markAfterThisPaint("first look");
            }
            if (drawsWholeRetouchedPhoto(*canvas, model)) {
                photoMarked_ = true;
                markAfterThisPaint("retouched photo");
            }
        }
    }
    return false;
}

void FirstPaintDiagnostic::markAfterThisPaint(const char* what) {
    // A zero timer runs once the repaint that delivers this event, flush included, has ended.
    QTimer::singleShot(0, this, [this, what] {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        std::fprintf(stderr, "first paint: %s %.6f\n", what, seconds);
        std::fflush(stderr);
        if (windowMarked_ && photoMarked_) QCoreApplication::instance()->removeEventFilter(this);
    });
}

}  // namespace zr::app

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_FirstPaintDiagnostic.cpp"
