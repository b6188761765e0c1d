// The queue of background renders: first in, first out, handed to the render lane one or two
// at a time by a memory rule that looks at the heaviest photograph of the current burst.
#include "host/bridge/BridgeServer.h"

#include <future>

#include "engine/DavurodEngine.h"
#include "platform/DescribeError.h"
#include "platform/work/BatchMemoryGate.h"

namespace zr::host::bridge {

// Queues one background job. Without an engine the job fails at once and the burst's state stays
// untouched. A preset ID that presetSettings() does not find leaves the preset empty, which
// renders with automatic settings and the taste chosen here.
void BridgeServer::startRender(const std::string& id, const ResolvedPaths& paths,
                               const std::optional<std::string>& presetID) {
    if (!services_.engine || !services_.engine()) {
        finishJob(id, "failed", std::nullopt);
        return;
    }
    BridgeRenderRequest request;
    request.paths = paths;
    if (presetID) request.preset = presetSettings(*presetID);
    const std::shared_ptr<BridgeWorkspace> workspace = workspace_.lock();
    request.taste = workspace               ? workspace->tasteSource()
                    : services_.storedTaste ? services_.storedTaste()
                                            : settings::DavurodSettings{};
    if (renderActive_ == 0 && pendingRenders_.empty()) {
        // A new burst: heavy until its photographs' headers are in.
        ++renderBurst_;
        // The count starts afresh because headers of an earlier burst no longer lower it: weigh()
        // drops them by their burst number.
        unweighed_ = 0;
        burstWeighed_ = false;
        renderWeight_ = session::BatchWeight::fallback();
        if (workspace) workspace->beginBatchWork();
    }
    // Weighed before the pump, so that unweighed_ already holds the limit at one when
    // pumpRenders() asks for it.
    weigh(paths.input);
    pendingRenders_.push_back([this, id, request = std::move(request)] { beginRender(id, request); });
    pumpRenders();
}

void BridgeServer::weigh(const std::filesystem::path& input) {
    if (!services_.headerLane) return;
    ++unweighed_;
    // A header on a slow or stalled disk holds up no request.
    desktop::runThenDeliver(
        *services_.headerLane, {}, this, [input] { return session::BatchWeight::of(input); },
        [this, burst = renderBurst_](std::future<session::BatchWeight> outcome) {
            // Must come before the count is lowered. If burst 5 ends and another begins,
            // renderBurst_ is 7, and a late header from 5 would otherwise be taken off the new
            // burst's count.
            if (burst != renderBurst_) return;
            --unweighed_;
            session::BatchWeight weight = session::BatchWeight::fallback();
            try {
                weight = outcome.get();
            } catch (const std::exception&) {
                // Not measured: it weighs the fallback.
            }
            // A burst keeps its heaviest job.
            if (!burstWeighed_ || weight.jobCost() > renderWeight_.jobCost()) renderWeight_ = weight;
            // The first result replaces the starting fallback even when it is lighter; later ones
            // only when heavier. A failed read counts as a result too, so it cannot hold the burst
            // at one render.
            burstWeighed_ = true;
            pumpRenders();
        });
}

// Built-in presets are searched first, so they win over a user's preset with the same ID. Without
// a workspace even a built-in ID finds nothing.
std::optional<settings::DavurodSettings> BridgeServer::presetSettings(const std::string& presetID) const {
    const std::shared_ptr<BridgeWorkspace> workspace = workspace_.lock();
    if (!workspace) return std::nullopt;
    for (const auto& list : {settings::DavurodPreset::makeBuiltIns(), workspace->userPresets()}) {
        for (const settings::DavurodPreset& preset : list)
            if (preset.id == presetID) return preset.settings;
    }
    return std::nullopt;
}

// Gives 1 or 2, never 0, so a queued job can always start once nothing is running.
int BridgeServer::renderLimit() const {
    const std::shared_ptr<engine::DavurodEngine> engine = services_.engine ? services_.engine() : nullptr;
    if (!engine) return 1;
    const bool throttled = services_.gate && services_.gate->isThrottled();
    const engine::ComputeDevice& device = engine->device();
    // Until every queued photograph is measured, one at a time: an unread header may be the heavy one.
    if (throttled || !device.hasUnifiedMemory || unweighed_ > 0) return 1;
    const double budget = session::memoryBudget(device.recommendedMaxWorkingSetSize, engine->physicalMemory());
    // Two renders need room for 1.3 times the heaviest job: at a cost of 10, a budget of 13 allows
    // two and 12 allows one.
    return budget >= 1.3 * renderWeight_.jobCost() ? 2 : 1;
}

void BridgeServer::pumpRenders() {
    const int limit = renderLimit();
    while (renderActive_ < limit && !pendingRenders_.empty()) {
        std::function<void()> starter = std::move(pendingRenders_.front());
        pendingRenders_.erase(pendingRenders_.begin());
        // Counted before the call, because beginRender() can fail on the spot and run
        // renderFinished(), which lowers the count and pumps again from inside this loop. The
        // starter was moved out of the queue first, so that nested call cannot destroy it.
        ++renderActive_;
        starter();
    }
}

// Runs one job taken from the queue. Each way out has to reach renderFinished() exactly once, or
// the slot taken in pumpRenders() stays occupied and the burst never ends.
void BridgeServer::beginRender(const std::string& id, const BridgeRenderRequest& request) {
    if (auto found = jobs_.find(id); found != jobs_.end()) {
        found->second.status = "processing";
        emit jobChanged(QString::fromStdString(id));
    }
    std::shared_ptr<engine::DavurodEngine> engine = services_.engine ? services_.engine() : nullptr;
    if (!engine || !services_.lane || !services_.looks) {
        finishJob(id, "failed", std::nullopt);
        renderFinished();
        return;
    }
    const session::SessionOptions options =
        services_.sessionOptions ? services_.sessionOptions() : session::SessionOptions{};
    desktop::runThenDeliver(
        *services_.lane, {}, this,
        [request, engine, looks = services_.looks, options, hooks = services_.hooks] {
            return renderBridgeJob(request, engine, *looks, options, hooks);
        },
        [this, id, engine](std::future<bool> outcome) {
            try {
                // Rethrows what the render threw. The returned flag is not used: a job with
                // nothing to do is "done" as well.
                outcome.get();
                finishJob(id, "done", std::nullopt);
            } catch (const std::exception& error) {
                engine->clearCaches();
                const std::exception_ptr failure = std::current_exception();
                // The gate is told before renderFinished() runs, since that call may start the
                // next render and renderLimit() asks the same gate.
                if (services_.gate &&
                    (session::isMemoryPressureFailure(failure) || engine::DavurodEngine::isTransientGPUError(failure)))
                    services_.gate->throttle();
                finishJob(id, "failed", platform::userMessage(failure));
            }
            renderFinished();
        });
}

void BridgeServer::renderFinished() {
    renderActive_ = std::max(0, renderActive_ - 1);
    // With jobs still queued the burst goes on, and its weight with it, even when nothing is
    // running at this moment.
    if (renderActive_ == 0 && pendingRenders_.empty()) {
        // The burst is over: a header still being read no longer measures anything.
        ++renderBurst_;
        unweighed_ = 0;
        renderWeight_ = session::BatchWeight::fallback();
        if (const std::shared_ptr<BridgeWorkspace> workspace = workspace_.lock()) workspace->endBatchWork();
        return;
    }
    pumpRenders();
}

}  // namespace zr::host::bridge
