/*
 * Holds the fixed facts about the retouch tools and answers questions about them. The table is
 * built and checked on first use, then shared by all later calls. toolFacts() finds a row by the
 * tool's number, toolsOf() filters the rows by section, and the text functions translate what the
 * row holds at the time of the call. The order of the rows therefore matters twice: for the lookup
 * and for the order of tools within a section.
 */
#include "ui/tools/ToolFacts.h"

#include <QCoreApplication>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace zr::ui::tools {
namespace {

using settings::DavurodTool;
using Need = ToolNeed;
using Section = ToolSection;

// The texts keep the translation contexts of the views that first showed them.
constexpr const char* titleContext = "zr::ui::toolcolumn::Catalogue";
// Both contexts must match the ones written out in the QT_TRANSLATE_NOOP marks below. With a
// different context the translation is not found and the source text is shown.
constexpr const char* summaryContext = "zr::ui::presets::SettingsSummary";

// Rows follow the order of settings::allCases. The section does not settle the need: volume stands
// under shape but needs a face, and fabric shares a section with backdrop yet needs a person. The
// marks only make the texts known to the translation tools; the stored strings stay untranslated.
std::vector<ToolFacts> makeTable() {
    return {
        {DavurodTool::heal, Section::skin, Need::skin, "bandage",
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Дефекты кожи"),
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Прыщи, пятна, покраснения — поры остаются"),
         QT_TRANSLATE_NOOP("zr::ui::presets::SettingsSummary", "кожа")},
        {DavurodTool::dodgeBurn, Section::skin, Need::skin, "circle.lefthalf.filled",
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Dodge & Burn"),
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Выравнивает светотень, сохраняя форму"),
         QT_TRANSLATE_NOOP("zr::ui::presets::SettingsSummary", "кожа")},
        {DavurodTool::skinTone, Section::skin, Need::skin, "drop",
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Тон кожи"),
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Ровный цвет без пятен и красноты"),
         QT_TRANSLATE_NOOP("zr::ui::presets::SettingsSummary", "кожа")},
        {DavurodTool::mattify, Section::skin, Need::skin, "sun.haze",
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Матирование бликов"),
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Убирает жирный блеск, оставляя сияние"),
         QT_TRANSLATE_NOOP("zr::ui::presets::SettingsSummary", "кожа")},
        {DavurodTool::eyeWhites, Section::face, Need::face, "eye",
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Белки и сосуды"),
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Чистые белки без красных прожилок"),
         QT_TRANSLATE_NOOP("zr::ui::presets::SettingsSummary", "глаза")},
        {DavurodTool::eyeBrilliance, Section::face, Need::face, "sparkles",
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Блеск глаз"),
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Глубина и сияние радужки"),
         QT_TRANSLATE_NOOP("zr::ui::presets::SettingsSummary", "глаза")},
        {DavurodTool::teeth, Section::face, Need::face, "mouth",
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Отбеливание зубов"),
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Естественная белизна без голубизны"),
         QT_TRANSLATE_NOOP("zr::ui::presets::SettingsSummary", "зубы")},
        {DavurodTool::volume, Section::shape, Need::face, "cube.transparent",
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Объём лица"),
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Подчёркивает рельеф и скулы"),
         QT_TRANSLATE_NOOP("zr::ui::presets::SettingsSummary", "объём")},
        {DavurodTool::backdrop, Section::surroundings, Need::nothing, "rectangle.dashed",
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Чистка фона"),
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Пыль, складки и пятна на фоне"),
         QT_TRANSLATE_NOOP("zr::ui::presets::SettingsSummary", "фон")},
        {DavurodTool::fabric, Section::surroundings, Need::person, "tshirt",
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Складки одежды"),
         QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Сглаживает заломы ткани"),
         QT_TRANSLATE_NOOP("zr::ui::presets::SettingsSummary", "одежда")},
    };
}

}  // namespace

const std::vector<ToolFacts>& toolFactsTable() {
    // Built once, even if several threads ask at the same time. If a check throws, the table does
    // not count as built and the next call tries again. Once built it stays unchanged, so
    // references to its rows may be kept.
    static const std::vector<ToolFacts> table = [] {
        std::vector<ToolFacts> rows = makeTable();
        // Looked up by index: a row out of place or missing would describe another tool.
        const auto tools = settings::allCases<DavurodTool>();
        // The sizes are compared first, so that tools[i] in the loop cannot run past the end.
        if (rows.size() != tools.size()) throw std::logic_error("the tool table needs one row per tool");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The row number in the message counts from 0: a wrong tool in the dodgeBurn row is
            // reported as row 1.
            if (rows[i].tool != tools[i])
                throw std::logic_error("the tool table's row " + std::to_string(i) + " is out of order");
        }
        return rows;
    }();
    return table;
}

// Relies on the enumerators counting up from 0 in table order, so eyeWhites has to be 4 to reach
// the fifth row. A value beyond the table makes at() throw std::out_of_range.
const ToolFacts& toolFacts(DavurodTool tool) { return toolFactsTable().at(static_cast<std::size_t>(tool)); }

// Keeps table order: face gives eyeWhites, eyeBrilliance, teeth. A section without rows gives an
// empty list.
std::vector<DavurodTool> toolsOf(ToolSection section) {
    std::vector<DavurodTool> tools;
    for (const ToolFacts& row : toolFactsTable()) {
        if (row.section == section) tools.push_back(row.tool);
    }
    return tools;
}

// Translated anew on each call, so a change of the interface language takes effect without
// rebuilding the table.
QString title(DavurodTool tool) { return QCoreApplication::translate(titleContext, toolFacts(tool).title); }
QString subtitle(DavurodTool tool) { return QCoreApplication::translate(titleContext, toolFacts(tool).subtitle); }
// Symbol names are plain ASCII and are not translated; the Russian texts would be garbled by
// fromLatin1().
QString symbolName(DavurodTool tool) { return QString::fromLatin1(toolFacts(tool).symbol); }
// Several tools return the same word, for instance the four skin tools, so a caller listing words
// has to drop the repeats.
QString summaryWord(DavurodTool tool) {
    return QCoreApplication::translate(summaryContext, toolFacts(tool).summaryWord);
}

}  // namespace zr::ui::tools
