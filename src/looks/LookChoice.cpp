/*
 * Turns a chooser entry into a look setting and lists the entries from the library's built-in and
 * user looks.
 */
#include "looks/LookChoice.h"

#include "looks/BuiltInLook.h"
#include "looks/LookLibrary.h"
#include "settings/look/NameSanitizer.h"

namespace zr::looks {

LookSettings applyChoice(const LookChoice& choice, const LookSettings& current, const LookSettings& remembered) {
    if (choice.kind == LookChoice::Kind::none || !isValidLookID(choice.id)) return LookSettings::defaults();
    // An empty id means no look is set, so the strengths come from the remembered settings; id and
    // name are then replaced, and sanitize runs last to cover them too.
    LookSettings chosen = current.id.empty() ? remembered : current;
    chosen.id = choice.id;
    chosen.name = choice.name;
    return chosen.sanitize();
}

std::vector<LookChoice> LibraryLookCatalog::listBuiltIn() {
    std::vector<LookChoice> choices;
    for (const auto& look : BuiltInLook::available(library_.resources()))
        choices.push_back({look.id(), BuiltInLook::displayName(look), LookChoice::Kind::builtIn});
    return choices;
}

std::vector<LookChoice> LibraryLookCatalog::listMine() {
    std::vector<LookChoice> choices;
    for (const auto& look : library_.userLooks()) choices.push_back({look.id, look.name, LookChoice::Kind::mine});
    return choices;
}

}  // namespace zr::looks
