#pragma once
// What the inspector column derives from the workspace, without widgets: the tools of each
// group and how many are on, whether a group is open, the warning notes of the cards, the
// status line and the texts of the group headers and the sync button.
#include <QString>

#include <optional>
#include <vector>

#include "settings/DavurodSettings.h"
#include "settings/DavurodTool.h"
#include "ui/toolcolumn/ToolColumnSection.h"

namespace zr::ui::toolcolumn {

// What the notes read of the open photograph's analysis.
struct PhotoFacts {
    int faces = 0;
    bool hasPerson = false;
    bool skinFrame = false;
};

struct SectionCounts {
    int on = 0;
    int total = 0;
    friend bool operator==(const SectionCounts&, const SectionCounts&) = default;
};

class ToolColumnRules {
public:
    static const std::vector<ToolColumnSection>& sections();
    // The group's cards, top to bottom; the skin group's powder card stands above them.
    static std::vector<settings::DavurodTool> tools(ToolColumnSection section);
    // The skin group counts the powder as a fifth tool.
    static SectionCounts counts(ToolColumnSection section, const settings::DavurodSettings& settings);
    // A stored entry decides; without one skin and face are open, the others while a tool is on.
    static bool isSectionOpen(std::optional<bool> entry, ToolColumnSection section,
                              const settings::DavurodSettings& settings);

    // None without an open photograph.
    static std::optional<QString> toolNote(settings::DavurodTool tool, const std::optional<PhotoFacts>& photo,
                                           const settings::DavurodSettings& settings);
    static std::optional<QString> powderNote(const std::optional<PhotoFacts>& photo);

    static QString statusText(bool busy, bool opening, bool openFailed, bool photoOpen);
    // "вкл 2 из 5", or "выкл".
    static QString chipText(SectionCounts counts);
    // "раскрыто, включено 2 из 5" or "свёрнуто, включено 0 из 1".
    static QString headerValue(bool open, SectionCounts counts);
    static QString syncHelp(std::size_t photos, bool selected, bool selectedOpen, bool selectedHasSettings);
};

}  // namespace zr::ui::toolcolumn
