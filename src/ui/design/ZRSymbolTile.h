#pragma once
// A rounded square with a symbol centred on it: the mark beside a sheet's or a card's title.
#include <QBrush>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace zr::ui::design {

struct SymbolTileStyle {
    int side = 44;
    double radius = 12;
    QBrush fill;  // in the tile's own coordinates
    double symbolSide = 18;
    QBrush tint;  // the symbol's, in the symbol's own coordinates
};

// Paints the tile over `tile` (the style's side is the widget's) with its symbol centred.
void paintSymbolTile(QPainter& painter, const QRectF& tile, const QString& symbol, const SymbolTileStyle& style);

class ZRSymbolTile : public QWidget {
public:
    ZRSymbolTile(const QString& symbol, SymbolTileStyle style, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    SymbolTileStyle style_;
};

}  // namespace zr::ui::design
