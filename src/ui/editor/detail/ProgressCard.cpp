#include "ui/editor/detail/ProgressCard.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSpinner.h"
#include "ui/editor/detail/EditorPaint.h"

namespace zr::ui::editor::detail {

ProgressCard::ProgressCard(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setContentsMargins(22, 16, 22, 16);
    column->setSpacing(10);
    spinner_ = new design::ZRSpinner(design::ZRPalette::accent(), 28, this);
    column->addWidget(spinner_, 0, Qt::AlignHCenter);
    text_ = new QLabel(this);
    text_->setFont(design::ZRFont::callout());
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, design::withOpacity(design::ZRPalette::white(), 0.925));
    text_->setPalette(palette);
    column->addWidget(text_, 0, Qt::AlignHCenter);
}

void ProgressCard::setText(const QString& text) {
    if (text == text_->text()) return;
    text_->setText(text);
    setAccessibleName(text);
}

QString ProgressCard::text() const { return text_->text(); }

void ProgressCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRounded(painter, QRectF(rect()), 14, design::withOpacity(design::ZRPalette::black(), 0.6), Qt::NoBrush);
}

}  // namespace zr::ui::editor::detail
