#pragma once
// The canvas as the editor places it: the raster canvas with its input (pans, zooms by wheel,
// pinch, keys and double click, the split line, brush strokes, clicks on the decision map,
// drops) and the overlays it paints after the picture (brush outlines, circle and label, the
// decision map with its legend and tag). It decides only about the view; everything that
// changes the photograph or the workspace goes out through its callbacks, or through the
// decision-map source it is handed.
#include <QPointF>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

#include "settings/DavurodTool.h"
#include "ui/canvas/BrushOverlay.h"
#include "ui/canvas/CanvasKey.h"
#include "ui/canvas/CanvasOverlay.h"
#include "ui/canvas/CanvasRasterView.h"
#include "ui/canvas/DecisionMapOverlay.h"
#include "workspace/BrushMarks.h"
#include "workspace/DecisionMap.h"
#include "workspace/DecisionMapSource.h"

class QMimeData;

namespace zr::ui::canvas {

class CanvasView : public CanvasRasterView, private CanvasOverlay {
    Q_OBJECT

public:
    static constexpr double brushStep = 1.18;
    static constexpr double minBrush = 2;
    static constexpr double maxBrush = 400;
    static constexpr double defaultBrushDiameter = 36;
    // A press this close to the split line (points) takes the line at any zoom.
    static constexpr double splitGrab = 12;
    // A press on a marker that moves further than this (points) is a press beside the markers.
    static constexpr double pressSlop = 5;

    // An image point (pixels, y up), a radius in image pixels and the brush's action.
    using SpotHandler = std::function<void(ZoomPoint point, double radius, settings::BrushMode mode)>;
    using SpotsSource = std::function<std::vector<workspace::BrushMark>()>;
    using KeyHandler = std::function<void(const CanvasKey& key)>;

    CanvasView(desktop::Lane& lane, desktop::Clock& clock, QWidget* parent = nullptr);
    ~CanvasView() override;

    // ---- The editor's fields.
    // A different photograph (or none) puts the canvas into fit mode, once per change.
    void setImageIdentity(const std::optional<QUuid>& identity);
    const std::optional<QUuid>& imageIdentity() const { return identity_; }
    bool brushActive() const { return brushActive_; }
    void setBrushActive(bool active);
    double brushDiameter() const { return brushDiameter_; }
    void setBrushDiameter(double diameter);
    settings::BrushMode brushMode() const { return brushMode_; }
    void setBrushMode(settings::BrushMode mode);

    // ---- Where the decision map's markers come from and its changes go; none shows no map.
    void setDecisionMapSource(workspace::DecisionMapSource* source);
    workspace::DecisionMapSource* decisionMapSource() const { return mapSource_; }

    // ---- Callbacks; none set does nothing.
    void setOnSpot(SpotHandler handler) { onSpot_ = std::move(handler); }
    void setSpots(SpotsSource spots);
    void setOnDropTargeted(std::function<void(bool)> handler) { onDropTargeted_ = std::move(handler); }
    void setOnDropped(std::function<void(const QMimeData&)> handler) { onDropped_ = std::move(handler); }
    void setOnKey(KeyHandler handler) { onKey_ = std::move(handler); }
    bool hasKeyHandler() const { return bool(onKey_); }

    // ---- Keys, also for the photo keys of the editor's window.
    // Acts on a key press as the canvas does; false when the key is not the canvas's (passed on).
    bool handleKeyPress(const QKeyEvent& event);
    // The hold key went up: the unretouched photograph is no longer held.
    void releaseHold();
    bool holdingOriginal() const { return holdingOriginal_; }

    // ---- What the overlays show, for tests and measurements.
    const BrushOverlay& brushOverlay() const { return brush_; }
    const DecisionMapOverlay& decisionOverlay() const { return map_; }
    const std::optional<workspace::DecisionMarker>& hoveredDecision() const { return hovered_; }

    void requestDraw() override;
    void requestOverlayDraw() override;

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
    struct DecisionPress {
        std::optional<workspace::DecisionMarker> marker;
        QPointF point;
    };
    struct MapLayout {
        double zoom = 0;
        ZoomPoint focus;
        QSize size;
        QRectF clip;
        friend bool operator==(const MapLayout&, const MapLayout&) = default;
    };

    void paintOverlay(QPainter& painter, const CanvasRasterView& view) override;
    workspace::DecisionMapSource* mapSource() const { return mapSource_; }
    void send(const CanvasKey& key);
    // Repaints what lies outside the pass under way; the rest is being painted.
    void repaintRegion(const QRegion& region);

    // ---- Input.
    void press(QMouseEvent* event, int clickCount);
    void drag(QPointF p, Qt::KeyboardModifiers modifiers);
    void zoomToggle(std::optional<QPointF> anchor);
    void wheel(QWheelEvent* event);
    void pinch(double magnification, QPointF at);
    void takeModifiers(Qt::KeyboardModifiers modifiers);
    bool protectHeld() const { return altHeld_; }
    double splitX() const { return width() * splitFraction(); }
    void updateCursorShape();

    // ---- Brush.
    void stampSpot(settings::BrushMode mode, QPointF v);
    void refreshBrushMarks();
    void updateBrushCursor();

    // ---- Decision map.
    void refreshDecisionMap();
    void hideDecisionMap();
    void updateHover();
    void setHoveredDecision(const DecisionMapOverlay::Placed* placed);

    std::optional<QUuid> identity_;
    workspace::DecisionMapSource* mapSource_ = nullptr;
    bool brushActive_ = false;
    double brushDiameter_ = defaultBrushDiameter;
    settings::BrushMode brushMode_ = settings::BrushMode::remove;
    SpotHandler onSpot_;
    SpotsSource spots_;
    std::function<void(bool)> onDropTargeted_;
    std::function<void(const QMimeData&)> onDropped_;
    KeyHandler onKey_;

    bool brushStroking_ = false;
    bool holdingOriginal_ = false;
    bool altHeld_ = false;
    QPointF lastSpot_;
    bool mouseInside_ = false;
    QPointF mouseLocation_;
    bool pressed_ = false;
    int clickCount_ = 0;
    bool draggingSplit_ = false;
    bool pushedHand_ = false;
    QPointF lastDrag_;
    std::optional<DecisionPress> decisionPress_;

    BrushOverlay brush_;
    bool spotsDirty_ = true;
    DecisionMapOverlay map_;
    std::vector<workspace::DecisionMarker> markers_;
    bool markersDirty_ = true;
    std::optional<MapLayout> placedLayout_;
    std::optional<workspace::DecisionMarker> hovered_;
};

}  // namespace zr::ui::canvas
