#pragma once
// What a tool card is drawn from: the tool, its slice of the settings (the defaults with this
// tool's own record, heal spots included), whether it is open, highlighted, has a footer and its
// note. A card redraws only when this changes, so other tools, the desk, the powder and the look
// leave it alone.
#include <QString>

#include <optional>

#include "settings/DavurodSettings.h"

namespace zr::ui::toolcolumn {

struct ToolCardContent {
    settings::DavurodTool tool = settings::DavurodTool::heal;
    settings::DavurodSettings slice;
    bool isExpanded = false;
    bool maskActive = false;
    bool hasFooter = false;
    std::optional<QString> note;

    static settings::DavurodSettings sliceOf(settings::DavurodTool tool, const settings::DavurodSettings& settings);
    // The tool reset to its defaults, keeping its enabled flag and the heal spots.
    static settings::DavurodSettings resetResult(settings::DavurodTool tool, const settings::DavurodSettings& settings);

    friend bool operator==(const ToolCardContent& a, const ToolCardContent& b) {
        return a.tool == b.tool && a.slice.isEqual(b.slice) && a.isExpanded == b.isExpanded &&
               a.maskActive == b.maskActive && a.hasFooter == b.hasFooter && a.note == b.note;
    }
};

}  // namespace zr::ui::toolcolumn
