/*
 * Binds the settings through closures that hold the editor by reference, so the editor must
 * outlive each copy of the binding.
 */
#include "ui/toolcolumn/SettingsBinding.h"

#include "workspace/EditorState.h"

namespace zr::ui::toolcolumn {

SettingsBinding SettingsBinding::of(workspace::EditorState& editor) {
    return {[&editor]() -> const settings::DavurodSettings& { return editor.settings(); },
            [&editor](const settings::DavurodSettings& settings) { editor.setSettings(settings); }};
}

}  // namespace zr::ui::toolcolumn
