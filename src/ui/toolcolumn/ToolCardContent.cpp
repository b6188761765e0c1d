/*
 * Builds settings that differ from a base in a single tool's record, reaching that record through
 * the member pointer withToolRecord passes in.
 */
#include "ui/toolcolumn/ToolCardContent.h"

namespace zr::ui::toolcolumn {

using settings::DavurodSettings;

DavurodSettings ToolCardContent::sliceOf(settings::DavurodTool tool, const DavurodSettings& settings) {
    DavurodSettings slice = DavurodSettings::defaults();
    DavurodSettings::withToolRecord(tool, [&](auto member) { slice.*member = settings.*member; });
    return slice;
}

DavurodSettings ToolCardContent::resetResult(settings::DavurodTool tool, const DavurodSettings& settings) {
    DavurodSettings result = settings;
    result.resetTool(tool);
    // The reset covers the enabled flag too, so it is copied back from the untouched input
    // afterwards.
    DavurodSettings::withToolRecord(tool, [&](auto member) { (result.*member).enabled = (settings.*member).enabled; });
    result.heal.spots = settings.heal.spots;
    return result;
}

}  // namespace zr::ui::toolcolumn
