#pragma once
// What the inspector shows while the photo list is empty: the preset new photographs will open
// with (its chooser), how the program works in four steps, and the hot keys.
#include <QScrollArea>

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::design {
class ZRKeyHint;
}

namespace zr::ui::presets {
class NewPhotoPresetChooser;
}

namespace zr::ui::toolcolumn {

class ToolColumnWelcome : public QScrollArea {
    Q_OBJECT
public:
    explicit ToolColumnWelcome(workspace::WorkspaceModel& model, QWidget* parent = nullptr);

    presets::NewPhotoPresetChooser* chooser() const { return chooser_; }
    const std::vector<design::ZRKeyHint*>& keyHints() const { return hints_; }

private:
    presets::NewPhotoPresetChooser* chooser_;
    std::vector<design::ZRKeyHint*> hints_;
};

}  // namespace zr::ui::toolcolumn
