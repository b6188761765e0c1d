// The small commands of the menus, the inspector and the preset gallery on the selected
// photograph: reveal it, copy and paste its settings, and ask for the sync, reset and preset
// sheets.
#include <QPointer>

#include "desktop/LocalizedText.h"
#include "engine/loading/LoadedImage.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

// The signal goes out on every call without comparing values, and an empty optional withdraws the
// request.
void WorkspaceModel::setSyncRequest(std::optional<SyncRequest> request) {
    syncRequest_ = std::move(request);
    emit syncRequestChanged();
}

void WorkspaceModel::revealSelectedPhoto() {
    const auto selected = selectedPhoto();
    if (!selected || !services_.fileManager) return;
    services_.fileManager->reveal({selected->url});
}

void WorkspaceModel::showAddPhotosPanel() {
    if (!services_.dialogs) return;
    desktop::OpenFilesRequest request;
    request.title = desktop::localizedText("Добавить фото");
    request.prompt = desktop::localizedText("Добавить");
    // The filter is built from the loader's own list of extensions, so the dialog and the loader
    // cannot drift apart.
    for (const std::string& extension : engine::LoadedImage::imageExtensions())
        request.extensions.push_back(QString::fromStdString(extension));
    request.allowsMany = true;
    request.allowsFolders = true;
    // QPointer reads null once the model is destroyed, so an answer that arrives after that is
    // dropped. An empty choice adds nothing.
    services_.dialogs->chooseFilesToOpen(
        request, [self = QPointer<WorkspaceModel>(this)](std::vector<std::filesystem::path> chosen) {
            if (!self || chosen.empty()) return;
            self->addPhotos(std::move(chosen), PhotoItem::Origin::added, true);
        });
}

void WorkspaceModel::copySettings() {
    const auto selected = selectedPhoto();
    // Either an open session or settings already stored with the photograph is enough; in both
    // cases the values are read from the editor.
    if (!selected || !(session_ || selected->settings)) return;
    // Brush marks and face overrides belong to one photograph and are never copied.
    copiedSettings_ = settings::withoutPhotoMarks(editor_.settings());
    copiedPresetID_ = editor_.presetID();
    emit copiedSettingsChanged();
    postNotice(desktop::localizedText("Настройки скопированы · Ctrl+Shift+V вставит их на другое фото").toStdString(),
               Notice::Tone::info);
}

void WorkspaceModel::pasteSettings() {
    if (!copiedSettings_ || !selectedID_) return;
    settings::DavurodSettings pasted = *copiedSettings_;
    // The copy was stripped of marks, so this photograph's own spots and faces are put back before
    // applying; without that, a paste would wipe them.
    pasted.heal.spots = editor_.settings().heal.spots;
    pasted.faces = editor_.settings().faces;
    editor_.apply(pasted, copiedPresetID_);
    postNotice(desktop::localizedText("Настройки вставлены").toStdString(), Notice::Tone::success);
}

void WorkspaceModel::requestSync() {
    const auto selected = selectedPhoto();
    if (!canApplyToOthers() || !selected) return;
    SyncRequest request;
    request.sourceName = selected->url.filename().string();
    for (const PhotoItem& photo : photos_) {
        if (photo.id == selected->id) continue;
        ++request.others;
        // The same test as syncSettings uses for its untouched scope, so keep the two in step.
        // With four other photographs, two never edited, one synced earlier and one edited by
        // hand, others is 4 and untouched is 3.
        if (!photo.isEdited || syncedPhotos_.contains(photo.id)) ++request.untouched;
    }
    setSyncRequest(std::move(request));
}

void WorkspaceModel::requestResetAll() {
    // Only the values are compared: settings equal to the defaults raise no question, whichever
    // preset the editor names.
    if (!selectedID_ || editor_.settings() == settings::DavurodSettings::defaults()) return;
    setConfirmation(Confirmation::of(Confirmation::Kind::resetAll));
}

void WorkspaceModel::requestSavePreset(bool forNewPhotos) {
    // A sheet already set stays as it is; a second request does not replace it.
    if (presetSheet_) return;
    PresetSheet sheet;
    sheet.kind = PresetSheet::Kind::save;
    sheet.forNewPhotos = forNewPhotos;
    setPresetSheet(std::move(sheet));
}

}  // namespace zr::workspace
