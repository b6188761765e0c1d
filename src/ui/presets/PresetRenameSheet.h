#pragma once
// The sheet that gives a user preset a new name. A name another user preset has cannot be
// confirmed; the preset's own name in another letter case can. The settings window shows it
// too, for a preset it chooses.
#include <QDialog>

#include <string>

#include "settings/DavurodPreset.h"

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::presets {

class PresetNameForm;

class PresetRenameSheet : public QDialog {
    Q_OBJECT
public:
    PresetRenameSheet(workspace::WorkspaceModel& model, settings::DavurodPreset preset, QWidget* parent = nullptr);

    PresetNameForm* form() const { return form_; }
    const settings::DavurodPreset& preset() const { return preset_; }

    // The confirm button's steps.
    void rename();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string cleanedName() const;
    bool conflicts(const std::string& name) const;
    void refresh();

    workspace::WorkspaceModel& model_;
    settings::DavurodPreset preset_;
    PresetNameForm* form_;
};

}  // namespace zr::ui::presets
