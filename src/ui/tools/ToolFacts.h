#pragma once
// One row per retouch tool: the inspector's section it sits in, what the open photograph must
// show for it to find anything, its symbol, its texts and its word in a settings summary. Adding
// a tool is adding a row here (and its fine controls beside its card).
#include <QString>

#include <vector>

#include "settings/DavurodTool.h"

namespace zr::ui::tools {

// The inspector's groups of cards, top to bottom.
enum class ToolSection { skin, face, shape, surroundings };

// What the open photograph must show for the tool to have something to work on.
enum class ToolNeed { nothing, skin, face, person };

struct ToolFacts {
    // Every field is given: a row that leaves one out does not compile.
    constexpr ToolFacts(settings::DavurodTool tool, ToolSection section, ToolNeed needs, const char* symbol,
                        const char* title, const char* subtitle, const char* summaryWord)
        : tool(tool), section(section), needs(needs), symbol(symbol), title(title), subtitle(subtitle),
          summaryWord(summaryWord) {}

    settings::DavurodTool tool;
    ToolSection section;
    ToolNeed needs;
    // The name of the tool's symbol (resources/icons).
    const char* symbol;
    // Untranslated texts; the accessors below give them in the interface language.
    const char* title;
    const char* subtitle;
    // Tools sharing a word ("кожа") are named once in a summary.
    const char* summaryWord;
};

// The rows in the order of DavurodTool, one for each.
const std::vector<ToolFacts>& toolFactsTable();
const ToolFacts& toolFacts(settings::DavurodTool tool);
// The section's tools, top to bottom.
std::vector<settings::DavurodTool> toolsOf(ToolSection section);

QString title(settings::DavurodTool tool);
QString subtitle(settings::DavurodTool tool);
QString symbolName(settings::DavurodTool tool);
QString summaryWord(settings::DavurodTool tool);

}  // namespace zr::ui::tools
