#pragma once
// Whether controls under a widget react to input. A container sets it false to show sliders
// that only draw; the nearest widget up the tree that sets it decides, true when none does.
class QWidget;

namespace zr::ui::design {

void setInteractive(QWidget* widget, bool interactive);
bool isInteractive(const QWidget* widget);

}  // namespace zr::ui::design
