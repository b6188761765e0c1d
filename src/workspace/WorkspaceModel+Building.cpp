// The open photograph's corrections: one build at a time on the interactive lane, every request
// made during a build folded into one further build with the settings of that moment.
#include <future>

#include "session/DavurodSession.h"
#include "workspace/SessionBackend.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

void WorkspaceModel::startBuild() {
    if (!session_ || !session_->session || !backend_) {
        setBuildPending(false);
        return;
    }
    setBuildPending(false);
    setBuildRunning(true);
    editor_.beginBusy();
    const settings::DavurodSettings wanted = editor_.settings();
    const std::int64_t generation = openGeneration_;
    const std::optional<QUuid> photo = selectedID_;
    desktop::runThenDeliver(
        *services_.interactiveLane, {}, this,
        [backend = backend_, session = session_->session, wanted] {
            return backend->buildCorrections(session, wanted);
        },
        [this, wanted, generation, photo](std::future<corrections::WorkCorrections> outcome) {
            setBuildRunning(false);
            // A build of a photograph left meanwhile shows nothing, not even its failure.
            if (openGeneration_ == generation) {
                try {
                    setCorrections(outcome.get());
                    correctionsKey_ = wanted.makeCorrectionsKey();
                    if (photo) events_.correctionsBuilt.send(*photo);
                    requestRedraw();
                } catch (...) {
                    reportDavurodFailure(std::current_exception(), photo);
                }
            }
            editor_.endBusy();
            if (buildPending_) {
                startBuild();
            } else if (openGeneration_ == generation) {
                prefetchNeighbours();
            }
        });
}

}  // namespace zr::workspace
