/*
 * Runs the centre against a local HTTP server over the real transport and a real work queue,
 * instead of the scripted transport and manual lane. One report goes through completely; a second
 * is sent while the server drops connections, lands in the queue on disk, and leaves it once
 * connectivity is reported again. Since work finishes on another lane, the test processes events
 * until the phase changes.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "CentreFixture.h"
#include "feedback/HttpFeedbackTransport.h"
#include "platform/work/WorkQueue.h"
#include "support/LoopbackHttpServer.h"

namespace zr::feedback::test {
namespace {

using zr::test::HttpRequestRecord;
using zr::test::LoopbackHttpServer;
using zr::test::ScriptedAnswer;

TEST(FeedbackCenterEndToEndTest, SendsThroughTheServiceQueuesWhileItIsDownAndFlushesOnReconnection) {
    LoopbackHttpServer server;
    // Atomic, so the responder can read it while the test switches it, whichever thread the answer
    // is made on.
    std::atomic<bool> down{false};
    std::atomic<int> entries{0};
    server.setResponder([&](const HttpRequestRecord& request) {
        if (down) return ScriptedAnswer::closed();
        // Matches only the request that opens an entry; uploads and the closing request have
        // longer paths and get the empty object.
        if (request.path.ends_with("/feedback")) {
            const auto id = "E" + std::to_string(++entries);
            return ScriptedAnswer::text(200, R"({"id":")" + id + R"(","upload":"T"})", "application/json");
        }
        return ScriptedAnswer::text(200, "{}", "application/json");
    });
    // Declared before the fixture, so the centre is destroyed while its lane still exists.
    work::WorkQueue lane("net.zorvika.davurod.feedback.test", work::WorkQueue::Priority::userInitiated);
    desktop::WorkQueueLane workLane(lane);
    HttpFeedbackTimeouts timeouts{std::chrono::seconds(10), std::chrono::seconds(20)};
    CentreFixture f(std::make_shared<HTTPFeedbackTransport>(server.baseUrl(), "1.0", timeouts), &workLane);
    // Also true before anything was sent, so it is useful only after send.
    const auto isSettled = [&] { return f.centre->phase().kind != FeedbackPhase::Kind::sending; };

    f.centre->setMessage("Родинки пропали");
    f.centre->addAttachment(attachment("one.jpg", std::string(3000, 'a')));
    f.centre->addAttachment(attachment("two.txt", "two", "text/plain"));
    f.centre->send();
    ASSERT_TRUE(zr::test::processEventsUntil(isSettled));
    EXPECT_EQ(f.centre->phase(), FeedbackPhase::sent());
    std::vector<std::string> paths;
    for (const auto& request : server.requests()) paths.push_back(request.path);
    // One request opens the entry, two carry the files and one closes it, in that order; index 2
    // is therefore the second file.
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_TRUE(paths[1].ends_with("/feedback/E1/files/0"));
    EXPECT_EQ(server.requests()[2].body, "two");
    EXPECT_TRUE(paths[3].ends_with("/feedback/E1/done"));

    f.centre->reset();
    f.centre->setRating(2);
    down = true;
    f.centre->send();
    ASSERT_TRUE(zr::test::processEventsUntil(isSettled));
    ASSERT_EQ(f.centre->phase().kind, FeedbackPhase::Kind::failed);
    EXPECT_TRUE(f.centre->phase().text.ends_with("\nОтзыв сохранён и отправится сам, когда появится связь"))
        << f.centre->phase().text;
    EXPECT_EQ(f.queued(), 1u);

    // The server must answer again before the report, or the queued entry would meet another
    // dropped connection.
    down = false;
    f.attach();
    f.connectivity->report(true);
    // Waits for sent itself: the phase is still failed here, so isSettled would be true at once.
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return f.centre->phase() == FeedbackPhase::sent(); }));
    EXPECT_EQ(f.queued(), 0u);
    EXPECT_FALSE(f.centre->pending());
}

}  // namespace
}  // namespace zr::feedback::test
