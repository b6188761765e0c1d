/*
 * Draws one line of upper-case text, elided at its end when the widget is narrower than the
 * caption. Measuring and painting share one font and one caption, so at its natural width the text
 * fits.
 */
#include "ui/design/ZREyebrow.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "ui/design/Accessibility.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {
namespace {

QFont eyebrowFont() {
    static const QFont font = [] {
        QFont made = ZRFont::eyebrow();
        // Set on a copy of the shared font, so other users of ZRFont::eyebrow() get no extra
        // spacing.
        made.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        return made;
    }();
    return font;
}

}  // namespace

ZREyebrow::ZREyebrow(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setAccessibleRole(this, QAccessible::Heading);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The spoken name keeps the text's own case; only the drawing is in capitals.
    setAccessibleName(text);
}

void ZREyebrow::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize ZREyebrow::sizeHint() const {
    const QFontMetricsF metrics(eyebrowFont());
    // Measures the caption, since capitals are usually wider than the text as given.
    return {int(std::ceil(metrics.horizontalAdvance(caption()))), int(std::ceil(metrics.height()))};
}

QSize ZREyebrow::minimumSizeHint() const {
    const QFontMetricsF metrics(eyebrowFont());
    // A layout may squeeze the caption down to its ellipsis.
    return {int(std::ceil(metrics.horizontalAdvance(QStringLiteral("…")))), int(std::ceil(metrics.height()))};
}

void ZREyebrow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont font = eyebrowFont();
    painter.setFont(font);
    painter.setPen(ZRPalette::textTertiary());
    const QString shown = QFontMetricsF(font).elidedText(caption(), Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, shown);
}

}  // namespace zr::ui::design
