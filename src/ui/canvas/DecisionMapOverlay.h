#pragma once
// The decision map over the canvas: a ring per heal decision coloured by outcome (a dot for a
// kept freckle, a ring and centre dot for a kept mole), only inside the clip (the retouched side
// of the split), the focus ring around the hovered marker, the legend and the hovered marker's
// tag. Geometry in the view's points, y down; markers come in image pixels.
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSizeF>

#include <cstddef>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "ui/canvas/DecisionLegend.h"
#include "ui/canvas/DecisionStyle.h"
#include "ui/canvas/DecisionTag.h"
#include "ui/canvas/ZoomModel.h"
#include "ui/canvas/detail/CircleSprites.h"
#include "workspace/DecisionMap.h"

class QPainter;

namespace zr::ui::canvas {

class DecisionMapOverlay {
public:
    // The legend's bottom edge above the view's.
    static constexpr double legendBottom = 48;

    struct Placed {
        workspace::DecisionMarker marker;
        QPointF center;  // view points
        double radius = 0;
        DecisionStyle style = DecisionStyle::healed;
    };

    bool shown() const { return shown_; }
    // Lays out the markers for `zoom` in a view of `size`, keeping those near `clip`; shows the
    // map.
    void place(const std::vector<workspace::DecisionMarker>& markers, const ZoomModel& zoom, QSizeF size,
               const QRectF& clip);
    // Hides the map and forgets the placed markers, the legend and the tag.
    void hide();
    const std::vector<Placed>& placed() const { return placed_; }
    const QRectF& clip() const { return clip_; }

    // The placed marker under `p`: within max(6, radius) + 3 points, the smallest ring first.
    const Placed* hitTest(QPointF p) const;

    // The ring around the first placed marker equal to `marker`; none clears it. The region to
    // repaint.
    QRegion setFocus(const std::optional<workspace::DecisionMarker>& marker);
    std::optional<QRectF> focusRing() const { return focusRing_; }

    // The legend's content and place (centred, its bottom `legendBottom` above the view's).
    QRegion setLegend(const workspace::DecisionCounts& counts, bool interactive, QSizeF size);
    const DecisionLegend& legend() const { return legend_; }
    std::optional<QRectF> legendRect() const;

    // The tag of `placed` in a view of `size`, or none; the region to repaint.
    QRegion setTag(const Placed* placed, QSizeF size);
    const DecisionTag& tag() const { return tag_; }
    std::optional<QRectF> tagRect() const { return tagRect_; }

    // Markers meeting `exposed` and inside the clip, the focus ring, the legend and the tag.
    void paint(QPainter& painter, const QRegion& exposed) const;

private:
    static QRectF reach(const Placed& placed);
    // A marker's picture with its shadow (and a mole's dot), drawn once per style, radius and
    // pixel ratio.
    const QPixmap& sprite(DecisionStyle style, double radius, qreal ratio) const;
    static QRectF legendReach(const QRectF& rect);

    bool shown_ = false;
    std::vector<Placed> placed_;
    QRectF clip_;
    std::optional<QRectF> focusRing_;
    DecisionLegend legend_;
    bool legendShown_ = false;
    QPointF legendAt_;
    DecisionTag tag_;
    std::optional<QRectF> tagRect_;
    mutable detail::CircleSprites sprites_;
};

}  // namespace zr::ui::canvas
