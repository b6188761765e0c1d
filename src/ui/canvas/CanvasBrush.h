#pragma once
// The canvas view's brush: its size and action, the strokes that lay dabs at spacing along the
// pointer's path, the outlines of the marks already laid, and the circle with its label under
// the pointer. A part of the canvas view, which draws it over the picture and hands it the
// pointer; the dabs go out through the spot handler.
#include <QPointF>

#include <functional>
#include <vector>

#include "settings/DavurodTool.h"
#include "ui/canvas/BrushOverlay.h"
#include "ui/canvas/ZoomModel.h"
#include "workspace/BrushMarks.h"

class QPainter;
class QRegion;

namespace zr::ui::canvas {

class CanvasHost;

class CanvasBrush {
public:
    static constexpr double defaultDiameter = 36;
    // Dabs fall this share of the circle's diameter apart.
    static constexpr double spacing = 0.3;

    // The marks laid, in image pixels: read, never written.
    using SpotsSource = std::function<std::vector<workspace::BrushMark>()>;

    explicit CanvasBrush(CanvasHost& view) : view_(view) {}

    bool active() const { return active_; }
    // False when nothing changed.
    bool setActive(bool active);
    double diameter() const { return diameter_; }
    bool setDiameter(double diameter);
    settings::BrushMode mode() const { return mode_; }
    bool setMode(settings::BrushMode mode);
    void setSpots(SpotsSource spots);
    // The marks laid may have changed: they are read again at the next pass.
    void markDirty() { spotsDirty_ = true; }
    const BrushOverlay& overlay() const { return overlay_; }

    // ---- A stroke: the first dab at the press, then dabs at spacing along the drag.
    void beginStroke(QPointF point, settings::BrushMode mode);
    bool stroking() const { return stroking_; }
    void strokeTo(QPointF point, settings::BrushMode mode);
    // False when no stroke was under way.
    bool endStroke();
    // A stroke ends without its release (the brush went off).
    void dropStroke() { stroking_ = false; }

    // Before a pass: the outlines of the marks laid, when they changed.
    void refreshMarks();
    // The circle under the pointer, in the action `mode` shows, or none outside the view.
    void updateCursor(bool protect);
    void paint(QPainter& painter, const QRegion& exposed) const;

private:
    void stamp(settings::BrushMode mode, QPointF point);

    CanvasHost& view_;
    bool active_ = false;
    double diameter_ = defaultDiameter;
    settings::BrushMode mode_ = settings::BrushMode::remove;
    SpotsSource spots_;
    bool stroking_ = false;
    QPointF lastSpot_;
    BrushOverlay overlay_;
    bool spotsDirty_ = true;
};

}  // namespace zr::ui::canvas
