/*
 * Turns a looping animation into a phase from 0 to 1 and draws that phase as an arc over a faint
 * ring. While the animation runs, each step stores phase_ and emits changed(). paint() is static
 * and reads nothing from the object, so the owner passes phase() in itself.
 */
#include "ui/photo/ActivitySpinner.h"

#include <QPainter>
#include <QPen>
#include <QVariantAnimation>

#include <algorithm>

#include "ui/design/Motion.h"

namespace zr::ui::photo {
namespace {

constexpr int turnMilliseconds = 900;
constexpr double arcDegrees = 270;

}  // namespace

ActivitySpinner::ActivitySpinner(QObject* parent) : QObject(parent) {}

void ActivitySpinner::setRunning(bool running) {
    if (running == running_) return;
    running_ = running;
    if (!running) {
        if (turn_ != nullptr) turn_->stop();
        return;
    }
    // running_ is already true here, so isRunning() answers yes although nothing turns.
    if (design::animationFactor() <= 0) return;
    if (turn_ == nullptr) {
        turn_ = new QVariantAnimation(this);
        turn_->setStartValue(0.0);
        turn_->setEndValue(1.0);
        turn_->setLoopCount(-1);
        connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            phase_ = value.toDouble();
            emit changed();
        });
    }
    // Set on every start, so a changed factor applies from the next one: 0.5 gives 450 ms. The
    // lower bound keeps a tiny factor from rounding to 0.
    turn_->setDuration(std::max(1, int(turnMilliseconds * design::animationFactor())));
    turn_->start();
}

void ActivitySpinner::paint(QPainter& painter, const QRectF& rect, const QColor& color, double phase) {
    const double side = std::min(rect.width(), rect.height());
    const double width = std::max(1.0, side * 0.14);
    // The pen straddles the ring, hence the inset by half its width: side 20 gives a 2.8 pen on a
    // 17.2 ring, 20 across in all.
    const QRectF ring(rect.center().x() - side / 2 + width / 2, rect.center().y() - side / 2 + width / 2, side - width,
                      side - width);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen faint(color, width, Qt::SolidLine, Qt::RoundCap);
    QColor track = color;
    track.setAlphaF(color.alphaF() * 0.25f);
    faint.setColor(track);
    painter.setPen(faint);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    // Qt's angles run counter-clockwise in sixteenths of a degree; the arc turns clockwise.
    const int start = int((90 - phase * 360) * 16);
    // Phase 0 starts at 1440, the top, and phase 0.25 at 0, the right; the negative span makes the
    // arc run clockwise.
    painter.drawArc(ring, start, -int(arcDegrees * 16));
    painter.restore();
}

}  // namespace zr::ui::photo
