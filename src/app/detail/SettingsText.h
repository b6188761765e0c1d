#pragma once
// A text of the settings pages, and a page's column.
#include <QLabel>
#include <QVBoxLayout>

#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::app::detail {

inline QLabel* settingsText(const QString& text, const ui::design::TextStyle& style, QWidget* parent) {
    return ui::design::styledLabel(text, style, parent);
}

// A page's column: leading-aligned blocks at the top, 24 points from every edge.
inline QVBoxLayout* pageColumn(QWidget* page, int spacing) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(ui::design::margins(ui::design::Space::pt24));
    column->setSpacing(spacing);
    column->setAlignment(Qt::AlignTop);
    return column;
}

}  // namespace zr::app::detail
