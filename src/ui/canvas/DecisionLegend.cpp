/*
 * Measures and paints the legend capsule from a set of counts. setContent stores the counts and
 * takes the size from the list that items() builds; paint walks the same list and moves along by
 * the same widths, so a change to the spacing in one has to be made in the other. Nothing is drawn
 * until setContent has run, because the size is empty before that.
 */
#include "ui/canvas/DecisionLegend.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

#include "ui/canvas/DecisionStyle.h"
#include "ui/design/Shadow.h"
#include "ui/design/StrokeInside.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"

namespace zr::ui::canvas {

namespace {

// Stands before each item, after the symbol or the previous text, and once more after the
// hairline.
constexpr double spacing = 12;
constexpr double itemSpacing = 5;
constexpr double ring = 9;
constexpr double ringWidth = 1.6;
constexpr double symbolSize = 12;
constexpr double insetX = 12;
constexpr double insetY = 6;
constexpr double hairlineHeight = 12;

QFont legendFont() { return design::ZRFont::caption(); }

// The context has to match the one in the QT_TRANSLATE_NOOP marks below, or the lookup finds no
// translation and returns the source text.
QString translated(const char* text) { return QCoreApplication::translate("zr::ui::canvas::CanvasView", text); }

}  // namespace

bool DecisionLegend::setContent(const workspace::DecisionCounts& counts, bool interactive) {
    // known_ lets the first call through even when the counts and the flag equal their defaults;
    // otherwise the size would stay empty and paint would draw nothing.
    if (known_ && counts == counts_ && interactive == interactive_) return false;
    known_ = true;
    counts_ = counts;
    interactive_ = interactive;
    const QFontMetricsF metrics(legendFont());
    double width = 2 * insetX + symbolSize;
    for (const Item& item : items()) {
        // Starting from 36 (two insets and the symbol), a ring item with a text 50 wide adds 12 +
        // 50 + 9 + 5 = 76, giving 112.
        width += spacing + metrics.horizontalAdvance(item.text);
        // A ring and its gap, or the hairline and the gap before the hint.
        width += item.ring ? ring + itemSpacing : 1 + spacing;
    }
    // Rounded up so that the contents fit; a font 15 high gives max(15, 12, 12) + 12 = 27.
    size_ = QSizeF(std::ceil(width), std::ceil(std::max({metrics.height(), symbolSize, hairlineHeight}) + 2 * insetY));
    return true;
}

std::vector<DecisionLegend::Item> DecisionLegend::items() const {
    std::vector<Item> items;
    // Added even at zero, so the list has at least one item; the other counts appear from one up.
    items.push_back({translated(QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView", "Убрано %1")).arg(counts_.healed), true,
                     int(DecisionStyle::healed)});
    // Moles and freckles share one item and one ring, with their parts joined by a comma; with
    // neither, the item is left out.
    QStringList kept;
    if (counts_.moles > 0)
        kept << translated(QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView", "родинки %1")).arg(counts_.moles);
    if (counts_.freckles > 0)
        kept << translated(QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView", "веснушки %1")).arg(counts_.freckles);
    if (!kept.isEmpty())
        items.push_back({translated(QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView", "Оставлено: %1"))
                             .arg(kept.join(QStringLiteral(", "))),
                         true, int(DecisionStyle::kept)});
    if (counts_.manual >= 1)
        items.push_back({translated(QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView", "Мои правки %1")).arg(counts_.manual),
                         true, int(DecisionStyle::manual)});
    if (counts_.protected_ >= 1)
        items.push_back(
            {translated(QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView", "Защищено %1")).arg(counts_.protected_), true,
             int(DecisionStyle::protected_)});
    // The style of 0 is a filler: paint reads the style only for items with a ring.
    if (interactive_)
        items.push_back(
            {translated(QT_TRANSLATE_NOOP("zr::ui::canvas::CanvasView", "Щёлкните по метке, чтобы изменить решение")),
             false, 0});
    return items;
}

QStringList DecisionLegend::texts() const {
    QStringList texts;
    for (const Item& item : items()) texts << item.text;
    return texts;
}

void DecisionLegend::paint(QPainter& painter, QPointF topLeft) const {
    if (size_.isEmpty()) return;
    const QRectF rect(topLeft, size_);
    const double radius = rect.height() / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    design::paintShadow(painter, rect, radius, design::ZRPalette::floatShadow(), 8, QPointF(0, 3));
    painter.setPen(Qt::NoPen);
    painter.setBrush(design::ZRPalette::legendPlate());
    painter.drawRoundedRect(rect, radius, radius);
    design::strokeInside(painter, rect, radius, QPen(design::ZRPalette::border(), 1));

    const double mid = rect.center().y();
    double x = rect.left() + insetX;
    design::ZRSymbol::paint(painter, QRectF(x, mid - symbolSize / 2, symbolSize, symbolSize),
                            QStringLiteral("sparkle.magnifyingglass"), design::ZRPalette::accentLight());
    x += symbolSize;
    const QFont font = legendFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    for (const Item& item : items()) {
        x += spacing;
        if (item.ring) {
            // Keeps the ring hollow, whatever brush was set before it.
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(decisionSwatch(DecisionStyle(item.style)), ringWidth));
            // The pen is centred on its path, so the path shrinks by half the pen on each side: 9
            // - 1.6 = 7.4 across, and 9 again with the stroke.
            const double inset = ringWidth / 2;
            painter.drawEllipse(QRectF(x + inset, mid - ring / 2 + inset, ring - ringWidth, ring - ringWidth));
            x += ring + itemSpacing;
            painter.setPen(design::ZRPalette::textPrimary());
        } else {
            painter.fillRect(QRectF(x, mid - hairlineHeight / 2, 1, hairlineHeight), design::ZRPalette::border());
            x += 1 + spacing;
            painter.setPen(design::ZRPalette::textSecondary());
        }
        const double width = metrics.horizontalAdvance(item.text);
        // One point wider than measured, so rounding does not clip the last glyph; x still
        // advances by the measured width, in step with setContent.
        painter.drawText(QRectF(x, rect.top(), width + 1, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.text);
        x += width;
    }
    painter.restore();
}

}  // namespace zr::ui::canvas
