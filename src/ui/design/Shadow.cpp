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
    std::vector<float> line(length);
    const float scale = 1.0f / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> float& { return alongRows ? plane[l * width + i] : plane[i * width + l]; };
        for (int i = 0; i < length; ++i) line[i] = at(i);
        float sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = sum * scale;
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0) sum -= line[out];
            if (in < length) sum += line[in];
        }
    }
}

// Three box passes each way approximate a Gaussian of σ = blur / 2 (the design's radius).
QPixmap blurredShape(QSizeF size, double radius, const QColor& color, double blur, qreal ratio) {
    const double margin = std::ceil(blur * 1.5) + 1;
    const int width = static_cast<int>(std::ceil((size.width() + 2 * margin) * ratio));
    const int height = static_cast<int>(std::ceil((size.height() + 2 * margin) * ratio));
    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(margin, margin), size), radius, radius);
        painter.fillPath(path, Qt::black);
    }
    std::vector<float> plane(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < width; ++x) plane[y * width + x] = row[x];
    }
    const double sigma = blur / 2 * ratio;
    const int box = static_cast<int>(std::lround(std::sqrt(12 * sigma * sigma / 3 + 1) - 1) / 2);
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(plane, width, height, box, true);
        boxPass(plane, width, height, box, false);
    }
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double coverage = std::clamp(double(plane[y * width + x]) / 255.0, 0.0, 1.0) * color.alphaF();
            row[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), int(std::lround(coverage * 255))));
        }
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(shadow));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace

void paintShadow(QPainter& painter, const QRectF& shape, double radius, const QColor& color, double blur,
                 QPointF offset) {
    if (color.alpha() == 0 || shape.isEmpty()) return;
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("zr-shadow/%1x%2/%3/%4/%5/%6")
                            .arg(shape.width())
                            .arg(shape.height())
                            .arg(radius)
                            .arg(color.rgba(), 0, 16)
                            .arg(blur)
                            .arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = blurredShape(shape.size(), radius, color, blur, ratio);
        QPixmapCache::insert(key, pixmap);
    }
    const double margin = std::ceil(blur * 1.5) + 1;
    painter.drawPixmap(shape.topLeft() + offset - QPointF(margin, margin), pixmap);
}

}  // namespace zr::ui::design
