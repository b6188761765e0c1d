/*
 * Draws a rounded square tile with a monogram or, failing that, a symbol centred on it. The static
 * paint does all the drawing, so another widget can put the tile into its own painter, and
 * paintEvent just hands it the stored state. The size is fixed at construction, so setContent
 * needs a repaint but no new layout.
 */
#include "ui/presets/PresetGlyph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/design/StrokeInside.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"

namespace zr::ui::presets {

using design::withOpacity;
using design::ZRPalette;

PresetGlyph::PresetGlyph(std::optional<QString> symbol, std::optional<QString> monogram, double size, bool muted,
                         QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), monogram_(std::move(monogram)), size_(size), muted_(muted) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PresetGlyph::setContent(std::optional<QString> symbol, std::optional<QString> monogram, bool muted) {
    if (symbol == symbol_ && monogram == monogram_ && muted == muted_) return;
    symbol_ = std::move(symbol);
    monogram_ = std::move(monogram);
    muted_ = muted;
    update();
}

QSize PresetGlyph::sizeHint() const { return {int(std::ceil(size_)), int(std::ceil(size_))}; }

void PresetGlyph::paint(QPainter& painter, const QRectF& rect, const std::optional<QString>& symbol,
                        const std::optional<QString>& monogram, bool muted) {
    // The width alone sets the proportions: at 32 the corner radius is 8.96 and the symbol's box
    // is 16.128 wide.
    const double size = rect.width();
    // The painter may belong to the caller, so the render hint set here must not outlive the call.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = 0.28 * size;
    QPainterPath tile;
    tile.addRoundedRect(rect, radius, radius);
    painter.fillPath(
        tile, muted ? design::withOpacity(design::ZRPalette::control(), 0.6) : withOpacity(ZRPalette::accent(), 0.12));
    design::strokeInside(painter, rect, radius,
                         QPen(muted ? design::ZRPalette::hairline() : withOpacity(ZRPalette::accent(), 0.2), 1));
    const QBrush ink = muted ? QBrush(ZRPalette::textSecondary()) : QBrush(ZRPalette::accentGradient(rect));
    if (monogram) {
        // The text filled with the gradient: its outline as a path.
        QFont font = design::ZRFont::monogram(size);
        const QFontMetricsF metrics(font);
        const double advance = metrics.horizontalAdvance(*monogram);
        // addText takes the baseline, not the top. With ascent 12 and descent 4 the baseline lies
        // 4 below the centre, and the text's box reaches 8 either way.
        const QPointF origin(rect.center().x() - advance / 2,
                             rect.center().y() + (metrics.ascent() - metrics.descent()) / 2);
        QPainterPath text;
        text.addText(origin, font, *monogram);
        painter.fillPath(text, ink);
    } else {
        const double side = 0.42 * size * 1.2;
        const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
        // A gradient tint runs over the symbol's own square.
        const QBrush tint = muted ? ink : QBrush(ZRPalette::accentGradient(QRectF(0, 0, side, side)));
        design::ZRSymbol::paint(painter, box, symbol.value_or(QStringLiteral("slider.horizontal.3")), tint);
    }
    painter.restore();
}

void PresetGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Layout sizes are whole, so a size of 20.5 in a widget 21 wide leaves 0.25 on either side.
    const QRectF square((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    paint(painter, square, symbol_, monogram_, muted_);
}

}  // namespace zr::ui::presets
