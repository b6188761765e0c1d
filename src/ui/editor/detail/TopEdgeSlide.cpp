/*
 * Keeps a child view at its full height for the current width and lines up its bottom with the
 * holder's, so a shorter holder clips the view's upper part. Size questions go to the view, except
 * that the minimum height is zero, which lets a layout shrink the holder completely.
 */
#include "ui/editor/detail/TopEdgeSlide.h"

#include <QEvent>

namespace zr::ui::editor::detail {

TopEdgeSlide::TopEdgeSlide(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    content_->setParent(this);
    setMaximumWidth(content_->maximumWidth());
    QSizePolicy policy = content_->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    setSizePolicy(policy);
}

QSize TopEdgeSlide::sizeHint() const { return content_->sizeHint(); }

QSize TopEdgeSlide::minimumSizeHint() const { return {content_->minimumSizeHint().width(), 0}; }

bool TopEdgeSlide::hasHeightForWidth() const { return content_->hasHeightForWidth(); }

int TopEdgeSlide::heightForWidth(int width) const {
    return content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
}

bool TopEdgeSlide::event(QEvent* event) {
    // The view asks for another size: the holder passes it on.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void TopEdgeSlide::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void TopEdgeSlide::place() {
    const int full = heightForWidth(width());
    // A view 40 tall in a holder 10 tall lands at y = -30.
    content_->setGeometry(0, height() - full, width(), full);
}

}  // namespace zr::ui::editor::detail
