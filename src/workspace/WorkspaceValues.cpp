/*
 * Converts the workspace mode and the canvas backdrop to text names and back, with one table per
 * enum serving both directions so that they stay in step.
 */
#include "workspace/WorkspaceValues.h"

#include <array>
#include <utility>

namespace zr::workspace {

namespace {

// The row count is fixed: raising it without adding a row leaves an entry that pairs an empty name
// with editor.
constexpr std::array<std::pair<WorkspaceMode, std::string_view>, 3> modeNames{{
    {WorkspaceMode::editor, "editor"},
    {WorkspaceMode::batch, "batch"},
    {WorkspaceMode::review, "review"},
}};

constexpr std::array<std::pair<CanvasBackdrop, std::string_view>, 4> backdropNames{{
    {CanvasBackdrop::black, "black"},
    {CanvasBackdrop::dark, "dark"},
    {CanvasBackdrop::medium, "medium"},
    {CanvasBackdrop::light, "light"},
}};

template <class Value, std::size_t N>
std::string_view nameIn(const std::array<std::pair<Value, std::string_view>, N>& names, Value value) {
    for (const auto& [candidate, name] : names)
        if (candidate == value) return name;
    // A value without a row gives an empty view, not an error.
    return {};
}

template <class Value, std::size_t N>
std::optional<Value> valueIn(const std::array<std::pair<Value, std::string_view>, N>& names, std::string_view raw) {
    // Matching is exact and case-sensitive: "dark" gives CanvasBackdrop::dark, while "Dark" falls
    // through to nullopt.
    for (const auto& [value, name] : names)
        if (name == raw) return value;
    return std::nullopt;
}

}  // namespace

std::string_view rawValue(WorkspaceMode mode) { return nameIn(modeNames, mode); }
std::optional<WorkspaceMode> workspaceModeFromRaw(std::string_view raw) { return valueIn(modeNames, raw); }
std::string_view rawValue(CanvasBackdrop backdrop) { return nameIn(backdropNames, backdrop); }
std::optional<CanvasBackdrop> canvasBackdropFromRaw(std::string_view raw) { return valueIn(backdropNames, raw); }

}  // namespace zr::workspace
