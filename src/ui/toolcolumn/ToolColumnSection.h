#pragma once
// The groups of the inspector, stored by their raw values.
#include <optional>
#include <string_view>

#include "ui/tools/ToolFacts.h"

namespace zr::ui::toolcolumn {

// Which section a tool sits in is a fact of the tool (ui/tools/ToolFacts.h).
using ToolColumnSection = tools::ToolSection;

std::string_view rawValue(ToolColumnSection section);
// Exact, case-sensitive match of a raw value; anything else is none.
std::optional<ToolColumnSection> toolColumnSectionFromRaw(std::string_view raw);
// The sections that hold the skin's and the face's tools.
constexpr bool isSkinOrFace(ToolColumnSection section) {
    return section == ToolColumnSection::skin || section == ToolColumnSection::face;
}

}  // namespace zr::ui::toolcolumn
