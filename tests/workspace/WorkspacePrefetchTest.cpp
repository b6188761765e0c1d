// The workspace's prefetch planning, and the real cache and prefetcher calling the model's hooks
// from the prefetcher's own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "FakeSessionBackend.h"
#include "support/WorkspaceModelFixture.h"
#include "support/FixtureEngine.h"

namespace zr::workspace {
namespace {

// These tests run a real cache and prefetcher over faked opening work, and check which neighbours
// of the selected photo are prepared, in what order and when. Selecting a photo makes the model
// plan requests, the prefetcher's thread opens them through fakeWork(), and each opening leaves
// its file name in a locked list. The test thread keeps processing events while it waits, then
// compares that list and the cache count.
class WorkspacePrefetch : public test::WorkspaceModelFixture {
protected:
    std::shared_ptr<engine::DavurodEngine> engine = engine::test::makeFixtureEngine();
    // Guards the list below, which the prefetcher's thread fills while the test thread reads it.
    std::mutex openedLock;
    std::vector<std::string> opened;  // file names, in the order the prefetcher opened them
    std::atomic<int> autoRuns{0};

    // Builds the prefetcher's work from lambdas that decode nothing: opening records the name and
    // returns a null session. They capture the fixture and run on the prefetcher's thread, so the
    // fixture has to outlive the prefetcher.
    session::PrefetchWork fakeWork() {
        session::PrefetchWork work;
        work.open = [this](const std::filesystem::path& url, const std::shared_ptr<engine::DavurodEngine>&) {
            std::lock_guard guard(openedLock);
            opened.push_back(url.filename().string());
            return session::PrefetchWork::Opened{nullptr, {}, 1};
        };
        work.autoSettings = [this](const std::shared_ptr<session::DavurodSession>&) {
            ++autoRuns;
            return settings::DavurodSettings::defaults();
        };
        work.buildCorrections = [](const std::shared_ptr<session::DavurodSession>&, const settings::DavurodSettings&) {
            return corrections::WorkCorrections{};
        };
        return work;
    }

    // Puts the cache and the prefetcher in place before the model is made. The second limit is
    // 2^40, which leaves countLimit as the bound that matters, and both objects share the same
    // gate.
    void makeWithPrefetcher(int countLimit) {
        cache = std::make_shared<session::SessionCache>(
            session::SessionCache::Limits{countLimit, std::int64_t(1) << 40}, nullptr, &gate);
        auto s = services();
        s.engine = engine;
        s.makePrefetcher = [this](session::SessionCache& sessions, std::shared_ptr<engine::DavurodEngine> shared) {
            return session::SessionPrefetcher::create(sessions, std::move(shared), false, nullptr, fakeWork(),
                                                      {0.0, 0.0, 60, 0.002}, &gate);
        };
        make(s);
    }

    // Returns a copy made under the lock, so callers can compare it while the prefetcher goes on
    // opening.
    std::vector<std::string> openedNames() {
        std::lock_guard guard(openedLock);
        return opened;
    }
};

TEST_F(WorkspacePrefetch, NeighboursAreOpenedInTheBackgroundThroughTheModelsHooks) {
    makeWithPrefetcher(4);
    addAndSettle({photoFile("a.png"), photoFile("b.png"), photoFile("c.png"), photoFile("d.png")});
    model->selectPhoto(ids()[1]);
    ASSERT_TRUE(model->session());
    // With a limit of 4, three neighbours are prepared. The selected b.png is not among the names
    // opened here.
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return cache->count() == 3; }));
    // Forward: the next, the previous, the one after next.
    EXPECT_EQ(openedNames(), (std::vector<std::string>{"c.png", "a.png", "d.png"}));
    EXPECT_TRUE(cache->contains(photoKey(ids()[2])));
}

TEST_F(WorkspacePrefetch, NothingIsPreparedWhileTheWorkspaceIsBusyOrForARemovedPhoto) {
    makeWithPrefetcher(2);
    addAndSettle({photoFile("a.png"), photoFile("b.png")});
    // Saving has to begin before the selection, so that the request for b.png is made while the
    // workspace is already busy.
    model->setIsSaving(true);
    model->selectPhoto(ids()[0]);
    // The prefetcher waits while the workspace is busy; its hooks are polled meanwhile.
    zr::test::processEventsUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(openedNames().empty());
    model->setIsSaving(false);
    // Once saving ends, the waiting request goes ahead without a new selection. A limit of 2
    // leaves room for one neighbour.
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return cache->count() == 1; }));
    EXPECT_EQ(openedNames(), (std::vector<std::string>{"b.png"}));

    // Memory relief empties the cache and pauses the prefetcher.
    model->relieveMemory();
    EXPECT_EQ(cache->count(), 0u);
    // The pause is a point on the monotonic clock, and it must lie more than 30 seconds ahead.
    EXPECT_GT(model->prefetcher()->pausedUntil(), session::monotonicSeconds() + 30);
}

TEST_F(WorkspacePrefetch, PlanningFollowsTheCacheLimitAndTheDirection) {
    struct Row {
        int limit;
        std::size_t from;
        std::size_t to;
        std::vector<std::string> expected;
    };
    // At most one photo fewer than the limit is asked for, starting in the direction of the move.
    // Going from d to c with a limit of 2 gives only b; going from b to c with a limit of 3 gives
    // d, then b.
    const std::vector<Row> rows = {
        {2, 3, 2, {"b.png"}},
        {3, 1, 2, {"d.png", "b.png"}},
        {4, 2, 4, {"d.png"}},  // at the end: beyond the list is skipped, the previous is still asked for
    };
    for (const Row& row : rows) {
        makeWithPrefetcher(row.limit);
        addAndSettle(
            {photoFile("a.png"), photoFile("b.png"), photoFile("c.png"), photoFile("d.png"), photoFile("e.png")});
        const auto photos = ids();
        sessionWidth = 0;  // the first selection opens nothing, so nothing is planned yet
        model->selectPhoto(photos[row.from]);
        sessionWidth = 600;
        model->selectPhoto(photos[row.to]);
        // Waits for at least the expected number, so a surplus opening that has already happened
        // still fails the exact comparison below.
        ASSERT_TRUE(zr::test::processEventsUntil([&] { return openedNames().size() >= row.expected.size(); }));
        EXPECT_EQ(openedNames(), row.expected) << row.limit;
        // The model goes before the list is cleared, so that late work for this row does not put a
        // name into the next one.
        model.reset();
        std::lock_guard guard(openedLock);
        opened.clear();
    }
}

TEST_F(WorkspacePrefetch, RequestsCarryTheSettingsAPhotographWillOpenWith) {
    make();
    auto backend = std::make_shared<test::FakeSessionBackend>();
    backend->firstLookImage = imaging::Image::constant(0.2f, 0.4f, 0.6f, 1).cropped(imaging::Rect(0, 0, 16, 12));
    model->useSessionBackend(backend);
    addAndSettle({photoFile("a.png"), photoFile("b.png"), photoFile("c.png")});
    // The list is changed as a copy and handed back whole. It gives one photo automatic settings,
    // one a preset and one settings of its own.
    auto photos = model->photos();
    photos[0].presetID = "auto";
    photos[1].presetID = "natural";
    photos[2].settings = settings::DavurodSettings::makeAllOff();
    model->setPhotos(photos);
    settings::SettingsAdoption adoption;
    model->setPendingAdoption(photos[0].id, adoption);
    model->setNewPhotoPresetID("natural");

    const auto automatic = model->prefetchRequest(0, 0);
    ASSERT_TRUE(automatic);
    // Automatic settings are not known before the photo is opened, so the request leaves them
    // empty and carries the taste source and the pending adoption instead.
    EXPECT_FALSE(automatic->settings);
    EXPECT_EQ(automatic->taste, model->tasteSource());
    EXPECT_EQ(automatic->adoption, adoption);
    // The first look its open would show, made ahead: for automatic settings only.
    EXPECT_EQ(automatic->firstLookSide, WorkspaceModel::firstLookLongSide);
    const auto preset = model->prefetchRequest(1, 0);
    ASSERT_TRUE(preset && preset->settings);
    // The preset's settings travel without photo marks, since marks belong to a particular
    // photograph.
    EXPECT_EQ(*preset->settings, settings::withoutPhotoMarks(model->newPhotoPreset()->settings));
    EXPECT_FALSE(preset->adoption);
    EXPECT_EQ(preset->firstLookSide, 0);
    // The two arguments add up to a position: 1 and 1 reach the third photo, the one with its own
    // settings, while 1 and 0 above reached the second.
    const auto own = model->prefetchRequest(1, 1);
    EXPECT_EQ(own->settings, settings::DavurodSettings::makeAllOff());
    EXPECT_EQ(own->firstLookSide, 0);
    // Positions before the first photo and past the last of the three give no request.
    EXPECT_FALSE(model->prefetchRequest(-1, 0));
    EXPECT_FALSE(model->prefetchRequest(3, 0));
}

}  // namespace
}  // namespace zr::workspace
