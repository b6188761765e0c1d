#pragma once
// The thin progress capsule every view paints: a grey track and, clipped to it, an accent segment,
// either the part done or, while nobody knows how much is done, a segment sweeping there and back.
#include <QRectF>
#include <Qt>

class QPainter;

namespace zr::ui::design {

// The part done of `bar` (`fraction` 0…1), from its left edge and never narrower than it is high.
QRectF progressDone(const QRectF& bar, double fraction);

// The sweeping segment at `phase` (0…1 of one loop there and back, easing in and out each way);
// it starts and turns back beyond the bar's edges, so it slides in and out of sight.
QRectF progressSweep(const QRectF& bar, double phase);

// Paints the track over `bar` and `segment` on it. Right to left, the segment is mirrored in the bar.
void paintProgress(QPainter& painter, const QRectF& bar, QRectF segment,
                   Qt::LayoutDirection direction = Qt::LeftToRight);

}  // namespace zr::ui::design
