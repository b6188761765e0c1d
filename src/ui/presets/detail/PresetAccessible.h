#pragma once
// What screen readers learn of the preset views' painted buttons beyond their name: the card and
// the chip are buttons whose value is their "accessibleValue" property (the preset bar's status
// line), with the press action.
namespace zr::ui::presets::detail {

void installPresetAccessibility();

}  // namespace zr::ui::presets::detail
