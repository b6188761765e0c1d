// What the application does with a start's arguments: its own scheme's URLs to their routes,
// and nothing before the services are up.
#include "app/OpeningRouter.h"

#include <gtest/gtest.h>

#include "support/FakeDesktop.h"

namespace zr::app {
namespace {

TEST(OpeningRouter, SchemeURLsGoToTheirRoutes) {
    struct Case {
        const char* url;
        std::vector<std::string> accepted;
        int shown;
    };
    const Case cases[] = {
        {"zorvika-retouch://session/abc", {"abc"}, 0},
        {"zorvika-retouch://session/0F8E2A44-1B7C-4D2E-9A55-7C3B1E9D0A12/more/parts",
         {"0F8E2A44-1B7C-4D2E-9A55-7C3B1E9D0A12"},
         0},
        {"zorvika-retouch://session//abc/", {"abc"}, 0},
        {"zorvika-retouch://session", {}, 0},
        {"zorvika-retouch://session/", {}, 0},
        {"zorvika-retouch://anything", {}, 1},
        {"zorvika-retouch://anything/session/abc", {}, 1},
        {"zorvika-retouch:", {}, 0},
        // The scheme is ours only as written: QUrl would lower-case it.
        {"ZORVIKA-RETOUCH://session/abc", {}, 0},
        {"Zorvika-Retouch://session/abc", {}, 0},
        {"zorvika-davurod://session/abc", {}, 0},
        {"/home/someone/photo.jpg", {}, 0},
        // Encoded segments stay one component each: the session's id rule refuses them.
        {"zorvika-retouch://session/a%2Fb", {"a/b"}, 0},
        {"zorvika-retouch://session/%2E%2E", {".."}, 0},
        {"zorvika-retouch://session/..", {".."}, 0},
        {"zorvika-retouch://session/%D0%B0%D0%B1", {"аб"}, 0},
    };
    for (const Case& c : cases) {
        zr::test::FakeEditSessionCentre sessions;
        zr::test::FakeWindow window;
        OpeningRouter router(sessions, window);
        router.markReady();
        router.routeSchemeURL(c.url);
        EXPECT_EQ(sessions.accepted, c.accepted) << c.url;
        EXPECT_EQ(window.shown, c.shown) << c.url;
    }
}

TEST(OpeningRouter, ArgumentsWaitUntilTheServicesAreUpThenGoInOrder) {
    zr::test::FakeEditSessionCentre sessions;
    zr::test::FakeWindow window;
    OpeningRouter router(sessions, window);
    router.take({"zorvika-retouch://session/first", "/a/photo.jpg"});
    router.take({"zorvika-retouch://session/second"});
    EXPECT_TRUE(sessions.accepted.empty());
    router.markReady();
    EXPECT_EQ(sessions.accepted, (std::vector<std::string>{"first", "second"}));
    router.take({"zorvika-retouch://session/third"});
    router.markReady();  // nothing queued is routed twice
    EXPECT_EQ(sessions.accepted, (std::vector<std::string>{"first", "second", "third"}));
}

}  // namespace
}  // namespace zr::app
