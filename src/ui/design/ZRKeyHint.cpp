/*
 * Draws a key cap and, after a gap, a caption that is cut with an ellipsis when space runs short.
 * The size hints, keyCapRect and the painting share one cap width, so the caption starts where the
 * cap ends.
 */
#include "ui/design/ZRKeyHint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "ui/design/StrokeInside.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::design {
namespace {

constexpr double capPadding = 6;
constexpr double capMinimumWidth = 22;
constexpr int capHeight = 18;
constexpr double capRadius = 5;
constexpr int gap = 8;

// The design's rounded face is the normal one here.
QFont capFont() {
    static const QFont font = ZRFont::system(10.5, QFont::DemiBold);
    return font;
}

int capWidth(const QString& keys) {
    // A text 8 wide needs 8 + 12 = 20 and gets the minimum of 22; one 30.2 wide needs 42.2 and
    // gets 43.
    return int(std::ceil(std::max(capMinimumWidth, QFontMetricsF(capFont()).horizontalAdvance(keys) + 2 * capPadding)));
}

}  // namespace

ZRKeyHint::ZRKeyHint(const QString& keys, const QString& text, QWidget* parent)
    : QWidget(parent), keys_(keys), text_(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(keys + QLatin1Char(' ') + text);
}

QSize ZRKeyHint::sizeHint() const {
    const QFontMetricsF metrics(ZRFont::caption());
    // Rounding up keeps the caption whole at the hinted width, since it never gets less than its
    // measured advance.
    return {capWidth(keys_) + gap + int(std::ceil(metrics.horizontalAdvance(text_))),
            std::max(capHeight, int(std::ceil(metrics.height())))};
}

QSize ZRKeyHint::minimumSizeHint() const {
    const QFontMetricsF metrics(ZRFont::caption());
    // The caption is left out because it can be elided away entirely; the cap never shrinks.
    return {capWidth(keys_), std::max(capHeight, int(std::ceil(metrics.height())))};
}

QRect ZRKeyHint::keyCapRect() const {
    const QRect place(0, (height() - capHeight) / 2, capWidth(keys_), capHeight);
    // The place is worked out left to right and then mirrored: in a right-to-left widget 200 wide,
    // a cap 22 wide moves from x 0 to x 178.
    return QStyle::visualRect(layoutDirection(), rect(), place);
}

void ZRKeyHint::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cap(keyCapRect());
    QPainterPath path;
    path.addRoundedRect(cap, capRadius, capRadius);
    painter.fillPath(path, ZRPalette::control());
    strokeInside(painter, cap, capRadius, QPen(ZRPalette::border(), 1));
    painter.setFont(capFont());
    painter.setPen(ZRPalette::textPrimary());
    painter.drawText(cap, Qt::AlignCenter | Qt::TextSingleLine, keys_);

    const QFont font = ZRFont::caption();
    painter.setFont(font);
    painter.setPen(ZRPalette::textSecondary());
    // A widget narrower than the cap and gap would give a negative width, so it stops at 0.
    const int textWidth = std::max(0, width() - int(cap.width()) - gap);
    const QRect line =
        QStyle::visualRect(layoutDirection(), rect(), QRect(int(cap.width()) + gap, 0, textWidth, height()));
    painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(text_, Qt::ElideRight, textWidth));
}

}  // namespace zr::ui::design
