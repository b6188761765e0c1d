/*
 * Loads two stored strings at construction and answers from memory afterwards. The static
 * functions only turn text into values and back; the setters use them to build the new text,
 * compare it with the one in memory and store it if it differs. Expanded tools are kept as a set,
 * sections as their raw text.
 */
#include "ui/toolcolumn/ToolColumnPreferences.h"

#include <algorithm>
#include <vector>

#include "platform/UserDefaults.h"

namespace zr::ui::toolcolumn {
namespace {

// The pieces between separators, empty ones dropped.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
    // The pieces are views into `text`, which must outlive them.
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further separator find() gives npos, and the clamp makes the rest of the text
        // the last piece. "a,,b" gives "a" and "b": the empty piece at 2 is dropped, and start
        // ends at 5, past the size of 4.
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::string joined(std::vector<std::string> parts) {
    // Sorting makes the text independent of the order of changes, so comparing texts is enough to
    // detect one.
    std::sort(parts.begin(), parts.end());
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += ',';
        text += part;
    }
    return text;
}

}  // namespace

// expandedStored_ has to stay declared before expanded_, which is parsed from it.
ToolColumnPreferences::ToolColumnPreferences(platform::UserDefaults& defaults)
    : defaults_(defaults), expandedStored_(defaults.string(expandedKey).value_or(std::string())),
      expanded_(parseExpanded(expandedStored_)), sections_(defaults.string(sectionsKey).value_or(std::string())) {}

std::set<settings::DavurodTool> ToolColumnPreferences::parseExpanded(std::string_view text) {
    std::set<settings::DavurodTool> tools;
    for (const auto piece : pieces(text, ',')) {
        if (const auto tool = settings::fromRawValue<settings::DavurodTool>(piece)) tools.insert(*tool);
    }
    return tools;
}

std::string ToolColumnPreferences::expandedText(const std::set<settings::DavurodTool>& tools) {
    std::vector<std::string> names;
    for (const auto tool : tools) names.emplace_back(settings::rawValue(tool));
    return joined(std::move(names));
}

std::optional<bool> ToolColumnPreferences::sectionEntry(std::string_view text, ToolColumnSection section) {
    const std::string_view raw = toolcolumn::rawValue(section);
    for (const auto entry : pieces(text, ',')) {
        const auto parts = pieces(entry, ':');
        // "skin:" has one piece and "skin:1:0" has three, so both are passed over. A second piece
        // other than "1" reads as closed.
        if (parts.size() == 2 && parts[0] == raw) return parts[1] == "1";
    }
    return std::nullopt;
}

std::string ToolColumnPreferences::withSectionEntry(std::string_view text, ToolColumnSection section,
                                                    bool open) {
    const std::string prefix = std::string(toolcolumn::rawValue(section)) + ":";
    std::vector<std::string> entries;
    for (const auto entry : pieces(text, ',')) {
        // The colon in the prefix makes the whole name match. Duplicates and malformed entries of
        // this section are dropped too, leaving just the one added below.
        if (!entry.starts_with(prefix)) entries.emplace_back(entry);
    }
    entries.push_back(prefix + (open ? "1" : "0"));
    return joined(std::move(entries));
}

void ToolColumnPreferences::setExpanded(settings::DavurodTool tool, bool expanded) {
    if (expanded)
        expanded_.insert(tool);
    else
        expanded_.erase(tool);
    std::string text = expandedText(expanded_);
    // The comparison is with the text as it was read, so a stored list with unknown names or
    // another order is rewritten even if the set stays the same.
    if (text == expandedStored_) return;
    expandedStored_ = std::move(text);
    defaults_.setString(expandedKey, expandedStored_);
}

std::optional<bool> ToolColumnPreferences::sectionEntry(ToolColumnSection section) const {
    return sectionEntry(sections_, section);
}

void ToolColumnPreferences::setSectionOpen(ToolColumnSection section, bool open) {
    std::string text = withSectionEntry(sections_, section, open);
    if (text == sections_) return;
    sections_ = std::move(text);
    defaults_.setString(sectionsKey, sections_);
}

}  // namespace zr::ui::toolcolumn
