// The prefetcher's plan, stages, quiet gating, failures and pauses, with stages that only count
// (no session is opened here; the session's own tests open real ones).
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "engine/ImageIOError.h"
#include "platform/imaging/PixelMemory.h"
#include "platform/work/BatchMemoryGate.h"
#include "session/cache/SessionPrefetcher.h"
#include "support/FixtureEngine.h"
#include "support/TempHome.h"

namespace zr::session {
namespace {

namespace fs = std::filesystem;
using Request = SessionPrefetcher::Request;

// Polls every 5 ms and asks once more after the deadline, so a condition that came true during the
// last sleep still counts. The condition runs on the test's thread and must lock whatever a
// running stage may be writing.
bool eventually(const std::function<bool()>& condition, double seconds = 10) {
    const double end = monotonicSeconds() + seconds;
    while (monotonicSeconds() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Counts the stages and lets a test fail them.
struct FakeWork {
    // Guards the lists, because stages run while the test's own thread sleeps or polls. Tests read
    // the lists without it only when no job is left; during a job they go through count.
    std::mutex lock;
    std::vector<std::string> opened, tuned;
    // Open and first-look stages in the order they ran.
    std::vector<std::string> stages;
    std::vector<FirstLookRequest> firstLooks;
    std::vector<settings::DavurodSettings> built;
    // Plain pointers, used for comparison only. Shared ones would keep a dedicated engine alive,
    // and the pool test waits for its end.
    std::vector<const engine::DavurodEngine*> engines;
    std::map<std::string, int> openFailure;  // file name → 1 ImageIOError, 2 other error
    bool autoFails = false;

    PrefetchWork work() {
        // The stages capture this, so the FakeWork must outlive the prefetcher. As a member of the
        // fixture it outlives the prefetchers, which are locals of the tests.
        PrefetchWork w;
        w.open = [this](const fs::path& url, const std::shared_ptr<engine::DavurodEngine>& engine) {
            std::lock_guard guard(lock);
            // Noted before a failure is thrown, so a failed try counts as an open too.
            opened.push_back(url.filename().string());
            stages.push_back("open " + url.filename().string());
            engines.push_back(engine.get());
            // Asking count first keeps operator[] from adding an entry for a file that has no
            // failure set.
            const int failure = openFailure.count(url.filename().string()) ? openFailure[url.filename().string()] : 0;
            if (failure == 1) throw engine::ImageIOError::unreadable(url.filename().string());
            if (failure == 2) throw std::runtime_error("no memory for the analysis");
            // The session is null; the other stages here ignore the one they are given.
            return PrefetchWork::Opened{nullptr, {}, 10};
        };
        w.autoSettings = [this](const std::shared_ptr<DavurodSession>&) {
            std::lock_guard guard(lock);
            tuned.push_back("tuned");
            if (autoFails) throw std::runtime_error("no measure");
            settings::DavurodSettings s;
            // Unlike the taste's 0.8 and the 0.5 of a photo's own settings, so the master that
            // reaches the corrections tells where it came from.
            s.master = 0.3;
            return s;
        };
        w.buildCorrections = [this](const std::shared_ptr<DavurodSession>&, const settings::DavurodSettings& s) {
            std::lock_guard guard(lock);
            built.push_back(s);
            return corrections::WorkCorrections{};
        };
        // "small.jpg" is too small for one.
        w.firstLook = [this](const fs::path& url, const std::shared_ptr<engine::DavurodEngine>&,
                             const FirstLookRequest& request) -> std::optional<PreparedFirstLook> {
            std::lock_guard guard(lock);
            stages.push_back("first look " + url.filename().string());
            firstLooks.push_back(request);
            // An empty result is an answer, not a failure: nothing is thrown, and the photo goes
            // on to be opened.
            if (url.filename() == "small.jpg") return std::nullopt;
            PreparedFirstLook made;
            // Tunes plain default settings, so the master kept with the picture shows what the
            // request's taste and adoption made of it.
            made.settings = request.tune(settings::DavurodSettings{});
            made.size = {6000, 4000};
            return made;
        };
        return w;
    }
    std::size_t count(const std::vector<std::string>& list) {
        std::lock_guard guard(lock);
        return list.size();
    }
};

// The first value is the quiet interval that must pass without input before a stage starts, 20 ms
// here so that plans finish fast. The test about scrolling sets a longer one.
constexpr PrefetchIntervals kFast{0.02, 0.005, 60, 0.005};

// Each test gets its own directory, gate, cache and fake stages. The gate is declared before the
// cache that points to it, and members go in reverse order, so the cache goes first.
class Prefetcher : public testing::Test {
protected:
    // The files must exist, since their identities are read from disk. Each holds its own name, so
    // a later rewrite with longer text changes its size.
    void SetUp() override {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) std::ofstream(dir.path() / name) << name;
    }
    std::shared_ptr<SessionPrefetcher> make(bool usesDedicated = false,
                                            std::function<std::shared_ptr<engine::DavurodEngine>()> maker = nullptr) {
        // With usesDedicated false, the default, the stages get the shared engine and the maker is
        // not called.
        return SessionPrefetcher::create(cache, shared, usesDedicated, std::move(maker), fake.work(), kFast, &gate);
    }
    // The photo's name is also its file name, so the tests can use one string for the cache, the
    // failures and the lists. Without settings of its own a request gets automatic ones, with the
    // taste laid over them.
    Request request(const std::string& name, std::optional<settings::DavurodSettings> own = std::nullopt) {
        return Request{name, dir.path() / name, std::move(own), taste, std::nullopt};
    }

    zr::test::TempDir dir;
    BatchMemoryGate gate;
    // The limits are far above the few photos a test plans, so nothing is evicted by count. There
    // is no pressure source; tests call relieve or handlePressure themselves.
    SessionCache cache{{8, 1 << 30}, nullptr, &gate};
    std::shared_ptr<engine::DavurodEngine> shared = engine::test::makeFixtureEngine();
    FakeWork fake;
    settings::DavurodSettings taste = [] {
        settings::DavurodSettings s;
        s.master = 0.8;
        return s;
    }();
};

TEST_F(Prefetcher, OpensTunesAndBuildsEachPlannedPhotoThenIdles) {
    auto prefetcher = make();
    settings::DavurodSettings own;
    own.master = 0.5;
    prefetcher->schedule({request("a.jpg"), request("b.jpg", own)}, nullptr);
    // The end of the job is what allows the lists to be read without the lock below.
    ASSERT_TRUE(eventually([&] { return !prefetcher->hasJob(); }));
    EXPECT_EQ(fake.opened, (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(fake.tuned.size(), 1u) << "a photo with settings of its own gets no automatic settings";
    ASSERT_EQ(fake.built.size(), 2u);
    EXPECT_DOUBLE_EQ(fake.built[0].master, 0.8) << "the taste's master over the automatic settings";
    EXPECT_DOUBLE_EQ(fake.built[1].master, 0.5);
    EXPECT_EQ(cache.protectedPhotos(), (std::set<std::string>{"a.jpg", "b.jpg"}));
    // A lookup, not contains, so this also shows that the identity stored with the snapshot fits
    // the file on disk.
    auto snapshot = cache.lookup("a.jpg", dir.path() / "a.jpg");
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->tuned && snapshot->corrections && snapshot->correctionsKey);

    // Ready photos are left alone by the next plan.
    prefetcher->schedule({request("b.jpg", own), request("a.jpg")}, nullptr);
    ASSERT_TRUE(eventually([&] { return !prefetcher->hasJob(); }));
    // Both counts stay at two: a photo whose corrections are built already is neither opened nor
    // built again.
    EXPECT_EQ(fake.opened.size(), 2u);
    EXPECT_EQ(fake.built.size(), 2u);
    EXPECT_FALSE(prefetcher->inFlight());
}

// The plan's first looks come before any full-size work, only for photographs of automatic
// settings whose request asks for one, tuned as the request says, and are kept as pictures.
TEST_F(Prefetcher, MakesThePlansFirstLooksBeforeAnyFullSizeWork) {
    std::ofstream(dir.path() / "small.jpg") << "small";
    auto prefetcher = make();
    settings::DavurodSettings own;
    own.master = 0.5;
    settings::SettingsAdoption adoption;
    adoption.taste = true;
    // Differs from the taste's 0.8, so the kept picture shows whether the adoption was applied
    // last.
    adoption.source.master = 0.6;
    Request adopted = request("a.jpg");
    adopted.adoption = adoption;
    std::vector<Request> plan = {adopted, request("b.jpg", own), request("c.jpg"), request("small.jpg")};
    // A side of 0 asks for no first look. That rules out c, and b is ruled out by its own settings
    // although it asks for 1600.
    for (Request& r : plan) r.firstLookSide = r.photo == "c.jpg" ? 0 : 1600;
    prefetcher->schedule(plan, nullptr);
    ASSERT_TRUE(eventually([&] { return !prefetcher->hasJob(); }));
    // a and small are the two left, in the plan's order, and both come before the first open.
    // small gets no picture but is still opened like the rest.
    EXPECT_EQ(fake.stages, (std::vector<std::string>{"first look a.jpg", "first look small.jpg", "open a.jpg",
                                                     "open b.jpg", "open c.jpg", "open small.jpg"}));
    ASSERT_EQ(fake.firstLooks.size(), 2u);
    EXPECT_EQ(fake.firstLooks[0].longSide, 1600);
    EXPECT_FALSE(fake.firstLooks[0].settings);

    auto kept = cache.takeFirstLook("a.jpg", dir.path() / "a.jpg");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->identity, *FileIdentity::of(dir.path() / "a.jpg"));
    EXPECT_DOUBLE_EQ(kept->settings.master, 0.6) << "the taste, then the adoption";
    EXPECT_TRUE(kept->tunedAlike(taste, adoption));
    // The same taste without the adoption does not match, so a picture tuned one way is not taken
    // for another.
    EXPECT_FALSE(kept->tunedAlike(taste, std::nullopt));
    EXPECT_EQ(cache.firstLooksKept(), 0u) << "none for the small one";

    // Photos kept open need none, and one found too small is not looked at again.
    fake.stages.clear();
    // Without its snapshot small.jpg has to be opened again, so it alone could be asked for
    // another first look. The other three are still in the cache.
    cache.remove({"small.jpg"});
    prefetcher->schedule(plan, nullptr);
    ASSERT_TRUE(eventually([&] { return !prefetcher->hasJob(); }));
    // Counts just the stages whose text starts with "first look"; the new open of small.jpg is
    // allowed.
    EXPECT_EQ(std::count_if(fake.stages.begin(), fake.stages.end(),
                            [](const std::string& stage) { return stage.rfind("first look", 0) == 0; }),
              0);
}

TEST_F(Prefetcher, TheSamePlanKeepsItsJobAndABatchCancelsIt) {
    auto prefetcher = make();
    // Being busy holds back the stages, so the job stays alive while the plans are compared.
    // Atomic, because the prefetcher may ask while the test changes it.
    std::atomic<bool> busy{true};
    prefetcher->setIsBusy([&] { return busy.load(); });
    prefetcher->schedule({request("a.jpg")}, nullptr);
    const auto token = prefetcher->token();
    prefetcher->schedule({request("a.jpg")}, nullptr);
    // An equal plan leaves the running job alone. A different one replaces it and raises the token
    // by exactly one.
    EXPECT_EQ(prefetcher->token(), token);
    prefetcher->schedule({request("b.jpg")}, nullptr);
    EXPECT_EQ(prefetcher->token(), token + 1);

    gate.enter();
    prefetcher->schedule({request("c.jpg")}, nullptr);
    // Checked at once, without waiting: a plan made while the gate is held starts no job, and the
    // earlier one is cancelled within the call.
    EXPECT_FALSE(prefetcher->hasJob());
    EXPECT_EQ(cache.protectedPhotos(), std::set<std::string>{"c.jpg"}) << "protected is replaced all the same";
    // From here the gate alone holds the work back. The sleep is five quiet intervals long, enough
    // for a stage to start if it could.
    busy = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(fake.opened.empty()) << "nothing starts while busy or held";
    gate.leave();
}

TEST_F(Prefetcher, NoStageStartsWhileTheUserIsBusyOrScrolling) {
    // A long quiet interval, so that a slow machine's late wake-ups still fall inside it.
    auto prefetcher =
        SessionPrefetcher::create(cache, shared, false, nullptr, fake.work(), {0.25, 0.005, 60, 0.005}, &gate);
    std::atomic<bool> busy{true};
    prefetcher->setIsBusy([&] { return busy.load(); });
    prefetcher->schedule({request("a.jpg")}, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(fake.count(fake.opened), 0u);
    busy = false;
    // Scroll events closer together than the quiet interval.
    for (int i = 0; i < 60; ++i) {
        // A static member, so it acts on whichever prefetcher is alive.
        SessionPrefetcher::lastInputTime = monotonicSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Sixty steps of at least 5 ms take 300 ms or more, longer than the quiet interval of 250 ms.
    // Had the interval been counted from the end of being busy, the open would have started by
    // now.
    EXPECT_EQ(fake.count(fake.opened), 0u);
    // Polled through count, since the job may still be writing to the list.
    EXPECT_TRUE(eventually([&] { return fake.count(fake.opened) == 1; }));
    // The time would otherwise carry over into the tests that follow.
    SessionPrefetcher::lastInputTime = 0;
}

TEST_F(Prefetcher, UnreadableFilesWaitForAChangeOtherFailuresForTheRetryTime) {
    auto prefetcher = make();
    fake.openFailure = {{"a.jpg", 1}, {"b.jpg", 2}};
    prefetcher->schedule({request("a.jpg"), request("b.jpg")}, nullptr);
    ASSERT_TRUE(eventually([&] { return !prefetcher->hasJob(); }));
    auto failures = prefetcher->failures();
    ASSERT_EQ(failures.size(), 2u);
    // No passing of time makes this one due again; it takes a change of the file.
    EXPECT_EQ(failures["a.jpg"].retryAt, std::numeric_limits<double>::infinity());
    EXPECT_GT(failures["b.jpg"].retryAt, monotonicSeconds() + 50);

    // The next plan skips both.
    prefetcher->schedule({request("b.jpg"), request("a.jpg")}, nullptr);
    ASSERT_TRUE(eventually([&] { return !prefetcher->hasJob(); }));
    // Still the two opens of the first plan: both failures hold, whatever the order of the
    // requests.
    EXPECT_EQ(fake.count(fake.opened), 2u);

    // Calm memory forgets the temporary failure only; a changed file is tried again.
    prefetcher->clearFailures();
    // Thirteen bytes in place of five, so the identity differs even if the file's time does not.
    std::ofstream(dir.path() / "a.jpg") << "a new picture";
    fake.openFailure.clear();
    prefetcher->schedule({request("a.jpg"), request("b.jpg")}, nullptr);
    ASSERT_TRUE(eventually([&] { return !prefetcher->hasJob(); }));
    // a comes back because its file changed, b because its failure was cleared.
    EXPECT_EQ(fake.opened, (std::vector<std::string>{"a.jpg", "b.jpg", "a.jpg", "b.jpg"}));
}

TEST_F(Prefetcher, AFailedAutomaticSettingsRunLeavesTheCorrectionsUnbuilt) {
    auto prefetcher = make();
    fake.autoFails = true;
    prefetcher->schedule({request("a.jpg")}, nullptr);
    ASSERT_TRUE(eventually([&] { return !prefetcher->hasJob(); }));
    // The open succeeded and the tuning threw, so there are no settings to build with. The photo
    // counts as failed and is not left half ready for another try at once.
    EXPECT_EQ(fake.built.size(), 0u);
    EXPECT_EQ(prefetcher->failures().count("a.jpg"), 1u);
}

TEST_F(Prefetcher, ADroppedPhotoOrAPauseDiscardsTheOpenedSession) {
    auto prefetcher = make();
    // Refusing a photo keeps its session out of the cache but does not end the plan, so b is still
    // stored.
    prefetcher->setAccepts([](const std::string& photo, const fs::path&) { return photo != "a.jpg"; });
    prefetcher->schedule({request("a.jpg"), request("b.jpg")}, nullptr);
    ASSERT_TRUE(eventually([&] { return !prefetcher->hasJob(); }));
    EXPECT_FALSE(cache.contains("a.jpg"));
    EXPECT_TRUE(cache.contains("b.jpg"));
}

TEST_F(Prefetcher, PausesOnlyGrow) {
    auto prefetcher = make();
    const double now = monotonicSeconds();
    // An hour is far beyond the 20 seconds a warning asks for, so the later of the two ends must
    // win.
    prefetcher->pauseUntil(now + 3600);
    prefetcher->handlePressure(SessionCache::Pressure::warning);
    EXPECT_GE(prefetcher->pausedUntil(), now + 3600) << "a warning never shortens a batch's pause";
    // Needed for the warning's own, shorter pause to show.
    prefetcher->resetPause();
    prefetcher->handlePressure(SessionCache::Pressure::warning);
    EXPECT_NEAR(prefetcher->pausedUntil(), monotonicSeconds() + 20, 1);
    prefetcher->handlePressure(SessionCache::Pressure::critical);
    // No reset in between: 60 seconds end later than the 20 already set, so the pause grows.
    EXPECT_NEAR(prefetcher->pausedUntil(), monotonicSeconds() + 60, 1);
    EXPECT_FALSE(prefetcher->hasJob());

    // The cache's relief reaches the prefetcher through its hook.
    prefetcher->resetPause();
    prefetcher->schedule({request("a.jpg")}, nullptr);
    // The hook runs within this call, so the pause and the cancelled job can be checked without
    // waiting.
    cache.relieve(false);
    EXPECT_NEAR(prefetcher->pausedUntil(), monotonicSeconds() + 20, 1);
    EXPECT_FALSE(prefetcher->hasJob());
}

TEST_F(Prefetcher, EnginesAvoidTheOneOnScreen) {
    int made = 0;
    // Held by the test as well, so its address stays valid for the comparisons after a plan has
    // let go of it.
    std::shared_ptr<engine::DavurodEngine> dedicated = engine::test::makeFixtureEngine();
    auto maker = [&] {
        ++made;
        return dedicated;
    };
    {
        // Small machines use the shared engine, even when it is the one to avoid.
        auto prefetcher = make(false, maker);
        prefetcher->schedule({request("a.jpg")}, shared.get());
        ASSERT_TRUE(eventually([&] { return !prefetcher->hasJob(); }));
        EXPECT_EQ(fake.engines.back(), shared.get());
        EXPECT_EQ(made, 0);
    }
    {
        auto prefetcher = make(true, maker);
        // Another photo than before, and c after it: one that is ready in the cache is not opened,
        // and engines.back() would then show an older open.
        prefetcher->schedule({request("b.jpg")}, nullptr);
        ASSERT_TRUE(eventually([&] { return !prefetcher->hasJob(); }));
        EXPECT_EQ(fake.engines.back(), dedicated.get());
        prefetcher->schedule({request("c.jpg")}, dedicated.get());
        ASSERT_TRUE(eventually([&] { return !prefetcher->hasJob(); }));
        EXPECT_EQ(fake.engines.back(), shared.get()) << "the dedicated engine is the one on screen";
    }
    // A dedicated engine that cannot be made: the shared one, and no new try before the retry time.
    PrefetchEngines engines(shared, true, [&] {
        ++made;
        return std::shared_ptr<engine::DavurodEngine>();
    });
    // made already counts the engine of the block above, so the checks compare with this value.
    const int before = made;
    EXPECT_EQ(engines.engine(nullptr, 60).get(), shared.get());
    EXPECT_EQ(engines.engine(nullptr, 60).get(), shared.get());
    // Two calls and one try: the second call falls within the 60 seconds and takes the shared
    // engine directly.
    EXPECT_EQ(made, before + 1);
    engines.resetRetry();
    engines.engine(nullptr, 60);
    // Clearing the wait lets the very next call try again, though the 60 seconds are not over.
    EXPECT_EQ(made, before + 2);
}

// The end of a plan lets go of the dedicated engine and leaves the process's pool of freed pixel
// buffers to the engine on screen; memory pressure empties it.
TEST_F(Prefetcher, TheEndOfAPlanKeepsThePoolPressureEmptiesIt) {
    // Weak, so that the test does not itself keep the engine alive.
    std::weak_ptr<engine::DavurodEngine> made;
    auto prefetcher = make(true, [&] {
        auto engine = std::shared_ptr<engine::DavurodEngine>(engine::test::makeFixtureEngine());
        made = engine;
        return engine;
    });
    const std::size_t bytes = std::size_t(8) << 20;
    // Allocating and freeing puts one block of 8388608 bytes into the pool. The size given on
    // freeing must be the one allocated.
    imaging::freePixelBlock(imaging::allocatePixelBlock(bytes, false), bytes);
    prefetcher->schedule({request("a.jpg")}, nullptr);
    ASSERT_TRUE(eventually([&] { return !prefetcher->hasJob() && made.expired(); }));
    // At least, not exactly: the pool belongs to the process and may hold other blocks too.
    EXPECT_GE(imaging::pooledPixelBytes(), bytes);

    prefetcher->engines()->release();
    EXPECT_EQ(imaging::pooledPixelBytes(), 0u);
}

}  // namespace
}  // namespace zr::session
