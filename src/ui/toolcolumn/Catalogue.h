#pragma once
// What the person reads and sees of the retouch tools, their groups and the inspector's sections.
// Titles are looked up on every call, so a change of language shows where views are redrawn.
#include <QString>

#include <vector>

#include "settings/DavurodTool.h"
#include "ui/toolcolumn/ToolColumnSection.h"

namespace zr::ui::toolcolumn {

QString title(settings::DavurodTool tool);
QString subtitle(settings::DavurodTool tool);
// The name of the tool's symbol (resources/icons).
QString symbolName(settings::DavurodTool tool);

QString title(settings::ToolGroup group);
// The group's tools in their declaration order.
std::vector<settings::DavurodTool> tools(settings::ToolGroup group);

QString title(ToolColumnSection section);

}  // namespace zr::ui::toolcolumn
