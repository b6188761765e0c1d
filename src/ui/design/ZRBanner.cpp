/*
 * Drives a strip's height and opacity from one motion value and paints its wash. reveal() takes
 * the value from 0 to 1, and the end of the motion restores the full height and drops the opacity
 * effect. conceal() skips to the end and hides the strip.
 */
#include "ui/design/ZRBanner.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

#include "ui/design/Accessibility.h"
#include "ui/design/Motion.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {

ZRBanner::ZRBanner(int height, Wash wash, QWidget* parent)
    : QWidget(parent), height_(height), wash_(wash),
      slide_(new ZRMotion(this, std::chrono::milliseconds(220), QEasingCurve(QEasingCurve::OutCubic), 1)) {
    setAccessibleRole(this, QAccessible::Notification);
    setFixedHeight(height_);
    connect(slide_, &ZRMotion::changed, this, [this] {
        const double value = slide_->value();
        setFixedHeight(static_cast<int>(std::lround(height_ * value)));
        // The cast gives null when no effect is set, and then just the height follows. Halfway, a
        // strip of 45 is 23 high.
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) fade->setOpacity(value);
    });
    connect(slide_, &ZRMotion::finished, this, [this] {
        setFixedHeight(height_);
        // The widget owns its effect, so this deletes it.
        setGraphicsEffect(nullptr);
    });
}

void ZRBanner::reveal() {
    setVisible(true);  // a notification is spoken as it appears
    if (animationFactor() <= 0) {
        slide_->jumpTo(1);
        // Set here as well, so the full height does not depend on jumpTo() reporting a change.
        setFixedHeight(height_);
        return;
    }
    // Replaces, and so deletes, an effect left by a slide still under way.
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0);
    setGraphicsEffect(fade);
    slide_->jumpTo(0);
    setFixedHeight(0);
    slide_->moveTo(1);
}

void ZRBanner::conceal() {
    slide_->jumpTo(1);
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
