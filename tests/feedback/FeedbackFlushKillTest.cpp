// A process flushing twenty stored submissions to a loopback service is killed at fifty random
// moments and started again: no submission is lost, and one whose upload record was on disk
// resumes that upload instead of creating a new entry.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "feedback/FeedbackQueue.h"
#include "feedback/HttpFeedbackTransport.h"
#include "platform/Json.h"
#include "platform/Uuid.h"
#include "support/FileText.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"

// posix_spawn takes the environment explicitly, and POSIX leaves the declaration of this variable
// to the program.
extern char** environ;

namespace zr::feedback {
namespace {

namespace fs = std::filesystem;
using zr::test::HttpRequestRecord;
using zr::test::LoopbackHttpServer;
using zr::test::ScriptedAnswer;

constexpr const char* apiPath = "/davurod/api/v1/feedback";

// The service: entries created from payloads, files taken with the entry's token, done closes.
class FakeFeedbackService {
public:
    ScriptedAnswer answer(const HttpRequestRecord& request) {
        std::lock_guard lock(mutex_);
        ScriptedAnswer answer = answerLocked(request);
        // Slows the exchange so that kills land inside it: a submission with two files takes four
        // requests, so at least 40 ms.
        answer.delay = std::chrono::milliseconds(10);
        return answer;
    }
    // Compared by message because one submission may own several entries when a kill made a second
    // creation necessary; the set folds them into one.
    std::set<std::string> closedMessages() const {
        std::lock_guard lock(mutex_);
        std::set<std::string> closed;
        for (const auto& [id, entry] : entries_)
            if (entry.closed) closed.insert(entry.message);
        return closed;
    }
    int entriesCreated() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(entries_.size());
    }

private:
    struct Entry {
        std::string message;
        std::string token;
        bool closed = false;
    };

    // Expects mutex_ to be held by the caller, since it reads and changes entries_.
    ScriptedAnswer answerLocked(const HttpRequestRecord& request) {
        if (request.path == apiPath) {
            // Entries are not erased, so the count gives a fresh id: E0, then E1. The token for E0
            // is TE0.
            const std::string id = "E" + std::to_string(entries_.size());
            const auto payload = platform::parseJson(request.body);
            entries_[id] = {payload.at("message").get<std::string>(), "T" + id};
            return ScriptedAnswer::text(200, R"({"id":")" + id + R"(","upload":"T)" + id + R"("})");
        }
        static const std::regex step(R"(/davurod/api/v1/feedback/([^/]+)/(files/\d+|done))");
        std::smatch match;
        if (!std::regex_match(request.path, match, step)) return ScriptedAnswer::text(404, "");
        const auto entry = entries_.find(match[1]);
        // An unknown entry or a wrong token gives 403, which makes a resuming client create a new
        // entry.
        if (entry == entries_.end() || request.header("X-Upload-Token") != entry->second.token)
            return ScriptedAnswer::text(403, "");
        // A file is accepted however often it comes, so one resent after a kill, its answer having
        // been lost, does no harm.
        if (match[2] != "done") return ScriptedAnswer::text(200, "");
        // Reached when a child died after done was accepted but before its queue entry was gone.
        // The client takes this answer as success.
        if (entry->second.closed) return ScriptedAnswer::text(409, R"({"code":"closed"})");
        entry->second.closed = true;
        return ScriptedAnswer::text(200, "");
    }

    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

pid_t startFlush(const fs::path& queue, const std::string& base) {
    std::string program = ZR_FEEDBACK_FLUSH_CHILD;
    std::string folder = queue.string();
    std::string address = base;
    // The argument array needs writable char pointers, hence the local string copies, which stay
    // alive until the spawn call returns.
    char* arguments[] = {program.data(), folder.data(), address.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0) return -1;
    return child;
}

// Messages of the stored entries that hold an upload record.
std::set<std::string> messagesWithOpenUploads(const fs::path& queue) {
    std::set<std::string> messages;
    if (!fs::exists(queue)) return messages;
    for (const auto& file : fs::directory_iterator(queue)) {
        if (file.path().extension() != ".json") continue;
        const FeedbackStoredItem item = storedItemFromJson(zr::test::readFileText(file.path()));
        // Messages rather than queue ids, because the message is what the service sees in a
        // creation request.
        if (item.upload) messages.insert(item.payload.message);
    }
    return messages;
}

// Looks at requests from index from onwards, which leaves out those of earlier children.
std::vector<std::string> createdMessages(const std::vector<HttpRequestRecord>& requests, std::size_t from) {
    std::vector<std::string> messages;
    for (std::size_t i = from; i < requests.size(); ++i)
        if (requests[i].path == apiPath)
            messages.push_back(platform::parseJson(requests[i].body).at("message").get<std::string>());
    return messages;
}

TEST(FeedbackFlushKillTest, KilledFlushesLoseNoSubmissionAndResumeOpenUploads) {
    zr::test::TempDir folder;
    const fs::path queueFolder = folder.path() / "pending";
    // This process only stores and lists submissions; the sending is left to the children, and the
    // transport here has no address.
    FeedbackQueue queue(
        queueFolder, [] { return false; }, [] { return FeedbackTime(); },
        FeedbackClient(std::make_shared<HTTPFeedbackTransport>(std::nullopt, "test")));
    std::set<std::string> messages;
    for (int i = 0; i < 20; ++i) {
        FeedbackSubmission submission;
        submission.id = platform::makeUUIDText();
        submission.created = FeedbackTime(std::chrono::seconds(1'700'000'000 + i));
        submission.attachments = {{"A", "a.jpg", "image/jpeg", std::string(2000, 'a')},
                                  {"B", "b.txt", "text/plain", std::string(3000, 'b')}};
        const std::string message = "submission " + std::to_string(i);
        // The payload describes the files, so the attachments are filled in first.
        submission.payload =
            makeFeedbackPayload({}, std::nullopt, {}, message, "", std::nullopt, submission.attachments);
        queue.store(submission);
        messages.insert(message);
    }

    // Declared before the server, whose responder refers to it, so that the server is destroyed
    // first.
    FakeFeedbackService service;
    LoopbackHttpServer server;
    server.setResponder([&service](const HttpRequestRecord& request) { return service.answer(request); });
    const std::string base = server.baseUrl() + "/davurod/api/v1";

    // Requests still in flight when a child dies are answered into a closed connection; the
    // ones after a restart are the new child's.
    const auto checkResumed = [&](const std::set<std::string>& resumable, std::size_t from) {
        for (const std::string& message : createdMessages(server.requests(), from))
            EXPECT_FALSE(resumable.contains(message)) << message << " was created again despite its upload record";
    };

    int killsMidFlush = 0;
    // A fixed seed repeats the sequence of delays, though where in a flush each kill lands still
    // depends on the machine.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> moment(0, 80);
    for (int kill = 0; kill < 50; ++kill) {
        // Both snapshots are taken before the child starts; later ones could include records and
        // requests of its own.
        const std::set<std::string> resumable = messagesWithOpenUploads(queueFolder);
        const std::size_t from = server.requestCount();
        const pid_t child = startFlush(queueFolder, base);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        ::kill(child, SIGKILL);
        // A child that finished before the kill remains until it is reaped here, so the signal
        // cannot reach a stranger with a reused process id. Waiting also keeps two children from
        // working on the folder at once.
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        checkResumed(resumable, from);
        if (!queue.loadAll().empty()) ++killsMidFlush;
    }

    // One last run is left to finish and must exit with 0, which the child returns when its flush
    // reports no failures.
    const std::set<std::string> resumable = messagesWithOpenUploads(queueFolder);
    const std::size_t from = server.requestCount();
    const pid_t child = startFlush(queueFolder, base);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    checkResumed(resumable, from);

    EXPECT_TRUE(queue.loadAll().empty());
    bool anyEntryLeft = false;
    // Reads the folder itself, so an entry missing from loadAll() would still be noticed.
    for (const auto& file : fs::directory_iterator(queueFolder)) anyEntryLeft |= file.path().extension() == ".json";
    EXPECT_FALSE(anyEntryLeft);
    // Equality works both ways: no message is lost and none is closed that was not stored.
    EXPECT_EQ(service.closedMessages(), messages);
    // More than 20 entries are possible, since a child can die after the service creates an entry
    // and before its record is on disk. The figure is therefore printed, not checked.
    std::printf("%d of 50 kills left work behind; %d entries created for 20 submissions\n", killsMidFlush,
                service.entriesCreated());
}

}  // namespace
}  // namespace zr::feedback
