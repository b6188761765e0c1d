#pragma once
// One row of a tool's fine controls: what kind of control it is, its texts and the field of the
// settings it edits, bound by member pointer so the range and default come from the settings.
// The rows live in the tool table (ToolTable.h); the card's panel turns them into widgets.
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "settings/DavurodSettings.h"
#include "settings/SettingsFields.h"
#include "ui/design/ZRTrack.h"

namespace zr::ui::toolcolumn {

// A number of the settings: how to read and write it, its range and its default.
struct NumberField {
    std::function<double(const settings::DavurodSettings&)> read;
    std::function<void(settings::DavurodSettings&, double)> write;
    settings::FieldRange range;
    double defaultValue = 0;
};

// A flag of the settings.
struct FlagField {
    std::function<bool(const settings::DavurodSettings&)> read;
    std::function<void(settings::DavurodSettings&, bool)> write;
};

// The fields of one tool record: record(&HealSettings::texture) binds that field.
template <class R>
struct RecordFields {
    R settings::DavurodSettings::*record;

    NumberField operator()(double R::*member) const {
        const auto of = record;
        return {[of, member](const settings::DavurodSettings& s) { return (s.*of).*member; },
                [of, member](settings::DavurodSettings& s, double value) { (s.*of).*member = value; },
                settings::fieldRange(member), (settings::DavurodSettings::defaults().*of).*member};
    }
    FlagField operator()(bool R::*member) const {
        const auto of = record;
        return {[of, member](const settings::DavurodSettings& s) { return (s.*of).*member; },
                [of, member](settings::DavurodSettings& s, bool value) { (s.*of).*member = value; }};
    }
};

struct FineControl {
    enum class Kind { slider, range, toggle, area, section };

    Kind kind = Kind::slider;
    // Untranslated texts; text() gives them in the interface language.
    const char* title = "";
    const char* help = "";
    // slider: the value; range: the lower end.
    NumberField number;
    // range: the upper end.
    NumberField upper;
    // toggle and area.
    FlagField flag;
    design::ZRTrack track = design::ZRTrack::accent;
    std::optional<std::pair<const char*, const char*>> captions;
    // range: the step labels and the label of the whole range.
    std::vector<const char*> labels;
    const char* everything = "";
    // section: what stands under its title.
    std::vector<FineControl> children;

    // A field that reaches below zero is shown two-sided around its middle.
    bool bipolar() const { return number.range.low < 0; }

    static QString text(const char* source);

    static FineControl slider(const char* title, NumberField field, const char* help,
                              design::ZRTrack track = design::ZRTrack::accent,
                              std::optional<std::pair<const char*, const char*>> captions = std::nullopt);
    static FineControl range(const char* title, NumberField lower, NumberField upper, const char* help,
                             std::vector<const char*> labels, const char* everything);
    static FineControl toggle(const char* title, FlagField field, const char* help);
    // Face only, or all the visible skin.
    static FineControl area(FlagField field);
    static FineControl section(const char* title, std::vector<FineControl> children);
};

}  // namespace zr::ui::toolcolumn
