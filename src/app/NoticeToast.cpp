/*
 * Draws one notice as a capsule with a symbol and wrapped text. The constructor breaks the text
 * into lines once; those lines and their greatest width then decide the capsule, the widget's size
 * and the positions used in painting, so layOutText has to run before anything that reads them.
 * After that the owner changes only the opacity, which repaints the toast without a new layout.
 */
#include "app/NoticeToast.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

#include "ui/design/Accessibility.h"
#include "ui/design/CardBody.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSymbol.h"

namespace zr::app {
namespace {

using ui::design::ZRPalette;
using Tone = workspace::Notice::Tone;

constexpr double horizontalPadding = 14;
constexpr double verticalPadding = 9;
constexpr double symbolSide = 14;
constexpr double spacing = 8;
constexpr int maxLines = 2;

QFont textFont() { return ui::design::ZRFont::callout(); }

}  // namespace

NoticeToast::NoticeToast(workspace::Notice notice, int maxTextWidth, QWidget* parent)
    : QWidget(parent), notice_(std::move(notice)) {
    ui::design::setAccessibleRole(this, QAccessible::Notification);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    layOutText(maxTextWidth);
    setAccessibleName(lines_.join(QLatin1Char(' ')));
    resize(sizeHint());
}

QString NoticeToast::symbolName(Tone tone) {
    switch (tone) {
        case Tone::success:
            return QStringLiteral("checkmark.circle.fill");
        case Tone::warning:
            return QStringLiteral("exclamationmark.triangle.fill");
        case Tone::info:
            break;
    }
    // Info arrives here, as would a value outside the enumerators. Without a default case the
    // compiler can warn when a tone is added and not handled.
    return QStringLiteral("info.circle.fill");
}

QColor NoticeToast::toneColor(Tone tone) {
    switch (tone) {
        case Tone::success:
            return ZRPalette::success();
        case Tone::warning:
            return ZRPalette::warning();
        case Tone::info:
            break;
    }
    return ZRPalette::accent();
}

// Meant to run once per toast: it appends to lines_ and only ever widens textWidth_, so a second
// call would add to the results of the first.
void NoticeToast::layOutText(int maxTextWidth) {
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    const QString text = QString::fromStdString(notice_.text);
    // A narrow layer can pass a negative width, for example 100 - 132 = -32, so the limit never
    // goes below 40.
    const double limit = std::max(40, maxTextWidth);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(limit);
        if (lines_.size() == maxLines - 1) {
            // The last line holds the rest of the text, cut at its end when it does not fit.
            lines_ << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, limit);
            break;
        }
        // The space at which the line was broken belongs to the line; trimming keeps it out of the
        // width measured below.
        lines_ << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    for (const auto& line : lines_) textWidth_ = std::max(textWidth_, metrics.horizontalAdvance(line));
    textWidth_ = std::ceil(textWidth_);
}

QRectF NoticeToast::capsuleRect() const {
    const QFontMetricsF metrics(textFont());
    // Two lines of a font 17 high make 34, and with the padding a capsule 52 high; text 200 wide
    // makes it 28 + 14 + 8 + 200 = 250 wide. The symbol's side is the least content height, and an
    // empty list still counts as one line.
    const double textHeight = std::max(symbolSide, metrics.height() * std::max<qsizetype>(1, lines_.size()));
    return {double(shadowRoom), double(shadowRoom), 2 * horizontalPadding + symbolSide + spacing + textWidth_,
            std::ceil(textHeight + 2 * verticalPadding)};
}

QSize NoticeToast::sizeHint() const {
    const QRectF capsule = capsuleRect();
    // The room is added on both sides, so a capsule of 250 by 52 gives a widget of 298 by 100.
    return {int(std::ceil(capsule.width())) + 2 * shadowRoom, int(std::ceil(capsule.height())) + 2 * shadowRoom};
}

void NoticeToast::setOpacity(double opacity) {
    // NoticeLayer sets the opacity each time it places a toast, also on a plain resize, so an
    // unchanged value asks for no repaint.
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void NoticeToast::paintEvent(QPaintEvent*) {
    QPainter target(this);
    // The opacity goes on the target painter and stays out of the key, so the steps of a fade
    // share one key and differ only in how strongly the look is drawn.
    target.setOpacity(opacity_);
    ui::design::PaintKey key;
    key << QString::fromStdString(notice_.text) << double(notice_.tone);
    look_.draw(target, *this, std::move(key), [&](QPainter& painter) {
        const QRectF capsule = capsuleRect();
        const double radius = capsule.height() / 2;
        ui::design::CardBody body;
        body.radius = radius;
        body.shadow = ZRPalette::shadow();
        body.shadowBlur = 16;
        body.shadowOffset = QPointF(0, 6);
        body.fill = ZRPalette::raised();
        body.edge = ZRPalette::border();
        ui::design::paintCardBody(painter, capsule, body);

        const QRectF symbol(capsule.left() + horizontalPadding, capsule.center().y() - symbolSide / 2, symbolSide,
                            symbolSide);
        ui::design::ZRSymbol::paint(painter, symbol, symbolName(notice_.tone), toneColor(notice_.tone));
        painter.setFont(textFont());
        painter.setPen(ZRPalette::textPrimary());
        const QFontMetricsF metrics(textFont());
        // Centres the lines as one block: for two lines of 17 in a capsule from 24 to 76 the
        // middle is 50, so they start at 33 and 50.
        double y = capsule.center().y() - metrics.height() * lines_.size() / 2;
        for (const auto& line : lines_) {
            painter.drawText(QRectF(symbol.right() + spacing, y, textWidth_ + 1, metrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            y += metrics.height();
        }
    });
}

}  // namespace zr::app
