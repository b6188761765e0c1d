/*
 * Draws a thumbnail cell from a ThumbnailCellLook, keeping no state between calls. paint() works
 * from back to front: shadows, then picture and file name clipped to the rounded shape, then badge
 * and border over them. hover and selection act as blend weights from 0 to 1, so values in between
 * give the frames of an animation, and a rising selection takes back the hover's scale and dark
 * shadow.
 */
#include "ui/photo/ThumbnailCellPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/design/Shadow.h"
#include "ui/design/StrokeInside.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSpinner.h"
#include "ui/design/ZRSymbol.h"

namespace zr::ui::photo {
namespace {

using design::withOpacity;
using design::ZRPalette;

constexpr double restingOpacity = 0.82;
constexpr double hoveredScale = 1.03;
constexpr double selectedBorder = 2.2;

// Neither side of the source may be 0; paintPicture() checks for a null image first.
QRectF filled(QSizeF source, const QRectF& target) {
    // The part of the source that covers the target with the aspect ratio kept.
    const double scale = std::max(target.width() / source.width(), target.height() / source.height());
    // For a 300x200 source on a 180x124 cell the scale is max(0.6, 0.62) = 0.62, so about
    // 290.3x200 of the source is shown, starting near x = 4.8.
    const QSizeF shown(target.width() / scale, target.height() / scale);
    return {(source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2, shown.width(),
            shown.height()};
}

void paintPicture(QPainter& painter, const QRectF& cell, const ThumbnailCellLook& look) {
    // A picture wins over the unavailable mark, and the spinner is left for the case with neither.
    if (!look.image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(cell, look.image, filled(look.image.size(), cell));
        return;
    }
    painter.fillRect(cell, ZRPalette::raised());
    if (look.unavailable) {
        const QRectF symbol(cell.center() - QPointF(11, 11), QSizeF(22, 22));
        design::ZRSymbol::paint(painter, symbol, QStringLiteral("photo.badge.exclamationmark"),
                                ZRPalette::textTertiary());
        return;
    }
    const QRectF spinner(cell.center() - QPointF(8, 8), QSizeF(16, 16));
    design::paintSpinner(painter, spinner, withOpacity(ZRPalette::textPrimary(), 0.5), look.spinnerPhase);
}

void paintFileName(QPainter& painter, const QRectF& cell, const ThumbnailCellLook& look) {
    if (look.hover <= 0 || look.fileName.isEmpty()) return;
    const QFont font = design::ZRFont::tiny();
    const QFontMetricsF metrics(font);
    // A font height of 13.2 gives 14 + 8 = 22; the text rectangle below takes 4 off the top and
    // bottom, leaving 14 for the line.
    const double band = std::ceil(metrics.height()) + 8;
    const QRectF area(cell.left(), cell.bottom() - band, cell.width(), band);
    painter.save();
    // Multiplied, not replaced, to keep the cell opacity that paint() has set.
    painter.setOpacity(painter.opacity() * look.hover);
    QLinearGradient shade(area.topLeft(), area.bottomLeft());
    shade.setColorAt(0, design::withOpacity(design::ZRPalette::cellShade(), 0));
    shade.setColorAt(1, design::ZRPalette::cellShade());
    painter.fillRect(area, shade);
    const QRectF text = area.adjusted(6, 4, -6, -4);
    painter.setFont(font);
    painter.setPen(design::ZRPalette::white());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(look.fileName, Qt::ElideMiddle, text.width()));
    painter.restore();
}

void paintBadge(QPainter& painter, const QRectF& badge, const ThumbnailBadge& mark) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(design::ZRPalette::cellShade());
    painter.drawEllipse(badge);
    design::ZRSymbol::paint(painter, QRectF(badge.center() - QPointF(5, 5), QSizeF(10, 10)), mark.symbol, mark.color);
    painter.setPen(QPen(withOpacity(mark.color, 0.45), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace

double ThumbnailCellPainter::opacity(const ThumbnailCellLook& look) {
    // Taking the larger weight keeps the result at 1 or below when both are 1. Hover 0.5 alone
    // gives 0.82 + 0.18 * 0.5 = 0.91.
    return restingOpacity + (1 - restingOpacity) * std::max(look.hover, look.selection);
}

double ThumbnailCellPainter::scale(const ThumbnailCellLook& look) {
    // Full hover gives 1.03, or 1.015 with the selection halfway; a fully selected cell stays at
    // 1.
    return 1 + (hoveredScale - 1) * look.hover * (1 - look.selection);
}

QRectF ThumbnailCellPainter::badgeRect(const QRectF& cell) {
    return {cell.right() - badgeInset - badgeSide, cell.top() + badgeInset, badgeSide, badgeSide};
}

void ThumbnailCellPainter::paint(QPainter& painter, const QRectF& cell, const ThumbnailCellLook& look) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * opacity(look));
    const double s = scale(look);
    // Scaling works about the origin, so the centre is moved there and back; otherwise the cell
    // would drift as it grows.
    painter.translate(cell.center());
    painter.scale(s, s);
    painter.translate(-cell.center());

    // Shadows: the accent glow of a selected cell, else the dark one that comes with the hover.
    const double dark = 0.4 * look.hover * (1 - look.selection);
    // Shadows reach past the cell, so they are painted before the clip is set.
    if (dark > 0)
        design::paintShadow(painter, cell, cornerRadius, design::withOpacity(design::ZRPalette::black(), dark), 6,
                            QPointF(0, 3));
    if (look.selection > 0)
        design::paintShadow(painter, cell, cornerRadius, withOpacity(ZRPalette::accent(), 0.35 * look.selection), 9,
                            QPointF(0, 0));

    QPainterPath shape;
    shape.addRoundedRect(cell, cornerRadius, cornerRadius);
    painter.save();
    // Intersecting keeps a clip the caller may have set, which the default mode would replace.
    painter.setClipPath(shape, Qt::IntersectClip);
    paintPicture(painter, cell, look);
    paintFileName(painter, cell, look);
    painter.restore();
    // Drawn after the restore, so the rounded clip does not cut the badge or the border.
    if (look.badge) paintBadge(painter, badgeRect(cell), *look.badge);

    // The border lies inside the edge: inset by half its width.
    painter.setBrush(Qt::NoBrush);
    const double idle = 1 - look.selection;
    // The two borders cross-fade: at selection 0.3 the thin one has weight 0.7 and the accent one
    // 0.3.
    if (idle > 0) {
        const QColor border = design::blended(design::ZRPalette::hairline(), design::ZRPalette::border(), look.hover);
        design::strokeInside(painter, cell, cornerRadius, QPen(withOpacity(border, idle), 1));
    }
    if (look.selection > 0) {
        QPen pen(QBrush(ZRPalette::accentGradient(cell)), selectedBorder);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.save();
        // A gradient has no single colour to fade, so the painter's opacity carries the selection
        // weight.
        painter.setOpacity(painter.opacity() * look.selection);
        design::strokeInside(painter, cell, cornerRadius, pen);
        painter.restore();
    }
    painter.restore();
}

}  // namespace zr::ui::photo
