#include "host/WorkspaceEditSessions.h"

#include "session/StandardizedPath.h"

namespace zr::host {

void WorkspaceEditSessions::showEditor() {
    if (model_) model_->setMode(workspace::WorkspaceMode::editor);
}

void WorkspaceEditSessions::selectListedPhoto(const std::string& standardizedFile) {
    if (!model_) return;
    for (const workspace::PhotoItem& photo : model_->photos()) {
        if (session::standardizedPath(photo.url) != standardizedFile) continue;
        model_->selectPhoto(photo.id, false);
        return;
    }
}

void WorkspaceEditSessions::openWithPreset(const std::filesystem::path& file,
                                           const std::optional<settings::DavurodPreset>& preset, bool automatic) {
    if (model_) model_->openWithPreset(file, preset, automatic);
}

std::vector<settings::DavurodPreset> WorkspaceEditSessions::userPresets() const {
    if (!model_) return {};
    return model_->userPresets();
}

void WorkspaceEditSessions::postNotice(const std::string& text) {
    if (model_) model_->postNotice(text, workspace::Notice::Tone::info);
}

}  // namespace zr::host
