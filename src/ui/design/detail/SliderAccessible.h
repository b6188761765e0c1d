#pragma once
// Screen readers hear both sliders as one Slider element each, with a value in the units shown
// (the value slider's per cent, the range slider's step), the shown text before the hint, and
// increase/decrease actions. Installed as a factory of its own before the first slider exists.
class QWidget;

namespace zr::ui::design {

void installSliderAccessibility();
// Tells screen readers that a slider's hint changed.
void announceHelpChange(QWidget* slider);

}  // namespace zr::ui::design
