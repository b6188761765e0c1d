#pragma once
// The inspector's two stored view preferences: which tool cards have their fine controls open
// ("expandedTools", raw tool names sorted and joined by commas) and which groups the person
// opened or closed ("inspectorSections", entries "<group>:1" or "<group>:0"). Each is read once
// and written back only when its text changes; unknown names and malformed entries are skipped,
// the next write drops unknown tools and keeps entries it does not own.
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "settings/DavurodTool.h"
#include "ui/toolcolumn/ToolColumnSection.h"

namespace zr::platform {
class UserDefaults;
}

namespace zr::ui::toolcolumn {

class ToolColumnPreferences {
public:
    static constexpr const char* expandedKey = "expandedTools";
    static constexpr const char* sectionsKey = "inspectorSections";

    explicit ToolColumnPreferences(platform::UserDefaults& defaults);

    static std::set<settings::DavurodTool> parseExpanded(std::string_view text);
    static std::string expandedText(const std::set<settings::DavurodTool>& tools);
    // The first well-formed entry of the section decides; none when no entry does.
    static std::optional<bool> sectionEntry(std::string_view text, ToolColumnSection section);
    static std::string withSectionEntry(std::string_view text, ToolColumnSection section, bool open);

    const std::set<settings::DavurodTool>& expandedTools() const { return expanded_; }
    bool isExpanded(settings::DavurodTool tool) const { return expanded_.count(tool) > 0; }
    void setExpanded(settings::DavurodTool tool, bool expanded);
    std::optional<bool> sectionEntry(ToolColumnSection section) const;
    void setSectionOpen(ToolColumnSection section, bool open);

private:
    platform::UserDefaults& defaults_;
    std::string expandedStored_;
    std::set<settings::DavurodTool> expanded_;
    std::string sections_;
};

}  // namespace zr::ui::toolcolumn
