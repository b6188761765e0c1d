#include "ui/design/TextStyle.h"

#include <QLabel>
#include <QPalette>

namespace zr::ui::design {

void applyTextStyle(QWidget* widget, const TextStyle& style) {
    widget->setFont(style.font);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, style.color);
    widget->setPalette(palette);
}

QLabel* styledLabel(const QString& text, const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(label, style);
    return label;
}

}  // namespace zr::ui::design
