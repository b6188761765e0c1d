// The open photograph's corrections: one build at a time on the interactive lane, every request
// made during a build folded into one further build with the settings of that moment.
#include <chrono>
#include <future>

#include "engine/PerformanceMonitor.h"
#include "platform/work/YieldingWork.h"
#include "session/DavurodSession.h"
#include "workspace/SessionBackend.h"
#include "workspace/WorkspaceModel.h"

namespace zr::workspace {

void WorkspaceModel::startBuild() {
    if (!session_ || !session_->session || !backend_) {
        setBuildPending(false);
        return;
    }
    const desktop::Clock::Duration started = services_.clock->now();
    setBuildPending(false);
    setBuildRunning(true);
    editor_.beginBusy();
    const settings::DavurodSettings wanted = editor_.settings();
    const std::int64_t generation = openGeneration_;
    const std::optional<QUuid> photo = selectedID_;
    buildTask_ = desktop::TaskHandle();
    // A heal edit makes every layer anew: the states its result would push out of the undo
    // cache go before the build rather than after it.
    if (corrections_ && correctionsKey_ && correctionsKey_->heal != wanted.makeCorrectionsKey().heal)
        recentCorrections_.makeRoomFor(*correctionsKey_);
    buildSmallFirst(wanted, false);
    // With a small retouch to show first, its frame takes the workers before this build does.
    const bool behindSmall = small_.has_value();
    desktop::runThenDeliver(
        *services_.interactiveLane, buildTask_->stopToken(), this,
        [backend = backend_, session = session_->session, wanted, behindSmall, stop = buildTask_->stopToken()] {
            if (!behindSmall) return backend->buildCorrections(session, wanted, stop);
            std::optional<corrections::WorkCorrections> built;
            work::runYieldingWorkers([&] { built = backend->buildCorrections(session, wanted, stop); });
            return std::move(*built);
        },
        [this, wanted, generation, photo, started,
         task = *buildTask_](std::future<corrections::WorkCorrections> outcome) mutable {
            task.finish();
            // Waiting for the lane counts: it is what the person waits for too.
            if (engine::PerformanceMonitor* monitor = services_.performance; monitor && monitor->enabled())
                monitor->recordBuild(std::chrono::duration<double>(services_.clock->now() - started).count());
            setBuildRunning(false);
            // A build of a photograph left meanwhile shows nothing, not even its failure.
            if (openGeneration_ == generation) {
                try {
                    corrections::WorkCorrections built = outcome.get();
                    const settings::DavurodSettings builtKey = wanted.makeCorrectionsKey();
                    const settings::DavurodSettings presentKey = editor_.settings().makeCorrectionsKey();
                    if (corrections_ && correctionsKey_ == presentKey && builtKey != presentKey) {
                        // An undo brought back the present state's corrections meanwhile: these
                        // are only kept for a return to their own state.
                        recentCorrections_.keep(builtKey, built, ++lastCorrectionsSerial_);
                    } else {
                        setCorrections(std::move(built));
                        correctionsKey_ = builtKey;
                        rememberCorrections();
                        if (photo) events_.correctionsBuilt.send(*photo);
                        requestSettingsRedraw();
                        announceDegradation();
                    }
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

void WorkspaceModel::buildSmallFirst(const settings::DavurodSettings& wanted, bool besideFullSize) {
    if (!small_ || !backend_ || !services_.interactiveLane) return;
    const settings::DavurodSettings key = wanted.makeCorrectionsKey();
    if (small_->key == key) return;
    // One at a time: edits meanwhile fold into one more, with the settings of its start.
    if (small_->building) {
        small_->again = true;
        return;
    }
    small_->building = true;
    small_->again = false;
    const std::int64_t generation = openGeneration_;
    smallTask_ = desktop::TaskHandle();
    // Ahead of the full-size build on its lane, it has the workers to itself; beside one under
    // way, on a lane of its own, it need not wait for that build's end.
    desktop::Lane& lane =
        besideFullSize && services_.smallRetouchLane ? *services_.smallRetouchLane : *services_.interactiveLane;
    desktop::runThenDeliver(
        lane, smallTask_->stopToken(), this,
        [backend = backend_, session = small_->session, wanted, stop = smallTask_->stopToken()] {
            return backend->buildCorrections(session, wanted, stop);
        },
        [this, generation, key](std::future<corrections::WorkCorrections> outcome) {
            if (openGeneration_ != generation || !small_) return;
            small_->building = false;
            try {
                small_->corrections = outcome.get();
                small_->key = key;
                ++small_->serial;
            } catch (...) {
                // The full-size build that follows meets the same fault and reports it.
                small_->corrections.reset();
                small_->key.reset();
                return;
            }
            if (showsSmallRetouch()) requestSettingsRedraw();
            // Only while the full size is still to come: its build ends the small retouch's use.
            if (small_->again && buildRunning_) buildSmallFirst(editor_.settings(), true);
        });
}

}  // namespace zr::workspace
