#pragma once
// One short line for a set of retouch settings: which groups of tools are on and, when the
// overall strength is not the normal one, how strong. Shown as a user preset's second line when
// it has no note; the settings window uses it as well.
#include <QString>

#include "settings/DavurodSettings.h"

namespace zr::ui::presets {

// "Кожа, глаза, зубы", "Кожа · сила 150 %", "Все инструменты выключены"; the strength follows the
// percent format of the interface language.
QString summaryText(const settings::DavurodSettings& settings);

// A fraction as whole per cent in the interface language's own percent format ("150 %" with a
// no-break space in Russian, "150%" in English).
QString localePercentText(double fraction);

}  // namespace zr::ui::presets
