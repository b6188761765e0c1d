// The client on a scripted transport: the three steps, resumed uploads, the codes that count as
// done, how answers are classified and repeated (pauses recorded, never slept).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FeedbackFixtures.h"
#include "feedback/FeedbackClient.h"

namespace zr::feedback {
namespace {

using test::attachment;
using test::ScriptedTransport;
using testing::ElementsAre;

constexpr const char* created = R"({"id":"E1","upload":"T1"})";

// Collects what a client reports while it works on one script. The callbacks capture this, so a
// run has to stay in place and outlive the clients it hands out.
struct ClientRun {
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::vector<int> pauses;
    std::vector<double> progress;
    std::vector<std::optional<FeedbackUpload>> uploads;

    FeedbackClient client() {
        // Two repetitions mean up to three tries for a request. The callback receives 1 before the
        // second try and 2 before the third.
        return FeedbackClient(transport, 2, [this](int repetition) { pauses.push_back(repetition); });
    }
    std::string submit(const FeedbackSubmission& submission) {
        // Each call builds a new client on the shared transport, so an earlier upload is resumed
        // only through the record inside the submission.
        return client().submit(
            submission, [this](double fraction) { progress.push_back(fraction); },
            [this](const std::optional<FeedbackUpload>& upload) { uploads.push_back(upload); });
    }
};

std::vector<FeedbackAttachment> attachments(int count) {
    std::vector<FeedbackAttachment> list;
    // Name and bytes carry the index, so a posted body shows which file it came from.
    for (int i = 0; i < count; ++i) list.push_back(attachment("f" + std::to_string(i), "bytes" + std::to_string(i)));
    return list;
}

// Without an upload record the submission starts with a creation request; with one it continues
// that entry.
FeedbackSubmission submission(int attachmentCount, std::optional<FeedbackUpload> upload = std::nullopt) {
    FeedbackSubmission s = test::submissionWith(attachments(attachmentCount), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    s.upload = std::move(upload);
    return s;
}

FeedbackError thrownBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const FeedbackError& error) {
        return error;
    }
    // ADD_FAILURE marks the test failed but carries on, so some error must still be returned. Even
    // a test that expects offline() cannot pass by way of this fallback. Exceptions of other types
    // are not caught here.
    ADD_FAILURE() << "nothing thrown";
    return FeedbackError::offline();
}

TEST(FeedbackClientTest, FreshSubmissionCreatesUploadsEachFileAndClosesTheEntry) {
    ClientRun run;
    const FeedbackSubmission sent = submission(2);
    run.transport->answer(200, created);
    run.transport->answer(200);
    run.transport->answer(200);
    run.transport->answer(200);

    EXPECT_EQ(run.submit(sent), "E1");
    const auto posted = run.transport->posted();
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0].path, "feedback");
    // The creation request carries the payload alone; the bytes of the files follow in their own
    // requests, with the token from the creation answer in a header.
    EXPECT_EQ(posted[0].body, payloadJson(sent.payload));
    EXPECT_EQ(posted[0].headers, (FeedbackHeaders{{"Content-Type", "application/json"}}));
    EXPECT_EQ(posted[1].path, "feedback/E1/files/0");
    EXPECT_EQ(posted[1].body, "bytes0");
    EXPECT_EQ(posted[1].headers,
              (FeedbackHeaders{{"X-Upload-Token", "T1"}, {"Content-Type", "application/octet-stream"}}));
    EXPECT_EQ(posted[2].path, "feedback/E1/files/1");
    EXPECT_EQ(posted[3].path, "feedback/E1/done");
    EXPECT_EQ(posted[3].body, "");
    EXPECT_EQ(posted[3].headers, (FeedbackHeaders{{"X-Upload-Token", "T1"}}));
    // Two files make four steps, creation, two files and done, so each adds 1/4.
    EXPECT_THAT(run.progress, ElementsAre(0.25, 0.5, 0.75, 1.0));
    // The record is reported after the creation and after each file, so a caller that stores it
    // can resume from the last finished step. The closing request reports none.
    EXPECT_THAT(run.uploads, ElementsAre(FeedbackUpload{"E1", "T1", {}}, FeedbackUpload{"E1", "T1", {0}},
                                         FeedbackUpload{"E1", "T1", {0, 1}}));
}

TEST(FeedbackClientTest, StepsFollowTheAttachmentCount) {
    ClientRun none;
    none.transport->answer(200, created);
    none.transport->answer(200);
    none.submit(submission(0));
    EXPECT_THAT(none.transport->paths(), ElementsAre("feedback", "feedback/E1/done"));
    // With no files there are two steps, so the first one already gives 1/2.
    EXPECT_THAT(none.progress, ElementsAre(0.5, 1.0));

    ClientRun eight;
    eight.transport->answer(200, created);
    for (int i = 0; i < 7; ++i) eight.transport->answer(200);
    // Eight attachments still lead to six file requests, indexes 0 to 5. With creation and done
    // that makes eight steps, and the first reports 1/8.
    eight.submit(submission(8));
    EXPECT_THAT(eight.transport->paths(),
                ElementsAre("feedback", "feedback/E1/files/0", "feedback/E1/files/1", "feedback/E1/files/2",
                            "feedback/E1/files/3", "feedback/E1/files/4", "feedback/E1/files/5", "feedback/E1/done"));
    ASSERT_EQ(eight.progress.size(), 8u);
    EXPECT_DOUBLE_EQ(eight.progress.front(), 1.0 / 8.0);
}

TEST(FeedbackClientTest, ResumedUploadSendsOnlyWhatIsMissing) {
    ClientRun run;
    run.transport->answer(200);
    run.transport->answer(200);
    EXPECT_EQ(run.submit(submission(3, FeedbackUpload{"E0", "T0", {0, 1}})), "E0");
    EXPECT_THAT(run.transport->paths(), ElementsAre("feedback/E0/files/2", "feedback/E0/done"));
    // Three files make five steps. Creation and files 0 and 1 are done already, so 3/5 is reported
    // before anything is posted, then 4/5 after file 2 and 5/5 after done.
    EXPECT_THAT(run.progress, ElementsAre(0.6, 0.8, 1.0));
    EXPECT_THAT(run.uploads, ElementsAre(FeedbackUpload{"E0", "T0", {0, 1, 2}}));
}

TEST(FeedbackClientTest, DuplicateFileAndClosedEntryCountAsDone) {
    ClientRun run;
    run.transport->answer(200, created);
    // A duplicate means the service already holds file 0, as when an earlier answer got lost, so
    // index 0 is recorded as sent. In the same way closed in answer to done means the work is
    // finished.
    run.transport->answer(409, R"({"code":"duplicate"})");
    run.transport->answer(200);
    run.transport->answer(409, R"({"code":"closed"})");
    EXPECT_EQ(run.submit(submission(2)), "E1");
    EXPECT_EQ(run.uploads.back(), (FeedbackUpload{"E1", "T1", {0, 1}}));
    EXPECT_EQ(run.progress.back(), 1.0);
}

TEST(FeedbackClientTest, ResumedUploadTheServiceNoLongerTakesStartsANewEntry) {
    // Closed is judged by the step it answers: for done it is success, but for a file of a resumed
    // upload it means the entry takes no more, as a 403 does.
    for (const auto& [status, body] :
         std::vector<std::pair<int, std::string>>{{403, ""}, {409, R"({"code":"closed"})"}}) {
        SCOPED_TRACE(status);
        ClientRun run;
        run.transport->answer(status, body);
        run.transport->answer(200, created);
        for (int i = 0; i < 3; ++i) run.transport->answer(200);
        EXPECT_EQ(run.submit(submission(2, FeedbackUpload{"OLD", "T0", {0}})), "E1");
        // File 0 had reached the old entry, yet it is sent again because the new entry holds
        // nothing.
        EXPECT_THAT(run.transport->paths(), ElementsAre("feedback/OLD/files/1", "feedback", "feedback/E1/files/0",
                                                        "feedback/E1/files/1", "feedback/E1/done"));
        ASSERT_EQ(run.uploads.size(), 4u);
        // The old record is withdrawn before the new one is reported, so a caller does not keep
        // pointing at the abandoned entry. The other two reports follow files 0 and 1.
        EXPECT_EQ(run.uploads[0], std::nullopt);
        EXPECT_EQ(run.uploads[1], (FeedbackUpload{"E1", "T1", {}}));
    }
}

TEST(FeedbackClientTest, OtherFailuresOfAResumedUploadReachTheCaller) {
    ClientRun run;
    run.transport->answer(409, R"({"code":"other"})");
    EXPECT_EQ(thrownBy([&] {
                  run.submit(submission(1, FeedbackUpload{"OLD", "T0", {}}));
              }),
              FeedbackError::conflict("other"));
    // No report at all, not even an empty one, so the caller's record of the old entry stands and
    // a later attempt can resume it.
    EXPECT_TRUE(run.uploads.empty());
}

TEST(FeedbackClientTest, CreateAnswerWithoutAUsableIdOrTokenIsAServerFailure) {
    // Each body comes with status 200 but lacks a usable string id or token. An id of dots, or one
    // with a slash, question mark or hash, would change the request path, and a line break in the
    // token would end its header line early.
    const std::vector<std::string> bodies = {
        R"({"id":"E1"})",
        R"({"upload":"T1"})",
        R"({"id":1,"upload":"T1"})",
        R"(["E1","T1"])",
        "not json",
        R"({"id":"","upload":"T"})",
        R"({"id":".","upload":"T"})",
        R"({"id":"..","upload":"T"})",
        R"({"id":"a/b","upload":"T"})",
        R"({"id":"a?b","upload":"T"})",
        R"({"id":"a#b","upload":"T"})",
        R"({"id":"a\nb","upload":"T"})",
        R"({"id":"E1","upload":"T\r\nX-Evil: 1"})",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        ClientRun run;
        run.transport->answer(200, body);
        EXPECT_EQ(thrownBy([&] { run.submit(submission(1)); }), FeedbackError::server(200));
        // A single post: a malformed creation answer is not repeated, although other server
        // failures are.
        EXPECT_EQ(run.transport->paths().size(), 1u);
        EXPECT_TRUE(run.uploads.empty());
    }
}

TEST(FeedbackClientTest, EntryIdGoesIntoThePathAsOneEncodedSegment) {
    ClientRun run;
    // The space and the percent sign become %20 and %25, the tilde stays as it is, and é becomes
    // its two UTF-8 bytes, %C3%A9.
    run.transport->answer(200, R"({"id":"a b%c~é","upload":"T"})");
    run.transport->answer(200);
    run.transport->answer(200);
    run.submit(submission(1));
    EXPECT_THAT(run.transport->paths(),
                ElementsAre("feedback", "feedback/a%20b%25c~%C3%A9/files/0", "feedback/a%20b%25c~%C3%A9/done"));
}

TEST(FeedbackClientTest, AnswersAreClassifiedAndPassingFailuresRepeated) {
    // One script, the error it must end in and the repetition numbers passed to the pause
    // callback. An empty pause list means the first answer was final.
    struct Case {
        const char* what;
        std::vector<ScriptedTransport::Step> answers;
        FeedbackError expected;
        std::vector<int> pauses;
    };
    const auto answer = [](int status, std::string body = {}, bool tooLong = false) {
        return ScriptedTransport::Step(FeedbackAnswer{status, std::move(body), tooLong});
    };
    const ScriptedTransport::Step noAnswer = ScriptedTransport::NoAnswer{};
    // When tries run out, the last one decides: 503, 503 and then silence is offline, while 404,
    // 404 and 408 is server(408). An over-long body outweighs its status, so the 403 in that row
    // is repeated instead of ending as forbidden. The single-answer rows would turn into offline
    // if they were repeated, because the script is then empty.
    const std::vector<Case> cases = {
        {"503 three times", {answer(503), answer(503), answer(503)}, FeedbackError::server(503), {1, 2}},
        {"no answer three times", {noAnswer, noAnswer, noAnswer}, FeedbackError::offline(), {1, 2}},
        {"503 then no answer", {answer(503), answer(503), noAnswer}, FeedbackError::offline(), {1, 2}},
        {"201 is no success", {answer(201), answer(201), answer(201)}, FeedbackError::server(201), {1, 2}},
        {"a redirection", {answer(302), answer(302), answer(302)}, FeedbackError::server(302), {1, 2}},
        {"404 passes", {answer(404), answer(404), answer(408)}, FeedbackError::server(408), {1, 2}},
        {"an over-long body",
         {answer(200, "", true), answer(403, "", true), answer(200, "", true)},
         FeedbackError::server(200),
         {1, 2}},
        {"429", {answer(429)}, FeedbackError::throttled(), {}},
        {"403", {answer(403)}, FeedbackError::forbidden(), {}},
        {"409 without a body", {answer(409)}, FeedbackError::conflict(std::nullopt), {}},
        {"409 with a code", {answer(409, R"({"code":"duplicate"})")}, FeedbackError::conflict("duplicate"), {}},
        {"422 size mismatch",
         {answer(422, R"({"error":"size mismatch"})")},
         FeedbackError::rejected("size mismatch"),
         {}},
        {"400 with HTML", {answer(400, "<html>bad</html>")}, FeedbackError::rejected(std::nullopt), {}},
        {"400 with a number", {answer(400, R"({"error":5})")}, FeedbackError::rejected(std::nullopt), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClientRun run;
        for (const auto& step : c.answers) run.transport->push(step);
        EXPECT_EQ(thrownBy([&] { run.client().request("feedback", "{}", {}); }), c.expected);
        EXPECT_EQ(run.pauses, c.pauses);
        // An answer left over would mean the client gave up before its last try.
        EXPECT_EQ(run.transport->unusedSteps(), 0u);
    }

    // Failures of different kinds draw on the same repetitions, and a success on the third try
    // returns its body as if nothing had happened.
    ClientRun recovers;
    recovers.transport->answer(500);
    recovers.transport->noAnswer();
    recovers.transport->answer(200, "fine");
    EXPECT_EQ(recovers.client().request("feedback", "{}", {}), "fine");
    EXPECT_THAT(recovers.pauses, ElementsAre(1, 2));
}

TEST(FeedbackClientTest, ErrorTextsFollowTheirCase) {
    EXPECT_EQ(FeedbackError::server(503).userMessage(), "Сервер временно недоступен. Повторите позже");
    EXPECT_EQ(FeedbackError::offline().userMessage(), "Нет связи с сервером Zorvika. Проверьте интернет и повторите");
    EXPECT_EQ(FeedbackError::throttled().userMessage(), "Слишком много отзывов за последнее время. Повторите позже");
    // This reason has a text of its own because sending again can help; a rejection without a
    // reason, a conflict and a refusal share the general one.
    EXPECT_EQ(FeedbackError::rejected("size mismatch").userMessage(), "Файл не загрузился целиком. Повторите отправку");
    EXPECT_EQ(FeedbackError::rejected(std::nullopt).userMessage(), "Сервер отклонил отзыв");
    EXPECT_EQ(FeedbackError::conflict("closed").userMessage(), "Сервер отклонил отзыв");
    EXPECT_EQ(FeedbackError::forbidden().userMessage(), "Сервер отклонил отзыв");
}

}  // namespace
}  // namespace zr::feedback
