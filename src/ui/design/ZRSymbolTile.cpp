/*
 * Fills a rounded square and centres a tinted symbol on it, in a function that takes the caller's
 * painter and in a fixed-size widget that hands its own painter and rectangle to that function.
 */
#include "ui/design/ZRSymbolTile.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

#include <utility>

#include "ui/design/ZRSymbol.h"

namespace zr::ui::design {

void paintSymbolTile(QPainter& painter, const QRectF& tile, const QString& symbol, const SymbolTileStyle& style) {
    // The antialiasing hint set below must not stay on the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(tile, style.radius, style.radius);
    painter.fillPath(shape, style.fill);
    const double half = style.symbolSide / 2;
    ZRSymbol::paint(painter, QRectF(tile.center() - QPointF(half, half), QSizeF(style.symbolSide, style.symbolSide)),
                    symbol, style.tint);
    painter.restore();
}

ZRSymbolTile::ZRSymbolTile(const QString& symbol, SymbolTileStyle style, QWidget* parent)
    : QWidget(parent), symbol_(symbol), style_(std::move(style)) {
    // The style's side counts only here; the painting function takes its extent from the rectangle
    // it is given.
    setFixedSize(style_.side, style_.side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ZRSymbolTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSymbolTile(painter, QRectF(rect()), symbol_, style_);
}

}  // namespace zr::ui::design
