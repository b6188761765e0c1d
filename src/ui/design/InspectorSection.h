#pragma once
// The groups of the inspector, stored by their raw values.
#include <optional>
#include <string_view>

namespace zr::ui::design {

enum class InspectorSection { skin, face, shape, surroundings };

std::string_view rawValue(InspectorSection section);
// Exact, case-sensitive match of a raw value; anything else is none.
std::optional<InspectorSection> inspectorSectionFromRaw(std::string_view raw);
// The sections that hold the skin's and the face's tools.
constexpr bool isSkinOrFace(InspectorSection section) {
    return section == InspectorSection::skin || section == InspectorSection::face;
}

}  // namespace zr::ui::design
