#include "app/detail/CentredFrame.h"

#include <algorithm>

namespace zr::app::detail {

QRect centredFrame(const QRect& anchor, QSize size, const QRect& available) {
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(anchor.center());
    if (available.isEmpty()) return frame;
    // A window larger than the screen keeps its top left corner on it.
    frame.moveLeft(std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width())));
    frame.moveTop(std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height())));
    return frame;
}

}  // namespace zr::app::detail
