#pragma once
// The body every raised card paints: a soft shadow, the rounded fill and a 1-pt border, by
// default lighter at the top (the sheen).
#include <QBrush>
#include <QColor>
#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;

namespace zr::ui::design {

struct CardBody {
    double radius = 12;
    QColor shadow;  // invalid: no shadow
    double shadowBlur = 5;
    QPointF shadowOffset{0, 2};
    // Scales the shadow, so a fading card blurs its shadow once and only blits it.
    double shadowOpacity = 1;
    QBrush fill;
    std::optional<QColor> edge;  // none: the sheen
};

void paintCardBody(QPainter& painter, const QRectF& shape, const CardBody& body);

}  // namespace zr::ui::design
