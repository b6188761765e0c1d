/*
 * Paints a fixed one-pixel-high strip that stretches sideways with its layout and lets mouse
 * events through to what lies beneath.
 */
#include "ui/design/ZRHairline.h"

#include <QPainter>

namespace zr::ui::design {

ZRHairline::ZRHairline(const QColor& colour, QWidget* parent) : QWidget(parent), colour_(colour) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ZRHairline::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), colour_); }

}  // namespace zr::ui::design
