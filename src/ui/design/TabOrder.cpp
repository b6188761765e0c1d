#include "ui/design/TabOrder.h"

#include <QWidget>

#include <vector>

namespace zr::ui::design {

void followInTabOrder(QWidget* anchor, QWidget* part) {
    if (anchor == nullptr || part == nullptr) return;
    // The part's controls hang together in the focus chain, in the order they were made. Only
    // controls that take focus are placed: Qt places no other.
    std::vector<QWidget*> block;
    for (QWidget* next = part; next == part || part->isAncestorOf(next); next = next->nextInFocusChain()) {
        if (next->focusPolicy() != Qt::NoFocus) block.push_back(next);
        if (next->nextInFocusChain() == part) break;
    }
    QWidget* previous = anchor;
    for (QWidget* widget : block) {
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

}  // namespace zr::ui::design
