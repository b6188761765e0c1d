/*
 * A checkable button whose checked state is written by setSelected and not by the click itself.
 * The label's weight and colour switch at once with that state, while a motion between 0 and 1
 * drives the opacity of the raised fill and its shadow. Each step of the motion requests a
 * repaint, and its value is part of the paint key, so every step gets its own look.
 */
#include "ui/design/ZRChoiceSegment.h"

#include "ui/design/PaintCache.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/design/Accessibility.h"
#include "ui/design/Motion.h"
#include "ui/design/Shadow.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {
namespace {

constexpr double horizontalPadding = 8;
constexpr double segmentHeight = 19;
constexpr double cornerRadius = 5;
constexpr auto selectionDuration = std::chrono::milliseconds(150);

}  // namespace

ZRChoiceSegment::ZRChoiceSegment(const QString& text, QWidget* parent)
    : QAbstractButton(parent), selection_(new ZRMotion(this, selectionDuration, QEasingCurve(QEasingCurve::OutCubic))) {
    installAccessibilityFactory();
    setText(text);
    setCheckable(true);
    // A tap target, as the pill is: it is spoken and pressed through accessibility, not tabbed to.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(selection_, &ZRMotion::changed, this, qOverload<>(&QWidget::update));
}

void ZRChoiceSegment::setSelected(bool selected, bool animated) {
    // The owner calls this for every segment on each refresh; leaving here keeps unchanged ones
    // from being announced again or restarting their motion.
    if (selected == isChecked()) return;
    setChecked(selected);
    if (animated) {
        selection_->moveTo(selected ? 1 : 0);
    } else {
        selection_->jumpTo(selected ? 1 : 0);
    }
    announceSelectionChange(this);
    // The weight of the label, and so its width, follows the selection.
    updateGeometry();
    update();
}

// QAbstractButton calls this on a click to toggle a checkable button. Doing nothing keeps the
// state as it was until the owner decides, so clicking the selected segment cannot deselect it.
void ZRChoiceSegment::nextCheckState() {}

// Measuring and painting both take the font from here, so the size asked for matches the label
// drawn.
QFont ZRChoiceSegment::labelFont() const {
    static const QFont selected = ZRFont::system(10.5, QFont::DemiBold);
    static const QFont plain = ZRFont::system(10.5, QFont::Medium);
    return isChecked() ? selected : plain;
}

QSize ZRChoiceSegment::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    // Rounded up so that the label is not elided at its natural width: an advance of 30.2 plus 16
    // of padding asks for 47.
    return {int(std::ceil(metrics.horizontalAdvance(text()) + 2 * horizontalPadding)), int(segmentHeight)};
}

QSize ZRChoiceSegment::minimumSizeHint() const {
    const QFontMetricsF metrics(labelFont());
    const double ellipsis = metrics.horizontalAdvance(QStringLiteral("…"));
    // Room for the ellipsis alone, or for the whole label if that is narrower, so the minimum
    // never exceeds the natural width.
    return {int(std::ceil(std::min(ellipsis, metrics.horizontalAdvance(text())) + 2 * horizontalPadding)),
            int(segmentHeight)};
}

bool ZRChoiceSegment::event(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) updateGeometry();
    return QAbstractButton::event(event);
}

void ZRChoiceSegment::paintEvent(QPaintEvent*) {
    QPainter target(this);
    PaintKey key;
    // Everything the drawing below reads from the segment's state has to be in this key; a new
    // input left out could show a stale picture.
    key << double(isEnabled()) << double(isChecked()) << selection_->value() << double(layoutDirection()) << text();
    look_.draw(target, *this, std::move(key), [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) painter.setOpacity(0.45);
        const double shown = selection_->value();
        const QRectF shape(rect());
        // At 0 the label stands directly on the pill. Halfway, the fill has opacity 0.5 and the
        // shadow 0.175.
        if (shown > 0) {
            paintShadow(painter, shape, cornerRadius, withOpacity(QColor(Qt::black), 0.35 * shown), 1, QPointF(0, 0.5));
            QPainterPath path;
            path.addRoundedRect(shape, cornerRadius, cornerRadius);
            painter.fillPath(path, withOpacity(ZRPalette::controlHover(), shown));
        }
        const QFont font = labelFont();
        painter.setFont(font);
        painter.setPen(isChecked() ? ZRPalette::textPrimary() : ZRPalette::textTertiary());
        const QRectF label = shape.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
        // A segment 60 wide leaves 44 for the text after the padding on both sides.
        const QString shownText = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, label.width());
        painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, shownText);
    });
}

}  // namespace zr::ui::design
