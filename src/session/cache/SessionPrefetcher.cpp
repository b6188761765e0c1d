/*
 * Prepares the photographs of a plan in the background and leaves the results in the session
 * cache. One runner thread takes the latest plan, makes its first looks, then for each photo opens
 * the session, measures the automatic settings and builds the corrections. Before each stage it
 * waits until the program is quiet, then runs the stage on a single lane and blocks until it ends.
 * A token, raised by each new plan, cancellation and destruction, tells the runner that its plan
 * is out of date. Memory pressure, reported through the cache's hooks, cancels the plan and pauses
 * the work.
 */
#include "session/cache/SessionPrefetcher.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "engine/DavurodEngine.h"
#include "engine/ImageIOError.h"
#include "platform/work/BatchMemoryGate.h"

namespace zr::session {

// The steady clock does not jump when the wall clock is set, so every deadline and activity time
// here is read from it and can be compared directly.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::atomic<double> SessionPrefetcher::lastInputTime{0};

// ---- Engines.

PrefetchEngines::EnginePtr PrefetchEngines::engine(const engine::DavurodEngine* avoid, double retryDelay) {
    std::lock_guard guard(lock_);
    // After a failed attempt to make the dedicated engine, the shared one serves until the retry
    // time: a failure at 100 with a delay of 30 means no new attempt before 130.
    if (!usesDedicated_ || monotonicSeconds() < retryAt_) return shared_;
    // The weak reference finds the dedicated engine again if something else still holds it after
    // its plan ended, which saves making a second one.
    EnginePtr candidate = dedicated_.lock();
    if (!candidate && make_) candidate = make_();
    retryAt_ = candidate ? 0 : monotonicSeconds() + retryDelay;
    dedicated_ = candidate;
    held_ = candidate;
    // The engine to avoid may be the dedicated one itself; the work then goes to the shared
    // engine, though the dedicated one stays held.
    if (!candidate || candidate.get() == avoid) return shared_;
    return candidate;
}

PrefetchEngines::EnginePtr PrefetchEngines::takeHeld() {
    std::lock_guard guard(lock_);
    EnginePtr taken = std::move(held_);
    held_.reset();
    return taken;
}

void PrefetchEngines::release() {
    // The engine is taken out under the lock but emptied after it, so a slow clearing does not
    // block a stage asking for an engine.
    const EnginePtr taken = takeHeld();
    // The pool is the process's: emptied through whichever engine, even once the dedicated one
    // was let go at the end of its plan.
    if (const EnginePtr& engine = taken ? taken : shared_) engine->clearCaches();
}

void PrefetchEngines::letGo() { takeHeld(); }

void PrefetchEngines::releaseInBackground(const std::shared_ptr<PrefetchEngines>& engines) {
    // The thread owns a share of the engines, so the clearing can finish even if the prefetcher is
    // destroyed meanwhile, and the caller does not wait for it.
    std::thread([engines] { engines->release(); }).detach();
}

void PrefetchEngines::resetRetry() {
    std::lock_guard guard(lock_);
    retryAt_ = 0;
}

// ---- Prefetcher.

std::shared_ptr<SessionPrefetcher> SessionPrefetcher::create(
    SessionCache& cache, std::shared_ptr<engine::DavurodEngine> shared, bool usesDedicated,
    std::function<std::shared_ptr<engine::DavurodEngine>()> make, PrefetchWork work, Intervals intervals,
    BatchMemoryGate* gate) {
    auto engines = std::make_shared<PrefetchEngines>(std::move(shared), usesDedicated, std::move(make));
    auto prefetcher = std::make_shared<SessionPrefetcher>(Key{}, cache, std::move(engines), std::move(work), intervals,
                                                          gate ? *gate : BatchMemoryGate::shared());
    std::weak_ptr<SessionPrefetcher> weak = prefetcher;
    // The hooks hold only a weak reference: they neither keep the prefetcher alive nor touch it
    // once it is gone.
    cache.setOnPressure([weak](SessionCache::Pressure pressure) {
        if (auto alive = weak.lock()) alive->handlePressure(pressure);
    });
    cache.setOnCalm([weak] {
        if (auto alive = weak.lock()) alive->clearFailures();
    });
    // The runner gets a plain pointer because a shared one would keep the prefetcher alive for as
    // long as the loop runs. The destructor joins the thread, so the pointer stays valid.
    prefetcher->runner_ = std::thread([raw = prefetcher.get()] { raw->runnerLoop(); });
    return prefetcher;
}

SessionPrefetcher::SessionPrefetcher(Key, SessionCache& cache, std::shared_ptr<PrefetchEngines> engines,
                                     PrefetchWork work, Intervals intervals, BatchMemoryGate& gate)
    : cache_(cache), engines_(std::move(engines)), work_(std::move(work)), intervals_(intervals), gate_(gate),
      lane_(WorkQueue::prefetchLabel, WorkQueue::Priority::utility), lastActivity_(monotonicSeconds()) {}

SessionPrefetcher::~SessionPrefetcher() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        // A run in progress looks at the token, not at the stopping flag, so raising it is what
        // ends the waits between stages. The join still lasts until a stage already started has
        // finished.
        ++token_;
    }
    changed_.notify_all();
    if (runner_.joinable()) runner_.join();
}

void SessionPrefetcher::setIsBusy(std::function<bool()> isBusy) {
    std::lock_guard guard(lock_);
    isBusy_ = std::move(isBusy);
}

void SessionPrefetcher::setAccepts(std::function<bool(const std::string&, const std::filesystem::path&)> accepts) {
    std::lock_guard guard(lock_);
    accepts_ = std::move(accepts);
}

void SessionPrefetcher::schedule(std::vector<Request> plan, const engine::DavurodEngine* avoid) {
    std::set<std::string> ids;
    for (const auto& request : plan) ids.insert(request.photo);
    // Set before the gate is consulted and even for an unchanged plan, so the cache spares the
    // newest plan's photos in either case.
    cache_.setProtected(std::move(ids));
    if (gate_.isHeld()) {
        cancel();
        return;
    }
    {
        std::lock_guard guard(lock_);
        // The next stage starts no sooner than the settle interval from now.
        const double now = monotonicSeconds();
        // With a quiet interval of 2 and a settle interval of 0.5, activity is moved to now - 1.5,
        // leaving 0.5 to wait. More recent activity is kept by the maximum, and a settle interval
        // longer than the quiet one counts as the quiet one.
        lastActivity_ = std::max(lastActivity_, now - intervals_.quiet + std::min(intervals_.quiet, intervals_.settle));
        // The same plan still under way keeps its token; a new one would make the runner start
        // over. Once the job has ended, the same plan is run again.
        if (plan == plan_ && avoid == avoided_ && job_) return;
        plan_ = std::move(plan);
        avoided_ = avoid;
        ++token_;
        job_ = true;
    }
    changed_.notify_all();
}

void SessionPrefetcher::cancel() {
    {
        std::lock_guard guard(lock_);
        // The raised token stops the runner at its next check, and the notification below cuts
        // short a wait for quiet. A stage already started is not interrupted.
        ++token_;
        job_ = false;
        plan_.clear();
    }
    changed_.notify_all();
}

void SessionPrefetcher::clearFailures() {
    {
        std::lock_guard guard(lock_);
        // Only failures with a finite retry time are forgotten. Those at infinity come from image
        // reading errors, which freed memory would not cure, and hold until the file's identity
        // changes.
        std::erase_if(failures_,
                      [](const auto& item) { return item.second.retryAt != std::numeric_limits<double>::infinity(); });
    }
    engines_->resetRetry();
}

// The pause comes before the cancellation, so a first look or an opened session that finishes
// meanwhile is turned away by keepsResultOf while the pause lasts.
void SessionPrefetcher::handlePressure(SessionCache::Pressure pressure) {
    // A warning never shortens a longer pause already in force.
    pauseUntil(monotonicSeconds() + (pressure == SessionCache::Pressure::critical ? 60 : 20));
    cancel();
    PrefetchEngines::releaseInBackground(engines_);
}

void SessionPrefetcher::pauseUntil(double time) {
    std::lock_guard guard(lock_);
    // A critical event at 100 pauses until 160; a warning at 110 asks for 130 and leaves 160 in
    // force.
    pausedUntil_ = std::max(pausedUntil_, time);
}

void SessionPrefetcher::resetPause() {
    std::lock_guard guard(lock_);
    pausedUntil_ = 0;
}

double SessionPrefetcher::pausedUntil() const {
    std::lock_guard guard(lock_);
    return pausedUntil_;
}

void SessionPrefetcher::noteActivity() {
    std::lock_guard guard(lock_);
    lastActivity_ = std::max(lastActivity_, monotonicSeconds());
}

std::optional<std::pair<std::string, std::shared_future<void>>> SessionPrefetcher::inFlight() const {
    std::lock_guard guard(lock_);
    return inFlight_;
}

std::map<std::string, SessionPrefetcher::Failure> SessionPrefetcher::failures() const {
    std::lock_guard guard(lock_);
    return failures_;
}

bool SessionPrefetcher::hasJob() const {
    std::lock_guard guard(lock_);
    return job_;
}

std::uint64_t SessionPrefetcher::token() const {
    std::lock_guard guard(lock_);
    return token_;
}

bool SessionPrefetcher::isCurrent(std::uint64_t token) const {
    std::lock_guard guard(lock_);
    return token == token_;
}

void SessionPrefetcher::runnerLoop() {
    for (;;) {
        std::vector<Request> plan;
        std::uint64_t token = 0;
        {
            std::unique_lock guard(lock_);
            // The started token keeps a plan from running twice. A plan scheduled during a run
            // already satisfies the condition when the loop returns here, so its notification
            // cannot be missed.
            changed_.wait(guard, [&] { return stopping_ || (job_ && token_ != startedToken_); });
            if (stopping_) return;
            plan = plan_;
            token = startedToken_ = token_;
        }
        run(plan, token);
    }
}

void SessionPrefetcher::run(const std::vector<Request>& plan, std::uint64_t token) {
    // The first looks of the whole plan come before any full-size work: a photo selected before
    // its full size is ready is then shown retouched at once.
    for (const Request& request : plan) {
        if (!isCurrent(token)) return;
        prepareFirstLook(request, token);
    }
    for (const Request& request : plan) {
        if (!isCurrent(token)) return;
        prefetch(request, token);
    }
    {
        std::lock_guard guard(lock_);
        // If a newer plan has replaced this one, the job flag belongs to it, and clearing the flag
        // would leave that plan unstarted. The dedicated engine is then kept for it too.
        if (token != token_) return;
        job_ = false;
    }
    // Nothing more is planned: the dedicated engine is given up.
    engines_->letGo();
}

bool SessionPrefetcher::waitForQuiet(std::uint64_t token) {
    for (;;) {
        std::function<bool()> isBusy;
        {
            std::lock_guard guard(lock_);
            if (token != token_) return false;
            isBusy = isBusy_;
        }
        // Called without the lock, since the predicate is the owner's code and may call back. The
        // token is therefore checked again afterwards.
        const bool busy = isBusy && isBusy();
        {
            std::unique_lock guard(lock_);
            if (token != token_) return false;
            const double now = monotonicSeconds();
            const double last = std::max(lastActivity_, lastInputTime.load());
            // With a quiet interval of 2, last activity at 10 and a pause until 11, this passes
            // from 12 on. New activity sends no notification; it is noticed at the next poll.
            if (!busy && now >= pausedUntil_ && now - last >= intervals_.quiet) return true;
            changed_.wait_for(guard, std::chrono::duration<double>(intervals_.poll));
        }
    }
}

// Blocks the runner until the stage has ended, which is why the callers' lambdas may capture their
// locals by reference. Must not be called with the lock held.
void SessionPrefetcher::track(const std::string& photo, std::function<void()> stage) {
    // Not tied to the plan's token: a stage once started runs to its end.
    std::shared_future<void> done = lane_.run(std::move(stage)).share();
    std::uint64_t number = 0;
    {
        std::lock_guard guard(lock_);
        inFlight_ = std::make_pair(photo, done);
        number = ++stages_;
    }
    done.wait();
    std::lock_guard guard(lock_);
    // Cleared only if no later stage has registered itself since, so that a newer entry is not
    // wiped.
    if (stages_ == number) inFlight_.reset();
}

void SessionPrefetcher::recordFailure(const std::string& photo, const FileIdentity& identity, bool permanent) {
    std::lock_guard guard(lock_);
    // Infinity never falls behind the clock, so a permanent failure holds for as long as the file
    // keeps this identity. A changed file is tried again at once.
    const double retryAt = permanent ? std::numeric_limits<double>::infinity() : monotonicSeconds() + intervals_.retry;
    failures_[photo] = Failure{identity, retryAt};
}

bool SessionPrefetcher::waitsAfterFailure(const std::string& photo, const FileIdentity& identity) const {
    std::lock_guard guard(lock_);
    auto failure = failures_.find(photo);
    return failure != failures_.end() && failure->second.identity == identity &&
           failure->second.retryAt > monotonicSeconds();
}

namespace {

// Automatic settings as the request has them tuned: the taste's master and mix, then the adoption.
settings::DavurodSettings tunedFor(settings::DavurodSettings automatic, const SessionPrefetcher::Request& request) {
    automatic.master = request.taste.master;
    automatic.mix = request.taste.mix;
    if (request.adoption) return request.adoption->apply(automatic);
    return automatic;
}

}  // namespace

void SessionPrefetcher::prepareFirstLook(const Request& request, std::uint64_t token) {
    // A first look is made from automatic settings, so a request that brings its own settings gets
    // none.
    if (request.settings || request.firstLookSide <= 0 || !work_.firstLook) return;
    const std::optional<FileIdentity> identity = FileIdentity::of(request.url);
    if (!identity || waitsAfterFailure(request.photo, *identity)) return;
    {
        std::lock_guard guard(lock_);
        if (auto known = withoutFirstLook_.find(request.photo);
            known != withoutFirstLook_.end() && known->second == *identity)
            return;
    }
    // A photo kept open already has its full-size work under way: a first look would hold it up.
    if (cache_.hasFirstLook(request.photo, *identity) || cache_.lookup(request.photo, request.url)) return;
    // The cheap checks come first, so a photo with nothing to do does not hold up the plan waiting
    // for quiet.
    if (!waitForQuiet(token)) return;
    track(request.photo, [&] { firstLookStage(request, *identity); });
}

void SessionPrefetcher::firstLookStage(const Request& request, const FileIdentity& identity) {
    const engine::DavurodEngine* avoid = nullptr;
    {
        std::lock_guard guard(lock_);
        avoid = avoided_;
    }
    FirstLookRequest asked;
    asked.longSide = request.firstLookSide;
    // The request is captured by copy, so the function does not depend on how long the caller's
    // request lives.
    asked.tune = [request](settings::DavurodSettings automatic) { return tunedFor(std::move(automatic), request); };
    std::optional<PreparedFirstLook> made;
    try {
        auto engine = engines_->engine(avoid, intervals_.retry);
        if (!engine) return;
        made = work_.firstLook(request.url, engine, asked);
    } catch (const engine::ImageIOError&) {
        recordFailure(request.photo, identity, true);
        return;
    } catch (const std::exception&) {
        recordFailure(request.photo, identity, false);
        return;
    }
    if (!made) {
        std::lock_guard guard(lock_);
        // An empty result is not a failure: no first look is warranted for this file. It is
        // remembered by identity, so later plans skip it until the file changes.
        withoutFirstLook_.insert_or_assign(request.photo, identity);
        return;
    }
    if (!keepsResultOf(request)) return;
    made->photo = request.photo;
    // This identity was read before the wait and the work. If the file changed in between,
    // takeFirstLook finds the mismatch and drops the look.
    made->identity = identity;
    made->taste = request.taste;
    made->adoption = request.adoption;
    cache_.storeFirstLook(std::move(*made));
}

// A result for a photo the workspace dropped, or arriving in a pause, is not kept. The check runs
// without the lock held while the workspace's predicate runs.
bool SessionPrefetcher::keepsResultOf(const Request& request) const {
    std::function<bool(const std::string&, const std::filesystem::path&)> accepts;
    double pausedUntil = 0;
    {
        std::lock_guard guard(lock_);
        accepts = accepts_;
        pausedUntil = pausedUntil_;
    }
    return (!accepts || accepts(request.photo, request.url)) && monotonicSeconds() >= pausedUntil;
}

void SessionPrefetcher::openStage(const Request& request, const FileIdentity& identity) {
    const engine::DavurodEngine* avoid = nullptr;
    {
        std::lock_guard guard(lock_);
        avoid = avoided_;
    }
    // Read again because the wait for quiet may have been long, and before the opening: a file
    // rewritten during it no longer matches at the next lookup, so the snapshot is dropped there.
    std::optional<FileIdentity> opened = FileIdentity::of(request.url);
    PrefetchWork::Opened result;
    bool failed = !opened;
    bool permanent = false;
    if (opened) {
        try {
            auto engine = engines_->engine(avoid, intervals_.retry);
            if (!engine) {
                failed = true;
            } else {
                result = work_.open(request.url, engine);
            }
        } catch (const engine::ImageIOError&) {
            failed = permanent = true;
        } catch (const std::exception&) {
            failed = true;
        }
    }
    if (failed) {
        recordFailure(request.photo, identity, permanent);
        return;
    }
    if (!keepsResultOf(request)) return;
    cache_.store(std::make_shared<SessionSnapshot>(request.photo, *opened, std::move(result.session),
                                                   std::move(result.previews), result.cost));
}

// Takes a photo through up to three stages, skipping those whose result is already in its
// snapshot, so a plan cut short resumes where it stopped.
void SessionPrefetcher::prefetch(const Request& request, std::uint64_t token) {
    const std::optional<FileIdentity> identity = FileIdentity::of(request.url);
    if (!identity || waitsAfterFailure(request.photo, *identity)) return;
    if (!cache_.lookup(request.photo, request.url)) {
        if (!waitForQuiet(token)) return;
        track(request.photo, [&] { openStage(request, *identity); });
    }
    if (!isCurrent(token)) return;
    // Looked up again rather than assumed: the opening may have failed, or its result may have
    // been refused or evicted. Holding the snapshot keeps its session alive through the later
    // stages, even if the cache drops it.
    const std::shared_ptr<SessionSnapshot> snapshot = cache_.lookup(request.photo, request.url);
    if (!snapshot) return;

    auto tuned = [&] {
        std::lock_guard guard(snapshot->lock);
        return snapshot->tuned;
    };
    // A stage runs only on the very snapshot looked at before the wait.
    auto stillCached = [&] { return cache_.lookup(request.photo, request.url) == snapshot; };

    if (!request.settings && !tuned()) {
        if (!waitForQuiet(token) || !stillCached()) return;
        track(request.photo, [&] {
            try {
                // The slow work runs without the snapshot's lock, which is taken only to put the
                // result in place.
                settings::DavurodSettings settings = work_.autoSettings(snapshot->session);
                std::lock_guard guard(snapshot->lock);
                snapshot->tuned = std::move(settings);
            } catch (const std::exception&) {
                recordFailure(request.photo, snapshot->identity, false);
            }
        });
    }
    if (!isCurrent(token)) return;

    settings::DavurodSettings inForce;
    if (request.settings) {
        inForce = *request.settings;
    } else {
        std::optional<settings::DavurodSettings> automatic = tuned();
        // Still empty when the measuring failed; the failure is recorded, so later plans wait
        // before trying again.
        if (!automatic) return;
        inForce = tunedFor(std::move(*automatic), request);
    }
    const settings::DavurodSettings key = inForce.makeCorrectionsKey();
    {
        std::lock_guard guard(snapshot->lock);
        // Corrections are reused only when they were built for an equal key; other settings fall
        // through to a new build.
        if (snapshot->corrections && snapshot->correctionsKey && *snapshot->correctionsKey == key) return;
    }
    if (!waitForQuiet(token) || !stillCached()) return;
    track(request.photo, [&] {
        try {
            corrections::WorkCorrections built = work_.buildCorrections(snapshot->session, inForce);
            std::lock_guard guard(snapshot->lock);
            // The corrections and their key change under one lock, so a reader holding it cannot
            // pair new corrections with an old key.
            snapshot->corrections = std::move(built);
            snapshot->correctionsKey = key;
        } catch (const std::exception&) {
            recordFailure(request.photo, snapshot->identity, false);
        }
    });
}

}  // namespace zr::session
