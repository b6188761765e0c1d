#pragma once
// The card of each retouch tool: its strength help and the fine controls under it, one row per
// tool beside the tool's facts (ui/tools/ToolFacts.h). Adding a fine control is adding it here.
#include <QString>

#include <vector>

#include "settings/DavurodTool.h"
#include "ui/toolcolumn/FineControl.h"

namespace zr::ui::toolcolumn {

struct ToolRow {
    settings::DavurodTool tool;
    // What the card's strength slider does (untranslated).
    const char* strengthHelp;
    // Top to bottom.
    std::vector<FineControl> fine;
};

// The rows in the order of DavurodTool.
const std::vector<ToolRow>& toolTable();
const ToolRow& toolRow(settings::DavurodTool tool);

QString strengthHelp(settings::DavurodTool tool);
const std::vector<FineControl>& fineControls(settings::DavurodTool tool);

}  // namespace zr::ui::toolcolumn
