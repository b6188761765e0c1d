/*
 * Lays markers out as circles in view points and answers hover, focus, legend and tag requests
 * from that layout. place fills placed_, which hitTest, setFocus and paint then read, so it comes
 * first and again whenever the zoom, view size or clip changes. It leaves the focus ring, legend
 * and tag where they were; their setters move them and return the region to repaint, covering both
 * the old and the new place. Pointers into placed_ last only until the next place or hide.
 */
#include "ui/canvas/DecisionMapOverlay.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/canvas/detail/OverlayStroke.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::canvas {

namespace {

constexpr double hitSlack = 3;
constexpr double hitMinimum = 6;
constexpr double focusGap = 3;
constexpr double focusMinimum = 5;
constexpr double focusWidth = 1.5;
constexpr double tagGap = 7;
constexpr double tagSide = 8;
constexpr double tagTop = 6;
// 0.8 is half the widest ring line in decisionLook, 1.6; then come the blur and a point to spare.
// Sprites and repaint tests share this reach, so a wider line needs a larger value here.
constexpr double strokeReach = 0.8 + detail::shadowBlur + 1;

}  // namespace

QRectF DecisionMapOverlay::reach(const Placed& p) {
    const double r = p.radius + strokeReach;
    return {p.center.x() - r, p.center.y() - r, 2 * r, 2 * r};
}

// The extra 3 at the bottom matches the downward offset of the shadow in DecisionLegend::paint.
QRectF DecisionMapOverlay::legendReach(const QRectF& rect) {
    const double m = DecisionLegend::shadowReach;
    return rect.adjusted(-m, -m, m, m + 3);
}

void DecisionMapOverlay::place(const std::vector<workspace::DecisionMarker>& markers, const ZoomModel& zoom,
                               QSizeF size, const QRectF& clip) {
    clip_ = clip;
    placed_.clear();
    const double z = zoom.effectiveZoom();
    for (const workspace::DecisionMarker& marker : markers) {
        const DecisionStyle style = decisionStyle(marker.decision);
        const double r = decisionRadius(style, marker.radius, z);
        const ZoomPoint c = zoom.viewPoint({marker.center.x, marker.center.y});
        // viewPoint's y is subtracted from the height to count downwards: in a view 600 high, 100
        // becomes 500.
        const QPointF center(c.x, size.height() - c.y);
        // Tests the circle's box and not its centre, so a marker centred just outside the clip
        // stays while its edge reaches in. An empty clip keeps no markers.
        const double half = r + 2;
        if (!QRectF(center.x() - half, center.y() - half, 2 * half, 2 * half).intersects(clip)) continue;
        placed_.push_back({marker, center, r, style});
    }
    shown_ = true;
}

// The legend and tag objects keep their last content; only their places are dropped. When they are
// set again there is no earlier rectangle, so a repaint region comes back even for unchanged
// content.
void DecisionMapOverlay::hide() {
    shown_ = false;
    placed_.clear();
    focusRing_.reset();
    legendShown_ = false;
    tagRect_.reset();
}

const DecisionMapOverlay::Placed* DecisionMapOverlay::hitTest(QPointF p) const {
    const Placed* hit = nullptr;
    for (const Placed& placed : placed_) {
        const double distance = std::hypot(p.x() - placed.center.x(), p.y() - placed.center.y());
        // A dot of radius 2.4 answers within 6 + 3 = 9 points, a ring of radius 20 within 23.
        if (distance > std::max(hitMinimum, placed.radius) + hitSlack) continue;
        // The smallest wins so that a small mark inside a large ring can still be reached; of
        // equal radii the earlier one stays.
        if (!hit || placed.radius < hit->radius) hit = &placed;
    }
    return hit;
}

// Looks the marker up by value, which still works after place has rebuilt the list. A marker that
// is no longer placed clears the ring, just as none does.
QRegion DecisionMapOverlay::setFocus(const std::optional<workspace::DecisionMarker>& marker) {
    std::optional<QRectF> ring;
    if (marker) {
        for (const Placed& placed : placed_) {
            if (!(placed.marker == *marker)) continue;
            // For a dot of radius 2.4 this gives 5 + 3 = 8.
            const double r = std::max(focusMinimum, placed.radius) + focusGap;
            ring = QRectF(placed.center.x() - r, placed.center.y() - r, 2 * r, 2 * r);
            break;
        }
    }
    if (ring == focusRing_) return {};
    QRegion region;
    const double m = focusWidth + detail::shadowBlur + 1;
    if (focusRing_) region += focusRing_->adjusted(-m, -m, m, m).toAlignedRect();
    if (ring) region += ring->adjusted(-m, -m, m, m).toAlignedRect();
    focusRing_ = ring;
    return region;
}

std::optional<QRectF> DecisionMapOverlay::legendRect() const {
    if (!legendShown_) return std::nullopt;
    return QRectF(legendAt_, legend_.size());
}

QRegion DecisionMapOverlay::setLegend(const workspace::DecisionCounts& counts, bool interactive, QSizeF size) {
    const std::optional<QRectF> before = legendRect();
    const bool changed = legend_.setContent(counts, interactive);
    const QSizeF s = legend_.size();
    // A legend 27 high in a view 800 high has its top at 800 - 48 - 27 = 725.
    legendAt_ = QPointF(std::round((size.width() - s.width()) / 2), size.height() - legendBottom - s.height());
    legendShown_ = true;
    const QRectF now(legendAt_, s);
    // On first showing, before is empty and differs from now, so the legend is repainted.
    if (!changed && before == now) return {};
    QRegion region(legendReach(now).toAlignedRect());
    if (before) region += legendReach(*before).toAlignedRect();
    return region;
}

QRegion DecisionMapOverlay::setTag(const Placed* placed, QSizeF size) {
    const std::optional<QRectF> before = tagRect_;
    if (!placed) {
        tagRect_.reset();
        return before ? QRegion(before->toAlignedRect().adjusted(-1, -1, 1, 1)) : QRegion();
    }
    const bool changed = tag_.setMarker(placed->marker);
    const double w = tag_.size().width(), h = tag_.size().height();
    const QPointF c = placed->center;
    // Distance from the marker's centre to the near edge of the tag: 17 for a radius of 10, and at
    // least 12.
    const double g = std::max(5.0, placed->radius) + tagGap;
    double x = std::max(tagSide, c.x() - w / 2);
    // Keeps the tag 8 points from either side: 150 wide in a view of 400, it goes no further right
    // than 242. In a view too narrow for both margins it starts at the left one.
    x = size.width() - w - tagSide > tagSide ? std::min(x, size.width() - w - tagSide) : tagSide;
    // Above the marker on screen; below it where the tag would come within 6 points of the top.
    double top = c.y() - g - h;
    if (top < tagTop) top = c.y() + g;
    // Applied last, so the bottom limit wins over the choice of side.
    top = std::min(top, size.height() - tagTop - h);
    tagRect_ = QRectF(std::round(x), std::round(top), w, h);
    if (!changed && before == tagRect_) return {};
    QRegion region(tagRect_->toAlignedRect().adjusted(-1, -1, 1, 1));
    if (before) region += before->toAlignedRect().adjusted(-1, -1, 1, 1);
    return region;
}

const QPixmap& DecisionMapOverlay::sprite(DecisionStyle style, double radius, qreal ratio) const {
    return sprites_.get(int(style), radius, ratio, strokeReach, [&](QPainter& painter, QPointF centre, double r) {
        const DecisionLook& look = decisionLook(style);
        if (look.filled) {
            // A filled dot's shadow: the dot widened by the blur.
            painter.setPen(detail::shadowPen(QPen(design::ZRPalette::black(), 0.01), look.shadowOpacity));
            painter.setBrush(design::withOpacity(design::ZRPalette::black(), look.shadowOpacity * detail::shadowShare));
            // The shadow goes first, so the coloured dot of the same radius covers its middle.
            painter.drawEllipse(centre, r, r);
            painter.setPen(Qt::NoPen);
            painter.setBrush(look.color);
            painter.drawEllipse(centre, r, r);
        } else {
            detail::strokeWithShadow(painter, QPen(look.color, look.lineWidth), look.shadowOpacity,
                                     [&] { painter.drawEllipse(centre, r, r); });
        }
        if (style == DecisionStyle::kept) {
            const double d = moleDotRadius(r);
            painter.setPen(Qt::NoPen);
            painter.setBrush(look.color);
            painter.drawEllipse(centre, d, d);
        }
    });
}

void DecisionMapOverlay::paint(QPainter& painter, const QRegion& exposed) const {
    if (!shown_) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Narrows the caller's clip and does not replace it, so markers stay within both.
    painter.setClipRect(clip_, Qt::IntersectClip);
    const QRect bounds = exposed.boundingRect();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const Placed& placed : placed_) {
        const QRect outer = reach(placed).toAlignedRect();
        // The bounding box is a cheap first test; the region test then skips markers that lie
        // between separate exposed parts.
        if (!outer.intersects(bounds) || !exposed.intersects(outer)) continue;
        detail::CircleSprites::stamp(painter, sprite(placed.style, placed.radius, ratio), placed.center, ratio);
    }
    if (focusRing_) {
        detail::strokeWithShadow(painter, QPen(design::ZRPalette::white(), focusWidth), 0.85,
                                 [&] { painter.drawEllipse(*focusRing_); });
    }
    // Restored before the legend and the tag, which must not be cut off at the markers' clip. The
    // tag comes last and lies over the legend.
    painter.restore();
    if (legendShown_ && exposed.intersects(legendReach(QRectF(legendAt_, legend_.size())).toAlignedRect()))
        legend_.paint(painter, legendAt_);
    if (tagRect_ && exposed.intersects(tagRect_->toAlignedRect())) tag_.paint(painter, tagRect_->topLeft());
}

}  // namespace zr::ui::canvas
