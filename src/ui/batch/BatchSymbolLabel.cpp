/*
 * Draws a symbol beside a wrapping text in one colour. The text is a child label laid out to the
 * right of a reserved margin, and paintEvent draws the symbol into that margin.
 */
#include "ui/batch/BatchSymbolLabel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ui/design/ZRFont.h"
#include "ui/design/ZRSymbol.h"

namespace zr::ui::batch {
namespace {

constexpr int symbolRoom = 13;
constexpr int gap = 5;

}  // namespace

BatchSymbolLabel::BatchSymbolLabel(const QString& symbol, const QString& text, QColor color, QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(color), label_(new QLabel(text, this)) {
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setFont(design::ZRFont::caption());
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, color_);
    label_->setPalette(palette);
    auto* row = new QHBoxLayout(this);
    // Leaves 13 + 5 = 18 at the left for the symbol and the gap, since the layout knows nothing of
    // what paintEvent draws there.
    row->setContentsMargins(symbolRoom + gap, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(label_, 1);
    setAccessibleName(text);
}

QString BatchSymbolLabel::text() const { return label_->text(); }

// The accessible name is set with the label so that screen readers get the same text; an equal
// text returns early and costs no new layout.
void BatchSymbolLabel::setText(const QString& text) {
    if (text == label_->text()) return;
    label_->setText(text);
    setAccessibleName(text);
}

void BatchSymbolLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred on the first line of the text.
    const double line = QFontMetricsF(label_->font()).height();
    const double side = std::min<double>(symbolRoom - 2, line);
    design::ZRSymbol::paint(painter, QRectF(1, (line - side) / 2, side, side), symbol_, color_);
}

}  // namespace zr::ui::batch
