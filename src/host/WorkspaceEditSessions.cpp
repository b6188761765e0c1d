/*
 * Passes the edit-session centre's requests on to the workspace model. Each call first checks the
 * weak pointer and does nothing, or returns an empty list, once the model is gone. Opening a
 * photograph takes a detour: its header is examined on the header lane, and the model is called
 * with the answer afterwards.
 */
#include "host/WorkspaceEditSessions.h"

#include "engine/export/InPlaceSaving.h"
#include "session/StandardizedPath.h"

namespace zr::host {

WorkspaceEditSessions::WorkspaceEditSessions(workspace::WorkspaceModel& model)
    : model_(&model),
      headerQueue_("net.zorvika.davurod.edit-sessions.headers", work::WorkQueue::Priority::userInitiated),
      headerLane_(headerQueue_) {}

void WorkspaceEditSessions::showEditor() {
    if (model_) model_->setMode(workspace::WorkspaceMode::editor);
}

void WorkspaceEditSessions::selectListedPhoto(const std::string& standardizedFile) {
    if (!model_) return;
    for (const workspace::PhotoItem& photo : model_->photos()) {
        // Standardising the listed path lets different spellings of one file match. The first
        // match wins, and an unlisted file leaves the selection alone.
        if (session::standardizedPath(photo.url) != standardizedFile) continue;
        model_->selectPhoto(photo.id, false);
        return;
    }
}

void WorkspaceEditSessions::openWithPreset(const std::filesystem::path& file,
                                           const std::optional<settings::DavurodPreset>& preset, bool automatic) {
    if (!model_) return;
    desktop::runThenDeliver(
        headerLane_, {}, model_.data(), [file] { return engine::inPlaceFormat(file).has_value(); },
        [model = model_, file, preset, automatic](std::future<bool> inPlace) {
            bool writable = false;
            try {
                writable = inPlace.get();
            } catch (const std::exception&) {
                // Unread: opened as added, never written back in place.
            }
            // Checked again because the model may have gone while the header was being read; the
            // closure holds the weak pointer, not this object.
            if (model) model->openWithPreset(file, preset, automatic, writable);
        });
}

std::vector<settings::DavurodPreset> WorkspaceEditSessions::userPresets() const {
    if (!model_) return {};
    return model_->userPresets();
}

void WorkspaceEditSessions::watchOpenFailures(OpenFailureHandler failed) {
    if (!model_) return;
    workspace::WorkspaceModel* model = model_;
    // The model is both sender and context, so the connection ends with it and the raw pointer in
    // the handler cannot dangle.
    QObject::connect(model, &workspace::WorkspaceModel::openFailureChanged, model, [model, failed] {
        const std::optional<workspace::OpenFailure>& failure = model->openFailure();
        // The signal also fires with no failure set, which is nothing to report.
        if (!failure) return;
        for (const workspace::PhotoItem& photo : model->photos())
            if (photo.id == failure->photo) return failed(photo.url, failure->reason);
    });
}

void WorkspaceEditSessions::postNotice(const std::string& text) {
    if (model_) model_->postNotice(text, workspace::Notice::Tone::info);
}

}  // namespace zr::host
