#pragma once
// The cards' two-way bindings: the photograph's whole settings value (every change one
// assignment of a changed copy) and a flag kept by the column.
#include <functional>

#include "settings/DavurodSettings.h"

namespace zr::workspace {
class EditorState;
}

namespace zr::ui::toolcolumn {

struct SettingsBinding {
    std::function<const settings::DavurodSettings&()> get;
    std::function<void(const settings::DavurodSettings&)> set;

    // Reads and writes the editor's settings; each write is an edit.
    static SettingsBinding of(workspace::EditorState& editor);
};

struct FlagBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
};

}  // namespace zr::ui::toolcolumn
