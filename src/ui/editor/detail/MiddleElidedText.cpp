/*
 * Measures text at a given width and, when it needs more than the allowed lines, searches for the
 * longest even cut that fits. Both heightForWidth and paintEvent go through shownText, so the
 * height asked of a layout matches what is drawn. Nothing is cached: each call measures again with
 * the current font.
 */
#include "ui/editor/detail/MiddleElidedText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace zr::ui::editor::detail {

namespace {
constexpr int flags = Qt::TextWrapAnywhere | Qt::AlignHCenter | Qt::AlignTop;
}

MiddleElidedText::MiddleElidedText(const QString& text, const design::TextStyle& style, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), color_(style.color), maxLines_(maxLines) {
    setFont(style.font);
    setAccessibleName(text_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MiddleElidedText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

double MiddleElidedText::linesHeight(const QString& text, int width) const {
    const QFontMetricsF metrics(font());
    // Words wrap where they can; a word longer than the line is broken.
    const int wrap = Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop;
    // The height of 1e6 leaves the number of lines open. A result wider than the line means that
    // some word could not wrap.
    const QRectF words = metrics.boundingRect(QRectF(0, 0, width, 1e6), wrap, text);
    if (words.width() <= width + 0.5) return words.height();
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), flags, text).height();
}

QString MiddleElidedText::shownText(int width) const {
    const QFontMetricsF metrics(font());
    // With a line spacing of 16 and two lines the limit is 32.5; the half absorbs rounding.
    const double limit = metrics.lineSpacing() * maxLines_ + 0.5;
    if (linesHeight(text_, width) <= limit) return text_;
    // The most characters kept on each side that still fit.
    int low = 0;
    int high = int(text_.size()) / 2;
    while (low < high) {
        // Rounding up keeps the search moving: low 3 and high 4 try 4, while rounding down would
        // try 3 for ever.
        const int keep = (low + high + 1) / 2;
        const QString candidate = text_.left(keep) + QChar(0x2026) + text_.right(keep);
        if (linesHeight(candidate, width) <= limit)
            low = keep;
        else
            high = keep - 1;
    }
    // If not even one character a side fits, low is 0 and the ellipsis stands alone.
    return text_.left(low) + QChar(0x2026) + text_.right(low);
}

QSize MiddleElidedText::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text_))), int(std::ceil(metrics.height()))};
}

QSize MiddleElidedText::minimumSizeHint() const { return {40, int(std::ceil(QFontMetricsF(font()).height()))}; }

int MiddleElidedText::heightForWidth(int width) const { return int(std::ceil(linesHeight(shownText(width), width))); }

void MiddleElidedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color_);
    painter.setFont(font());
    const QString shown = shownText(width());
    const QFontMetricsF metrics(font());
    const int wrap = Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop;
    // The same choice as in linesHeight, so the lines break where they were measured.
    const bool wordsFit = metrics.boundingRect(QRectF(0, 0, width(), 1e6), wrap, shown).width() <= width() + 0.5;
    painter.drawText(QRectF(rect()), wordsFit ? wrap : flags, shown);
}

}  // namespace zr::ui::editor::detail
