/*
 * Checks a cache that decodes thumbnails on a fixed number of workers and keeps them by size and
 * standardised path, within a count and a byte limit. Requests are answered through a future or a
 * callback; a finished picture is kept only if its file was not invalidated since its decode
 * began. Apart from the first test, the cases swap the real decoder for a fake one that counts its
 * calls and can be held at its start, so a test can cancel, invalidate or close the cache while
 * decodes are known to be running. The decoder is declared before the cache, because the cache
 * calls into it until it is gone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <latch>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/export/Thumbnail.h"
#include "session/cache/ThumbnailCache.h"
#include "support/TempHome.h"

namespace zr::session {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Thumbnail = ThumbnailCache::Thumbnail;

// An 8-bit picture maxPixel wide and one row high whose first byte tells the file's version.
engine::RenderedImage fakePicture(int maxPixel, std::uint8_t version) {
    engine::RenderedImage image;
    image.width = maxPixel;
    image.height = 1;
    // Four bytes per pixel and one row, so a picture costs four times its width: 100 pixels make
    // 400 bytes. The tests of the limits count on this.
    image.rowBytes = std::size_t(maxPixel) * 4;
    // The trailing parentheses zero the array, so the bytes after the first are defined.
    auto bytes = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[image.rowBytes]());
    bytes[0] = version;
    // Shares ownership of the array while pointing at its first byte, so the array lives as long
    // as the picture's pixels are held.
    image.pixels = std::shared_ptr<const std::uint8_t>(bytes, bytes.get());
    return image;
}

// A decoder that counts its calls, can be held at its start, and fails for names holding
// "broken".
struct FakeDecoder {
    std::mutex lock;
    std::map<std::string, int> calls;
    // Tests spin on this to learn that decodes have begun.
    std::atomic<int> running{0};
    std::atomic<std::uint8_t> version{1};
    // A shared future, so that several workers can wait for one release. It is ready by default
    // and must be replaced before the first request, because the workers read it without the lock.
    std::shared_future<void> hold = ready();

    static std::shared_future<void> ready() {
        std::promise<void> p;
        p.set_value();
        return p.get_future().share();
    }
    ThumbnailCache::Decoder function() {
        return [this](const fs::path& url, int maxPixel) -> std::optional<engine::RenderedImage> {
            // Raised before the wait, so a held decode counts as running.
            running++;
            {
                std::lock_guard guard(lock);
                // Counted before the outcome is known, so failed decodes are included.
                calls[url.filename().string()]++;
            }
            hold.wait();
            running--;
            if (url.filename().string().find("broken") != std::string::npos) return std::nullopt;
            return fakePicture(maxPixel, version);
        };
    }
    int callsFor(const std::string& name) {
        std::lock_guard guard(lock);
        // A name that was never decoded gets an entry of 0, which is the right answer.
        return calls[name];
    }
};

TEST(ThumbnailCache, ReturnsTheExportsThumbnailsAndKeepsThem) {
    test::TempDir dir;
    const fs::path file = dir.path() / "hopper.jpg";
    fs::copy_file(test::fixturePath("portraits/grace_hopper.jpg"), file);
    // Made without a decoder of the test's own, so this one reads a real picture.
    ThumbnailCache cache;

    Thumbnail small = cache.thumbnail(file, 160).get();
    ASSERT_TRUE(small);
    auto direct = engine::makeThumbnail(file, 160);
    ASSERT_TRUE(direct);
    EXPECT_EQ(small->width, direct->width);
    EXPECT_EQ(small->height, direct->height);
    EXPECT_LE(std::max(small->width, small->height), 160);
    // Compared row by row over the visible width only, since rows may be padded differently.
    for (int y = 0; y < small->height; ++y)
        ASSERT_EQ(std::memcmp(small->row(y), direct->row(y), std::size_t(small->width) * 4), 0) << "row " << y;

    // Compares pointers: the very same picture is handed out, not an equal copy.
    EXPECT_EQ(cache.thumbnail(file, 160).get(), small) << "the second request is served from memory";
    EXPECT_EQ(cache.cachedThumbnail(file, 160), small);
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(cache.totalBytes(), small->rowBytes * std::size_t(small->height));

    // The future is still answered, with an empty picture.
    EXPECT_FALSE(cache.thumbnail(dir.path() / "missing.jpg", 160).get());
    EXPECT_EQ(cache.count(), 1u) << "a failure is not cached";
}

TEST(ThumbnailCache, SizesAreSeparateEntriesAndInvalidationDropsThemAll) {
    FakeDecoder decoder;
    ThumbnailCache cache({}, decoder.function());
    const fs::path file = "/photos/a.jpg";
    Thumbnail small = cache.thumbnail(file, 320).get();
    Thumbnail large = cache.thumbnail(file, 1600).get();
    ASSERT_TRUE(small && large);
    EXPECT_EQ(small->width, 320);
    EXPECT_EQ(large->width, 1600);
    EXPECT_EQ(cache.count(), 2u);
    // One decode for each size; the larger picture is not scaled down to serve the smaller
    // request.
    EXPECT_EQ(decoder.callsFor("a.jpg"), 2);

    EXPECT_EQ(cache.revision(file), 0);
    cache.invalidate(file);
    EXPECT_EQ(cache.revision(file), 1);
    EXPECT_FALSE(cache.cachedThumbnail(file, 320));
    EXPECT_FALSE(cache.cachedThumbnail(file, 1600));
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.totalBytes(), 0u);

    // Set after the invalidation, so a first byte of 2 can only come from a new decode.
    decoder.version = 2;
    Thumbnail fresh = cache.thumbnail(file, 320).get();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->pixels.get()[0], 2) << "decoded again after the file was rewritten";

    // Never asked for: its revision still rises.
    EXPECT_EQ(cache.revision("/photos/never.jpg"), 0);
    cache.invalidate("/photos/never.jpg");
    EXPECT_EQ(cache.revision("/photos/never.jpg"), 1);
}

TEST(ThumbnailCache, AViewsVariantIsKeptBesideTheThumbnailAndGoesWithIt) {
    FakeDecoder decoder;
    ThumbnailCache cache({}, decoder.function());
    const fs::path file = "/photos/a.jpg";
    const auto cut = std::make_shared<const engine::RenderedImage>(fakePicture(180, 7));
    ASSERT_TRUE(cache.thumbnail(file, 320).get());
    // The revision says which state of the file the variant was made from. It is 0 here, as
    // nothing has been invalidated.
    cache.keepVariant(file, "fill 180x124", cache.revision(file), cut);
    EXPECT_EQ(cache.cachedVariant("/photos/./a.jpg", "fill 180x124"), cut);
    EXPECT_FALSE(cache.cachedVariant(file, "fill 360x248")) << "each variant under its own name";
    EXPECT_FALSE(cache.cachedThumbnail(file, 180)) << "a variant is not a thumbnail of its width";
    EXPECT_EQ(cache.count(), 2u);
    // 1280 bytes for the thumbnail and 720 for the variant, 2000 together.
    EXPECT_EQ(cache.totalBytes(), 320u * 4 + 180u * 4) << "counted in the same bounds";

    cache.invalidate(file);
    EXPECT_FALSE(cache.cachedVariant(file, "fill 180x124")) << "the rewritten file's variant is dropped";
    // The thumbnail went as well, so nothing is left to count.
    EXPECT_EQ(cache.totalBytes(), 0u);
    // Made from the picture of before the rewrite: not kept.
    cache.keepVariant(file, "fill 180x124", 0, cut);
    EXPECT_FALSE(cache.cachedVariant(file, "fill 180x124"));
    // The invalidation raised the revision to 1. The attempt with 0 was turned away; this one
    // passes the current number and is kept.
    cache.keepVariant(file, "fill 180x124", cache.revision(file), cut);
    EXPECT_EQ(cache.cachedVariant(file, "fill 180x124"), cut);
    EXPECT_EQ(decoder.callsFor("a.jpg"), 1) << "variants decode nothing";
}

TEST(ThumbnailCache, KeysUseTheStandardisedPath) {
    EXPECT_EQ(ThumbnailCache::key(320, "/photos/a.jpg"), "320|/photos/a.jpg");
    FakeDecoder decoder;
    ThumbnailCache cache({}, decoder.function());
    // No such directories exist, so the path has to be standardised from its text alone.
    Thumbnail image = cache.thumbnail("/photos/./raw/../a.jpg", 320).get();
    ASSERT_TRUE(image);
    EXPECT_EQ(cache.cachedThumbnail("/photos/a.jpg", 320), image);
    // Doubled slashes collapse too, the leading pair included.
    EXPECT_EQ(cache.cachedThumbnail("//photos//a.jpg", 320), image);
    cache.invalidate("/photos/x/../a.jpg");
    EXPECT_EQ(cache.revision("/photos/a.jpg"), 1);
    EXPECT_FALSE(cache.cachedThumbnail("/photos/a.jpg", 320));
}

TEST(ThumbnailCache, AFailedDecodeIsTriedAgainLater) {
    FakeDecoder decoder;
    ThumbnailCache cache({}, decoder.function());
    EXPECT_FALSE(cache.thumbnail("/photos/broken.jpg", 320).get());
    EXPECT_FALSE(cache.thumbnail("/photos/broken.jpg", 320).get());
    // A failure is not remembered, so the second request decodes again.
    EXPECT_EQ(decoder.callsFor("broken.jpg"), 2);
    EXPECT_EQ(cache.count(), 0u);
}

// With every worker busy, a request cancelled before its turn gets nothing and starts no
// decode; one cancelled after its decode began still gets (and caches) its picture.
TEST(ThumbnailCache, CancellationCountsOnlyBeforeTheDecodeBegins) {
    FakeDecoder decoder;
    std::promise<void> release;
    decoder.hold = release.get_future().share();
    ThumbnailCache cache({}, decoder.function());

    // One source for each request that will occupy a worker.
    std::vector<std::stop_source> stops(ThumbnailCache::workerCount);
    std::vector<std::future<Thumbnail>> busy;
    for (int i = 0; i < ThumbnailCache::workerCount; ++i)
        busy.push_back(cache.thumbnail("/photos/busy" + std::to_string(i) + ".jpg", 64, stops[i].get_token()));
    while (decoder.running.load() < ThumbnailCache::workerCount) std::this_thread::sleep_for(100us);

    std::stop_source stop;
    // Every worker is held by now, so this request can only wait in the queue.
    auto waiting = cache.thumbnail("/photos/waiting.jpg", 64, stop.get_token());
    stop.request_stop();
    for (auto& s : stops) s.request_stop();  // too late: their decodes run
    // Must come after the stops; released earlier, a free worker could begin the waiting request
    // before it is cancelled.
    release.set_value();

    EXPECT_FALSE(waiting.get());
    EXPECT_EQ(decoder.callsFor("waiting.jpg"), 0);
    EXPECT_FALSE(cache.cachedThumbnail("/photos/waiting.jpg", 64));
    for (auto& f : busy) EXPECT_TRUE(f.get());
    EXPECT_EQ(cache.count(), std::size_t(ThumbnailCache::workerCount));
}

TEST(ThumbnailCache, APictureDecodedAcrossAnInvalidationIsDeliveredButNotKept) {
    FakeDecoder decoder;
    std::promise<void> release;
    decoder.hold = release.get_future().share();
    ThumbnailCache cache({}, decoder.function());
    auto pending = cache.thumbnail("/photos/a.jpg", 320);
    while (decoder.running.load() < 1) std::this_thread::sleep_for(100us);
    // Falls between the start and the end of the decode, because the spin above saw it begin and
    // the release comes later.
    cache.invalidate("/photos/a.jpg");
    release.set_value();
    // Whoever asked still gets the picture. It may show the file as it was before, so it is not
    // kept for later callers.
    EXPECT_TRUE(pending.get());
    EXPECT_FALSE(cache.cachedThumbnail("/photos/a.jpg", 320));
}

TEST(ThumbnailCache, EvictsTheLeastRecentlyUsedWithinItsBounds) {
    FakeDecoder decoder;
    // 100-px pictures cost 400 bytes: three fit the count, five the bytes.
    ThumbnailCache cache({3, 2000}, decoder.function());
    for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(cache.thumbnail(fs::path("/p") / name, 100).get());
    ASSERT_TRUE(cache.cachedThumbnail("/p/a", 100));  // a is now the most recent
    ASSERT_TRUE(cache.thumbnail("/p/d", 100).get());
    // The order of use was b, c, a when d came in as the fourth, one over the count of three.
    EXPECT_FALSE(cache.cachedThumbnail("/p/b", 100)) << "the least recently used goes";
    EXPECT_TRUE(cache.cachedThumbnail("/p/a", 100));
    EXPECT_EQ(cache.count(), 3u);

    // Bytes: a 400-px picture costs 1600, so only it and nothing older fit in 2000.
    ASSERT_TRUE(cache.thumbnail("/p/e", 400).get());
    // The order was c, d, a when e arrived. 1200 + 1600 bytes are too many, so c and then d go;
    // a's 400 and e's 1600 come to exactly 2000, which still fits.
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_LE(cache.totalBytes(), 2000u);
    EXPECT_TRUE(cache.cachedThumbnail("/p/e", 400));

    // Larger than the whole budget: delivered, not kept.
    EXPECT_TRUE(cache.thumbnail("/p/huge", 1000).get());
    EXPECT_FALSE(cache.cachedThumbnail("/p/huge", 1000));
    EXPECT_LE(cache.totalBytes(), 2000u);
}

// Eight threads ask for, look up and invalidate many files at once while a watcher checks the
// bounds; every request is answered and the bounds hold throughout.
TEST(ThumbnailCache, HoldsItsBoundsUnderConcurrentUse) {
    FakeDecoder decoder;
    // Pictures here average 1200 bytes, so twelve of them would take 14400, more than the 12288
    // allowed. Either limit may be the one that evicts.
    const ThumbnailCache::Limits limits{12, 12 * 1024};
    ThumbnailCache cache(limits, decoder.function());
    std::atomic<bool> done{false};
    std::atomic<int> breaches{0};
    std::thread watcher([&] {
        while (!done) {
            // Each reading is held against its own limit, so it does not matter that the two calls
            // may see different moments.
            if (cache.count() > limits.count || cache.totalBytes() > limits.bytes) breaches++;
        }
    });
    constexpr int threads = 8, requests = 150;
    std::atomic<int> answered{0};
    std::latch start(threads);
    std::vector<std::thread> users;
    for (int t = 0; t < threads; ++t) {
        users.emplace_back([&, t] {
            // Lets the threads begin together, so that their requests overlap.
            start.arrive_and_wait();
            std::vector<std::future<Thumbnail>> futures;
            for (int i = 0; i < requests; ++i) {
                // Forty files for eight threads. As 7 and 40 share no factor, a thread visits
                // every file once in forty steps.
                const fs::path file = "/photos/" + std::to_string((i * 7 + t) % 40) + ".jpg";
                const int size = 100 + 100 * (i % 5);  // 400 to 2000 bytes
                if (i % 10 == 3) cache.invalidate(file);
                (void)cache.cachedThumbnail(file, size);
                std::stop_source stop;
                // Stopped before the request is even made, so it is cancelled from the start.
                if (i % 9 == 0) stop.request_stop();
                futures.push_back(cache.thumbnail(file, size, stop.get_token()));
            }
            for (auto& f : futures) {
                // Empty is a valid answer for a cancelled request; what matters is that each
                // future is answered.
                if (Thumbnail image = f.get()) {
                    EXPECT_EQ(image->height, 1);
                }
                answered++;
            }
        });
    }
    for (auto& u : users) u.join();
    // Set only after the users have finished, so the watcher looks on through all of their work.
    done = true;
    watcher.join();
    EXPECT_EQ(answered.load(), threads * requests);
    EXPECT_EQ(breaches.load(), 0);
    EXPECT_LE(cache.count(), limits.count);
    EXPECT_LE(cache.totalBytes(), limits.bytes);
}

TEST(ThumbnailCache, RequestsWaitingWhenTheCacheGoesAreAnswered) {
    FakeDecoder decoder;
    std::promise<void> release;
    decoder.hold = release.get_future().share();
    std::vector<std::future<Thumbnail>> futures;
    bool releasedEmpty = false;
    {
        ThumbnailCache cache({}, decoder.function());
        // The loop below waits for workerCount running decodes, so these nine requests must be
        // enough to occupy every worker.
        for (int i = 0; i < 9; ++i) futures.push_back(cache.thumbnail("/p/" + std::to_string(i), 50));
        while (decoder.running.load() < ThumbnailCache::workerCount) std::this_thread::sleep_for(100us);
        // The last waiting request lets the decodes go on once the closing cache answers it.
        cache.thumbnail("/p/last", 50, {}, [&](Thumbnail image) {
            releasedEmpty = image == nullptr;
            // Nothing else releases the decodes. A closing cache must therefore answer its waiting
            // requests before it waits for its workers, or the two would wait for each other
            // forever.
            release.set_value();
        });
    }
    EXPECT_TRUE(releasedEmpty);
    int pictures = 0;
    for (auto& f : futures) {
        // A wait of zero: the answers must be there by the time the cache is gone.
        ASSERT_EQ(f.wait_for(0s), std::future_status::ready);
        if (f.get()) pictures++;
    }
    EXPECT_EQ(pictures, ThumbnailCache::workerCount) << "the running decodes finish; the waiting ones get nothing";
}

}  // namespace
}  // namespace zr::session
