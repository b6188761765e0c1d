#pragma once
// One row per retouch tool: what the person reads and sees of it and the fine controls under its
// card. Adding a tool or a fine control is adding a row here.
#include <QString>

#include <vector>

#include "settings/DavurodTool.h"
#include "ui/toolcolumn/FineControl.h"

namespace zr::ui::toolcolumn {

struct ToolRow {
    settings::DavurodTool tool;
    // Untranslated texts; the accessors below give them in the interface language.
    const char* title;
    const char* subtitle;
    // The name of the tool's symbol (resources/icons).
    const char* symbol;
    // What the card's strength slider does.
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
