// Saving the open photograph: where it goes, the export on the interactive lane, and what
// everybody is told afterwards.
#include <QPointer>

#include <algorithm>
#include <exception>

#include "desktop/Lane.h"
#include "desktop/LocalizedText.h"
#include "engine/export/ExportFormat.h"
#include "engine/export/InPlaceSaving.h"
#include "session/DavurodSession.h"
#include "session/StandardizedPath.h"
#include "workspace/ErrorTexts.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

namespace {

// Writes the selected photograph out and reports the result. saveSelectedPhoto picks the
// destination and options, or leaves the choice to the export panel; each way ends in save, which
// copies the settings and runs the export on the interactive lane. The outcome, a result or an
// exception, comes back in a future to finishSave, which updates the photograph, the host session
// and the listeners. Only the open and selected photograph can be saved, and isSaving spans the
// time between save and finishSave.
std::string extensionWithoutDot(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    return extension;
}

}  // namespace

// The openSource hook, when set, answers in place of the session. Null means that there is no
// source to read; the pointer is borrowed, so callers use it at once and do not keep it.
const engine::LoadedImage* WorkspaceModel::openSourceImage() const {
    if (!session_) return nullptr;
    if (services_.openSource) return services_.openSource(*session_);
    return session_->session ? &session_->session->source() : nullptr;
}

// Three ways, tried in order: the output a host asked for, the photograph's own file when it is
// edited in place and its format can be written back, and otherwise the export panel.
void WorkspaceModel::saveSelectedPhoto() {
    const auto photo = selectedPhoto();
    if (!photo) return;
    if (const auto output = hostSessions_.outputFor(session::standardizedPath(photo->url))) {
        engine::ExportOptions options;
        // An extension that names no format the host gets as TIFF.
        options.format =
            engine::formatFromFileExtension(extensionWithoutDot(*output)).value_or(engine::ExportFormat::tiff);
        options.bitDepth = engine::ExportBitDepth::automatic;
        options.jpegQuality = hostOutputQuality;
        options.colorSpace = engine::ExportColorSpace::original;
        options.keepMetadata = true;
        // The host named the output: a link found there is replaced, never written through.
        save(*photo, *output, options, session::DavurodSession::DestinationLinks::replace);
        return;
    }
    const engine::LoadedImage* source = openSourceImage();
    const auto inPlace = photo->origin == PhotoItem::Origin::editInPlace && source
                             ? engine::inPlaceFormatForImage(*source)
                             : std::nullopt;
    if (!inPlace) {
        showExportPanel();
        return;
    }
    engine::ExportOptions options;
    options.format = *inPlace;
    options.bitDepth = engine::ExportBitDepth::automatic;
    // A lower quality set for exports is raised to the floor, since this save overwrites the
    // photograph's own file; a higher one is kept.
    options.jpegQuality = std::max(exportOptions_.jpegQuality, inPlaceLeastQuality);
    options.colorSpace = engine::ExportColorSpace::original;
    options.keepMetadata = true;
    save(*photo, photo->url, options);
}

void WorkspaceModel::showExportPanel() {
    const auto photo = selectedPhoto();
    const engine::LoadedImage* source = openSourceImage();
    if (!photo || !source || !services_.dialogs) return;
    // Resolved against the open source to learn the real extension, which both the suggested name
    // and the panel's filter use.
    const engine::ResolvedExport resolved = engine::resolve(exportOptions_, *source);
    desktop::SaveFileRequest request;
    request.title = desktop::localizedText("Экспорт фото");
    request.suggestedFolder = photo->url.parent_path();
    request.suggestedName = QString::fromStdString(photo->url.stem().string() + " Zorvika." + resolved.fileExtension);
    request.extensions = {QString::fromStdString(resolved.fileExtension)};
    request.prompt = desktop::localizedText("Сохранить");
    services_.dialogs->chooseSaveLocation(
        request, [self = QPointer<WorkspaceModel>(this), id = photo->id](std::optional<std::filesystem::path> chosen) {
            if (!self || !chosen) return;
            // The list may have changed while the panel was open, so the photograph is found again
            // by id instead of by a kept reference or index. If it is gone, nothing is saved; if
            // it is no longer selected, save refuses it.
            const auto index = self->indexOf(id);
            if (!index) return;
            self->save(self->photos_[*index], *chosen, self->exportOptions_);
        });
}

void WorkspaceModel::save(const PhotoItem& photo, const std::filesystem::path& destination,
                          const engine::ExportOptions& options, session::DavurodSession::DestinationLinks links) {
    // The settings come from the editor, which holds those of the selected photograph; saving any
    // other would write it with the wrong edits.
    if (!session_ || selectedID_ != photo.id || !services_.interactiveLane) return;
    setIsSaving(true);
    // Captured now: edits made while the export runs do not reach the file.
    auto body = [exportPhoto = services_.exportPhoto, session = session_->session, settings = editor_.settings(),
                 destination, options, links]() -> engine::ExportResult {
        if (exportPhoto) return exportPhoto(session, settings, destination, options);
        // Thrown on the lane, this travels through the future and surfaces in finishSave as a
        // notice.
        if (!session) throw std::logic_error("no session to export");
        return session->exportTo(settings, destination, options, {}, links);
    };
    desktop::runThenDeliver(*services_.interactiveLane, {}, this, std::move(body),
                            [self = QPointer<WorkspaceModel>(this), id = photo.id, photoFile = photo.url,
                             destination](std::future<engine::ExportResult> outcome) {
                                if (self) self->finishSave(id, photoFile, destination, std::move(outcome));
                            });
}

void WorkspaceModel::finishSave(const QUuid& photo, const std::filesystem::path& photoFile,
                                const std::filesystem::path& destination, std::future<engine::ExportResult> outcome) {
    // Cleared before the outcome is read, so a failed export ends the saving state too.
    setIsSaving(false);
    engine::ExportResult result;
    try {
        // Rethrows whatever std::exception the export ended with.
        result = outcome.get();
    } catch (const std::exception& error) {
        // The file, the photograph's status and its flags stay as they were.
        postNotice(localizedErrorMessage(error), Notice::Tone::warning);
        return;
    }
    // The photograph is marked as written before the host and the listeners hear of it, so they
    // find its state up to date.
    markPhotoWritten(photo, destination, result.written);
    hostSessions_.photoSaved(photoFile, destination);
    events_.photoSaved.send(WorkspaceEvents::Saved{photo, destination, result});
    const QString name = QString::fromStdString(destination.filename().string());
    // Warnings do not make the save a failure: the file was written and every step above has run,
    // only the notice changes.
    if (!result.warnings.empty()) {
        postNotice(desktop::localizedText("Сохранено без метаданных: %@", {name}).toStdString(),
                   Notice::Tone::warning);
    } else {
        postNotice(desktop::localizedText("Сохранено: %@", {name}).toStdString(), Notice::Tone::success);
    }
    // Called last and only after a successful save; the failure path has returned by then.
    if (onSaved_) onSaved_();
}

}  // namespace zr::workspace
