/*
 * Converts sections to their stored names and back through one table indexed by the enumerator's
 * number.
 */
#include "ui/toolcolumn/ToolColumnSection.h"

#include <array>

namespace zr::ui::toolcolumn {
namespace {

// The order must follow the enumerators' values; otherwise stored entries would name other groups.
constexpr std::array<std::string_view, 4> rawValues{"skin", "face", "shape", "surroundings"};

}  // namespace

std::string_view rawValue(ToolColumnSection section) { return rawValues[static_cast<std::size_t>(section)]; }

std::optional<ToolColumnSection> toolColumnSectionFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < rawValues.size(); ++i) {
        if (rawValues[i] == raw) return static_cast<ToolColumnSection>(i);
    }
    return std::nullopt;
}

}  // namespace zr::ui::toolcolumn
