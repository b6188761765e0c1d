/*
 * Filters the catalogue's looks into the list the panel shows and works out whether the current
 * look is absent from it. Both lists pass through keep() with one shared set of identifiers, and
 * what that set holds at the end decides the missing entry.
 */
#include "ui/toolcolumn/LookChoiceBuild.h"

#include <QCoreApplication>

#include <set>
#include <string>

#include "settings/look/NameSanitizer.h"

namespace zr::ui::toolcolumn {

using looks::LookChoice;

namespace {

// The names the looks library gives its built-in looks, for the catalogue.
[[maybe_unused]] constexpr const char* builtInLookNames[] = {
    QT_TRANSLATE_NOOP("zr::desktop", "Чистый цвет"),    QT_TRANSLATE_NOOP("zr::desktop", "Воздушная пастель"),
    QT_TRANSLATE_NOOP("zr::desktop", "Тёплый портрет"), QT_TRANSLATE_NOOP("zr::desktop", "Мятная пастель"),
    QT_TRANSLATE_NOOP("zr::desktop", "Матовый муд"),    QT_TRANSLATE_NOOP("zr::desktop", "Редакционный Ч/Б"),
};

std::vector<LookChoice> keep(const std::vector<LookChoice>& listed, std::string_view prefix, LookChoice::Kind kind,
                             std::set<std::string>& seen) {
    std::vector<LookChoice> kept;
    for (const auto& entry : listed) {
        // A search from position 0 can match only at the start, so this is a prefix test.
        if (entry.id.rfind(prefix, 0) != 0) continue;
        if (!looks::isValidLookID(entry.id)) continue;
        // Comes after the checks above, so a rejected entry doesn't use up its identifier.
        if (!seen.insert(entry.id).second) continue;
        std::string name = looks::sanitizeName(entry.name);
        // A name with nothing left after sanitizing is replaced by the identifier, so the row
        // still has a title.
        kept.push_back({entry.id, name.empty() ? entry.id : std::move(name), kind});
    }
    return kept;
}

}  // namespace

looks::LookChoiceList buildLookChoiceList(const std::vector<LookChoice>& builtIn, const std::vector<LookChoice>& mine,
                                          const looks::LookSettings& look) {
    looks::LookChoiceList list;
    std::set<std::string> seen;
    list.builtIn = keep(builtIn, "builtin.", LookChoice::Kind::builtIn, seen);
    list.mine = keep(mine, "user.", LookChoice::Kind::mine, seen);
    const looks::LookSettings clean = look.sanitize();
    // An empty identifier means no look, which can't be missing. A look that was listed but
    // rejected by keep() does count as missing.
    if (!clean.id.empty() && seen.count(clean.id) == 0) {
        list.missing = LookChoice{clean.id, clean.name.empty() ? clean.id : clean.name, LookChoice::Kind::missing};
    }
    return list;
}

looks::LookChoiceList buildLookChoiceList(looks::LookCatalog& catalog, const looks::LookSettings& look) {
    return buildLookChoiceList(catalog.listBuiltIn(), catalog.listMine(), look);
}

QString shownLookName(const LookChoice& choice) {
    if (choice.kind != LookChoice::Kind::builtIn) return QString::fromStdString(choice.name);
    // The catalogue's name is itself the translation key.
    return QCoreApplication::translate("zr::desktop", choice.name.c_str());
}

}  // namespace zr::ui::toolcolumn
