/*
 * Shows a picture in a widget and keeps its zoom, split and overlays. Setters store a value and
 * ask for a repaint; the pass then takes the provider's current size, has the planner turn the
 * state into a frame, and hands that frame to the presenter piece by piece, overlays last. Zoom
 * changes also go out to the controller. Methods that change the zoom take the image size first,
 * because a changed size refits the picture and would undo what they set.
 */
#include "ui/canvas/CanvasRasterView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ui/canvas/CanvasOverlay.h"
#include "ui/canvas/RasterCanvasPresenter.h"
#include "ui/design/FocusRing.h"

namespace zr::ui::canvas {

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

CanvasRasterView::CanvasRasterView(desktop::Lane& lane, desktop::Clock& clock, QWidget* parent)
    : QWidget(parent), supply_(lane, clock), seconds_(steadySeconds),
      presenter_(std::make_unique<RasterCanvasPresenter>()),
      followUp_(clock, followUpDelay, [this] { followUp(); }) {
    // Whenever the supply reports a change, another pass is asked for, so tiles that arrive late
    // get on screen.
    connect(&supply_, &TileSupply::changed, this, qOverload<>(&QWidget::update));
    // Every pass covers each pixel it repaints.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    design::FocusRingFrame::attach(this, 0);
    zoom_.setBackingScale(devicePixelRatioF());
}

// Another view may have taken over the controller by now, so it is cleared only while it still
// points here.
CanvasRasterView::~CanvasRasterView() {
    if (controller_ && controller_->view() == this) controller_->setView(nullptr);
}

// The zoom is left alone here: the next takeImageSize() refits if the size differs, and a provider
// of the same size keeps zoom and focus.
void CanvasRasterView::setProvider(workspace::CanvasImageProvider* provider) {
    if (provider == supply_.provider()) return;
    supply_.setProvider(provider);
    update();
}

void CanvasRasterView::setController(workspace::CanvasController* controller) {
    if (controller_ && controller_->view() == this) controller_->setView(nullptr);
    controller_ = controller;
    if (!controller_) return;
    controller_->setView(this);
    // The controller mirrors the view from the start.
    takeImageSize();
    // Needed even after takeImageSize(), which returns without reporting when the size is
    // unchanged.
    reportZoom();
}

// An empty function brings the steady clock back, so a pass can call seconds_ unchecked.
void CanvasRasterView::setDrawClock(std::function<double()> seconds) {
    seconds_ = seconds ? std::move(seconds) : std::function<double()>(steadySeconds);
}

void CanvasRasterView::setTileRenderer(TileRenderer renderer) {
    supply_.setTileRenderer(std::move(renderer));
    update();
}

// Null brings the raster presenter back, so a pass has one to draw with.
void CanvasRasterView::setPresenter(std::unique_ptr<CanvasPresenter> presenter) {
    presenter_ = presenter ? std::move(presenter) : std::make_unique<RasterCanvasPresenter>();
    update();
}

void CanvasRasterView::setBackgroundGray(double gray) {
    if (gray == backgroundGray_) return;
    backgroundGray_ = gray;
    update();
}

void CanvasRasterView::setShowOriginal(bool value) {
    if (value == showOriginal_) return;
    showOriginal_ = value;
    update();
}

void CanvasRasterView::setSplitEnabled(bool value) {
    if (value == splitEnabled_) return;
    splitEnabled_ = value;
    update();
}

void CanvasRasterView::setSplitFraction(double fraction) {
    if (fraction == splitFraction_) return;
    splitFraction_ = fraction;
    // Small differences stay local: from 0.5, a move to 0.5004 repaints but is not passed on,
    // while 0.501 is. The field is set first, so a controller that hands the same value back ends
    // at the test above.
    if (controller_ && std::abs(controller_->splitFraction() - fraction) > 0.0005)
        controller_->setSplitFraction(fraction);
    update();
}

// Overlays paint in the order added, later ones on top. Passes go on calling the pointer, so
// remove an overlay before destroying it.
void CanvasRasterView::addOverlay(CanvasOverlay* overlay) {
    if (std::find(overlays_.begin(), overlays_.end(), overlay) != overlays_.end()) return;
    overlays_.push_back(overlay);
    update();
}

void CanvasRasterView::removeOverlay(CanvasOverlay* overlay) {
    const auto found = std::find(overlays_.begin(), overlays_.end(), overlay);
    if (found == overlays_.end()) return;
    overlays_.erase(found);
    update();
}

double CanvasRasterView::backingScale() const { return devicePixelRatioF(); }

void CanvasRasterView::setZoom(double pointsPerPixel, std::optional<QPointF> anchor) {
    takeImageSize();
    std::optional<ZoomPoint> at;
    // Widget points run down and the zoom's run up: in a view 600 high, y 100 becomes 500.
    if (anchor) at = ZoomPoint{anchor->x(), height() - anchor->y()};
    if (!provider() || !zoom_.setZoom(pointsPerPixel, at)) return;
    reportZoom();
    update();
}

void CanvasRasterView::panTo(ZoomPoint focus) {
    takeImageSize();
    zoom_.setFocus(focus);
    zoom_.clampFocus();
    update();
}

void CanvasRasterView::fitImage() {
    takeImageSize();
    zoom_.fit();
    reportZoom();
    update();
}

void CanvasRasterView::reportZoom() {
    zoom_.setBackingScale(devicePixelRatioF());
    // Noted even without a controller, so that drawPass() stops seeing a changed ratio.
    reportedRatio_ = zoom_.backingScale();
    if (controller_) controller_->report(zoom_.fitMode(), zoom_.reportedScale());
}

void CanvasRasterView::takeImageSize() {
    zoom_.setViewSize({double(width()), double(height())});
    zoom_.setBackingScale(devicePixelRatioF());
    const auto size = provider() ? provider()->imageSize() : workspace::CanvasImageProvider::ImageSize{};
    const ZoomSize now{size.width, size.height};
    if (now == lastImageSize_) return;
    // A new photograph, or a stand-in replaced by the photograph itself: it starts fitted, and
    // the scale change is no zoom gesture.
    lastImageSize_ = now;
    // The size is stored before this and the report below, so a call back into this method returns
    // early.
    supply_.setImageSize(now);
    zoom_.setImageSize(now);
    zoom_.fit();
    reportZoom();
}

void CanvasRasterView::requestDraw() {
    supply_.startGeneration();
    // Not the overridable overlay request: a subclass may repaint only its marks there, and a new
    // picture is drawn nowhere else.
    scheduleDraw();
}

void CanvasRasterView::requestOverlayDraw() { scheduleDraw(); }

void CanvasRasterView::scheduleDraw() {
    update();
    // The count is taken before request(), and only for the first of a burst. If it was 7 then and
    // a pass makes it 8, followUp() sees the difference and does nothing.
    if (!followUp_.pending()) drawCountAtRequest_ = drawCount_;
    followUp_.request();
}

void CanvasRasterView::followUp() {
    if (drawCount_ != drawCountAtRequest_ || !isVisible() || width() <= 0 || height() <= 0) return;
    // Nothing drew since: the request may have been lost while the window was hidden.
    repaint();
}

void CanvasRasterView::paintEvent(QPaintEvent* event) {
    exposed_ = event->region();
    drawPass();
    exposed_ = QRegion();
}

void CanvasRasterView::drawPass() {
    const double start = seconds_();
    ++drawCount_;
    const double ratio = devicePixelRatioF();
    // Widgets get no event when the ratio changes: each pass checks it.
    if (ratio != reportedRatio_) reportZoom();
    // Must come before the plan, which reads the zoom a new size resets.
    takeImageSize();

    const FramePlan frame = planner_.plan({size(), ratio, zoom_.effectiveZoom(), zoom_.focus(), lastImageSize_,
                                           backgroundGray_, showOriginal_, splitEnabled_, splitFraction_});
    placement_ = frame.placement;
    // A frame without a layer keeps the last one shown.
    if (frame.shownLayer) shownLayer_ = *frame.shownLayer;

    presenter_->beginFrame(*this, frame.drawable, ratio, frame.surround);
    for (const CanvasPresenter::LayerDraw& layer : frame.layers) presenter_->drawLayer(layer);
    if (frame.splitLine) presenter_->fill(frame.splitLine->rect, frame.splitLine->color);
    // The bands come after the split line and so cover it where they meet.
    for (const QRect& band : frame.bands) presenter_->fillSurround(band);
    QPainter& painter = presenter_->overlayPainter();
    for (CanvasOverlay* overlay : overlays_) overlay->paintOverlay(painter, *this);
    presenter_->endFrame();
    emit drawPassTimed(start);
}

void CanvasRasterView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    zoom_.setViewSize({double(width()), double(height())});
    zoom_.clampFocus();
    // Only a fitted picture changes scale with the view.
    if (zoom_.fitMode()) reportZoom();
    update();
}

void CanvasRasterView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Moving to a screen of another pixel ratio changes the reported percentage.
    if (QWindow* window = this->window()->windowHandle()) {
        // A view can be shown many times; the unique connection keeps one screen change from
        // reporting repeatedly.
        connect(window, &QWindow::screenChanged, this, &CanvasRasterView::screenChanged, Qt::UniqueConnection);
    }
    requestDraw();
}

void CanvasRasterView::screenChanged() {
    reportZoom();
    update();
}

}  // namespace zr::ui::canvas
