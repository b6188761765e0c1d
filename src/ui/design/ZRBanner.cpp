#include "ui/design/ZRBanner.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

#include "ui/design/Accessibility.h"
#include "ui/design/Motion.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {

ZRBanner::ZRBanner(int height, Wash wash, QWidget* parent)
    : QWidget(parent), height_(height), wash_(wash), slide_(new QVariantAnimation(this)) {
    setAccessibleRole(this, QAccessible::AlertMessage);
    setFixedHeight(height_);
    slide_->setStartValue(0.0);
    slide_->setEndValue(1.0);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        setFixedHeight(static_cast<int>(std::lround(height_ * value.toDouble())));
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) fade->setOpacity(value.toDouble());
    });
    connect(slide_, &QVariantAnimation::finished, this, [this] {
        setFixedHeight(height_);
        setGraphicsEffect(nullptr);
    });
}

void ZRBanner::reveal() {
    const bool appearing = isHidden();
    setVisible(true);
    if (appearing) announceAlert(this);
    const int duration = static_cast<int>(std::lround(220 * animationFactor()));
    if (duration <= 0) {
        setFixedHeight(height_);
        return;
    }
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0);
    setGraphicsEffect(fade);
    setFixedHeight(0);
    slide_->setDuration(duration);
    slide_->start();
}

void ZRBanner::conceal() {
    slide_->stop();
    setGraphicsEffect(nullptr);
    setVisible(false);
}

void ZRBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient wash(QPointF(0, 0), QPointF(width(), 0));
    wash.setColorAt(0, withOpacity(ZRPalette::accent(), wash_.accent));
    wash.setColorAt(1, withOpacity(ZRPalette::info(), wash_.info));
    painter.fillRect(rect(), wash);
}

}  // namespace zr::ui::design
