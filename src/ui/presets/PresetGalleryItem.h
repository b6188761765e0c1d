#pragma once
// One preset as a gallery row shows it.
#include <QString>

#include <optional>
#include <string>

namespace zr::ui::presets {

struct PresetGalleryItem {
    enum class Kind { automatic, builtIn, user };

    std::string id;  // "auto" for Auto
    QString name;
    QString detail;  // may be empty
    Kind kind = Kind::user;
    std::optional<QString> symbol;
    std::optional<QString> monogram;
    std::optional<QString> shortcut;  // a label only: no key is bound to it
    bool disabled = false;            // shown muted, cannot be chosen

    friend bool operator==(const PresetGalleryItem&, const PresetGalleryItem&) = default;
};

}  // namespace zr::ui::presets
