/*
 * Draws the round knob that marks the canvas split, at the controller's fraction of the width and
 * half-way down. It lets the mouse through and only follows the controller, which must outlive it.
 * A change signal invalidates the knob's old and new places, and painting reads the current
 * fraction; shownFraction_ links the two by remembering the last place.
 */
#include "ui/editor/SplitKnob.h"

#include <QPainter>

#include "ui/design/Metrics.h"
#include "ui/design/Shadow.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"
#include "ui/editor/detail/EditorPaint.h"
#include "workspace/CanvasController.h"

namespace zr::ui::editor {

namespace {
// What the knob's shadow needs beyond the circle.
constexpr double shadowMargin = 10;
}  // namespace

SplitKnob::SplitKnob(workspace::CanvasController& canvas, QWidget* parent)
    : QWidget(parent), canvas_(canvas), shownFraction_(canvas.splitFraction()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&canvas_, &workspace::CanvasController::splitFractionChanged, this, [this] {
        // Only the old and the new place of the knob repaint, not the stage.
        const QRectF old = knobRect(shownFraction_);
        // The old rectangle had to be taken before this line, or the previous knob would not be
        // erased.
        shownFraction_ = canvas_.splitFraction();
        // Rounded outwards to whole pixels, so no partly covered edge is left behind.
        update(old.united(knobRect(shownFraction_)).toAlignedRect());
    });
}

QPointF SplitKnob::centre() const { return {width() * canvas_.splitFraction(), height() * 0.5}; }

QRectF SplitKnob::knobRect(double fraction) const {
    const QPointF c(width() * fraction, height() * 0.5);
    // The margin of 10 exceeds the shadow's blur of 6 plus its downward shift of 2, as set in
    // paintEvent().
    const double r = diameter / 2 + shadowMargin;
    return {c.x() - r, c.y() - r, 2 * r, 2 * r};
}

void SplitKnob::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Records the place really drawn, so the next change clears the right one.
    shownFraction_ = canvas_.splitFraction();
    const QPointF c = centre();
    const QRectF circle(c.x() - diameter / 2, c.y() - diameter / 2, diameter, diameter);
    design::paintShadow(painter, circle, diameter / 2, design::ZRPalette::shadow(), 6, QPointF(0, 2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(design::ZRPalette::knobFace());
    painter.drawEllipse(circle);
    // Two chevrons side by side, 1 pt apart, about the size of 9 pt heavy type.
    const double side = 9;
    // With the centre at x = 100, the chevrons span 90.5 to 99.5 and 100.5 to 109.5, evenly about
    // it.
    const QRectF left(c.x() - side - 0.5, c.y() - side / 2, side, side);
    const QRectF right(c.x() + 0.5, c.y() - side / 2, side, side);
    design::ZRSymbol::paint(painter, left, QStringLiteral("chevron.left"), design::ZRPalette::accentInk());
    design::ZRSymbol::paint(painter, right, QStringLiteral("chevron.right"), design::ZRPalette::accentInk());
}

}  // namespace zr::ui::editor
