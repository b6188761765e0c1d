/*
 * Works out what the inspector shows from plain values: which tools a section holds, how many are
 * on, whether it is open, and the notes and labels that go with them. tools() is the base for
 * counts(), which isSectionOpen() uses in turn; chipText() and headerValue() word such counts. The
 * texts share one translation context, which is part of the key that finds a translation, so
 * changing it in one place loses that text's translation.
 */
#include "ui/inspector/InspectorRules.h"

#include <QCoreApplication>

namespace zr::ui::inspector {
namespace {

using design::InspectorSection;
using settings::DavurodTool;

bool powderOn(const settings::DavurodSettings& settings) {
    return settings.powder.enabled && settings.powder.amount >= 0.005;
}

}  // namespace

const std::vector<InspectorSection>& InspectorRules::sections() {
    // Built on the first call and shared by later ones, so the reference does not point to a
    // temporary.
    static const std::vector<InspectorSection> all{InspectorSection::skin, InspectorSection::face,
                                                   InspectorSection::shape, InspectorSection::surroundings};
    return all;
}

std::vector<DavurodTool> InspectorRules::tools(InspectorSection section) {
    switch (section) {
        case InspectorSection::skin:
            return {DavurodTool::heal, DavurodTool::dodgeBurn, DavurodTool::skinTone, DavurodTool::mattify};
        case InspectorSection::face:
            return {DavurodTool::eyeWhites, DavurodTool::eyeBrilliance, DavurodTool::teeth};
        case InspectorSection::shape:
            return {DavurodTool::volume};
        case InspectorSection::surroundings:
            return {DavurodTool::backdrop, DavurodTool::fabric};
    }
    // Reached by a section without a case above; counts() then finds no tools in it.
    return {};
}

SectionCounts InspectorRules::counts(InspectorSection section, const settings::DavurodSettings& settings) {
    SectionCounts counts;
    for (const auto tool : tools(section)) {
        ++counts.total;
        if (settings.isToolActive(tool)) ++counts.on;
    }
    // Powder has no entry in tools(), so it is added by hand: the skin section totals 4 + 1 = 5.
    if (section == InspectorSection::skin) {
        ++counts.total;
        if (powderOn(settings)) ++counts.on;
    }
    return counts;
}

bool InspectorRules::isSectionOpen(std::optional<bool> entry, InspectorSection section,
                                   const settings::DavurodSettings& settings) {
    // Tests whether an entry exists, not its value: a stored false keeps even the skin section
    // closed. Without an entry, skin and face are open and the others only when something in them
    // is on.
    if (entry) return *entry;
    return design::isSkinOrFace(section) || counts(section, settings).on > 0;
}

std::optional<QString> InspectorRules::toolNote(DavurodTool tool, const std::optional<PhotoFacts>& photo,
                                                const settings::DavurodSettings& settings) {
    // Without facts nothing is known to be absent, so there is no note.
    if (!photo) return std::nullopt;
    const bool noFace = photo->faces == 0;
    // A person found without a face still counts as skin: mattify then gets no note, while teeth
    // gets one.
    const bool noSkin = noFace && !photo->hasPerson;
    switch (tool) {
        case DavurodTool::heal:
            // Spots the person placed by hand are healed whatever was found.
            if (noSkin && settings.heal.spots.empty())
                return QCoreApplication::translate("zr::ui::inspector::InspectorView", "кожа не найдена");
            break;
        case DavurodTool::dodgeBurn:
        case DavurodTool::skinTone:
        case DavurodTool::mattify:
            if (noSkin) return QCoreApplication::translate("zr::ui::inspector::InspectorView", "кожа не найдена");
            break;
        case DavurodTool::eyeWhites:
        case DavurodTool::eyeBrilliance:
        case DavurodTool::teeth:
        case DavurodTool::volume:
            if (noFace) return QCoreApplication::translate("zr::ui::inspector::InspectorView", "лиц не найдено");
            break;
        case DavurodTool::backdrop:
            break;
        case DavurodTool::fabric:
            if (!photo->hasPerson)
                return QCoreApplication::translate("zr::ui::inspector::InspectorView", "человек не найден");
            break;
    }
    return std::nullopt;
}

std::optional<QString> InspectorRules::powderNote(const std::optional<PhotoFacts>& photo) {
    // Either a face or a skinFrame is enough to drop the note; a person alone, unlike in
    // toolNote(), is not.
    if (photo && photo->faces == 0 && !photo->skinFrame)
        return QCoreApplication::translate("zr::ui::inspector::InspectorView", "лиц не найдено");
    return std::nullopt;
}

QString InspectorRules::statusText(bool busy, bool opening, bool openFailed, bool photoOpen) {
    // The first true flag wins, so busy hides a failed opening.
    if (busy) return QCoreApplication::translate("zr::ui::inspector::InspectorView", "Пересчитываем…");
    if (opening) return QCoreApplication::translate("zr::ui::inspector::InspectorView", "Находим лица и кожу…");
    if (openFailed) return QCoreApplication::translate("zr::ui::inspector::InspectorView", "Фото не открылось");
    if (photoOpen) return QCoreApplication::translate("zr::ui::inspector::InspectorView", "Превью в реальном времени");
    return QCoreApplication::translate("zr::ui::inspector::InspectorView", "Выберите фото, чтобы начать");
}

QString InspectorRules::chipText(SectionCounts counts) {
    if (counts.on > 0)
        return QCoreApplication::translate("zr::ui::inspector::InspectorView", "вкл %1 из %2")
            .arg(counts.on)
            .arg(counts.total);
    return QCoreApplication::translate("zr::ui::inspector::InspectorView", "выкл");
}

QString InspectorRules::headerValue(bool open, SectionCounts counts) {
    // Each arg() fills the lowest marker left, so the calls must keep the order state, on, total.
    return QCoreApplication::translate("zr::ui::inspector::InspectorView", "%1, включено %2 из %3")
        .arg(open ? QCoreApplication::translate("zr::ui::inspector::InspectorView", "раскрыто")
                  : QCoreApplication::translate("zr::ui::inspector::InspectorView", "свёрнуто"))
        .arg(counts.on)
        .arg(counts.total);
}

QString InspectorRules::syncHelp(std::size_t photos, bool selected, bool selectedOpen, bool selectedHasSettings) {
    // The waiting text needs two or more photos and a selection that is missing, or is neither
    // open nor has settings. A closed photo with its own settings gets the usual text, and so does
    // a lone photo.
    if (photos >= 2 && (!selected || (!selectedOpen && !selectedHasSettings)))
        return QCoreApplication::translate("zr::ui::inspector::InspectorView",
                                           "Станет доступно, когда фото откроется и получит свои настройки");
    return QCoreApplication::translate(
        "zr::ui::inspector::InspectorView",
        "Перенести выбранные инструменты этого фото на другие фото съёмки (Ctrl+Shift+S)");
}

}  // namespace zr::ui::inspector
