#pragma once
// Filling a widget's exposed region with its ground colour in short bands: Qt's raster engine
// hands a taller fill to its thread pool, and waking it costs more than the fill.
#include <QColor>
#include <QPainter>
#include <QRegion>

#include <algorithm>

namespace zr::ui::batch {

// Below the height at which the pool takes over, at scale 2 too.
inline constexpr int groundBandRows = 32;

inline void fillGround(QPainter& painter, const QRegion& region, const QColor& ground) {
    for (const QRect& part : region) {
        for (int top = part.top(); top <= part.bottom(); top += groundBandRows)
            painter.fillRect(QRect(part.left(), top, part.width(), std::min(groundBandRows, part.bottom() + 1 - top)),
                             ground);
    }
}

}  // namespace zr::ui::batch
