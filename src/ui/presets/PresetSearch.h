#pragma once
// The gallery's search: the query without leading and trailing horizontal white space (line
// breaks stay), matched by containment, case-, diacritic- and width-insensitively ("ё" finds
// "е"), without a locale.
#include <QString>

#include <string>

namespace zr::ui::presets {

// Spaces, tabs and the other Unicode space characters trimmed at both ends; nothing else.
QString trimmedHorizontally(const QString& query);

// The form texts are compared in.
std::string foldedForSearch(const QString& text);

}  // namespace zr::ui::presets
