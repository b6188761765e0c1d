#pragma once
// Circles drawn once and stamped wherever one is needed (the brush's marks, the decision map's
// markers): stroked afresh with their shadows, hundreds of them took several blits' time a frame.
// Radii are kept in quarter points, so marks of one size share their picture; a sprite is
// known by the caller's kind, its radius and the pixel ratio.
#include <QPainter>
#include <QPixmap>
#include <QPointF>

#include <cmath>
#include <cstddef>
#include <map>
#include <tuple>
#include <utility>

namespace zr::ui::canvas::detail {

class CircleSprites {
public:
    // The sprite; when it is new, `draw(painter, centre, radius)` paints it antialiased into a
    // square reaching `reach` points beyond the circle (its stroke and shadow).
    template <class Draw>
    const QPixmap& get(int kind, double radius, qreal ratio, double reach, Draw&& draw) {
        const int quarters = int(std::lround(radius * 4));
        const auto key = std::tuple(kind, quarters, int(std::lround(ratio * 100)));
        if (const auto found = sprites_.find(key); found != sprites_.end()) return found->second;
        if (sprites_.size() >= limit) sprites_.clear();
        const double r = quarters / 4.0;
        const int side = int(std::ceil(2 * (r + reach) * ratio));
        QPixmap pixmap(side, side);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const double c = side / ratio / 2;
        std::forward<Draw>(draw)(painter, QPointF(c, c), r);
        painter.end();
        return sprites_.emplace(key, std::move(pixmap)).first->second;
    }

    // Draws the sprite with its centre on the device pixel nearest `centre`.
    static void stamp(QPainter& painter, const QPixmap& sprite, QPointF centre, qreal ratio) {
        const double half = sprite.width() / ratio / 2;
        painter.drawPixmap(
            QPointF(std::round((centre.x() - half) * ratio) / ratio, std::round((centre.y() - half) * ratio) / ratio),
            sprite);
    }

private:
    static constexpr std::size_t limit = 256;
    std::map<std::tuple<int, int, int>, QPixmap> sprites_;
};

}  // namespace zr::ui::canvas::detail
