#include <gtest/gtest.h>

#include <set>

#include "ui/toolcolumn/Catalogue.h"
#include "ui/design/ZRSymbol.h"
#include "workspace/WorkspaceValues.h"

namespace zr::ui::toolcolumn {
namespace {

using settings::DavurodTool;
using settings::ToolGroup;

TEST(CatalogueTest, EachToolBelongsToExactlyOneGroupInDeclarationOrder) {
    EXPECT_EQ(tools(ToolGroup::skin),
              (std::vector{DavurodTool::heal, DavurodTool::dodgeBurn, DavurodTool::skinTone, DavurodTool::mattify}));
    EXPECT_EQ(tools(ToolGroup::face),
              (std::vector{DavurodTool::eyeWhites, DavurodTool::eyeBrilliance, DavurodTool::teeth}));
    EXPECT_EQ(tools(ToolGroup::shape), (std::vector{DavurodTool::volume, DavurodTool::backdrop, DavurodTool::fabric}));
    std::multiset<DavurodTool> listed;
    for (const ToolGroup group : {ToolGroup::skin, ToolGroup::face, ToolGroup::shape}) {
        for (const DavurodTool tool : tools(group)) listed.insert(tool);
    }
    EXPECT_EQ(listed.size(), 10u);
    EXPECT_EQ(std::set<DavurodTool>(listed.begin(), listed.end()).size(), 10u);
}

TEST(CatalogueTest, ToolTextsAndSymbolsFollowTheCatalogue) {
    struct Row {
        DavurodTool tool;
        const char* title;
        const char* subtitle;
        const char* symbol;
    };
    const Row rows[] = {
        {DavurodTool::heal, "Дефекты кожи", "Прыщи, пятна, покраснения — поры остаются", "bandage"},
        {DavurodTool::dodgeBurn, "Dodge & Burn", "Выравнивает светотень, сохраняя форму", "circle.lefthalf.filled"},
        {DavurodTool::skinTone, "Тон кожи", "Ровный цвет без пятен и красноты", "drop"},
        {DavurodTool::mattify, "Матирование бликов", "Убирает жирный блеск, оставляя сияние", "sun.haze"},
        {DavurodTool::eyeWhites, "Белки и сосуды", "Чистые белки без красных прожилок", "eye"},
        {DavurodTool::eyeBrilliance, "Блеск глаз", "Глубина и сияние радужки", "sparkles"},
        {DavurodTool::teeth, "Отбеливание зубов", "Естественная белизна без голубизны", "mouth"},
        {DavurodTool::volume, "Объём лица", "Подчёркивает рельеф и скулы", "cube.transparent"},
        {DavurodTool::backdrop, "Чистка фона", "Пыль, складки и пятна на фоне", "rectangle.dashed"},
        {DavurodTool::fabric, "Складки одежды", "Сглаживает заломы ткани", "tshirt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(title(row.tool), QString::fromUtf8(row.title));
        EXPECT_EQ(subtitle(row.tool), QString::fromUtf8(row.subtitle));
        EXPECT_EQ(symbolName(row.tool), QString::fromLatin1(row.symbol));
        EXPECT_TRUE(design::ZRSymbol::exists(symbolName(row.tool)));
    }
}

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
    for (const auto section : {ToolColumnSection::skin, ToolColumnSection::face, ToolColumnSection::shape,
                               ToolColumnSection::surroundings}) {
        EXPECT_EQ(toolColumnSectionFromRaw(rawValue(section)), section);
    }
}

}  // namespace
}  // namespace zr::ui::toolcolumn
