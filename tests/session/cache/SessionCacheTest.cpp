// The session cache's bookkeeping: limits, eviction order, staleness of files, memory relief and
// the batch gate. Snapshots here hold no session; the session's own tests open real ones.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/work/FakeMemoryPressureSource.h"
#include "platform/work/BatchMemoryGate.h"
#include "session/cache/SessionCache.h"
#include "support/TempHome.h"

namespace zr::session {
namespace {

namespace fs = std::filesystem;

// The session is null and the previews are empty, since the bookkeeping needs only a name, an
// identity and a cost. With the default cost of 1 the byte budget of 1000 stays out of play and
// the count alone decides. Cases that call lookup must pass the identity of a real file, because
// lookup compares it with the disk.
std::shared_ptr<SessionSnapshot> snapshot(const std::string& photo, std::int64_t cost = 1,
                                          const FileIdentity& identity = {}) {
    return std::make_shared<SessionSnapshot>(photo, identity, nullptr, std::vector<SessionPreview>{}, cost);
}

TEST(SessionCache, RecommendedLimits) {
    struct Case {
        std::uint64_t gib;
        int count;
    };
    // The expected counts fit one session per 4 GiB, halves rounded up, held between 2 and 8: 10
    // GiB gives 2.5 and so 3, 4 GiB gives 1 and is raised to 2, 64 GiB gives 16 and is cut to 8.
    for (const Case& c : std::vector<Case>{{4, 2}, {8, 2}, {10, 3}, {16, 4}, {18, 5}, {32, 8}, {64, 8}}) {
        const auto limits = SessionCache::Limits::recommended(c.gib << 30);
        EXPECT_EQ(limits.count, c.count) << c.gib << " GiB";
        EXPECT_EQ(limits.bytes, std::int64_t(double(c.gib << 30) * 0.2));
    }
    // A fifth of 8589934592 is 1717986918.4, and the fraction is dropped. The literal pins the
    // result without repeating the formula used in the loop.
    EXPECT_EQ(SessionCache::Limits::recommended(8ull << 30).bytes, 1717986918);
}

TEST(SessionCache, EvictsTheOldestUnprotectedButNeverTheNewOne) {
    // Declared before the caches so that it outlives them; they hold a pointer to it.
    BatchMemoryGate gate;
    {
        // Two slots: a third evicts the older of the other two.
        SessionCache cache({2, 1000}, nullptr, &gate);
        cache.store(snapshot("a"));
        cache.store(snapshot("b"));
        cache.store(snapshot("c"));
        EXPECT_FALSE(cache.contains("a"));
        EXPECT_TRUE(cache.contains("b") && cache.contains("c"));
    }
    {
        // ... or the unprotected one when the older is protected.
        SessionCache cache({2, 1000}, nullptr, &gate);
        // Protection is kept by name, so it can be set before the photo has an entry.
        cache.setProtected({"a"});
        cache.store(snapshot("a"));
        cache.store(snapshot("b"));
        cache.store(snapshot("c"));
        EXPECT_TRUE(cache.contains("a") && cache.contains("c"));
        EXPECT_FALSE(cache.contains("b"));
    }
    {
        // All others protected and over the count: the oldest protected goes.
        SessionCache cache({2, 1000}, nullptr, &gate);
        cache.setProtected({"a", "b"});
        cache.store(snapshot("a"));
        cache.store(snapshot("b"));
        cache.store(snapshot("c"));
        // Protection changes the order of eviction but does not lift the limit. The entry just
        // stored is exempt, which leaves a as the oldest candidate.
        EXPECT_FALSE(cache.contains("a"));
        EXPECT_EQ(cache.count(), 2u);
    }
    {
        // One snapshot over the byte budget stays alone.
        SessionCache cache({8, 100}, nullptr, &gate);
        cache.store(snapshot("a", 30));
        cache.store(snapshot("b", 30));
        cache.setProtected({"a"});
        // 30 + 30 + 500 is over 100, so b goes and then a, although it is protected. The new entry
        // costs more than the budget by itself and still stays, so the total may exceed the limit
        // while there is one entry.
        cache.store(snapshot("big", 500));
        EXPECT_EQ(cache.count(), 1u);
        EXPECT_TRUE(cache.contains("big"));
    }
    {
        // A lookup makes an entry the most recent.
        zr::test::TempDir dir;
        const fs::path file = dir.path() / "a.jpg";
        std::ofstream(file) << "x";
        SessionCache cache({2, 1000}, nullptr, &gate);
        // The file must be written before this, as its identity is read from disk. b needs none,
        // because contains takes no path and so compares nothing.
        cache.store(snapshot("a", 1, *FileIdentity::of(file)));
        cache.store(snapshot("b"));
        // Moves a behind b in the order of eviction; without this hit, storing c would drop a.
        ASSERT_TRUE(cache.lookup("a", file));
        cache.store(snapshot("c"));
        EXPECT_TRUE(cache.contains("a"));
        EXPECT_FALSE(cache.contains("b"));
    }
}

TEST(SessionCache, ALookupMissesWhenTheFileChangedOrIsNamedOtherwise) {
    zr::test::TempDir dir;
    const fs::path file = dir.path() / "p.jpg";
    std::ofstream(file) << "one";
    fs::create_directory(dir.path() / "sub");
    // The link leads back to the same directory, so link/p.jpg reaches the very same file. The
    // miss expected below comes from the name of the path, not from the content.
    fs::create_symlink(dir.path(), dir.path() / "link");
    struct Case {
        const char* what;
        // Runs after the snapshot is stored, so that the kept identity is the one from before the
        // change.
        std::function<fs::path()> change;  // returns the URL to look up
        bool hit;
    };
    const std::vector<Case> cases = {
        {"unchanged", [&] { return file; }, true},
        {"a dotted path to the same name", [&] { return dir.path() / "sub" / ".." / "p.jpg"; }, true},
        {"through a link component", [&] { return dir.path() / "link" / "p.jpg"; }, false},
        {"touched",
         [&] {
             // The content and size stay as they were, so the modification time alone must cause
             // the miss. Five seconds is well above the resolution of file times.
             fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
             return file;
         },
         false},
        {"replaced by another file",
         [&] {
             // Made before the old one goes, so it cannot take over its inode.
             std::ofstream(dir.path() / "new.jpg") << "one";
             // The new file holds the same three bytes, so neither size nor content would give the
             // replacement away.
             fs::rename(dir.path() / "new.jpg", file);
             return file;
         },
         false},
        {"gone",
         [&] {
             fs::remove(file);
             return file;
         },
         false},
    };
    BatchMemoryGate gate;
    for (const Case& c : cases) {
        // Puts the file back for a case that follows a removal; the identity read below is
        // dereferenced and needs an existing file.
        if (!fs::exists(file)) std::ofstream(file) << "one";
        SessionCache cache({4, 1000}, nullptr, &gate);
        // Read anew for each case, since earlier cases have touched or replaced the file.
        cache.store(snapshot("p", 1, *FileIdentity::of(file)));
        const fs::path url = c.change();
        EXPECT_EQ(cache.lookup("p", url) != nullptr, c.hit) << c.what;
        // Must come after the lookup, because the lookup is what drops a stale entry.
        EXPECT_EQ(cache.contains("p"), c.hit) << c.what << ": a miss drops the entry";
    }
}

TEST(SessionCache, RemovalsByPhotoFileAndWorkspace) {
    zr::test::TempDir dir;
    const fs::path file = dir.path() / "p.jpg";
    std::ofstream(file) << "x";
    BatchMemoryGate gate;
    SessionCache cache({8, 1000}, nullptr, &gate);
    // Only a carries a file's identity; b, c and d can be removed by name alone.
    cache.store(snapshot("a", 1, *FileIdentity::of(file)));
    cache.store(snapshot("b"));
    cache.store(snapshot("c"));
    cache.store(snapshot("d"));
    // The dotted path must match the entry although it was stored under the plain one.
    cache.removeFile(dir.path() / "." / "p.jpg");
    EXPECT_FALSE(cache.contains("a"));
    // A name without an entry is passed over and does not stop the removal of the others.
    cache.remove({"b", "nothing"});
    EXPECT_FALSE(cache.contains("b"));
    // The set names what stays, not what goes, and may hold photos that have no entry.
    cache.pruneToWorkspace({"c", "x"});
    EXPECT_TRUE(cache.contains("c"));
    EXPECT_FALSE(cache.contains("d"));
}

// First looks made ahead: taken once, never for a file changed since, the newest few kept, and
// let go with their photographs, their files and under critical pressure.
TEST(SessionCache, FirstLooksMadeAheadAreTakenOnceForTheirOwnFileAndBounded) {
    zr::test::TempDir dir;
    // Creates the file only when it is missing, so a second call for an untouched photo gives an
    // equal identity. The checks with hasFirstLook rely on that.
    const auto look = [&](const std::string& photo) {
        const fs::path file = dir.path() / (photo + ".jpg");
        if (!fs::exists(file)) std::ofstream(file) << photo;
        PreparedFirstLook prepared;
        prepared.photo = photo;
        prepared.identity = *FileIdentity::of(file);
        return prepared;
    };
    const auto url = [&](const std::string& photo) { return dir.path() / (photo + ".jpg"); };
    BatchMemoryGate gate;
    SessionCache cache({4, 1000}, nullptr, &gate);

    cache.storeFirstLook(look("a"));
    // Asking does not use the picture up; the take that follows still gets it.
    EXPECT_TRUE(cache.hasFirstLook("a", look("a").identity));
    ASSERT_TRUE(cache.takeFirstLook("a", url("a")));
    EXPECT_FALSE(cache.takeFirstLook("a", url("a"))) << "taken once";

    cache.storeFirstLook(look("a"));
    // The picture was stored with the earlier time, so the two checks below fail in their own
    // ways: one is handed the new identity, the other reads it from the file.
    fs::last_write_time(url("a"), fs::last_write_time(url("a")) + std::chrono::seconds(5));
    EXPECT_FALSE(cache.hasFirstLook("a", *FileIdentity::of(url("a"))));
    EXPECT_FALSE(cache.takeFirstLook("a", url("a"))) << "its file changed since";
    // The stale picture is dropped, not merely refused.
    EXPECT_EQ(cache.firstLooksKept(), 0u);

    // Six are stored and the newest four stay: c, d, e and f. The later steps depend on this, as
    // they need b gone but c and e still there.
    for (const char* photo : {"a", "b", "c", "d", "e", "f"}) cache.storeFirstLook(look(photo));
    EXPECT_EQ(cache.firstLooksKept(), SessionCache::firstLookCount);
    EXPECT_FALSE(cache.takeFirstLook("b", url("b"))) << "the oldest went first";
    ASSERT_TRUE(cache.takeFirstLook("f", url("f")));

    cache.remove({"e"});
    EXPECT_TRUE(cache.hasFirstLook("e", look("e").identity)) << "a session's removal leaves the picture";
    cache.removeFile(url("e"));
    EXPECT_FALSE(cache.hasFirstLook("e", look("e").identity));
    // f was taken and e removed with its file, so c and d are left here and pruning drops d.
    cache.pruneToWorkspace({"c"});
    EXPECT_EQ(cache.firstLooksKept(), 1u);
    // The argument true stands for critical pressure; false, used in other tests, stands for a
    // warning.
    cache.relieve(true);
    EXPECT_EQ(cache.firstLooksKept(), 0u);

    gate.enter();
    cache.storeFirstLook(look("a"));
    EXPECT_EQ(cache.firstLooksKept(), 0u) << "nothing is kept while a batch holds memory";
    gate.leave();
}

TEST(SessionCache, MemoryPressureRelievesThrottlesAndTells) {
    BatchMemoryGate gate;
    // Shared with the cache, so that the test can report pressure and still ask about the source
    // after the cache is gone.
    auto source = std::make_shared<work::test::FakeMemoryPressureSource>();
    std::vector<SessionCache::Pressure> told;
    int calm = 0;
    {
        SessionCache cache({8, 1000}, source, &gate);
        ASSERT_TRUE(source->isStarted());
        // The hooks write to told and calm, which are declared outside the block and so outlive
        // the cache.
        cache.setOnPressure([&](SessionCache::Pressure p) { told.push_back(p); });
        cache.setOnCalm([&] { ++calm; });
        for (const char* photo : {"a", "b", "c", "d"}) cache.store(snapshot(photo));
        cache.setProtected({"a", "b"});

        source->report(MemoryPressure::warning);
        EXPECT_EQ(cache.count(), 1u) << "a warning keeps at most the most recent entry";
        // d is the newest entry, yet b survives: the unprotected c and d go first, then the older
        // of the protected two.
        EXPECT_TRUE(cache.contains("b"));
        EXPECT_FALSE(gate.isThrottled()) << "no batch holds the gate";

        source->report(MemoryPressure::normal);
        EXPECT_EQ(calm, 1);
        EXPECT_EQ(cache.count(), 1u);

        // Throttling needs a batch that holds the gate. The warning above came without one and
        // left the gate alone.
        gate.enter();
        source->report(MemoryPressure::critical);
        // Critical pressure drops b too, although it is protected.
        EXPECT_EQ(cache.count(), 0u);
        EXPECT_TRUE(gate.isThrottled());
        gate.leave();
    }
    EXPECT_EQ(told,
              (std::vector<SessionCache::Pressure>{SessionCache::Pressure::warning, SessionCache::Pressure::critical}));
    EXPECT_FALSE(source->isStarted()) << "the cache stops watching when it goes";
}

TEST(SessionCache, AllProtectedWarningLeavesTheMostRecent) {
    BatchMemoryGate gate;
    SessionCache cache({8, 1000}, nullptr, &gate);
    cache.setProtected({"a", "b", "c"});
    // Three entries of cost 1 are far below both limits, so only the relief can shrink the cache.
    for (const char* photo : {"a", "b", "c"}) cache.store(snapshot(photo));
    cache.relieve(false);
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_TRUE(cache.contains("c"));
}

TEST(SessionCache, NothingIsStoredWhileABatchHoldsMemory) {
    BatchMemoryGate gate;
    SessionCache cache({8, 1000}, nullptr, &gate);
    gate.enter();
    cache.store(snapshot("a"));
    EXPECT_EQ(cache.count(), 0u);
    // A refused store leaves the clock where it was, so it does not disturb the order of use.
    EXPECT_EQ(cache.clock(), 0u);
    gate.leave();
    cache.store(snapshot("a"));
    EXPECT_EQ(cache.count(), 1u);
}

// Several threads open and drop photographs at once: the bounds hold at every moment one looks.
TEST(SessionCache, HoldsItsBoundsUnderConcurrentUse) {
    BatchMemoryGate gate;
    SessionCache cache({3, 250}, nullptr, &gate);
    // Atomic because four threads may set it.
    std::atomic<bool> overBounds{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 400; ++i) {
                // Eleven names shared by four threads, so they keep replacing and removing one
                // another's entries.
                const std::string photo = std::to_string((t * 7 + i) % 11);
                // Costs run from 40 to 120. Three of 120 make 360, over the 250 allowed, so the
                // byte budget evicts as well as the count.
                cache.store(snapshot(photo, 40 + (i % 5) * 20));
                if (i % 3 == 0) cache.remove({std::to_string(i % 11)});
                if (i % 50 == 0) cache.setProtected({photo});
                if (i % 97 == 0) cache.relieve(false);
                // Only the count is checked while threads run. The cost rule needs the total and
                // the count from one moment, and two calls could straddle another thread's change.
                if (cache.count() > 3) overBounds = true;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(overBounds);
    EXPECT_LE(cache.count(), 3u);
    EXPECT_TRUE(cache.totalCost() <= 250 || cache.count() == 1);
}

}  // namespace
}  // namespace zr::session
