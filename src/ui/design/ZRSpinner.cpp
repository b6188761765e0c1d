/*
 * Draws an arc over a faint full ring, and keeps it turning in a widget. paintSpinner holds all
 * the drawing and no state, so a painter can use it with a phase of its own. In the widget,
 * showing starts the turn, each change asks for a repaint that reads the phase, and hiding stops
 * it.
 */
#include "ui/design/ZRSpinner.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

#include "ui/design/ZRPalette.h"

namespace zr::ui::design {
namespace {

constexpr double arcDegrees = 270;

}  // namespace

void paintSpinner(QPainter& painter, const QRectF& rect, const QColor& color, double phase) {
    const double side = std::min(rect.width(), rect.height());
    const double width = std::max(1.0, side * 0.14);
    // A pen is centred on its outline, so the ring is drawn in by half the line width to stay
    // inside the square: a side of 20 gives a line of 2.8 and a ring 17.2 across.
    const QRectF ring(rect.center().x() - side / 2 + width / 2, rect.center().y() - side / 2 + width / 2, side - width,
                      side - width);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(color, 0.25), width, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    // Qt's angles run counter-clockwise in sixteenths of a degree; the arc turns clockwise.
    const int start = int((90 - phase * 360) * 16);
    painter.drawArc(ring, start, -int(arcDegrees * 16));
    painter.restore();
}

ZRSpinner::ZRSpinner(const QColor& color, int side, QWidget* parent)
    : QWidget(parent), color_(color), turn_(new SpinnerTurn(this)) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(turn_, &SpinnerTurn::changed, this, qOverload<>(&QWidget::update));
}

void ZRSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    turn_->setRunning(true);
}

void ZRSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    turn_->setRunning(false);
}

void ZRSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSpinner(painter, QRectF(rect()).adjusted(1, 1, -1, -1), color_, turn_->phase());
}

}  // namespace zr::ui::design
