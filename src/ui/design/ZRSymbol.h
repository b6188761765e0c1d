#pragma once
// The symbols the views name, drawn from resources/icons/<name>.svg at device pixels and tinted.
#include <QBrush>
#include <QPixmap>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;

namespace zr::ui::design {

class ZRSymbol {
public:
    // Every symbol the application carries, in the order of its list.
    static QStringList names();
    static bool exists(const QString& name);
    // The symbol `name` filling a square of `size` points at `ratio` device pixels per point,
    // tinted with `tint` (a colour or a gradient over the square); empty when unknown.
    static QPixmap pixmap(const QString& name, double size, const QBrush& tint, qreal ratio);
    // Paints the symbol centred in `rect`, as large as its shorter side, at the painter's ratio.
    static void paint(QPainter& painter, const QRectF& rect, const QString& name, const QBrush& tint);
};

}  // namespace zr::ui::design
