/*
 * Draws the whole value slider from plain fields, back to front: groove bed, colour ramp, glow and
 * fill, groove edge, default mark, thumb. Fractions from 0 to 1 become x positions through
 * `pointAt`, which the fill, mark and thumb share, so they line up. The track's kind decides
 * whether the fill is one colour sampled at the thumb or the accent gradient.
 */
#include "ui/design/detail/ZRSliderTrack.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/design/Shadow.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRThumb.h"
#include "ui/design/detail/SliderGroove.h"

namespace zr::ui::design::detail {
namespace {

double rampOpacity(ZRTrack track) { return track == ZRTrack::brightness ? 0.42 : 0.5; }

// Brightness is left out although it has a ramp: its fill is the accent gradient, like the plain
// track's.
bool isSolid(ZRTrack track) {
    return track == ZRTrack::temperature || track == ZRTrack::skinSaturation || track == ZRTrack::irisSaturation;
}

QLinearGradient across(const QRectF& bar, const std::vector<QColor>& colours) {
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    const int n = static_cast<int>(colours.size());
    // Spreads the colours evenly, three of them at 0, 0.5 and 1. A single colour goes to 0, which
    // avoids dividing by zero.
    for (int i = 0; i < n; ++i) gradient.setColorAt(n == 1 ? 0.0 : static_cast<double>(i) / (n - 1), colours[i]);
    return gradient;
}

}  // namespace

double ZRSliderTrack::pointAt(const QRectF& frame, double fraction) const {
    // In a frame 200 wide with a thumb of 14, the inset is 8 and the length 184, so 0 lands at 8,
    // 0.5 at 100 and 1 at 192. The floor of 1 keeps the length positive in a very narrow frame.
    const double length = std::max(1.0, frame.width() - 2 * inset());
    return frame.left() + fraction * length + inset();
}

void ZRSliderTrack::paint(QPainter& painter, const QRectF& frame) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double in = inset();
    const double length = std::max(1.0, frame.width() - 2 * in);
    const double cy = frame.center().y();
    // The bar reaches half its thickness and 2 more past both end positions of the thumb: 3.5 to
    // 196.5 in a frame 200 wide with the default sizes.
    const QRectF barRect(frame.left() + in - bar / 2 - 2, cy - bar / 2, length + bar + 4, bar);
    QPainterPath barShape;
    barShape.addRoundedRect(barRect, bar / 2, bar / 2);

    paintGrooveBed(painter, barRect);
    if (const std::vector<QColor>* colours = ramp(track)) {
        painter.setOpacity(enabled ? rampOpacity(track) : 0.15);
        painter.fillPath(barShape, across(barRect, *colours));
        painter.setOpacity(1);
    }

    const double thumbX = pointAt(frame, position);
    // A fill from zero starts at the bar's rounded end, not at the thumb's zero position, which
    // would leave a bare stretch before it.
    const double startX = anchor <= 1e-4 ? barRect.left() : pointAt(frame, anchor);
    const double left = std::min(startX, thumbX);
    const double right = std::max(startX, thumbX);
    // The glow and the fill's full strength come and go with the hold's ease, not at once.
    const double held = std::clamp(knobLevels.live, 0.0, 1.0);
    if (right - left > 0.5) {
        const QRectF span(left, barRect.top() - 1, right - left, barRect.height() + 2);
        const QColor glow = isSolid(track) ? color(track, position) : ZRPalette::accent();
        if (held > 0 && enabled) {
            paintShadow(painter, QRectF(left, barRect.top(), right - left, barRect.height()), bar / 2,
                        withOpacity(glow, 0.6 * held), 4, QPointF());
        }
        painter.save();
        // The fill paints the whole bar and lets the clip cut it, so the gradient stays fixed to
        // the bar as the thumb moves and the ends stay round. The extra point above and below
        // spares the smoothed edges.
        painter.setClipRect(span);
        // At the default intensity of 0.8, a half-eased hold gives 0.9 and a full one 1.
        painter.setOpacity(isSolid(track) ? 1.0 : intensity + (1 - intensity) * held);
        if (!enabled) {
            painter.fillPath(barShape, whiteLevel(0.42));
        } else if (isSolid(track)) {
            painter.fillPath(barShape, color(track, position));
        } else {
            painter.fillPath(barShape, across(barRect, ZRPalette::accentStops()));
            const double h = std::max(1.0, 0.28 * bar);
            const QRectF strip(barRect.left() + bar / 2, barRect.top() + 0.6, barRect.width() - bar, h);
            QPainterPath highlight;
            highlight.addRoundedRect(strip, h / 2, h / 2);
            painter.fillPath(highlight, ZRPalette::highlight());
        }
        // Drops the clip and the opacity, which would otherwise cut and fade the edge, mark and
        // thumb.
        painter.restore();
    }

    paintGrooveEdge(painter, barRect);

    if (mark) {
        const double x = pointAt(frame, *mark);
        QPainterPath tick;
        tick.addRoundedRect(QRectF(x - 0.75, barRect.top() - 3.5, 1.5, bar + 7), 0.75, 0.75);
        painter.fillPath(tick, ZRPalette::highlight());
    }

    ZRThumb knob;
    knob.size = thumb;
    if (!enabled) {
        knob.dot = whiteLevel(0.4);
    } else if (isSolid(track)) {
        knob.dot = color(track, position);
    } else {
        // A thumb resting on the anchor gets a neutral dot, as there is no fill to match.
        knob.dot = std::abs(position - anchor) >= 0.001 ? ZRPalette::accent() : whiteLevel(0.6);
    }
    knob.levels = knobLevels;
    knob.enabled = enabled;
    knob.paint(painter, QPointF(thumbX, cy));
    painter.restore();
}

}  // namespace zr::ui::design::detail
