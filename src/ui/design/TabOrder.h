#pragma once
// Tab follows the layout: a part made after the controls around it (fine controls opened later, a
// footer set later) would join the end of its window's Tab order, after everything below it.
class QWidget;

namespace zr::ui::design {

// Puts `part` and the controls inside it, in their own order, right after `anchor`.
void followInTabOrder(QWidget* anchor, QWidget* part);

}  // namespace zr::ui::design
