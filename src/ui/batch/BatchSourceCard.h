#pragma once
// Where each photograph's settings come from: its own, automatic for all, or one preset for all
// with the preset picker under that row. While a run exists the rows show the run's frozen
// source, which may differ from the options when the run's preset was deleted.
#include <string>

#include "ui/design/ZRCard.h"

class QComboBox;

namespace zr::batch {
class BatchController;
}
namespace zr::workspace {
class WorkspaceModel;
}
namespace zr::ui::presets {
class ZRChoiceRow;
}

namespace zr::ui::batch {

class BatchSourceCard : public design::ZRCard {
    Q_OBJECT
public:
    static constexpr const char* naturalPresetID = "natural";

    BatchSourceCard(workspace::WorkspaceModel& workspace, zr::batch::BatchController& batch, QWidget* parent = nullptr);

    presets::ZRChoiceRow* perPhotoRow() const { return perPhoto_; }
    presets::ZRChoiceRow* automaticRow() const { return automatic_; }
    presets::ZRChoiceRow* presetRow() const { return preset_; }
    QComboBox* presetPicker() const { return picker_; }
    // The preset identifier of each picker entry, in order; empty for a divider.
    std::vector<std::string> pickerIDs() const;

private:
    void refresh();
    void rebuildPicker();
    void choosePresetSource();

    workspace::WorkspaceModel& workspace_;
    zr::batch::BatchController& batch_;
    presets::ZRChoiceRow* perPhoto_;
    presets::ZRChoiceRow* automatic_;
    presets::ZRChoiceRow* preset_;
    QComboBox* picker_;
};

}  // namespace zr::ui::batch
