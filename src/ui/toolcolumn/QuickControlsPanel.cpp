/*
 * Condenses the settings into the few values the desk compares and draws.
 */
#include "ui/toolcolumn/QuickControlsPanel.h"

namespace zr::ui::toolcolumn {

using settings::DavurodSettings;
using settings::ToolGroup;

QuickControlsPanel QuickControlsPanel::of(const DavurodSettings& settings) {
    QuickControlsPanel panel;
    panel.master = settings.master;
    panel.mix = settings.mix;
    for (const auto tool : settings::allCases<settings::DavurodTool>()) {
        // The generic lambda reads the flag from whichever record type belongs to the tool;
        // strength plays no part.
        const bool enabled =
            DavurodSettings::withToolRecord(tool, [&](auto member) { return (settings.*member).enabled; });
        if (enabled) panel.active.insert(settings::toolGroup(tool));
    }
    // The powder is added by its own flag, outside the loop.
    if (settings.powder.enabled) panel.active.insert(ToolGroup::skin);
    return panel;
}

}  // namespace zr::ui::toolcolumn
