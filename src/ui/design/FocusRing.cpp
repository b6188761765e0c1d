#include "ui/design/FocusRing.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>

#include <algorithm>

#include "ui/design/StrokeInside.h"
#include "ui/design/detail/KeyboardFocus.h"

namespace zr::ui::design {

void paintFocusRing(QPainter& painter, const QRectF& shape, double radius) {
    // Two bands, light outside and dark inside: on the accent gradients, the dark panels and the
    // light fields alike one of them stands out at 3 : 1 or more, and neither looks like the
    // accent outline a default button wears.
    constexpr double light = 2;
    constexpr double dark = 1;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto band = [&](const QColor& colour, double width, double inset) {
        strokeInside(painter, shape.adjusted(inset, inset, -inset, -inset), radius - inset, QPen(colour, width));
    };
    band(QColor(255, 255, 255, 240), light, 0);
    band(QColor(0, 0, 0, 200), dark, light);
    painter.restore();
}

FocusRingFrame::FocusRingFrame(QWidget* control, double radius) : QWidget(control), control_(control), radius_(radius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    control->installEventFilter(this);
    if (QWidget* proxy = control->focusProxy()) proxy->installEventFilter(this);
}

FocusRingFrame* FocusRingFrame::attach(QWidget* control, double radius) { return new FocusRingFrame(control, radius); }

void FocusRingFrame::follow(bool focused, Qt::FocusReason reason) {
    if (focused) keyboard_ = detail::focusRingShows(reason, keyboard_);
    const bool shows = focused && keyboard_;
    if (shows) {
        setGeometry(control_->rect());
        raise();
    }
    setVisible(shows);
}

bool FocusRingFrame::eventFilter(QObject* watched, QEvent* event) {
    if (!control_) return false;
    switch (event->type()) {
        case QEvent::FocusIn:
            follow(true, static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::FocusOut:
            follow(false, static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::Resize:
            if (watched == control_) setGeometry(control_->rect());
            break;
        case QEvent::ChildAdded:
            // A child added later would lie over the ring.
            if (watched == control_ && isVisible()) raise();
            break;
        default:
            break;
    }
    return false;
}

void FocusRingFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFocusRing(painter, QRectF(rect()), radius_);
}

}  // namespace zr::ui::design
