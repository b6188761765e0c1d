/*
 * Shows one marker's sentence and colour dot as a capsule. setMarker takes both from the decision
 * and measures the size, which the caller needs to place the tag; paint then copies a stored
 * picture, which paintTag draws again when the sentence or the pixel ratio has changed.
 */
#include "ui/canvas/DecisionTag.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

#include "ui/canvas/DecisionStyle.h"
#include "ui/design/StrokeInside.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::canvas {

namespace {

constexpr double dot = 7;
constexpr double spacing = 6;
constexpr double insetX = 9;
constexpr double insetY = 4;

QFont tagFont() { return design::ZRFont::caption(); }

}  // namespace

bool DecisionTag::setMarker(const workspace::DecisionMarker& marker) {
    const QString sentence = decisionSentence(marker.decision);
    const QColor swatch = decisionSwatch(decisionStyle(marker.decision));
    // The size test makes the first call measure; until then paint has nothing to draw.
    if (sentence == sentence_ && swatch == swatch_ && !size_.isEmpty()) return false;
    sentence_ = sentence;
    swatch_ = swatch;
    const QFontMetricsF metrics(tagFont());
    // A sentence 200 wide gives 9 + 7 + 6 + 200 + 9 = 231. paintTag lays out with the same
    // constants.
    size_ = QSizeF(std::ceil(insetX + dot + spacing + metrics.horizontalAdvance(sentence_) + insetX),
                   std::ceil(std::max(dot, metrics.height()) + 2 * insetY));
    return true;
}

void DecisionTag::paint(QPainter& painter, QPointF topLeft) const {
    if (size_.isEmpty()) return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Drawn once per sentence: text is the costliest part of a hover.
    if (picture_.isNull() || picture_.devicePixelRatio() != ratio || pictureSentence_ != sentence_) {
        pictureSentence_ = sentence_;
        // Sized in device pixels: 231 by 23 points at ratio 2 makes 462 by 46. With the ratio set
        // on the pixmap, paintTag can work in points.
        picture_ = QPixmap((size_ * ratio).toSize());
        picture_.setDevicePixelRatio(ratio);
        // A new pixmap's content is undefined, and the corners outside the capsule must stay
        // clear.
        picture_.fill(Qt::transparent);
        QPainter tag(&picture_);
        paintTag(tag);
    }
    painter.drawPixmap(topLeft, picture_);
}

void DecisionTag::paintTag(QPainter& painter) const {
    const QRectF rect(QPointF(0, 0), size_);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = rect.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(design::ZRPalette::tagPlate());
    painter.drawRoundedRect(rect, radius, radius);
    design::strokeInside(painter, rect, radius, QPen(design::ZRPalette::border(), 1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(swatch_);
    painter.drawEllipse(QRectF(rect.left() + insetX, rect.center().y() - dot / 2, dot, dot));
    painter.setPen(design::ZRPalette::textPrimary());
    painter.setFont(tagFont());
    const QRectF text(rect.left() + insetX + dot + spacing, rect.top(), rect.width() - 2 * insetX - dot - spacing,
                      rect.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, sentence_);
}

}  // namespace zr::ui::canvas
