#pragma once
// Prepares, in the background, the photographs next to the one on screen: first, for each large
// photo without settings of its own, its first look (retouched small, kept in the session cache
// as a picture), then opens each into a session with its previews and stores it in the session
// cache, computes automatic settings when the photo has none of its own, and builds the
// corrections it will be shown with. It works only
// while the user is idle, one stage at a time on a utility lane of its own, stands down under
// memory pressure and while a batch holds memory, and on machines with 16 GiB or more uses an
// engine of its own.
//
// Thread model: the owner calls schedule, cancel, clearFailures and the setters from any thread;
// an internal mutex guards the state. A runner thread works through the plan; the stages run on
// the prefetch lane. The hooks (isBusy, accepts) and the cache are called outside the mutex.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corrections/WorkCorrections.h"
#include "session/DavurodSession.h"
#include "session/FileIdentity.h"
#include "session/FirstLook.h"
#include "session/cache/SessionCache.h"
#include "platform/work/WorkQueue.h"
#include "settings/DavurodSettings.h"
#include "settings/SettingsAdoption.h"

namespace zr::engine {
class DavurodEngine;
}
namespace zr::looks {
class LookResolving;
}

namespace zr::session {

using work::WorkQueue;
class DavurodSession;

// Seconds of a monotonic clock.
double monotonicSeconds();

// The engines a prefetch stage may use: the workspace's, or one of its own.
class PrefetchEngines {
public:
    using EnginePtr = std::shared_ptr<engine::DavurodEngine>;
    PrefetchEngines(EnginePtr shared, bool usesDedicated, std::function<EnginePtr()> make)
        : shared_(std::move(shared)), usesDedicated_(usesDedicated), make_(std::move(make)) {}

    // The dedicated engine (made when needed, no sooner than its retry time after a failure)
    // unless it is `avoid`; else the shared one.
    EnginePtr engine(const engine::DavurodEngine* avoid, double retryDelay);
    // Gives up the strong hold of the dedicated engine and clears its caches, which empties the
    // process's pool of freed pixel buffers: for memory pressure and batches.
    void release();
    // Gives up the strong hold alone. The pool is the process's, shared with the engine on
    // screen: emptied at the end of every plan, the editor's next rebuild faulted all its buffers
    // in afresh (and the pool never adds to a peak, so keeping it costs no headroom).
    void letGo();
    // release() on a thread of its own.
    static void releaseInBackground(const std::shared_ptr<PrefetchEngines>& engines);
    void resetRetry();
    bool usesDedicated() const { return usesDedicated_; }

private:
    // Takes the strong hold out under the lock; the caller lets the engine go outside it.
    EnginePtr takeHeld();

    const EnginePtr shared_;
    const bool usesDedicated_;
    const std::function<EnginePtr()> make_;
    std::mutex lock_;
    EnginePtr held_;
    std::weak_ptr<engine::DavurodEngine> dedicated_;
    double retryAt_ = 0;
};

// What the stages do; the program's opens real sessions, tests count calls.
struct PrefetchWork {
    struct Opened {
        std::shared_ptr<DavurodSession> session;
        std::vector<SessionPreview> previews;
        std::int64_t cost = 0;
    };
    // Loads the file, opens its session on the engine and makes its previews. Throws.
    std::function<Opened(const std::filesystem::path& url, const std::shared_ptr<engine::DavurodEngine>& engine)> open;
    // The photograph's automatic settings. Throws.
    std::function<settings::DavurodSettings(const std::shared_ptr<DavurodSession>& session)> autoSettings;
    // The corrections for the settings, under the session's recovery ladder. Throws.
    std::function<corrections::WorkCorrections(const std::shared_ptr<DavurodSession>& session,
                                               const settings::DavurodSettings& settings)>
        buildCorrections;
    // The photograph's first look as the request asks (its automatic settings tuned by the
    // request's `tune`), the photograph's own fields left to the caller; none when the
    // photograph is too small to warrant one. Throws. May be empty: no first looks are made.
    std::function<std::optional<PreparedFirstLook>(const std::filesystem::path& url,
                                                   const std::shared_ptr<engine::DavurodEngine>& engine,
                                                   const FirstLookRequest& request)>
        firstLook;

    // Sessions opened with `options` (the runtime's sessionOptions(); empty: the current
    // runtime's parts, else the process's).
    static PrefetchWork program(looks::LookResolving& looks, SessionOptions options = {});
};

// Seconds: of quiet before a stage, of settling after a new plan, before a failed photo is tried
// again, between looks at the quiet.
struct PrefetchIntervals {
    double quiet = 0.35;
    double settle = 0.1;
    double retry = 60;
    double poll = 0.04;
};

class SessionPrefetcher : public std::enable_shared_from_this<SessionPrefetcher> {
public:
    struct Request {
        std::string photo;
        std::filesystem::path url;
        std::optional<settings::DavurodSettings> settings;   // the photo's own, or none: automatic
        settings::DavurodSettings taste;                     // master and mix over automatic settings
        std::optional<settings::SettingsAdoption> adoption;  // pending, for automatic settings only
        int firstLookSide = 0;  // the long side of a first look made ahead (automatic settings only); 0: none
        friend bool operator==(const Request&, const Request&) = default;
    };
    struct Failure {
        FileIdentity identity;
        double retryAt = 0;  // infinity: never while the file is unchanged
        friend bool operator==(const Failure&, const Failure&) = default;
    };
    using Intervals = PrefetchIntervals;

    // The time of the last dragging, scrolling or pinching input (the application's event hook
    // writes it).
    static std::atomic<double> lastInputTime;

    // Installs its pressure and calm hooks in the cache (holding the prefetcher weakly).
    static std::shared_ptr<SessionPrefetcher> create(SessionCache& cache, std::shared_ptr<engine::DavurodEngine> shared,
                                                     bool usesDedicated,
                                                     std::function<std::shared_ptr<engine::DavurodEngine>()> make,
                                                     PrefetchWork work, Intervals intervals = {},
                                                     BatchMemoryGate* gate = nullptr);
    ~SessionPrefetcher();
    SessionPrefetcher(const SessionPrefetcher&) = delete;
    SessionPrefetcher& operator=(const SessionPrefetcher&) = delete;

    void setIsBusy(std::function<bool()> isBusy);
    void setAccepts(std::function<bool(const std::string& photo, const std::filesystem::path& url)> accepts);

    // A new plan (at most three requests, in priority order) and the engine of the session on
    // screen, which the stages must not use.
    void schedule(std::vector<Request> plan, const engine::DavurodEngine* avoid);
    void cancel();
    // Forgets temporary failures and lets a failed dedicated engine be made again at once.
    void clearFailures();
    // Memory ran short: pause (20 s for a warning, 60 s when critical; a pause only grows),
    // stop the plan and give up the dedicated engine.
    void handlePressure(SessionCache::Pressure pressure);

    // A pause that only grows; 0 lifts it (the last batch ended).
    void pauseUntil(double time);
    void resetPause();
    double pausedUntil() const;
    // A settings edit.
    void noteActivity();

    // The stage now running, for an opener that must wait for it.
    std::optional<std::pair<std::string, std::shared_future<void>>> inFlight() const;
    std::map<std::string, Failure> failures() const;
    bool hasJob() const;
    std::uint64_t token() const;
    const std::shared_ptr<PrefetchEngines>& engines() const { return engines_; }

    struct Key {};  // create() only
    SessionPrefetcher(Key, SessionCache& cache, std::shared_ptr<PrefetchEngines> engines, PrefetchWork work,
                      Intervals intervals, BatchMemoryGate& gate);

private:
    void runnerLoop();
    void run(const std::vector<Request>& plan, std::uint64_t token);
    void prefetch(const Request& request, std::uint64_t token);
    bool isCurrent(std::uint64_t token) const;
    // Waits until nothing interactive runs, no pause holds and the quiet interval passed; false
    // when the token went stale.
    bool waitForQuiet(std::uint64_t token);
    void track(const std::string& photo, std::function<void()> stage);
    void recordFailure(const std::string& photo, const FileIdentity& identity, bool permanent);
    void openStage(const Request& request, const FileIdentity& identity);
    // Whether the photo failed with this very file and is not to be tried again yet.
    bool waitsAfterFailure(const std::string& photo, const FileIdentity& identity) const;
    bool keepsResultOf(const Request& request) const;
    void prepareFirstLook(const Request& request, std::uint64_t token);
    void firstLookStage(const Request& request, const FileIdentity& identity);

    SessionCache& cache_;
    const std::shared_ptr<PrefetchEngines> engines_;
    const PrefetchWork work_;
    const Intervals intervals_;
    BatchMemoryGate& gate_;
    WorkQueue lane_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::function<bool()> isBusy_;
    std::function<bool(const std::string&, const std::filesystem::path&)> accepts_;
    std::vector<Request> plan_;
    bool job_ = false;
    std::uint64_t token_ = 0;
    std::uint64_t startedToken_ = 0;
    const engine::DavurodEngine* avoided_ = nullptr;
    std::optional<std::pair<std::string, std::shared_future<void>>> inFlight_;
    std::uint64_t stages_ = 0;  // numbers the stages, so a stage clears only its own inFlight_
    std::map<std::string, Failure> failures_;
    // Photos found too small for a first look, with the file they were found so in.
    std::map<std::string, FileIdentity> withoutFirstLook_;
    double lastActivity_ = 0;
    double pausedUntil_ = 0;
    bool stopping_ = false;
    std::thread runner_;
};

}  // namespace zr::session
