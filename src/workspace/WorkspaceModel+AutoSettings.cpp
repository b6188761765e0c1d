// Automatic settings for the open photograph on demand (the "auto" preset, the menu command):
// computed on the interactive lane, applied as one undo step that keeps the user's master, mix,
// look, brush marks and face overrides.
#include <future>

#include "desktop/LocalizedText.h"
#include "workspace/SessionBackend.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

namespace {
constexpr const char* automaticRunPresetID = "auto";
constexpr const char* automaticRunDoneText = QT_TRANSLATE_NOOP("zr::desktop", "Настройки подобраны под это фото");
}  // namespace

void WorkspaceModel::runAutoSettings() {
    if (!session_ || !session_->session || !backend_ || !services_.interactiveLane || isAutoRunning_) return;
    setIsAutoRunning(true);
    const std::int64_t autoGeneration = ++autoGeneration_;
    const std::int64_t openGeneration = openGeneration_;
    const std::optional<QUuid> photo = selectedID_;
    autoTask_ = desktop::TaskHandle();
    desktop::runThenDeliver(
        *services_.interactiveLane, autoTask_->stopToken(), this,
        [backend = backend_, session = session_->session] { return backend->autoSettings(session); },
        [this, autoGeneration, openGeneration, photo,
         task = *autoTask_](std::future<settings::DavurodSettings> outcome) mutable {
            task.finish();
            // A newer run or a closed session owns the flag otherwise.
            if (autoGeneration_ == autoGeneration) setIsAutoRunning(false);
            if (openGeneration_ != openGeneration) return;
            settings::DavurodSettings automatic;
            try {
                automatic = outcome.get();
            } catch (...) {
                reportDavurodFailure(std::current_exception(), photo);
                return;
            }
            const settings::DavurodSettings& current = editor_.settings();
            automatic.master = current.master;
            automatic.mix = current.mix;
            automatic.look = current.look;
            automatic.heal.spots = current.heal.spots;
            automatic.faces = current.faces;
            editor_.apply(automatic, std::string(automaticRunPresetID));
            postNotice(desktop::localizedText(automaticRunDoneText).toStdString(), Notice::Tone::success);
        });
}

}  // namespace zr::workspace
