#pragma once
// The workspace model on fakes with its file dialogs and file manager, photographs with settings
// of their own, and a count of the photo list's assignments.
#include <QObject>

#include <filesystem>
#include <string>
#include <vector>

#include "support/WorkspaceModelFixture.h"
#include "support/FakeDesktop.h"

namespace zr::workspace::test {

class PresetsFixture : public WorkspaceModelFixture {
protected:
    zr::test::FakeFileDialogs dialogs;
    zr::test::FakeFileManager fileManager;
    int listAssignments = 0;

    void makeWithPorts() {
        WorkspaceServices s = services();
        s.dialogs = &dialogs;
        s.fileManager = &fileManager;
        make(std::move(s));
        QObject::connect(model.get(), &WorkspaceModel::photosChanged, [this] { ++listAssignments; });
    }

    // Settings that differ from the defaults by `amount`, with one heal spot and one face
    // override placed by `mark`.
    static settings::DavurodSettings tuned(double amount, double mark = 0.5) {
        settings::DavurodSettings s = settings::DavurodSettings::defaults();
        s.heal.amount = amount;
        s.master = amount;
        s.heal.spots = {{mark, mark, 0.01, false, std::nullopt}};
        settings::FaceOverride face;
        face.x = mark;
        face.y = mark;
        face.width = 0.1;
        face.height = 0.1;
        s.faces = {face};
        return s;
    }

    // Replaces the stored state of the photo at `index`.
    void setPhoto(std::size_t index, std::optional<settings::DavurodSettings> settings,
                  std::optional<std::string> presetID, bool edited) {
        auto photos = model->photos();
        photos.at(index).settings = std::move(settings);
        photos.at(index).presetID = std::move(presetID);
        photos.at(index).isEdited = edited;
        model->setPhotos(std::move(photos));
    }

    const PhotoItem& photo(std::size_t index) const { return model->photos().at(index); }

    std::string noticeText() const { return model->notice() ? model->notice()->text : std::string(); }

    settings::DavurodPreset userPreset(const std::string& name, double amount = 0.3) {
        const auto created = presets.create(settings::withoutPhotoMarks(tuned(amount)), name);
        model->reloadUserPresets();
        // As listed: the stored date carries whole seconds only.
        return *settings::DavurodPreset::findByID(created.id, model->userPresets());
    }
};

}  // namespace zr::workspace::test
