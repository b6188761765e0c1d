#include "ui/design/ZRSymbolTile.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/design/ZRSymbol.h"

namespace zr::ui::design {

ZRSymbolTile::ZRSymbolTile(const QString& symbol, SymbolTileStyle style, QWidget* parent)
    : QWidget(parent), symbol_(symbol), style_(std::move(style)) {
    setFixedSize(style_.side, style_.side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ZRSymbolTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(rect());
    QPainterPath shape;
    shape.addRoundedRect(tile, style_.radius, style_.radius);
    painter.fillPath(shape, style_.fill);
    const double half = style_.symbolSide / 2;
    ZRSymbol::paint(painter, QRectF(tile.center() - QPointF(half, half), QSizeF(style_.symbolSide, style_.symbolSide)),
                    symbol_, style_.tint);
}

}  // namespace zr::ui::design
