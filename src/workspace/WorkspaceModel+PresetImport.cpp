// Preset files opened, chosen in the import panel or dropped: stored by the preset store off the
// main thread, then told in one notice.
#include <QPointer>

#include <cctype>

#include "desktop/Lane.h"
#include "desktop/LocalizedText.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

// Takes preset files from a drop, an open request or the import panel into the preset store and
// tells the user how it went. importPresets keeps the files whose extension matches, without
// regard to ASCII case, and hands them to the store on the probe lane. Back on the model,
// reportPresetImport reloads the list and posts at most one notice. The panel feeds its chosen
// files into the same importPresets, so both ways in share one filter and one report.
bool WorkspaceModel::isPresetFile(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    if (extension.empty()) return false;
    extension.erase(0, 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == presetFileExtension;
}

// Returns nothing when no file passes isPresetFile, so the caller can tell "not presets" from a
// started import; a mixed list goes on with its presets and drops the rest silently.
std::optional<desktop::TaskHandle> WorkspaceModel::importPresets(const std::vector<std::filesystem::path>& files) {
    std::vector<std::filesystem::path> presets;
    for (const auto& file : files)
        if (isPresetFile(file)) presets.push_back(file);
    if (presets.empty()) return std::nullopt;
    desktop::TaskHandle task;
    desktop::runThenDeliver(
        *services_.probeLane, {}, this,
        [store = services_.presets, presets = std::move(presets)] { return store->importFiles(presets); },
        [self = QPointer<WorkspaceModel>(this), task](std::future<settings::PresetImportResult> outcome) mutable {
            // The presets are stored whether or not the workspace still exists.
            if (self) self->reportPresetImport(outcome.get());
            // Reached with the workspace gone too, since only the report depends on `self`.
            task.finish();
        });
    return task;
}

void WorkspaceModel::showImportPresetsPanel() {
    if (!services_.dialogs) return;
    desktop::OpenFilesRequest request;
    request.title = desktop::localizedText("Импорт пресетов");
    request.extensions = {QString::fromLatin1(presetFileExtension)};
    request.allowsMany = true;
    request.allowsFolders = false;
    request.prompt = desktop::localizedText("Импортировать");
    services_.dialogs->chooseFilesToOpen(
        request, [self = QPointer<WorkspaceModel>(this)](std::vector<std::filesystem::path> files) {
            if (self) self->importPresets(files);
        });
}

void WorkspaceModel::reportPresetImport(const settings::PresetImportResult& result) {
    std::vector<settings::DavurodPreset> users;
    {
        // The store's lock covers the reading alone; it is released before setUserPresets runs the
        // model's own updates.
        std::lock_guard guard(services_.presets->lock());
        users = services_.presets->loadAll();
    }
    setUserPresets(std::move(users));
    const std::size_t imported = result.imported.size();
    const std::size_t existing = result.existing.size();
    const std::size_t failed = result.failed.size();
    const auto count = [](std::size_t n) { return desktop::TextArgument(static_cast<long long>(n)); };
    // The counts are tested in order and the first match speaks. Presets already present are
    // mentioned only when nothing was imported and nothing failed: 1 imported with 3 existing
    // names the one added, 0 imported with 1 failed and 3 existing names the failure. Three zeros
    // post nothing.
    if (imported == 1 && failed == 0) {
        postNotice(desktop::localizedText("Пресет «%@» добавлен в «Мои пресеты»",
                                          {QString::fromStdString(result.imported.front().name)})
                       .toStdString(),
                   Notice::Tone::success);
    } else if (imported >= 1 && failed >= 1) {
        postNotice(desktop::localizedText("Добавлено пресетов: %lld. Не удалось прочитать: %lld",
                                          {count(imported), count(failed)})
                       .toStdString(),
                   Notice::Tone::warning);
    } else if (imported >= 2) {
        postNotice(desktop::localizedText("Добавлено пресетов: %lld", {count(imported)}).toStdString(),
                   Notice::Tone::success);
    } else if (failed == 1) {
        postNotice(
            desktop::localizedText("Не удалось прочитать пресет «%@»", {QString::fromStdString(result.failed.front())})
                .toStdString(),
            Notice::Tone::warning);
    } else if (failed >= 2) {
        postNotice(desktop::localizedText("Не удалось прочитать пресеты: %lld", {count(failed)}).toStdString(),
                   Notice::Tone::warning);
    } else if (existing == 1) {
        postNotice(
            desktop::localizedText("Пресет «%@» уже добавлен", {QString::fromStdString(result.existing.front().name)})
                .toStdString(),
            Notice::Tone::info);
    } else if (existing >= 2) {
        postNotice(desktop::localizedText("Эти пресеты уже добавлены").toStdString(), Notice::Tone::info);
    }
}

}  // namespace zr::workspace
