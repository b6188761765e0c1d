#pragma once
// A plain pop-up menu of the preset new photographs open with (the settings window's general
// tab): Auto, the user's presets, the built-in ones, separated. Choosing writes the id straight
// into the workspace, which stores only a changed id.
#include <string>

#include "ui/design/ZRComboBox.h"

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::presets {

class NewPhotoPresetPicker : public design::ZRComboBox {
    Q_OBJECT
public:
    explicit NewPhotoPresetPicker(workspace::WorkspaceModel& model, QWidget* parent = nullptr);

    // The id an item selects; empty for a separator.
    std::string idAt(int index) const;
    void rebuild();

protected:
    void changeEvent(QEvent* event) override;

private:
    void select();

    workspace::WorkspaceModel& model_;
};

}  // namespace zr::ui::presets
