#include "ui/editor/detail/Stage.h"

#include "ui/design/ZRPalette.h"

#include <QPaintEvent>
#include <QPainter>

#include <utility>

namespace zr::ui::editor::detail {

Stage::Stage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void Stage::setGray(double gray) {
    if (gray == gray_) return;
    gray_ = gray;
    update();
}

void Stage::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Only what is exposed: a repaint of a thin border must not fill its bounding box.
    const QColor backdrop = design::ZRPalette::backdrop(gray_);
    for (const QRect& part : event->region()) painter.fillRect(part, backdrop);
}

void Stage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (layOut_) layOut_();
}

}  // namespace zr::ui::editor::detail
