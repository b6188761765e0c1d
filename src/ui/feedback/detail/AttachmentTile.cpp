/*
 * Paints one attachment as a rounded square and reports a click on its remove button through
 * removeRequested. The picture is fixed at construction; a null one selects the symbol branch in
 * paintEvent(). The tile does not remove itself, so whoever listens to the signal has to act on
 * it.
 */
#include "ui/feedback/detail/AttachmentTile.h"

#include <QPainter>
#include <QPainterPath>

#include <utility>

#include "ui/design/Metrics.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"
#include "ui/design/ZRPlainButton.h"

namespace zr::ui::feedback::detail {

AttachmentTile::AttachmentTile(const QString& name, QImage picture, QWidget* parent)
    : QWidget(parent), picture_(std::move(picture)) {
    setFixedSize(side, side);
    setToolTip(name);
    setAccessibleName(name);
    remove_ = new design::ZRPlainButton(QStringLiteral("xmark.circle.fill"), 16, design::ZRPalette::textPrimary(),
                                        tr("Убрать %1").arg(name), this);
    // Placed once, 2 points from the top and right edges, which holds because the tile's size is
    // fixed.
    remove_->move(side - remove_->width() - 2, 2);
    connect(remove_, &QAbstractButton::clicked, this, &AttachmentTile::removeRequested);
}

void AttachmentTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, side, side);
    QPainterPath clip;
    clip.addRoundedRect(square, design::Radius::pt6, design::Radius::pt6);
    painter.setClipPath(clip);
    painter.fillRect(square, design::ZRPalette::control());
    if (!picture_.isNull()) {
        // Filling the square with the aspect kept: the longer side is cropped, centred.
        const QSizeF source = picture_.size();
        // The larger ratio covers the square: 200x100 gives max(0.32, 0.64) = 0.64, drawn as
        // 128x64 from x = -32, and the clip cuts 32 off each side.
        const double scale = std::max(side / source.width(), side / source.height());
        const QSizeF drawn = source * scale;
        painter.drawImage(QRectF(QPointF((side - drawn.width()) / 2, (side - drawn.height()) / 2), drawn), picture_);
    } else {
        const QRectF symbol(side / 2.0 - 11, side / 2.0 - 11, 22, 22);
        design::ZRSymbol::paint(painter, symbol, QStringLiteral("doc"), design::ZRPalette::textSecondary());
    }
}

}  // namespace zr::ui::feedback::detail
