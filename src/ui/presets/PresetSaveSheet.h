#pragma once
// The sheet that saves the editor's settings as a new user preset, optionally as the preset new
// photographs open with. A name another user preset already has (compared cleaned and folded)
// is shown as a warning while typing; confirming it asks whether to replace that preset or keep
// both, and cancelling that question keeps the sheet with its text.
#include <QDialog>

#include <memory>
#include <optional>
#include <string>

#include "settings/DavurodPreset.h"
#include "ui/presets/QuestionPort.h"

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::ui::presets {

class PresetNameForm;

class PresetSaveSheet : public QDialog {
    Q_OBJECT
public:
    PresetSaveSheet(workspace::WorkspaceModel& model, bool forNewPhotos, const QString& name, QuestionPort& questions,
                    QWidget* parent = nullptr);
    ~PresetSaveSheet() override;

    PresetNameForm* form() const { return form_; }
    bool useForNewPhotos() const;
    // The preset the conflict question is about, while it is asked.
    const std::optional<settings::DavurodPreset>& conflict() const { return conflict_; }
    static Question conflictQuestion(const settings::DavurodPreset& existing);

    // The confirm button's steps.
    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string cleanedName() const;
    void refresh();
    void answer(std::optional<int> button);

    workspace::WorkspaceModel& model_;
    QuestionPort& questions_;
    PresetNameForm* form_;
    std::optional<settings::DavurodPreset> conflict_;
    std::unique_ptr<QuestionPort::Asked> asked_;
};

}  // namespace zr::ui::presets
