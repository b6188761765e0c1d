/*
 * Stacks a spinner above a label and paints a rounded plate behind them. The text is kept only in
 * the label, and setText also makes it the card's accessible name.
 */
#include "ui/editor/detail/ProgressCard.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/design/Metrics.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSpinner.h"
#include "ui/editor/detail/EditorPaint.h"

namespace zr::ui::editor::detail {

ProgressCard::ProgressCard(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    // The layout holds the card at its size hint, so a new text resizes the card without help from
    // its owner.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setContentsMargins(design::Space::pt22, design::Space::pt16, design::Space::pt22, design::Space::pt16);
    column->setSpacing(design::Space::pt10);
    spinner_ = new design::ZRSpinner(design::ZRPalette::accent(), 28, this);
    column->addWidget(spinner_, 0, Qt::AlignHCenter);
    text_ = new QLabel(this);
    text_->setFont(design::ZRFont::callout());
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, design::ZRPalette::photoText());
    text_->setPalette(palette);
    column->addWidget(text_, 0, Qt::AlignHCenter);
}

void ProgressCard::setText(const QString& text) {
    // Repeating the same text causes no new layout.
    if (text == text_->text()) return;
    text_->setText(text);
    setAccessibleName(text);
}

QString ProgressCard::text() const { return text_->text(); }

void ProgressCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A parent paints before its children, so the plate lies behind the spinner and the label.
    paintRounded(painter, QRectF(rect()), design::Radius::pt14, design::ZRPalette::photoPlate(), Qt::NoBrush);
}

}  // namespace zr::ui::editor::detail
