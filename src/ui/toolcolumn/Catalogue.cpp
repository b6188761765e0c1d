/*
 * Turns tools, groups and sections into texts for the interface. A tool's texts are forwarded to
 * the tool facts, while group and section titles come from the arrays below, indexed by the enum's
 * numeric value.
 */
#include "ui/toolcolumn/Catalogue.h"

#include <QCoreApplication>

#include <array>

#include "ui/tools/ToolFacts.h"

namespace zr::ui::toolcolumn {
namespace {

using settings::DavurodTool;
using settings::ToolGroup;

// Must equal the context in the QT_TRANSLATE_NOOP entries: a lookup under another context finds no
// translation and returns the source text.
constexpr const char* context = "zr::ui::toolcolumn::Catalogue";

// The order must follow the values of ToolGroup: value 1 reads the second title. A new group needs
// its title at the matching place.
constexpr std::array<const char*, 3> groupTitles{
    QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Кожа"),
    QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Глаза и улыбка"),
    QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Форма, фон и одежда"),
};

constexpr std::array<const char*, 4> sectionTitles{
    QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Кожа"),
    QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Глаза и улыбка"),
    QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Форма и свет"),
    QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Фон и одежда"),
};

QString translated(const char* text) { return QCoreApplication::translate(context, text); }

}  // namespace

QString title(DavurodTool tool) { return tools::title(tool); }
QString subtitle(DavurodTool tool) { return tools::subtitle(tool); }
QString symbolName(DavurodTool tool) { return tools::symbolName(tool); }

QString title(ToolGroup group) { return translated(groupTitles[static_cast<std::size_t>(group)]); }

// Keeps the order of the facts table; a group without tools gives an empty vector. Before "::" the
// name tools still means the namespace, since that lookup ignores this function.
std::vector<DavurodTool> tools(ToolGroup group) {
    std::vector<DavurodTool> result;
    for (const tools::ToolFacts& row : tools::toolFactsTable()) {
        if (settings::toolGroup(row.tool) == group) result.push_back(row.tool);
    }
    return result;
}

QString title(ToolColumnSection section) { return translated(sectionTitles[static_cast<std::size_t>(section)]); }

}  // namespace zr::ui::toolcolumn
