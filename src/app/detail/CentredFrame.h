#pragma once
// Where a window of a size goes to sit centred over another window's frame, kept on the
// screen's usable area when one is given.
#include <QRect>
#include <QSize>

namespace zr::app::detail {

QRect centredFrame(const QRect& anchor, QSize size, const QRect& available);

}  // namespace zr::app::detail
