/*
 * Forwards zoom and redraw commands to a weakly held view and publishes the zoom that the view
 * reports back. The zoom commands change no state here: the percentage moves only once a report
 * has passed through the event queue.
 */
#include "workspace/CanvasController.h"

#include <cmath>

namespace zr::workspace {

CanvasController::CanvasController(QObject* parent) : QObject(parent) {}

void CanvasController::setSplitFraction(double fraction) {
    if (fraction == splitFraction_) return;
    splitFraction_ = fraction;
    emit splitFractionChanged();
}

// The plain pointer would dangle once the widget dies; the QPointer turns null then, so it
// decides.
CanvasControllerView* CanvasController::view() const { return viewObject_ ? view_ : nullptr; }

void CanvasController::setView(CanvasControllerView* view) {
    view_ = view;
    viewObject_ = view ? view->viewObject() : nullptr;
}

void CanvasController::fit() {
    if (auto* v = view()) v->fitImage();
}

void CanvasController::actualSize() {
    // The view takes points per image pixel: with 2 device pixels per point, actual size is 0.5.
    if (auto* v = view()) v->zoomAboutCentre(1 / v->backingScale());
}

void CanvasController::zoomIn() {
    // The factors 1.25 and 0.8 are reciprocals, so a step in and a step out cancel.
    if (auto* v = view()) v->zoomAboutCentre(v->effectiveZoom() * 1.25);
}

void CanvasController::zoomOut() {
    if (auto* v = view()) v->zoomAboutCentre(v->effectiveZoom() * 0.8);
}

void CanvasController::zoomTo(double scale) {
    if (auto* v = view()) v->zoomAboutCentre(scale / v->backingScale());
}

void CanvasController::requestDraw() {
    if (auto* v = view()) v->requestDraw();
}

void CanvasController::requestOverlayDraw() {
    if (auto* v = view()) v->requestOverlayDraw();
}

void CanvasController::report(bool fit, double scale) {
    // std::lround rounds halves away from zero.
    const double percent = scale * 100;
    const int rounded = std::isfinite(percent) ? static_cast<int>(std::lround(percent)) : 0;
    const std::pair<int, bool> pair{rounded, fit};
    // Compared with the last queued pair, not the published one: if A, B, A are reported before
    // the queue runs while A is showing, the final A would otherwise be dropped and B would stay.
    if (pair == reported_) return;
    reported_ = pair;
    QMetaObject::invokeMethod(
        this,
        [this, pair] {
            if (zoomPercent_ != pair.first) {
                zoomPercent_ = pair.first;
                emit zoomPercentChanged();
            }
            if (isFit_ != pair.second) {
                isFit_ = pair.second;
                emit isFitChanged();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace zr::workspace
