/*
 * Tests the manager's own reading of the update feed: when a pass over the feed makes it ask the
 * framework for a background check, and when it withdraws an offer instead. The framework is a
 * fake that only counts calls, while the feed comes over real HTTP from a loopback server. The
 * pass tests queue scripted answers, run one pass through pollFeed and compare the counters before
 * and after. The loop tests leave the polling to the manager and move a stepped clock, waiting for
 * each pass to settle before they move it again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "updates/UpdateRig.h"

namespace zr::updates {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;
using test::ScriptedAnswer;
using test::UpdateRig;

// The argument goes into the single item as raw XML, unescaped, so that a case can leave out the
// version element or malform it.
std::string feedNaming(const std::string& version) {
    return R"(<?xml version="1.0" encoding="utf-8"?><rss version="2.0" xmlns:zr="https://zorvika.net/xmlns/update-feed"><channel><item>)" +
           version + "</item></channel></rss>";
}
// The build is text rather than a number, so that padded and overflowing values can be served too.
std::string feedWithBuild(const std::string& build) { return feedNaming("<zr:version>" + build + "</zr:version>"); }

// A manager on the fake framework (running build 100) whose poll reads the loopback server.
struct PollRig : UpdateRig {
    // Built after the base, whose manager exists by then; that is why the feed address can only be
    // set in the constructor body.
    LoopbackHttpServer server;

    PollRig() {
        test::processPendingEvents();  // the start-up pass, with no feed to read
        framework->feed = QUrl(QString::fromStdString(server.baseUrl() + "/appcast.xml"));
        // The start-up itself asks for a check, which must not count towards a test's passes.
        framework->backgroundChecks = 0;
    }

    // One pass against the next answers; true when it ended.
    bool poll(std::vector<ScriptedAnswer> answers) {
        // Answers are used up in order, one for each request, so a followed redirect takes the
        // second one.
        for (auto& answer : answers) server.enqueue(std::move(answer));
        bool ended = false;
        manager->pollFeed([&] { ended = true; });
        return test::processEventsUntil([&] { return ended; });
    }
};

// An offer the framework no longer stands behind: its background download failed.
void staleOffer(PollRig& rig) {
    // Checking is blocked only while the offer is staged. It is allowed again before the pass, so
    // a case that expects no check cannot succeed merely because the framework was busy.
    rig.framework->canCheck = false;
    rig.manager->checkForUpdates();
    // The fake downloads nothing, so the start and the failure of the download are played by hand,
    // both for build 200.
    rig.delegate().willDownloadUpdate(test::releaseItem("200"), QUrl());
    rig.delegate().failedToDownloadUpdate(test::releaseItem("200"),
                                          UpdateError(UpdateError::Domain::network, 1, QStringLiteral("x")));
    rig.framework->canCheck = true;
}

TEST(UpdateFeedPollPass, AsksForACheckOnlyForANewBuildNothingSpeaksAgainst) {
    struct Case {
        const char* name;
        // Takes the rig because a redirect needs the server's address, known only once the rig is
        // running.
        std::function<std::vector<ScriptedAnswer>(PollRig&)> answers;
        std::function<void(PollRig&)> arrange;
        int checks;
        // Compared only when an offer stood before the pass.
        bool staleOfferTakenBack;
        // A redirect that is followed makes this 2; one that is refused leaves it at 1.
        std::size_t requests = 1;
    };
    auto feed = [](std::string build) {
        return [build](PollRig&) {
            return std::vector{ScriptedAnswer::text(200, feedWithBuild(build), "application/rss+xml")};
        };
    };
    auto none = [](PollRig&) {};
    // The body is chosen so that only the named reason can decide. Status 500 carries build 100,
    // which would take the stale offer back if the body were read. The overflowing number is 2^63,
    // one more than a signed 64-bit integer holds, and must neither wrap round to an old build nor
    // count as a new one.
    const std::vector<Case> cases = {
        {"a newer build", feed("200"), none, 1, false},
        {"the running build", feed("100"), staleOffer, 0, true},
        {"an older build", feed("99"), staleOffer, 0, true},
        {"a newer build keeps a stale offer", feed("200"), staleOffer, 0, false},
        {"a newer build while a check shows", feed("200"), [](PollRig& rig) { rig.manager->checkForUpdates(); }, 0,
         false},
        {"a newer build at the declined build", feed("200"),
         [](PollRig& rig) { rig.defaults.set(UpdateManager::declinedBuildKey, 200); }, 0, false},
        {"a build above the declined one", feed("201"),
         [](PollRig& rig) { rig.defaults.set(UpdateManager::declinedBuildKey, 200); }, 1, false},
        {"a newer build put off an hour ago", feed("200"),
         [](PollRig& rig) {
             rig.offer(false);
             rig.manager->later();
             // Putting off is measured on wall time: 3600 s later the same build is still quiet,
             // while the next case, at 86400 s, asks again.
             rig.wallNow += 3600s;
         },
         0, false},
        {"a newer build put off a day ago", feed("200"),
         [](PollRig& rig) {
             rig.offer(false);
             rig.manager->later();
             rig.wallNow += 86400s;
         },
         1, false},
        {"automatic checks off", feed("200"), [](PollRig& rig) { rig.framework->automaticChecks = false; }, 0, false},
        {"automatic checks off still takes back a stale offer", feed("100"),
         [](PollRig& rig) {
             // The offer has to be staged before automatic checks go off. Taking it back needs no
             // check, so the setting does not prevent it.
             staleOffer(rig);
             rig.framework->automaticChecks = false;
         },
         0, true},
        {"a session in progress", feed("200"), [](PollRig& rig) { rig.framework->inSession = true; }, 0, false},
        {"status 304", [](PollRig&) { return std::vector{ScriptedAnswer::text(304, "")}; }, staleOffer, 0, false},
        {"status 500", [](PollRig&) { return std::vector{ScriptedAnswer::text(500, feedWithBuild("100"))}; },
         staleOffer, 0, false},
        {"a redirect to a missing page",
         [](PollRig& rig) {
             // The 404 page still names build 200, so a check here would mean that the final
             // status was ignored.
             return std::vector{ScriptedAnswer::redirect(302, rig.server.baseUrl() + "/moved.xml"),
                                ScriptedAnswer::text(404, feedWithBuild("200"))};
         },
         none, 0, false, 2},
        {"a redirect to a found page",
         [](PollRig& rig) {
             return std::vector{ScriptedAnswer::redirect(302, rig.server.baseUrl() + "/moved.xml"),
                                ScriptedAnswer::text(200, feedWithBuild("200"))};
         },
         none, 1, false, 2},
        {"a redirect to a name instead of a loopback address",
         [](PollRig& rig) {
             // The port is the right one and a good answer is queued, but the host is a name; the
             // redirect is not followed and the second answer stays unused.
             return std::vector{
                 ScriptedAnswer::redirect(302, "http://localhost:" + std::to_string(rig.server.port()) + "/a.xml"),
                 ScriptedAnswer::text(200, feedWithBuild("200"))};
         },
         none, 0, false},
        {"no version element",
         [](PollRig&) { return std::vector{ScriptedAnswer::text(200, feedNaming("<title>x</title>"))}; }, staleOffer, 0,
         false},
        {"attributes on the element",
         [](PollRig&) {
             // The text is a plain 200, yet an element with attributes is not taken as the
             // version.
             return std::vector{ScriptedAnswer::text(200, feedNaming("<zr:version build=\"1\">200</zr:version>"))};
         },
         none, 0, false},
        {"spaces around the digits", feed(" 200 "), none, 0, false},
        {"an overflowing number", feed("9223372036854775808"), staleOffer, 0, false},
        {"invalid UTF-8",
         [](PollRig&) { return std::vector{ScriptedAnswer::text(200, feedWithBuild("200") + "<!-- \xc3\x28 -->")}; },
         none, 0, false},
        {"a feed over 1 MiB",
         [](PollRig&) {
             // The filler alone is 1048576 bytes, so the whole exceeds the limit although the
             // version stands near the start.
             return std::vector{
                 ScriptedAnswer::text(200, feedWithBuild("200") + "<!--" + std::string(1 << 20, 'x') + "-->")};
         },
         none, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PollRig rig;
        c.arrange(rig);
        // Taken after the arranging, so that checks made there are left out of the difference.
        const int checksBefore = rig.framework->backgroundChecks;
        const bool wasAvailable = is<phase::Available>(rig.phase());
        ASSERT_TRUE(rig.poll(c.answers(rig)));
        EXPECT_EQ(rig.framework->backgroundChecks - checksBefore, c.checks);
        if (wasAvailable) {
            EXPECT_EQ(is<phase::Idle>(rig.phase()), c.staleOfferTakenBack);
        }
        EXPECT_EQ(rig.server.requestCount(), c.requests);
    }
}

TEST(UpdateFeedPollPass, AsksOnceForEachBuildPerRun) {
    PollRig rig;
    ASSERT_TRUE(rig.poll({ScriptedAnswer::text(200, feedWithBuild("200"))}));
    // The same build is read again but not asked for again: the count goes 1, 1 and then 2 with
    // build 201. All three passes still send a request.
    ASSERT_TRUE(rig.poll({ScriptedAnswer::text(200, feedWithBuild("200"))}));
    EXPECT_EQ(rig.framework->backgroundChecks, 1);
    ASSERT_TRUE(rig.poll({ScriptedAnswer::text(200, feedWithBuild("201"))}));
    EXPECT_EQ(rig.framework->backgroundChecks, 2);
    const auto requests = rig.server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/appcast.xml");
}

TEST(UpdateFeedPollLoop, ReadsTheFeedAtStartAndEvery180Seconds) {
    LoopbackHttpServer server;
    server.setResponder([](const test::HttpRequestRecord&) { return ScriptedAnswer::text(200, feedWithBuild("100")); });
    UpdateRig rig({.withFramework = true, .build = "100", .builtInFeed = {}});
    // Set before the event loop runs, so the start-up pass already finds this address.
    rig.framework->feed = QUrl(QString::fromStdString(server.baseUrl() + "/appcast.xml"));
    // Waiting for the timers as well as the request makes sure the next wait is armed; moving the
    // clock earlier would lose that time.
    ASSERT_TRUE(
        test::processEventsUntil([&] { return server.requestCount() == 1 && rig.clock.activeTimerCount() == 2; }));
    rig.clock.advance(179s);
    // Gives a request sent one second too early the chance to arrive and be counted.
    test::processPendingEvents();
    EXPECT_EQ(server.requestCount(), 1u);
    rig.clock.advance(1s);
    ASSERT_TRUE(
        test::processEventsUntil([&] { return server.requestCount() == 2 && rig.clock.activeTimerCount() == 2; }));
    // A failed pass does not end the loop.
    server.setResponder([](const test::HttpRequestRecord&) { return ScriptedAnswer::closed(); });
    rig.clock.advance(180s);
    // At least 3 rather than exactly 3, as a dropped connection may be tried more than once.
    ASSERT_TRUE(
        test::processEventsUntil([&] { return server.requestCount() >= 3 && rig.clock.activeTimerCount() == 2; }));
    server.setResponder([](const test::HttpRequestRecord&) { return ScriptedAnswer::text(200, feedWithBuild("300")); });
    rig.clock.advance(180s);
    // One check comes from the start-up and one from build 300; the passes that read build 100 or
    // failed added none.
    ASSERT_TRUE(test::processEventsUntil([&] { return rig.framework->backgroundChecks == 2; }));
}

TEST(UpdateFeedPollLoop, UsesTheBuiltInFeedWhenTheFrameworkNamesNone) {
    LoopbackHttpServer server;
    server.setResponder([](const test::HttpRequestRecord&) { return ScriptedAnswer::text(200, feedWithBuild("300")); });
    UpdateRig rig({.withFramework = true,
                   .build = "100",
                   .builtInFeed = QUrl(QString::fromStdString(server.baseUrl() + "/b.xml"))});
    // The framework's feed is left empty, so the second check can only come from the built-in
    // address.
    ASSERT_TRUE(test::processEventsUntil([&] { return rig.framework->backgroundChecks == 2; }));
    EXPECT_EQ(server.requests().at(0).path, "/b.xml");
}

}  // namespace
}  // namespace zr::updates
