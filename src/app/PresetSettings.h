#pragma once
// The settings' preset page: the preset for new photos, and the user's presets with their
// actions (rename in the gallery's sheet, duplicate, use for new photos, export, delete after a
// question), import and the presets folder. The workspace does every operation.
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "settings/DavurodPreset.h"
#include "ui/presets/PresetRenameSheet.h"
#include "ui/presets/QuestionPort.h"

class QScrollArea;
class QLabel;

namespace zr::workspace {
class WorkspaceModel;
}
namespace zr::ui::design {
class ZRButton;
}
namespace zr::app {

namespace detail {
class PresetSettingsRow;
}

class PresetSettings : public QWidget {
    Q_OBJECT
public:
    PresetSettings(workspace::WorkspaceModel& workspace, ui::presets::QuestionPort& questions,
                   QWidget* parent = nullptr);
    ~PresetSettings() override;

    // The list (null while there are no user presets) and its rows; the empty note otherwise.
    QScrollArea* list() const { return list_; }
    std::vector<detail::PresetSettingsRow*> rows() const;
    QWidget* emptyNote() const { return empty_; }
    ui::design::ZRButton* importButton() const { return import_; }
    ui::design::ZRButton* revealButton() const { return reveal_; }
    ui::presets::PresetRenameSheet* renameSheet() const { return renaming_; }

private:
    void rebuild();
    void rename(const settings::DavurodPreset& preset);
    void askDelete(const settings::DavurodPreset& preset);

    workspace::WorkspaceModel& workspace_;
    ui::presets::QuestionPort& questions_;
    QWidget* listPlace_;
    QScrollArea* list_ = nullptr;
    QWidget* empty_ = nullptr;
    ui::design::ZRButton* import_;
    ui::design::ZRButton* reveal_;
    QPointer<ui::presets::PresetRenameSheet> renaming_;
    std::unique_ptr<ui::presets::QuestionPort::Asked> deleting_;
};

}  // namespace zr::app
