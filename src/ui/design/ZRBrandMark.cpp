/*
 * Draws the application's window icon at a fixed square size over a blurred accent shadow. Each
 * paint fetches the icon again, brings it to the exact device size and asks glow() for the shadow,
 * which is rebuilt when its key differs. glow() also sets glowMargin_, so it has to run before the
 * shadow is placed.
 */
#include "ui/design/ZRBrandMark.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/design/Accessibility.h"
#include "ui/design/Shadow.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {

ZRBrandMark::ZRBrandMark(int size, QWidget* parent) : QWidget(parent), size_(size) {
    installAccessibilityFactory();
    setFixedSize(size, size);
}

void ZRBrandMark::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowIconChange || event->type() == QEvent::ApplicationWindowIconChange) {
        update();
    }
    QWidget::changeEvent(event);
}

// The icon's own outline in the accent at 25 %, blurred (σ half the design's radius, as for
// every shadow) with room around it to spread; made once per icon, size and ratio.
const QPixmap& ZRBrandMark::glow(const QPixmap& icon, qreal ratio) {
    const QString key = QStringLiteral("%1/%2/%3").arg(icon.cacheKey()).arg(size_).arg(ratio);
    if (key == glowKey_) return glow_;
    // In device pixels: size 64 at ratio 2 gives a sigma of 16 and a margin of 48.
    const double sigma = 0.25 * size_ / 2 * ratio;
    const int margin = int(std::ceil(3 * sigma));
    const int width = icon.width() + 2 * margin;
    const int height = icon.height() + 2 * margin;
    QImage shape(width, height, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    // In device pixels: the icon's own ratio must not shrink it here.
    QPainter(&shape).drawPixmap(QRect(margin, margin, icon.width(), icon.height()), icon, icon.rect());
    QImage blurred = blurredShadow(shape, sigma, withOpacity(ZRPalette::accent(), 0.25));
    glow_ = QPixmap::fromImage(std::move(blurred));
    glow_.setDevicePixelRatio(ratio);
    // Back in logical units for paintEvent(): 48 at ratio 2 becomes 24.
    glowMargin_ = margin / ratio;
    glowKey_ = key;
    return glow_;
}

void ZRBrandMark::paintEvent(QPaintEvent*) {
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull()) return;
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = icon.pixmap(QSize(size_, size_), ratio);
    if (pixmap.isNull()) return;
    // Rounded up to whole pixels: size 22 at ratio 1.25 needs 27.5 and gets 28.
    const QSize device(int(std::ceil(size_ * ratio)), int(std::ceil(size_ * ratio)));
    // QIcon does not enlarge its images, so a small icon comes back smaller than asked.
    if (pixmap.size() != device) {
        pixmap = pixmap.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    pixmap.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, size_, size_);
    const QPixmap& shadow = glow(pixmap, ratio);
    // Going back by the margin lines the blurred outline up with the icon; the extra 5 % lowers
    // it, 3.2 at size 64.
    painter.drawPixmap(QPointF(-glowMargin_, -glowMargin_ + 0.05 * size_), shadow);
    painter.drawPixmap(square, pixmap, QRectF(pixmap.rect()));
}

}  // namespace zr::ui::design
