// The process's centre with the program's own services.
#include "desktop/Clock.h"
#include "engine/EngineLog.h"
#include "feedback/FeedbackCenter.h"
#include "feedback/FeedbackIdentity.h"
#include "feedback/HttpFeedbackTransport.h"
#include "platform/work/WorkQueue.h"

namespace zr::feedback {

// The statics are built once, in the order written, so the clock and the lane exist when the
// lambda that makes the centre uses them. It reaches them without a capture because they are
// static.
FeedbackCenter& FeedbackCenter::shared() {
    // Kept for the life of the process: its timers and watches are never stopped.
    static auto* const clock = new desktop::QtClock();
    static auto* const queue = new work::WorkQueue("net.zorvika.davurod.feedback", work::WorkQueue::Priority::utility);
    static auto* const lane = new desktop::WorkQueueLane(*queue);
    static auto* const centre = [] {
        auto& defaults = platform::UserDefaults::standard();
        FeedbackCenterServices services;
        services.clock = clock;
        services.lane = lane;
        services.defaults = &defaults;
        services.now = [] { return std::chrono::system_clock::now(); };
        services.transport = HTTPFeedbackTransport::makeDefault();
        services.queueDirectory = feedbackQueueDirectory();
        services.connectivity = makeSystemConnectivity();
        // Device, engine and log are given as functions, not values, so each call reads them anew
        // instead of keeping what was true when the centre was made.
        services.device = [&defaults] { return currentFeedbackDevice(defaults); };
        services.engine = [] { return sharedEngineFacts(); };
        services.log = [] { return engine::recentLog(); };
        // No parent is given, so no QObject owner deletes the centre.
        return new FeedbackCenter(std::move(services));
    }();
    return *centre;
}

}  // namespace zr::feedback
