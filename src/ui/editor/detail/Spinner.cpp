/*
 * Ties an animation to the widget's visibility: showing starts it, hiding stops it, and each
 * change it signals repaints the arc at the current phase.
 */
#include "ui/editor/detail/Spinner.h"

#include <QPainter>

#include "ui/photo/ActivitySpinner.h"

namespace zr::ui::editor::detail {

Spinner::Spinner(const QColor& color, int side, QWidget* parent)
    : QWidget(parent), color_(color), spinner_(new photo::ActivitySpinner(this)) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(spinner_, &photo::ActivitySpinner::changed, this, qOverload<>(&QWidget::update));
}

bool Spinner::isTurning() const { return spinner_->isRunning(); }

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    spinner_->setRunning(true);
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Stopped while hidden, so it asks for no repaints that nobody sees.
    spinner_->setRunning(false);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // One pixel is left free all round: a side of 28 gives the arc 26.
    photo::ActivitySpinner::paint(painter, QRectF(rect()).adjusted(1, 1, -1, -1), color_, spinner_->phase());
}

}  // namespace zr::ui::editor::detail
