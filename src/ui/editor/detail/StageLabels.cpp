/*
 * Paints up to two capsule labels on a see-through layer, one at each end of the top. paintEvent
 * takes its rectangles from leadingRect and trailingRect, so the places reported to callers are
 * the ones drawn. The trailing end holds a single label, where a non-empty after text wins over
 * the mask's name.
 */
#include "ui/editor/detail/StageLabels.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"
#include "ui/editor/detail/EditorPaint.h"

namespace zr::ui::editor::detail {

namespace {


QFont pillFont() {
    QFont font = design::ZRFont::eyebrow();
    // pillSize measures with this same font, so the extra letter spacing is counted in the pill's
    // width.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return font;
}
QFont maskFont() { return design::ZRFont::caption(); }
constexpr double maskSymbolGap = 5;

}  // namespace

StageLabels::StageLabels(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // No background is filled in, so what lies beneath shows between the labels.
    setAttribute(Qt::WA_NoSystemBackground);
}

void StageLabels::setLabels(const QString& leading, const QString& after, const QString& mask) {
    if (leading == leading_ && after == after_ && mask == mask_) return;
    leading_ = leading;
    after_ = after;
    mask_ = mask;
    update();
}

QSizeF StageLabels::pillSize(const QString& text) const {
    const QFontMetricsF metrics(pillFont());
    // Measured in upper case because it is drawn so. The padding is 10 at each side and 4 above
    // and below: a text of 60 by 14 gives a pill of 80 by 22.
    return {std::ceil(metrics.horizontalAdvance(text.toUpper())) + 20, std::ceil(metrics.height()) + 8};
}

QSizeF StageLabels::maskSize() const {
    const QFontMetricsF metrics(maskFont());
    const double symbol = std::round(metrics.height() * 0.9);
    // Symbol 12, gap 5, name 70 and padding 20 make a width of 107.
    return {std::ceil(symbol + maskSymbolGap + metrics.horizontalAdvance(mask_)) + 20,
            std::ceil(metrics.height()) + 10};
}

QRectF StageLabels::leadingRect() const {
    // Without this an empty text would still get a pill of bare padding.
    if (leading_.isEmpty()) return {};
    return {QPointF(side, top), pillSize(leading_)};
}

QRectF StageLabels::trailingRect() const {
    if (!after_.isEmpty()) {
        const QSizeF size = pillSize(after_);
        // Anchored at the right, so a longer text grows leftwards: a width of 800 and a pill of 80
        // give x = 704.
        return {QPointF(width() - side - size.width(), top), size};
    }
    if (!mask_.isEmpty()) {
        const QSizeF size = maskSize();
        return {QPointF(width() - side - size.width(), top), size};
    }
    return {};
}

void StageLabels::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!leading_.isEmpty()) {
        const QRectF pill = leadingRect();
        paintCapsule(painter, pill, design::ZRPalette::photoPlate(), design::ZRPalette::border());
        painter.setFont(pillFont());
        painter.setPen(design::ZRPalette::photoText());
        painter.drawText(pill, Qt::AlignCenter, leading_.toUpper());
    }
    if (!after_.isEmpty()) {
        const QRectF pill = trailingRect();
        // The gradient is made from the pill's own rectangle, so it must be built again whenever
        // the pill moves.
        paintCapsule(painter, pill, QBrush(design::ZRPalette::accentGradient(pill)), design::ZRPalette::photoDivider());
        painter.setFont(pillFont());
        painter.setPen(design::ZRPalette::accentInk());
        painter.drawText(pill, Qt::AlignCenter, after_.toUpper());
    } else if (!mask_.isEmpty()) {
        const QRectF pill = trailingRect();
        paintCapsule(painter, pill, design::ZRPalette::photoPlate(), design::ZRPalette::border());
        const QFontMetricsF metrics(maskFont());
        // Must stay the same formula as in maskSize, or the name no longer fits its capsule.
        const double symbol = std::round(metrics.height() * 0.9);
        // Takes off the padding that maskSize added, 10 at the sides and 5 above and below.
        const QRectF content = pill.adjusted(10, 5, -10, -5);
        design::ZRSymbol::paint(painter, QRectF(content.left(), content.center().y() - symbol / 2, symbol, symbol),
                                QStringLiteral("eye.fill"), design::ZRPalette::accentLight());
        painter.setFont(maskFont());
        painter.setPen(design::ZRPalette::accentLight());
        painter.drawText(content.adjusted(symbol + maskSymbolGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, mask_);
    }
}

}  // namespace zr::ui::editor::detail
