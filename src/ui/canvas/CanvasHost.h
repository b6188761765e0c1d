#pragma once
// The canvas view as its brush and decision map see it: the geometry and fields they place by,
// the pointer, and the few things they ask of the view (repaints, the pointer's shape, a dab laid,
// a marker walked to). The view implements it; the parts know nothing else of it. Main thread.
#include <QPointF>
#include <QRegion>
#include <QSize>

#include <cstddef>
#include <optional>

#include "settings/DavurodTool.h"
#include "ui/canvas/ZoomModel.h"

namespace zr::ui::canvas {

class CanvasHost {
public:
    virtual ~CanvasHost() = default;

    // ---- What the parts place by.
    virtual const ZoomModel& viewZoom() const = 0;
    // In points.
    virtual QSize viewSize() const = 0;
    virtual bool brushOn() const = 0;
    // The unretouched photograph fills the view.
    virtual bool originalOn() const = 0;
    // Where the split line lies (a share of the view's width); none without the split.
    virtual std::optional<double> splitShown() const = 0;
    // Where the pointer is over the view (points, y down); none outside it.
    virtual std::optional<QPointF> pointer() const = 0;

    // ---- What they ask of the view.
    // Repaints what lies outside the pass under way; the rest is being painted.
    virtual void repaintRegion(const QRegion& region) = 0;
    virtual void repaintWhole() = 0;
    // The pointer over a marker, and back to what the input shows.
    virtual void showPointingHand() = 0;
    virtual void restorePointer() = 0;
    // A brush dab: an image point (pixels, y up), a radius in image pixels and its action.
    virtual void laySpot(ZoomPoint point, double radius, settings::BrushMode mode) = 0;
    // Tells screen readers the walked marker at `index` of the reading order: focus moved to it,
    // or its decision (its name) changed in place.
    virtual void tellWalkedDecision(std::size_t index, bool moved) = 0;
};

}  // namespace zr::ui::canvas
