/*
 * Holds the table of tool facts against the full list of tools: one row each in the same order,
 * one section each, and texts and symbols that tell them apart.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ui/tools/ToolFacts.h"

namespace zr::ui::tools {
namespace {

using settings::DavurodTool;

// Written out by hand: a new section has to be added here too, or its tools are counted zero times
// below.
constexpr ToolSection allSections[] = {ToolSection::skin, ToolSection::face, ToolSection::shape,
                                       ToolSection::surroundings};

TEST(ToolFacts, EveryToolHasItsOwnRowInTheToolsOrder) {
    const auto tools = settings::allCases<DavurodTool>();
    ASSERT_EQ(toolFactsTable().size(), tools.size());
    for (const DavurodTool tool : tools) EXPECT_EQ(toolFacts(tool).tool, tool) << settings::rawValue(tool);
}

TEST(ToolFacts, EveryToolSitsInExactlyOneSectionAndNoSectionIsEmpty) {
    std::map<DavurodTool, int> seen;
    for (const ToolSection section : allSections) {
        const std::vector<DavurodTool> tools = toolsOf(section);
        EXPECT_FALSE(tools.empty()) << static_cast<int>(section);
        for (const DavurodTool tool : tools) {
            // A missing key starts at 0, so a tool left out of the sections ends at 0 and one
            // placed in two ends at 2.
            ++seen[tool];
            EXPECT_EQ(toolFacts(tool).section, section);
        }
    }
    for (const DavurodTool tool : settings::allCases<DavurodTool>())
        EXPECT_EQ(seen[tool], 1) << settings::rawValue(tool);
}

TEST(ToolFacts, EveryToolHasTextsASymbolAndASummaryWord) {
    // insert() reports false for a value already there, so of two tools sharing a title the later
    // one fails.
    std::set<QString> titles;
    std::set<QString> symbols;
    for (const DavurodTool tool : settings::allCases<DavurodTool>()) {
        SCOPED_TRACE(std::string(settings::rawValue(tool)));
        EXPECT_FALSE(title(tool).isEmpty());
        EXPECT_FALSE(subtitle(tool).isEmpty());
        EXPECT_FALSE(summaryWord(tool).isEmpty());
        // Cards and masks are told apart by their titles and symbols.
        EXPECT_TRUE(titles.insert(title(tool)).second);
        EXPECT_TRUE(symbols.insert(symbolName(tool)).second);
    }
}

}  // namespace
}  // namespace zr::ui::tools
