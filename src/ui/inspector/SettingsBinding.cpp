/*
 * Ties a getter and a setter to one editor by reference, so the editor must outlive the binding.
 */
#include "ui/inspector/SettingsBinding.h"

#include "workspace/EditorState.h"

namespace zr::ui::inspector {

SettingsBinding SettingsBinding::of(workspace::EditorState& editor) {
    return {[&editor]() -> const settings::DavurodSettings& { return editor.settings(); },
            [&editor](const settings::DavurodSettings& settings) { editor.setSettings(settings); }};
}

}  // namespace zr::ui::inspector
