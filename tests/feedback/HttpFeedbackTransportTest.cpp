// The HTTP transport against a loopback service: what it sends, how each kind of answer comes
// back, time-outs, over-long bodies, and the addresses it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "feedback/FeedbackClient.h"
#include "feedback/HttpFeedbackTransport.h"
#include "support/LoopbackHttpServer.h"

namespace zr::feedback {
namespace {

using zr::test::LoopbackHttpServer;
using zr::test::ScriptedAnswer;
using namespace std::chrono_literals;

// Member order matters: the transport's address is built from server.baseUrl(), so the server has
// to be constructed first. Declared first, it is also destroyed last, after the transport.
struct TransportFixture {
    LoopbackHttpServer server;
    HTTPFeedbackTransport transport;

    explicit TransportFixture(HttpFeedbackTimeouts timeouts = {})
        : transport(server.baseUrl() + "/davurod/api/v1/", "1.2", timeouts) {}
};

TEST(HttpFeedbackTransportTest, PostsToThePathBelowTheBaseWithItsHeadersAndBody) {
    TransportFixture fixture;
    ScriptedAnswer withCookie = ScriptedAnswer::text(200, R"({"id":"E"})", "application/json");
    // Path=/ makes this cookie fit the second request too, so a transport that kept cookies would
    // send it back there.
    withCookie.headers.emplace_back("Set-Cookie", "session=1; Path=/");
    fixture.server.enqueue(withCookie);
    fixture.server.enqueue(ScriptedAnswer::text(200, ""));

    // The length is given because the text starts with a zero byte: the pointer-only constructor
    // would stop there and leave an empty body.
    const std::string bytes("\x00\x01binary\xff", 9);
    // The path is already percent-encoded and has to arrive unchanged: encoding it again would
    // turn %20 into %2520.
    const FeedbackAnswer answer = fixture.transport.post(
        "feedback/a%20b%25c/files/3", bytes, {{"X-Upload-Token", "T1"}, {"Content-Type", "application/octet-stream"}});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"id":"E"})");
    EXPECT_FALSE(answer.bodyTooLong);
    fixture.transport.post("feedback/E/done", "", {{"X-Upload-Token", "T1"}});

    const auto requests = fixture.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/davurod/api/v1/feedback/a%20b%25c/files/3");
    EXPECT_EQ(requests[0].body, bytes);
    EXPECT_EQ(requests[0].header("User-Agent"), "ZorvikaDavurod/1.2");
    EXPECT_EQ(requests[0].header("X-Upload-Token"), "T1");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(requests[1].path, "/davurod/api/v1/feedback/E/done");
    EXPECT_EQ(requests[1].body, "");
    EXPECT_EQ(requests[1].header("Content-Type"), std::nullopt);
    EXPECT_EQ(requests[1].header("Cookie"), std::nullopt);
    EXPECT_EQ(requests[1].header("Authorization"), std::nullopt);
}

// One fixture serves all the cases, so the transport must stay usable after redirects, a challenge
// and error statuses. None of these throws; the caller gets status and body.
TEST(HttpFeedbackTransportTest, EveryStatusComesBackWithItsBodyAndNothingIsFollowed) {
    TransportFixture fixture;
    struct Case {
        ScriptedAnswer answer;
        int status;
        std::string body;
    };
    ScriptedAnswer authenticate = ScriptedAnswer::text(401, "who?");
    authenticate.headers.emplace_back("WWW-Authenticate", R"(Basic realm="feedback")");
    // Both redirects point back at the same server, so following one would show as an extra
    // request in the count, as would a second try after the 401 challenge.
    const std::vector<Case> cases = {
        {ScriptedAnswer::text(201, "made"), 201, "made"},
        {ScriptedAnswer::redirect(302, fixture.server.baseUrl() + "/elsewhere"), 302, ""},
        {ScriptedAnswer::redirect(307, fixture.server.baseUrl() + "/elsewhere"), 307, ""},
        {authenticate, 401, "who?"},
        {ScriptedAnswer::text(403, ""), 403, ""},
        {ScriptedAnswer::text(409, R"({"code":"duplicate"})"), 409, R"({"code":"duplicate"})"},
        {ScriptedAnswer::text(422, "<html>no</html>"), 422, "<html>no</html>"},
        {ScriptedAnswer::text(503, "later"), 503, "later"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const std::size_t before = fixture.server.requestCount();
        fixture.server.enqueue(c.answer);
        const FeedbackAnswer answer = fixture.transport.post("feedback", "{}", {});
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
        EXPECT_EQ(fixture.server.requestCount(), before + 1);
    }
}

TEST(HttpFeedbackTransportTest, NoAnswerIsANetworkFailure) {
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        HttpFeedbackTimeouts timeouts;
    };
    ScriptedAnswer cutShort = ScriptedAnswer::text(200, "partial");
    cutShort.declaredLength = 100;
    // Stops after 3 of 10 bytes, so part of the body is there when the time-out strikes; the
    // result must still be an exception, not a 200 with "012".
    ScriptedAnswer trickle = ScriptedAnswer::text(200, "0123456789");
    trickle.stallAfterBodyBytes = 3;
    // The first time-out covers a pause in the transfer, the second the whole request. A case for
    // one sets the other to 60s, so that only the short one can end the wait.
    const std::vector<Case> cases = {
        {"closed without an answer", ScriptedAnswer::closed(), {}},
        {"a body cut short", cutShort, {}},
        {"no bytes within the transfer time-out", ScriptedAnswer::stalled(), {300ms, 60s}},
        {"a body that stops within the transfer time-out", trickle, {300ms, 60s}},
        {"the whole request past its time-out", ScriptedAnswer::stalled(), {60s, 400ms}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, because the time-outs are handed over at construction.
        TransportFixture fixture(c.timeouts);
        // Every request, since Qt sends one again itself when a connection closes unanswered.
        fixture.server.setResponder([&c](const auto&) { return c.answer; });
        EXPECT_THROW(fixture.transport.post("feedback", "{}", {}), FeedbackNetworkError);
        // At least one, as resends are allowed; it shows that the failure came after a request
        // went out, not from a refused address.
        EXPECT_GE(fixture.server.requestCount(), 1u);
    }
}

TEST(HttpFeedbackTransportTest, BodiesPastOneMebibyteAreNotReadToTheirEnd) {
    TransportFixture fixture;
    // The limit is inclusive: a body of exactly maxAnswerBodyBytes comes back whole and unflagged,
    // while one byte more sets bodyTooLong.
    fixture.server.enqueue(ScriptedAnswer::text(200, std::string(maxAnswerBodyBytes, 'x')));
    const FeedbackAnswer fits = fixture.transport.post("feedback", "{}", {});
    EXPECT_EQ(fits.body.size(), maxAnswerBodyBytes);
    EXPECT_FALSE(fits.bodyTooLong);

    // With a declared length the excess can be seen from the header; without one it shows only as
    // the bytes arrive.
    for (bool declared : {true, false}) {
        SCOPED_TRACE(declared);
        ScriptedAnswer tooLong = ScriptedAnswer::text(200, std::string(maxAnswerBodyBytes + 1, 'x'));
        tooLong.omitContentLength = !declared;
        fixture.server.enqueue(tooLong);
        const FeedbackAnswer answer = fixture.transport.post("feedback", "{}", {});
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(answer.bodyTooLong);
        EXPECT_LE(answer.body.size(), maxAnswerBodyBytes);
    }
}

TEST(HttpFeedbackTransportTest, RefusedAddressesFailAtOnceWithoutARequest) {
    LoopbackHttpServer server;
    const std::uint16_t port = server.port();
    const std::string local = "127.0.0.1:" + std::to_string(port);
    // Where the base has a port it is the running server's, so a request sent by mistake would be
    // counted. Construction accepts each of these bases; it is post that throws.
    for (const std::optional<std::string>& base : std::vector<std::optional<std::string>>{
             std::nullopt, "", "http://localhost:" + std::to_string(port), "ftp://" + local, "http://user@" + local,
             "http://" + local + "/?q=1", "not a url"}) {
        SCOPED_TRACE(base.value_or("none"));
        HTTPFeedbackTransport transport(base, "1.0");
        EXPECT_THROW(transport.post("feedback", "{}", {}), FeedbackNetworkError);
    }
    EXPECT_EQ(server.requestCount(), 0u);

    EXPECT_TRUE(isAllowedFeedbackBase("https://feedback.example/davurod/api/v1"));
    EXPECT_TRUE(isAllowedFeedbackBase("http://127.0.0.1:8080/x"));
    EXPECT_TRUE(isAllowedFeedbackBase("http://[::1]:8080/x"));
    EXPECT_FALSE(isAllowedFeedbackBase("http://feedback.example/x"));
    EXPECT_FALSE(isAllowedFeedbackBase("http://127.0.0.2/x"));
}

TEST(HttpFeedbackTransportTest, ARefusedConnectionIsANetworkFailure) {
    std::uint16_t closedPort = 0;
    {
        // The server lives just long enough to be given a port; once this scope ends it no longer
        // listens there.
        LoopbackHttpServer server;
        closedPort = server.port();
    }
    HTTPFeedbackTransport transport("http://127.0.0.1:" + std::to_string(closedPort), "1.0");
    EXPECT_THROW(transport.post("feedback", "{}", {}), FeedbackNetworkError);
}

TEST(HttpFeedbackTransportTest, ClientGetsASubmissionThroughToTheService) {
    LoopbackHttpServer server;
    // Answers go out in the order queued. The first hands out the id and upload token; the 409
    // duplicate for the file does not fail the submission, and the client goes on to the closing
    // request.
    server.enqueue(ScriptedAnswer::text(200, R"({"id":"entry 1","upload":"tok"})", "application/json"));
    server.enqueue(ScriptedAnswer::text(409, R"({"code":"duplicate"})", "application/json"));
    server.enqueue(ScriptedAnswer::text(200, ""));
    auto transport = std::make_shared<HTTPFeedbackTransport>(server.baseUrl() + "/davurod/api/v1", "2.0");
    FeedbackClient client(transport, 2, [](int) {});
    FeedbackSubmission submission;
    submission.id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    submission.attachments = {{"A", "a.jpg", "image/jpeg", "jpegbytes"}};
    submission.payload = makeFeedbackPayload({}, 5, {"great"}, "ok/fine", "", std::nullopt, submission.attachments);

    EXPECT_EQ(client.submit(submission, {}, [](const auto&) {}), "entry 1");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/davurod/api/v1/feedback");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body, payloadJson(submission.payload));
    EXPECT_THAT(requests[0].body, testing::HasSubstr(R"("message":"ok/fine")"));
    // The caller gets the id as "entry 1", but in paths its space becomes %20.
    EXPECT_EQ(requests[1].path, "/davurod/api/v1/feedback/entry%201/files/0");
    EXPECT_EQ(requests[1].body, "jpegbytes");
    EXPECT_EQ(requests[2].path, "/davurod/api/v1/feedback/entry%201/done");
    EXPECT_EQ(requests[2].header("X-Upload-Token"), "tok");
}

}  // namespace
}  // namespace zr::feedback
