/*
 * Holds the texts of the what's-new card, grouped by product area, and flattens them into plain
 * lists of items or changes.
 */
#include "ui/updates/WhatsNewSection.h"

#include <QtGlobal>

namespace zr::ui::updates {

// Comes from the build's definition, so the card's title and the stored shown version follow the
// program's version.
const char* const WhatsNewSection::version = ZR_PROJECT_VERSION;

// Built on first use and kept until the program ends, so the reference stays valid.
// QT_TRANSLATE_NOOP only marks a text for the catalogue and leaves the Russian literal as the
// lookup key.
const std::vector<WhatsNewSection>& WhatsNewSection::content() {
    static const std::vector<WhatsNewSection> sections{
        {Track::comfort,
         {},
         {QT_TRANSLATE_NOOP("WhatsNewCard",
                            "«Авто» больше не включает «Объём лица», «Чистку фона» и «Складки одежды» — "
                            "их можно включить вручную"),
          QT_TRANSLATE_NOOP("WhatsNewCard", "Одиночные родинки остаются на месте, а не убираются как пигмент"),
          QT_TRANSLATE_NOOP("WhatsNewCard", "«Тон кожи» на «Пульте» не усиливается сверх полной силы"),
          QT_TRANSLATE_NOOP("WhatsNewCard",
                            "Идущий пакет держит настройки, пресеты и вкус, с которыми его запустили")}},
        {Track::hosts, {}, {}},
        {Track::killer, {}, {}},
        {Track::looks,
         {QT_TRANSLATE_NOOP("WhatsNewCard",
                            "Раздел «Цвет и лук»: шесть встроенных луков и ваши LUT .cube, сила до 200%, "
                            "кожа под защитой")},
         {}},
        {Track::tuning, {}, {}},
    };
    return sections;
}

// Sections without items add nothing: content() yields one item here and four changes from
// allChanges(). The pointers are copied, not the texts.
std::vector<const char*> WhatsNewSection::allItems(const std::vector<WhatsNewSection>& sections) {
    std::vector<const char*> all;
    for (const auto& section : sections) all.insert(all.end(), section.items.begin(), section.items.end());
    return all;
}

std::vector<const char*> WhatsNewSection::allChanges(const std::vector<WhatsNewSection>& sections) {
    std::vector<const char*> all;
    for (const auto& section : sections) all.insert(all.end(), section.changes.begin(), section.changes.end());
    return all;
}

}  // namespace zr::ui::updates
