#pragma once
// One row of a tool's fine controls: what kind of control it is, its texts and the field of the
// settings it edits. The rows of every tool form one table (fineControls), which the card's
// panel turns into widgets.
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "settings/DavurodSettings.h"
#include "ui/design/ZRTrack.h"

namespace zr::ui::toolcolumn {

struct FineControl {
    enum class Kind { slider, range, toggle, area, section };
    using NumberField = double& (*)(settings::DavurodSettings&);
    using FlagField = bool& (*)(settings::DavurodSettings&);

    Kind kind = Kind::slider;
    QString title;
    QString help;
    // slider: the value; range: the lower end.
    NumberField number = nullptr;
    // range: the upper end.
    NumberField upper = nullptr;
    // toggle and area.
    FlagField flag = nullptr;
    double lo = 0;
    double hi = 1;
    bool bipolar = false;
    design::ZRTrack track = design::ZRTrack::accent;
    std::optional<std::pair<QString, QString>> captions;
    // range: the step labels and the label of the whole range.
    QStringList labels;
    QString everything;
    // section: what stands under its title.
    std::vector<FineControl> children;

    // The field's value in the default settings (slider: the value, range: the lower end).
    double defaultValue() const;
    double defaultUpper() const;
};

// The fine controls of a tool, top to bottom, with their texts in the interface language.
std::vector<FineControl> fineControls(settings::DavurodTool tool);

}  // namespace zr::ui::toolcolumn
