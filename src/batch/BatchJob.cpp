/*
 * Carries one photograph from source file to written result on the calling thread. The session
 * takes over the loaded image, the settings are settled against it, and the export uses them. The
 * engine must not be null, as its caches are cleared at the end.
 */
#include "batch/BatchJob.h"

#include "engine/DavurodEngine.h"
#include "engine/export/AppOutput.h"
#include "engine/loading/LoadedImage.h"
#include "looks/LookLibrary.h"
#include "session/AutoSettingsProvider.h"
#include "session/DavurodSession.h"

namespace zr::batch {

engine::ExportResult BatchJob::run(const std::shared_ptr<engine::DavurodEngine>& engine) const {
    looks::LookLibrary& looks = looks::LookLibrary::shared();
    engine::LoadedImage loaded = engine::LoadedImage::load(source);
    // Asked before the image is moved into the session, which leaves `loaded` unusable.
    const bool ownOutput = firstOpen && engine::isAppOutput(loaded.properties);
    session::DavurodSession session(std::move(loaded), engine, looks);

    settings::DavurodSettings chosen;
    if (ownOutput) {
        // A photograph this program already retouched is not retouched twice.
        chosen = settings::DavurodSettings::makeAllOff();
    } else {
        chosen = automatic
                     ? session.withRecovery("auto", [&] { return session::automaticSettingsOver(session, settings); })
                     : settings;
        // Applied last, so it also covers automatic settings.
        if (adoption) chosen = adoption->apply(chosen);
    }
    engine::ExportResult result = session.exportTo(chosen, destination, exportOptions);
    engine->clearCaches();
    return result;
}

}  // namespace zr::batch
