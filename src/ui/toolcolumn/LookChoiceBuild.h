#pragma once
// The look list as the panel shows it: valid built-in and own looks from the catalogue, each
// identifier once under its first occurrence, and the photograph's look as a missing entry when
// neither list holds it.
#include <QString>
#include <vector>

#include "looks/LookChoice.h"

namespace zr::ui::toolcolumn {

looks::LookChoiceList buildLookChoiceList(const std::vector<looks::LookChoice>& builtIn,
                                          const std::vector<looks::LookChoice>& mine, const looks::LookSettings& look);
looks::LookChoiceList buildLookChoiceList(looks::LookCatalog& catalog, const looks::LookSettings& look);

// A row's title: the built-in looks' names in the interface language, the user's as written.
// The stored look keeps the name the catalogue gave it.
QString shownLookName(const looks::LookChoice& choice);

}  // namespace zr::ui::toolcolumn
