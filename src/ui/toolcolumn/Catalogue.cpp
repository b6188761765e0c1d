#include "ui/toolcolumn/Catalogue.h"

#include <QCoreApplication>

#include <array>

#include "session/OverlayKind.h"

namespace zr::ui::toolcolumn {
namespace {

using settings::DavurodTool;
using settings::ToolGroup;

constexpr const char* context = "zr::ui::toolcolumn::Catalogue";

struct ToolEntry {
    const char* title;
    const char* subtitle;
    const char* symbol;
};

// In the order of DavurodTool.
constexpr std::array<ToolEntry, 10> toolEntries{{
    {QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Дефекты кожи"),
     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Прыщи, пятна, покраснения — поры остаются"), "bandage"},
    {QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Dodge & Burn"),
     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Выравнивает светотень, сохраняя форму"), "circle.lefthalf.filled"},
    {QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Тон кожи"),
     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Ровный цвет без пятен и красноты"), "drop"},
    {QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Матирование бликов"),
     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Убирает жирный блеск, оставляя сияние"), "sun.haze"},
    {QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Белки и сосуды"),
     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Чистые белки без красных прожилок"), "eye"},
    {QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Блеск глаз"),
     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Глубина и сияние радужки"), "sparkles"},
    {QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Отбеливание зубов"),
     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Естественная белизна без голубизны"), "mouth"},
    {QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Объём лица"),
     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Подчёркивает рельеф и скулы"), "cube.transparent"},
    {QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Чистка фона"),
     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Пыль, складки и пятна на фоне"), "rectangle.dashed"},
    {QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Складки одежды"),
     QT_TRANSLATE_NOOP("zr::ui::toolcolumn::Catalogue", "Сглаживает заломы ткани"), "tshirt"},
}};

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

const ToolEntry& entry(DavurodTool tool) { return toolEntries[static_cast<std::size_t>(tool)]; }

QString translated(const char* text) { return QCoreApplication::translate(context, text); }

}  // namespace

QString title(DavurodTool tool) { return translated(entry(tool).title); }
QString subtitle(DavurodTool tool) { return translated(entry(tool).subtitle); }
QString symbolName(DavurodTool tool) { return QString::fromLatin1(entry(tool).symbol); }
int overlayKind(DavurodTool tool) { return static_cast<int>(session::overlayKind(tool)); }

QString title(ToolGroup group) { return translated(groupTitles[static_cast<std::size_t>(group)]); }

std::vector<DavurodTool> tools(ToolGroup group) {
    std::vector<DavurodTool> result;
    for (std::size_t i = 0; i < toolEntries.size(); ++i) {
        const auto tool = static_cast<DavurodTool>(i);
        if (settings::toolGroup(tool) == group) result.push_back(tool);
    }
    return result;
}

QString title(ToolColumnSection section) { return translated(sectionTitles[static_cast<std::size_t>(section)]); }

}  // namespace zr::ui::toolcolumn
