#pragma once
// Screen readers hear both sliders as one Slider element each, with a value, a hint and
// increase/decrease actions. Installed as a factory of its own before the first slider exists.
namespace zr::ui::design {

void installSliderAccessibility();

}  // namespace zr::ui::design
