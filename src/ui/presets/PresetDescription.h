#pragma once
// How every preset view shows a preset: the symbol of Auto and the built-in presets, the
// letter that stands for a user preset, and the second line under its name. The settings
// window uses them too.
#include <QString>

#include <optional>
#include <string_view>

#include "settings/DavurodPreset.h"

namespace zr::ui::presets {

// The symbol of "auto" or of a built-in preset, ids matched exactly; any other built-in id gets
// "slider.horizontal.3", a user preset none.
std::optional<QString> presetSymbol(const settings::DavurodPreset& preset);
// The symbol of an id alone, for Auto, which is no stored preset.
std::optional<QString> presetSymbol(std::string_view id, bool isBuiltIn);

// The first letter or number of a user preset's name, upper-cased (possibly more than one
// character); none for built-in presets and names without letters and numbers.
std::optional<QString> presetMonogram(const settings::DavurodPreset& preset);
std::optional<QString> monogramOf(const QString& name);

// A built-in preset's description (empty when it has none); a user preset's note when it is not
// empty, else the summary of its settings.
QString presetDetail(const settings::DavurodPreset& preset);

// The description of a built-in preset or of "auto" in the interface language; none for others.
std::optional<QString> builtInDescription(std::string_view id);

// A built-in preset's name in the interface language; a user preset's name as stored.
QString presetDisplayName(const settings::DavurodPreset& preset);

}  // namespace zr::ui::presets
