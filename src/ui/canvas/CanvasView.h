#pragma once
// The canvas as the editor places it: the raster canvas and three parts it composes: its input
// (pans, zooms by wheel, pinch, keys and double click, the split line, drops), which it hands its
// events, and the brush (strokes, outlines, circle and label) and the decision map (markers,
// legend, tag, clicks), which it draws after the picture. It decides only about the view;
// what the user does to the photograph or the workspace goes out as its signals, or through the
// decision-map source it is handed.
#include <QMimeData>
#include <QPointF>
#include <QRegion>
#include <QSize>
#include <QUuid>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "settings/DavurodTool.h"
#include "ui/canvas/BrushOverlay.h"
#include "ui/canvas/CanvasBrush.h"
#include "ui/canvas/CanvasDecisionMap.h"
#include "ui/canvas/CanvasHost.h"
#include "ui/canvas/CanvasInput.h"
#include "ui/canvas/CanvasKey.h"
#include "ui/canvas/CanvasOverlay.h"
#include "ui/canvas/CanvasRasterView.h"
#include "ui/canvas/DecisionMapOverlay.h"
#include "workspace/BrushMarks.h"
#include "workspace/DecisionMap.h"
#include "workspace/DecisionMapSource.h"

namespace zr::ui::canvas {

class CanvasView : public CanvasRasterView, private CanvasOverlay, private CanvasHost {
    Q_OBJECT

public:
    using SpotsSource = CanvasBrush::SpotsSource;

    CanvasView(desktop::Lane& lane, desktop::Clock& clock, QWidget* parent = nullptr);
    ~CanvasView() override;

    // ---- The editor's fields.
    // A different photograph (or none) puts the canvas into fit mode, once per change.
    void setImageIdentity(const std::optional<QUuid>& identity);
    const std::optional<QUuid>& imageIdentity() const { return identity_; }
    bool brushActive() const { return brush_.active(); }
    void setBrushActive(bool active);
    double brushDiameter() const { return brush_.diameter(); }
    void setBrushDiameter(double diameter);
    settings::BrushMode brushMode() const { return brush_.mode(); }
    void setBrushMode(settings::BrushMode mode);

    // ---- Where the decision map's markers come from and its changes go; none shows no map.
    void setDecisionMapSource(workspace::DecisionMapSource* source) { map_.setSource(source); }
    workspace::DecisionMapSource* decisionMapSource() const { return map_.source(); }

    // ---- The brush marks already laid, read when they may have changed.
    void setSpots(SpotsSource spots);

    // ---- Keys, also for the photo keys of the editor's window.
    // Acts on a key press as the canvas does; false when the key is not the canvas's (passed on).
    bool handleKeyPress(const QKeyEvent& event) { return input_.actOnKey(event); }
    // The hold key went up: the unretouched photograph is no longer held.
    void releaseHold() { input_.releaseHold(); }
    bool holdingOriginal() const { return input_.holdingOriginal(); }

    // ---- What the overlays show, for tests and measurements.
    const BrushOverlay& brushOverlay() const { return brush_.overlay(); }
    const DecisionMapOverlay& decisionOverlay() const { return map_.overlay(); }
    const std::optional<workspace::DecisionMarker>& hoveredDecision() const { return map_.hovered(); }

    // ---- The decision markers from the keyboard, also the canvas's accessible children: those
    // shown, in reading order; Up and Down walk them, Return reverses the walked one's decision.
    std::vector<const DecisionMapOverlay::Placed*> decisionsInReadingOrder() const { return map_.readingOrder(); }
    std::optional<std::size_t> walkedDecision() const { return map_.walkedIndex(); }
    bool reverseDecision(std::size_t index) { return map_.reverse(index); }

    void requestDraw() override;
    void requestOverlayDraw() override;

signals:
    // A brush dab: an image point (pixels, y up), a radius in image pixels and the brush's action.
    void spotLaid(ZoomPoint point, double radius, settings::BrushMode mode);
    // Photographs are dragged over the canvas (true), or the drag left or ended (false).
    void dropTargeted(bool targeted);
    // Photographs were dropped on the canvas; only during the call.
    void dropped(const QMimeData& data);
    // A key the canvas turns into an edit of the workspace.
    void keyActed(const CanvasKey& key);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void paintOverlay(QPainter& painter, const CanvasRasterView& view) override;
    void updateBrushCursor() { brush_.updateCursor(input_.protectHeld()); }

    // ---- The view as the brush and the decision map see it.
    const ZoomModel& viewZoom() const override { return zoomModel(); }
    QSize viewSize() const override { return size(); }
    bool brushOn() const override { return brush_.active(); }
    bool originalOn() const override { return showOriginal(); }
    std::optional<double> splitShown() const override;
    std::optional<QPointF> pointer() const override;
    void repaintRegion(const QRegion& region) override;
    void repaintWhole() override { update(); }
    void showPointingHand() override { setCursor(Qt::PointingHandCursor); }
    void restorePointer() override { input_.updateCursorShape(); }
    void laySpot(ZoomPoint point, double radius, settings::BrushMode mode) override;
    void tellWalkedDecision(std::size_t index, bool moved) override;

    std::optional<QUuid> identity_;
    CanvasBrush brush_{*this};
    CanvasDecisionMap map_{*this};
    CanvasInput input_{*this, brush_, map_};
};

}  // namespace zr::ui::canvas
