/*
 * Checks that the tool column's tables agree with each other and with the list of tools: groups,
 * sections, card rows, symbols, titles and raw names. Most checks walk the enum's cases instead of
 * a copied list, so a newly added tool is tested without touching them.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/toolcolumn/Catalogue.h"
#include "ui/toolcolumn/ToolColumnRules.h"
#include "ui/toolcolumn/ToolTable.h"
#include "ui/design/ZRSymbol.h"
#include "workspace/WorkspaceValues.h"

namespace zr::ui::toolcolumn {
namespace {

using settings::DavurodTool;
using settings::ToolGroup;

// Comparing whole vectors pins the order as well as the membership. The groups hold 4 + 3 + 3
// tools, hence the 10 below, which has to change when a tool is added to a group.
TEST(CatalogueTest, EachToolBelongsToExactlyOneGroupInDeclarationOrder) {
    EXPECT_EQ(tools(ToolGroup::skin),
              (std::vector{DavurodTool::heal, DavurodTool::dodgeBurn, DavurodTool::skinTone, DavurodTool::mattify}));
    EXPECT_EQ(tools(ToolGroup::face),
              (std::vector{DavurodTool::eyeWhites, DavurodTool::eyeBrilliance, DavurodTool::teeth}));
    EXPECT_EQ(tools(ToolGroup::shape), (std::vector{DavurodTool::volume, DavurodTool::backdrop, DavurodTool::fabric}));
    // A multiset keeps repeats. If a tool stood in two groups and pushed another out, the total
    // would still be 10, but the set made from it would shrink to 9.
    std::multiset<DavurodTool> listed;
    for (const ToolGroup group : {ToolGroup::skin, ToolGroup::face, ToolGroup::shape}) {
        for (const DavurodTool tool : tools(group)) listed.insert(tool);
    }
    EXPECT_EQ(listed.size(), 10u);
    EXPECT_EQ(std::set<DavurodTool>(listed.begin(), listed.end()).size(), 10u);
}

// A tool the sections or the card table leave out would silently lose its card.
TEST(CatalogueTest, EveryToolHasOneCardInOneSectionWithItsSymbolAndControls) {
    std::multiset<DavurodTool> carded;
    for (const ToolColumnSection section : ToolColumnRules::sections()) {
        for (const DavurodTool tool : ToolColumnRules::tools(section)) carded.insert(tool);
    }
    for (const DavurodTool tool : settings::allCases<DavurodTool>()) {
        SCOPED_TRACE(std::string(settings::rawValue(tool)));
        // Zero means the tool has no card, two that it sits in two sections.
        EXPECT_EQ(carded.count(tool), 1u);
        EXPECT_TRUE(design::ZRSymbol::exists(symbolName(tool)));
        // Catches a lookup that lands on another tool's row, for example after the table and the
        // enum fall out of step.
        EXPECT_EQ(toolRow(tool).tool, tool);
        EXPECT_FALSE(strengthHelp(tool).isEmpty());
        EXPECT_FALSE(fineControls(tool).empty());
    }
    // Each tool was found above, so an equal size leaves no room for a second or stray row.
    EXPECT_EQ(toolTable().size(), settings::allCases<DavurodTool>().size());
}

// The enums share enumerator names, and the argument's type picks the overload of title(). The
// shape group covers volume, backdrop and fabric under one title, whereas the sections give the
// surroundings a title of their own.
TEST(CatalogueTest, ShapeGroupAndShapeSectionAreTitledApart) {
    EXPECT_EQ(title(ToolGroup::skin), QStringLiteral("Кожа"));
    EXPECT_EQ(title(ToolGroup::face), QStringLiteral("Глаза и улыбка"));
    EXPECT_EQ(title(ToolGroup::shape), QStringLiteral("Форма, фон и одежда"));
    EXPECT_EQ(title(ToolColumnSection::skin), QStringLiteral("Кожа"));
    EXPECT_EQ(title(ToolColumnSection::face), QStringLiteral("Глаза и улыбка"));
    EXPECT_EQ(title(ToolColumnSection::shape), QStringLiteral("Форма и свет"));
    EXPECT_EQ(title(ToolColumnSection::surroundings), QStringLiteral("Фон и одежда"));
}

TEST(CatalogueTest, OnlySkinAndFaceSectionsAreSkinOrFace) {
    EXPECT_TRUE(isSkinOrFace(ToolColumnSection::skin));
    EXPECT_TRUE(isSkinOrFace(ToolColumnSection::face));
    EXPECT_FALSE(isSkinOrFace(ToolColumnSection::shape));
    EXPECT_FALSE(isSkinOrFace(ToolColumnSection::surroundings));
}

// Each text goes through both parsers, so a name that belongs to one enum must also be refused by
// the other: "skin" is no backdrop and "medium" no section. Unknown text yields nullopt, not a
// default.
TEST(CatalogueTest, RawValuesMatchExactlyAndCaseSensitively) {
    struct Row {
        const char* raw;
        std::optional<ToolColumnSection> section;
        std::optional<workspace::CanvasBackdrop> backdrop;
    };
    const Row rows[] = {
        {"skin", ToolColumnSection::skin, std::nullopt},
        {"surroundings", ToolColumnSection::surroundings, std::nullopt},
        {"Skin", std::nullopt, std::nullopt},
        {"medium", std::nullopt, workspace::CanvasBackdrop::medium},
        {"black", std::nullopt, workspace::CanvasBackdrop::black},
        {"Black", std::nullopt, std::nullopt},
        {"grey", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(toolColumnSectionFromRaw(row.raw), row.section);
        EXPECT_EQ(workspace::canvasBackdropFromRaw(row.raw), row.backdrop);
    }
    // The round trip also covers face and shape, which the table above leaves out.
    for (const auto section : {ToolColumnSection::skin, ToolColumnSection::face, ToolColumnSection::shape,
                               ToolColumnSection::surroundings}) {
        EXPECT_EQ(toolColumnSectionFromRaw(rawValue(section)), section);
    }
}

}  // namespace
}  // namespace zr::ui::toolcolumn
