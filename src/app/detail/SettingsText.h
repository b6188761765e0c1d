#pragma once
// A text of the settings pages: the general font at a design size, in one of the pages' greys.
#include <QLabel>
#include <QVBoxLayout>

#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::app::detail {

inline QLabel* settingsText(const QString& text, double size, QFont::Weight weight, double grey, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(ui::design::ZRFont::system(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ui::design::whiteLevel(grey));
    label->setPalette(palette);
    return label;
}

// A page's column: leading-aligned blocks at the top, 24 points from every edge.
inline QVBoxLayout* pageColumn(QWidget* page, int spacing) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(spacing);
    column->setAlignment(Qt::AlignTop);
    return column;
}

}  // namespace zr::app::detail
