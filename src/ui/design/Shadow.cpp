/*
 * Paints a rounded rectangle's shadow from a pixmap held in Qt's pixmap cache. On a miss,
 * blurredShape draws the shape with room around it and blurredShadow blurs its alpha and tints it;
 * the latter also serves other shapes directly. The offset is applied only when blitting, so
 * shadows differing in offset or place alone share one pixmap.
 */
#include "ui/design/Shadow.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zr::ui::design {
namespace {

// One box pass along rows (or columns) of the alpha plane.
void boxPass(std::vector<float>& plane, int width, int height, int radius, bool alongRows) {
    if (radius <= 0) return;
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    // The line is copied because the results overwrite the plane while the old values are still
    // needed for the running sum.
    std::vector<float> line(length);
    const float scale = 1.0f / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> float& {
            return alongRows ? plane[std::size_t(l) * width + i] : plane[std::size_t(i) * width + l];
        };
        for (int i = 0; i < length; ++i) line[i] = at(i);
        float sum = 0;
        // Pixels outside the line count as zero but the divisor stays 2 * radius + 1, so alpha
        // fades at the borders. With radius 1, 0 0 255 0 0 becomes 0 85 85 85 0.
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = sum * scale;
            // Moving the window costs one subtraction and one addition, whatever the radius.
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0) sum -= line[out];
            if (in < length) sum += line[in];
        }
    }
}

// The rounded rectangle's shadow: σ is half the design's blur radius, as for every shadow.
QPixmap blurredShape(QSizeF size, double radius, const QColor& color, double blur, qreal ratio) {
    // The room is three σ plus one point: a blur of 10 gives 16. paintShadow repeats this formula
    // to place the pixmap, so the two must change together.
    const double margin = std::ceil(blur * 1.5) + 1;
    const int width = static_cast<int>(std::ceil((size.width() + 2 * margin) * ratio));
    const int height = static_cast<int>(std::ceil((size.height() + 2 * margin) * ratio));
    QImage shape(width, height, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(margin, margin), size), radius, radius);
        // Only the alpha of this fill is read later; the shadow's colour comes in with
        // blurredShadow.
        painter.fillPath(path, Qt::black);
    }
    // σ is wanted in device pixels, hence the ratio: a blur of 10 at ratio 2 gives σ 10.
    QPixmap pixmap = QPixmap::fromImage(blurredShadow(shape, blur / 2 * ratio, color));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace

QImage blurredShadow(const QImage& shape, double sigma, const QColor& color) {
    const int width = shape.width();
    const int height = shape.height();
    const QImage source = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<float> plane(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < width; ++x) plane[std::size_t(y) * width + x] = float(qAlpha(row[x]));
    }
    // Three box passes each way approximate the Gaussian.
    const int box = std::max(0, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(plane, width, height, box, true);
        boxPass(plane, width, height, box, false);
    }
    QImage blurred(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(blurred.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The clamp catches float sums that end slightly outside 0 to 255.
            const double coverage =
                std::clamp(double(plane[std::size_t(y) * width + x]) / 255.0, 0.0, 1.0) * color.alphaF();
            row[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), int(std::lround(coverage * 255))));
        }
    }
    return blurred;
}

void paintShadow(QPainter& painter, const QRectF& shape, double radius, const QColor& color, double blur,
                 QPointF offset) {
    if (color.alpha() == 0 || shape.isEmpty()) return;
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    // Whatever changes the pixels must be in the key, or a shadow made for other values would be
    // blitted.
    const QString key = QStringLiteral("zr-shadow/%1x%2/%3/%4/%5/%6")
                            .arg(shape.width())
                            .arg(shape.height())
                            .arg(radius)
                            .arg(color.rgba(), 0, 16)
                            .arg(blur)
                            .arg(ratio);
    QPixmap pixmap;
    // The cache may drop entries at any time, so a miss rebuilds the pixmap, and the local copy is
    // painted even if the insert fails.
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = blurredShape(shape.size(), radius, color, blur, ratio);
        QPixmapCache::insert(key, pixmap);
    }
    const double margin = std::ceil(blur * 1.5) + 1;
    painter.drawPixmap(shape.topLeft() + offset - QPointF(margin, margin), pixmap);
}

}  // namespace zr::ui::design
