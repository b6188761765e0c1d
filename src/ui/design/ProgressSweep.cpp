/*
 * Turns a fraction or a phase into a segment rectangle and paints it over the track. The
 * rectangles are computed left to right; mirroring happens only in paintProgress, so callers pass
 * the segment unmirrored.
 */
#include "ui/design/ProgressSweep.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include <algorithm>

#include "ui/design/ZRPalette.h"

namespace zr::ui::design {
namespace {

// The sweeping segment, as fractions of the bar's width.
constexpr double sweepFrom = -0.4;
constexpr double sweepTo = 0.75;
// At -0.4 the segment ends at -0.08, out of sight; at 0.75 it reaches 1.07, so the turn still
// covers the bar's last quarter.
constexpr double sweepWidth = 0.32;

// One loop goes there and back: an ease-in-out each way.
double thereAndBack(double phase) {
    static const QEasingCurve easeInOut = [] {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return curve;
    }();
    // Phases 0.25 and 0.75 both give 0.5, so the way back retraces the way there.
    const double leg = phase < 0.5 ? 2 * phase : 2 - 2 * phase;
    return easeInOut.valueForProgress(leg);
}

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    const double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

}  // namespace

QRectF progressDone(const QRectF& bar, double fraction) {
    // The floor keeps the capsule round: on a 100 by 4 bar, 0.01 gives a width of 4, not 1.
    return {bar.left(), bar.top(), std::max(bar.width() * fraction, bar.height()), bar.height()};
}

QRectF progressSweep(const QRectF& bar, double phase) {
    const double left = sweepFrom + (sweepTo - sweepFrom) * thereAndBack(phase);
    return {bar.left() + left * bar.width(), bar.top(), sweepWidth * bar.width(), bar.height()};
}

void paintProgress(QPainter& painter, const QRectF& bar, QRectF segment, Qt::LayoutDirection direction) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath track = capsule(bar);
    painter.fillPath(track, ZRPalette::progressTrack());
    painter.setClipPath(track, Qt::IntersectClip);
    // In a bar from 0 to 100, a segment from 10 to 40 moves to 60 to 90.
    if (direction == Qt::RightToLeft) segment.moveRight(bar.right() - (segment.left() - bar.left()));
    painter.fillPath(capsule(segment), ZRPalette::accentGradient(segment));
    painter.restore();
}

}  // namespace zr::ui::design
