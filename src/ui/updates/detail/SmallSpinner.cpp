/*
 * Draws a ring with a turning arc: the animation feeds angle_, and each new value asks for a
 * repaint. It runs only between the show and hide events.
 */
#include "ui/updates/detail/SmallSpinner.h"

#include <QPainter>
#include <QVariantAnimation>

#include "ui/design/Motion.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::updates::detail {

SmallSpinner::SmallSpinner(QWidget* parent) : QWidget(parent), turn_(new QVariantAnimation(this)) {
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("…"));
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(1000);
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toDouble();
        update();
    });
}

void SmallSpinner::showEvent(QShowEvent*) {
    // Still when animations are off (tests, reduced motion).
    if (design::animationFactor() > 0) turn_->start();
}

void SmallSpinner::hideEvent(QHideEvent*) { turn_->stop(); }

void SmallSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the 2 pixel pen: a 16 pixel widget gets a 12 pixel ring.
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(design::withOpacity(design::ZRPalette::white(), 0.15), 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(design::ZRPalette::textPrimary(), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree anticlockwise from three o'clock. Angle 0 starts the arc at
    // the top, angle 90 at the right; the negative span draws 100 degrees clockwise.
    painter.drawArc(ring, static_cast<int>((90 - angle_) * 16), -100 * 16);
}

}  // namespace zr::ui::updates::detail
