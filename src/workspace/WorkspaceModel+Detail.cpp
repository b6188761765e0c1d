// The open photograph's detail level for the canvas: built once per opened photograph on the
// detail lane; a result that arrives after another photograph was opened is dropped.
#include <future>

#include "session/DavurodSession.h"
#include "workspace/SessionBackend.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

void WorkspaceModel::requestDetailLevel() {
    if (detailTask_ || !session_ || !session_->session || !backend_ || !services_.detailLane) return;
    const std::int64_t generation = openGeneration_;
    detailTask_ = desktop::TaskHandle();
    desktop::runThenDeliver(
        *services_.detailLane, detailTask_->stopToken(), this,
        [backend = backend_, session = session_->session] { return backend->makeDetailLevel(session); },
        [this, generation, task = *detailTask_](std::future<session::DetailLevel> outcome) mutable {
            task.finish();
            // A failed build leaves the canvas on the previews until the photograph is opened again.
            std::optional<session::DetailLevel> built;
            try {
                built = outcome.get();
            } catch (...) {
                return;
            }
            if (openGeneration_ != generation || task.isCancelled()) return;
            detail_ = std::move(built);
            requestRedraw();
        });
}

}  // namespace zr::workspace
