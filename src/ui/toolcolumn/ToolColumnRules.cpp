/*
 * Computes the column's state and wording from the arguments alone, without keeping any state but
 * the fixed list of sections. The counts decide whether a group without a stored entry is open and
 * also fill the header texts, while the photograph's facts decide the notes. The texts are looked
 * up on each call, so they follow a language change when asked for again. They share one
 * translation context, and changing it would detach them from their translations.
 */
#include "ui/toolcolumn/ToolColumnRules.h"

#include <QCoreApplication>

#include "ui/tools/ToolFacts.h"

namespace zr::ui::toolcolumn {
namespace {

using settings::DavurodTool;

// The enabled flag alone is not enough: at an amount of 0.004 the powder counts as off, at 0.01 as
// on.
bool powderOn(const settings::DavurodSettings& settings) {
    return settings.powder.enabled && settings.powder.amount >= 0.005;
}

}  // namespace

const std::vector<ToolColumnSection>& ToolColumnRules::sections() {
    static const std::vector<ToolColumnSection> all{ToolColumnSection::skin, ToolColumnSection::face,
                                                    ToolColumnSection::shape, ToolColumnSection::surroundings};
    return all;
}

// Before `::` name lookup ignores functions, so `tools` means the namespace here and not this
// method.
std::vector<DavurodTool> ToolColumnRules::tools(ToolColumnSection section) { return tools::toolsOf(section); }

SectionCounts ToolColumnRules::counts(ToolColumnSection section, const settings::DavurodSettings& settings) {
    SectionCounts counts;
    for (const auto tool : tools(section)) {
        ++counts.total;
        if (settings.isToolActive(tool)) ++counts.on;
    }
    // The powder is not among tools(section), so it is added by hand: two active tools and the
    // powder make 3 on.
    if (section == ToolColumnSection::skin) {
        ++counts.total;
        if (powderOn(settings)) ++counts.on;
    }
    return counts;
}

bool ToolColumnRules::isSectionOpen(std::optional<bool> entry, ToolColumnSection section,
                                    const settings::DavurodSettings& settings) {
    if (entry) return *entry;
    // With no stored entry, a shape group opens with its first active tool and closes again when
    // the last one is switched off.
    return toolcolumn::isSkinOrFace(section) || counts(section, settings).on > 0;
}

std::optional<QString> ToolColumnRules::toolNote(DavurodTool tool, const std::optional<PhotoFacts>& photo,
                                                 const settings::DavurodSettings& settings) {
    if (!photo) return std::nullopt;
    const bool noFace = photo->faces == 0;
    // Either a face or a person is enough for skin. With no faces but a person found, the skin
    // tools get no note while the face tools do.
    const bool noSkin = noFace && !photo->hasPerson;
    switch (tools::toolFacts(tool).needs) {
        case tools::ToolNeed::nothing:
            break;
        case tools::ToolNeed::skin:
            // Spots the person placed by hand are healed whatever was found.
            if (noSkin && !(tool == DavurodTool::heal && !settings.heal.spots.empty()))
                return QCoreApplication::translate("zr::ui::toolcolumn::ToolColumnView", "кожа не найдена");
            break;
        case tools::ToolNeed::face:
            if (noFace) return QCoreApplication::translate("zr::ui::toolcolumn::ToolColumnView", "лиц не найдено");
            break;
        case tools::ToolNeed::person:
            // Only the person flag counts here; a found face does not replace it.
            if (!photo->hasPerson)
                return QCoreApplication::translate("zr::ui::toolcolumn::ToolColumnView", "человек не найден");
            break;
    }
    return std::nullopt;
}

std::optional<QString> ToolColumnRules::powderNote(const std::optional<PhotoFacts>& photo) {
    // A skin frame suppresses the note even when there are no faces, and so does a missing
    // photograph.
    if (photo && photo->faces == 0 && !photo->skinFrame)
        return QCoreApplication::translate("zr::ui::toolcolumn::ToolColumnView", "лиц не найдено");
    return std::nullopt;
}

QString ToolColumnRules::statusText(bool busy, bool opening, bool openFailed, bool photoOpen) {
    // The order of the checks is the priority: an open photograph that is being recalculated shows
    // the busy text, and a failed opening wins over an open photograph.
    if (busy) return QCoreApplication::translate("zr::ui::toolcolumn::ToolColumnView", "Пересчитываем…");
    if (opening) return QCoreApplication::translate("zr::ui::toolcolumn::ToolColumnView", "Находим лица и кожу…");
    if (openFailed) return QCoreApplication::translate("zr::ui::toolcolumn::ToolColumnView", "Фото не открылось");
    if (photoOpen)
        return QCoreApplication::translate("zr::ui::toolcolumn::ToolColumnView", "Превью в реальном времени");
    return QCoreApplication::translate("zr::ui::toolcolumn::ToolColumnView", "Выберите фото, чтобы начать");
}

QString ToolColumnRules::chipText(SectionCounts counts) {
    // The chained arg() calls fill the lowest marker left, so the number switched on must come
    // before the total.
    if (counts.on > 0)
        return QCoreApplication::translate("zr::ui::toolcolumn::ToolColumnView", "вкл %1 из %2")
            .arg(counts.on)
            .arg(counts.total);
    return QCoreApplication::translate("zr::ui::toolcolumn::ToolColumnView", "выкл");
}

QString ToolColumnRules::headerValue(bool open, SectionCounts counts) {
    // The word goes in first, as %1, and the two counts follow. Unlike the chip, this text gives
    // the numbers even when nothing is on.
    return QCoreApplication::translate("zr::ui::toolcolumn::ToolColumnView", "%1, включено %2 из %3")
        .arg(open ? QCoreApplication::translate("zr::ui::toolcolumn::ToolColumnView", "раскрыто")
                  : QCoreApplication::translate("zr::ui::toolcolumn::ToolColumnView", "свёрнуто"))
        .arg(counts.on)
        .arg(counts.total);
}

QString ToolColumnRules::syncHelp(std::size_t photos, bool selected, bool selectedOpen, bool selectedHasSettings) {
    // The waiting text needs at least two photographs and a selection that is missing, or neither
    // open nor with settings of its own. With three photographs and a closed selected one that has
    // settings, the general text is returned; with a single photograph it is too.
    if (photos >= 2 && (!selected || (!selectedOpen && !selectedHasSettings)))
        return QCoreApplication::translate("zr::ui::toolcolumn::ToolColumnView",
                                           "Станет доступно, когда фото откроется и получит свои настройки");
    return QCoreApplication::translate(
        "zr::ui::toolcolumn::ToolColumnView",
        "Перенести выбранные инструменты этого фото на другие фото съёмки (Ctrl+Shift+S)");
}

}  // namespace zr::ui::toolcolumn
