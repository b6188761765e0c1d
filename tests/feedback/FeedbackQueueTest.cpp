// The queue on disk with a scripted service and a clock the test sets: what is stored, what is
// skipped, trimming, and the flush with its pauses, counted failures and resumed uploads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FeedbackFixtures.h"
#include "feedback/FeedbackQueue.h"
#include "platform/Files.h"
#include "support/FileText.h"
#include "support/ResourceLimits.h"
#include "support/TempHome.h"

namespace zr::feedback {
namespace {

namespace fs = std::filesystem;
using std::chrono::minutes;
using test::attachment;
using test::ScriptedTransport;
using testing::ElementsAre;

// The hex letters are upper case because the queue refuses other ids. A sorts before B, which
// decides the order when two entries have the same creation time.
constexpr const char* idA = "00000000-0000-4000-8000-00000000000A";
constexpr const char* idB = "00000000-0000-4000-8000-00000000000B";

// The zero padding makes text order the same as number order, so 99 sorts before 100. The text is
// 36 characters and its end mark, which fits the buffer.
std::string idNumber(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

std::string readText(const fs::path& path) { return zr::test::readFileText(path); }

// A queue in a temporary folder whose connection state and clock are plain fields. The queue reads
// both through lambdas, so a test changes them between calls without building a new queue. The
// lambdas hold this object's address, so a fixture must stay where it was made.
struct QueueFixture {
    zr::test::TempDir folder;
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    bool online = true;
    FeedbackTime now = FeedbackTime(std::chrono::seconds(1'800'000'000));
    // Declared last because its initializer uses the folder and the transport, and because its
    // lambdas read fields that must outlive it. The transport is shared, so a second queue can go
    // on with the same script.
    FeedbackQueue queue{folder.path() / "Feedback" / "pending", [this] { return online; }, [this] { return now; },
                        FeedbackClient(transport, 0, {})};

    fs::path dir() const { return queue.directory(); }
    // Stores a submission with attachments named a0, a1 and so on, holding data0, data1 and so on.
    // The returned copy lets a test change it and store it again under the same id. The attempts
    // argument starts the entry as if it had already failed that many times.
    FeedbackSubmission stored(const std::string& id, int attachments = 1, int attempts = 0) {
        std::vector<FeedbackAttachment> list;
        for (int i = 0; i < attachments; ++i)
            list.push_back(attachment("a" + std::to_string(i), "data" + std::to_string(i)));
        FeedbackSubmission submission = test::submissionWith(list, id);
        submission.attempts = attempts;
        queue.store(submission);
        return submission;
    }
    // Reads the entry straight from disk and not through the queue, so a test sees what a restart
    // would find. Loading through the queue could also set the entry aside.
    std::optional<FeedbackStoredItem> item(const std::string& id) const {
        if (!fs::exists(dir() / (id + ".json"))) return std::nullopt;
        return storedItemFromJson(readText(dir() / (id + ".json")));
    }
    // One whole successful upload of a submission with one attachment.
    void scriptSuccess(const std::string& entry = "E") {
        // Answers are used in the order they are scripted: the first opens the entry, the second
        // takes file 0, the third closes the upload. The entry name shows up in the later request
        // paths, which lets a test tell two uploads apart.
        transport->answer(200, R"({"id":")" + entry + R"(","upload":"T"})");
        transport->answer(200);
        transport->answer(200);
    }
};

TEST(FeedbackQueueTest, StoresTheFirstSixAttachmentsBesideOneSortedEntry) {
    QueueFixture fixture;
    FeedbackSubmission submission = fixture.stored(idA, 8);
    // Eight attachments were given. The extra two are in neither the entry nor the folder.
    EXPECT_EQ(fixture.item(idA)->attachments.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(readText(fixture.dir() / idA / std::to_string(i)), "data" + std::to_string(i));
    EXPECT_FALSE(fs::exists(fixture.dir() / idA / "6"));

    // Stores the same id again with less in it. Files on disk are named by index, so the slash in
    // the attachment's name stays plain data and does not become part of a path.
    submission.attachments.resize(1);
    submission.attachments[0].name = "a/b";
    submission.payload = makeFeedbackPayload(test::sampleDevice(), std::nullopt, {}, "x/y", "", std::nullopt, {});
    // 1,700,000,000,250 milliseconds is written below as 1700000000.25 seconds, so the fraction
    // has to survive the round trip too.
    submission.created = FeedbackTime(std::chrono::milliseconds(1'700'000'000'250));
    submission.upload = FeedbackUpload{"E/1", "T", {0}};
    fixture.queue.store(submission);
    // The file left by the first store is gone, so the folder does not keep data that the entry no
    // longer lists.
    EXPECT_FALSE(fs::exists(fixture.dir() / idA / "1"));
    // The entry on disk escapes its slashes, unlike the payload JSON that is sent, and this
    // comparison pins that difference byte by byte.
    EXPECT_EQ(
        readText(fixture.dir() / (std::string(idA) + ".json")),
        R"({"attachments":[{"file":"0","name":"a\/b","type":"image\/jpeg"}],"attempts":0,"created":1700000000.25,)"
        R"("id":"00000000-0000-4000-8000-00000000000A","payload":{"appBuild":"34","appVersion":"1.2","contact":null,)"
        R"("deviceID":"device-1","files":[],"gpu":"Apple M2","installID":"install-1","locale":"ru_RU","memoryGB":16,)"
        R"("message":"x\/y","model":"Mac14,2","osVersion":"13.4.1","rating":null,"report":null,"tags":[]},)"
        R"("upload":{"id":"E\/1","sent":[0],"token":"T"}})");

    const auto loaded = fixture.queue.loadAll();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].created, submission.created);
    EXPECT_EQ(loaded[0].payload, submission.payload);
    EXPECT_EQ(loaded[0].upload, submission.upload);
    EXPECT_EQ(loaded[0].attachments[0].data, "data0");
    // The entry has no field for an attachment's identity, so a loaded attachment gets a new one.
    // Code that compares submissions across a restart cannot rely on it.
    EXPECT_NE(loaded[0].attachments[0].id, submission.attachments[0].id);
}

TEST(FeedbackQueueTest, RefusesToStoreUnderAnIdThatIsNotAnUpperCaseUUID) {
    QueueFixture fixture;
    // The id becomes a file name and a folder name. The three cases are one that would leave the
    // folder, one with a lower-case digit and one that is empty.
    for (const std::string id : {"../escape", "00000000-0000-4000-8000-00000000000a", ""}) {
        FeedbackSubmission submission = test::submissionWith({}, id);
        EXPECT_THROW(fixture.queue.store(submission), fs::filesystem_error) << id;
    }
}

TEST(FeedbackQueueTest, StoreThatCannotFinishLeavesNoHalfEntry) {
    QueueFixture fixture;
    fixture.stored(idA);
    // B is first stored whole, so the failure below happens while an existing entry is being
    // replaced.
    FeedbackSubmission bigger = fixture.stored(idB, 2);
    bigger.attachments[1].data = std::string(64 * 1024, 'x');
    {
        // The first attachment is a few bytes and fits, while the second, 64 KB against a limit of
        // 16 KB, does not. The block ends the limit before the queue is read again.
        zr::test::ScopedFileSizeLimit limit(16 * 1024);
        EXPECT_THROW(fixture.queue.store(bigger), fs::filesystem_error);
    }
    // Neither the entry nor its folder remains, and that includes the copy of B stored earlier. A
    // is untouched.
    EXPECT_FALSE(fs::exists(fixture.dir() / (std::string(idB) + ".json")));
    EXPECT_FALSE(fs::exists(fixture.dir() / idB));
    const auto loaded = fixture.queue.loadAll();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].id, idA);
}

TEST(FeedbackQueueTest, UnreadableEntriesAreSetAsideOnceAndNeverSent) {
    // Each case damages entry B on disk behind the queue's back, while A stays whole as the
    // control.
    struct Case {
        const char* what;
        std::function<void(QueueFixture&)> spoil;
    };
    // Reads B's entry, changes one field and writes it back. The result is still well-formed JSON,
    // so the queue has to notice the bad value itself and not a parsing error.
    const auto rewrite = [](QueueFixture& f, const std::function<void(FeedbackStoredItem&)>& change) {
        FeedbackStoredItem item = *f.item(idB);
        change(item);
        platform::writeFileAtomically(f.dir() / (std::string(idB) + ".json"), storedItemJson(item));
    };
    const std::vector<Case> cases = {
        {"not JSON",
         [](QueueFixture& f) { platform::writeFileAtomically(f.dir() / (std::string(idB) + ".json"), "{"); }},
        {"a file name that climbs out",
         [&](QueueFixture& f) { rewrite(f, [](auto& item) { item.attachments[0].file = "../x"; }); }},
        {"an empty file name", [&](QueueFixture& f) { rewrite(f, [](auto& item) { item.attachments[0].file = ""; }); }},
        {"an id other than its name", [&](QueueFixture& f) { rewrite(f, [](auto& item) { item.id = idA; }); }},
        {"a lower-case id",
         [](QueueFixture& f) {
             // The file is renamed first and the id inside is then changed to match, so the letter
             // case is the only thing wrong. Otherwise this would repeat the case of an id that
             // differs from its name.
             fs::rename(f.dir() / (std::string(idB) + ".json"), f.dir() / "00000000-0000-4000-8000-00000000000b.json");
             FeedbackStoredItem item =
                 storedItemFromJson(readText(f.dir() / "00000000-0000-4000-8000-00000000000b.json"));
             item.id = "00000000-0000-4000-8000-00000000000b";
             platform::writeFileAtomically(f.dir() / "00000000-0000-4000-8000-00000000000b.json", storedItemJson(item));
         }},
        {"a missing attachment", [](QueueFixture& f) { fs::remove(f.dir() / idB / "0"); }},
        {"an attachment over the limit",
         [](QueueFixture& f) {
             // One byte over the limit, the smallest size that must be refused.
             platform::writeFileAtomically(f.dir() / idB / "0", std::string(maxStoredAttachmentBytes + 1, 'x'));
         }},
        {"a payload without its message",
         [](QueueFixture& f) {
             // The entry itself can be read and only the payload inside it is incomplete, so the
             // payload's own decoding has to refuse it.
             auto value = nlohmann::json::parse(readText(f.dir() / (std::string(idB) + ".json")));
             value["payload"].erase("message");
             platform::writeFileAtomically(f.dir() / (std::string(idB) + ".json"), value.dump());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QueueFixture fixture;
        fixture.stored(idA);
        fixture.stored(idB);
        c.spoil(fixture);
        // Loading does more than read: it renames what it cannot use, so later scans do not meet
        // it again.
        const auto loaded = fixture.queue.loadAll();
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0].id, idA);
        // The spoiled entry now goes by a name no scan reads: the only entry left is A's.
        std::vector<std::string> entries, aside;
        // The extension of a name ending in ".json.unreadable" is ".unreadable", so a set-aside
        // entry does not count among the live ones.
        for (const auto& listed : fs::directory_iterator(fixture.dir())) {
            const std::string name = listed.path().filename().string();
            if (listed.path().extension() == ".json") entries.push_back(name);
            if (name.ends_with(".json.unreadable")) aside.push_back(name);
        }
        EXPECT_THAT(entries, ElementsAre(std::string(idA) + ".json"));
        EXPECT_EQ(aside.size(), 1u);
        // Counts files and folders at every depth, to be compared after the flush and the trim.
        const std::size_t filesBefore = std::distance(fs::recursive_directory_iterator(fixture.dir()), {});

        // A flush sends the readable one; the one set aside stays as it is, once.
        fixture.scriptSuccess();
        EXPECT_THAT(fixture.queue.flush(false).sent, ElementsAre(idA));
        fixture.queue.trim();
        // Exactly three things disappear, all of them A's: its entry, its folder and the one file
        // in it. Neither the flush nor the trim removes anything that was set aside.
        EXPECT_EQ(std::distance(fs::recursive_directory_iterator(fixture.dir()), {}),
                  static_cast<std::ptrdiff_t>(filesBefore) - 3);
        EXPECT_TRUE(fs::exists(fixture.dir() / aside.front()));
    }
}

// A store killed between its attachments and its entry leaves a folder without a .json: the next
// start removes it, and nothing else.
TEST(FeedbackQueueTest, AnEntryFolderWithoutItsEntryGoesAtTheNextStart) {
    QueueFixture fixture;
    fixture.stored(idA);
    fixture.stored(idB);
    // Removing only the entry leaves the same state as a store stopped before its last write. The
    // second folder's name is not an id, so the cleaning must not claim it.
    fs::remove(fixture.dir() / (std::string(idB) + ".json"));
    fs::create_directories(fixture.dir() / "not-an-entry");
    // Creating a queue on the same folder stands for the next start. The checks come before any
    // load, so the cleaning has to happen in the constructor.
    FeedbackQueue next{fixture.dir(), [] { return true; }, [&] { return fixture.now; },
                       FeedbackClient(fixture.transport, 0, {})};
    EXPECT_FALSE(fs::exists(fixture.dir() / idB));
    EXPECT_TRUE(fs::exists(fixture.dir() / idA / "0"));
    EXPECT_TRUE(fs::exists(fixture.dir() / "not-an-entry"));
    ASSERT_EQ(next.loadAll().size(), 1u);
}

// An entry whose name was given another case still owns its folder: the next start keeps the
// folder, and the scan sets both aside together, so no attachment is lost.
TEST(FeedbackQueueTest, AnEntryRenamedToAnotherCaseKeepsItsFolder) {
    const std::string lower = "00000000-0000-4000-8000-00000000000b";
    // The two names are the two states a start can meet: an entry no scan has seen yet, and one
    // that was already set aside while its folder kept the old name.
    for (const std::string& renamed : {lower + ".json", lower + ".json.unreadable"}) {
        SCOPED_TRACE(renamed);
        QueueFixture fixture;
        fixture.stored(idA);
        fixture.stored(idB, 2);
        fs::rename(fixture.dir() / (std::string(idB) + ".json"), fixture.dir() / renamed);
        // The folder's name is upper case and the entry's is not, so an exact match of names would
        // take the folder for an orphan and delete it.
        FeedbackQueue next{fixture.dir(), [] { return true; }, [&] { return fixture.now; },
                           FeedbackClient(fixture.transport, 0, {})};
        EXPECT_EQ(readText(fixture.dir() / idB / "1"), "data1") << "kept at the next start";
        const auto loaded = next.loadAll();
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0].id, idA);
        // Set aside with its entry, or left with it when the entry was already aside.
        const fs::path folder = renamed.ends_with(".json") ? fs::path(std::string(idB) + ".unreadable") : fs::path(idB);
        // In the first case the scan renames the folder together with the entry. In the second
        // there is no live entry left to scan, so the folder keeps its name.
        EXPECT_EQ(readText(fixture.dir() / folder / "1"), "data1");
        // A third start has to recognise both results as owned, or the attachments would be lost
        // one start later.
        FeedbackQueue again{fixture.dir(), [] { return true; }, [&] { return fixture.now; },
                            FeedbackClient(fixture.transport, 0, {})};
        EXPECT_EQ(readText(fixture.dir() / folder / "1"), "data1") << "and at the start after";
    }
}

TEST(FeedbackQueueTest, LoadsOldestFirstAndTrimKeepsTheTwentyNewest) {
    QueueFixture fixture;
    for (int i = 0; i < 25; ++i) {
        // The ids count down while the times go up, so sorting by id alone would give the wrong
        // order.
        FeedbackSubmission submission = test::submissionWith({}, idNumber(100 - i));
        // Pairs share a time: equal times go by the id text.
        submission.created = FeedbackTime(std::chrono::seconds(1'700'000'000 + i / 2));
        fixture.queue.store(submission);
    }
    auto ids = [&] {
        std::vector<std::string> list;
        for (const auto& submission : fixture.queue.loadAll()) list.push_back(submission.id);
        return list;
    };
    const std::vector<std::string> before = ids();
    ASSERT_EQ(before.size(), 25u);
    // Ids 100 and 99 share the first second, so 99 comes first by its text. The next second holds
    // 98 and 97, which puts 97 third.
    EXPECT_EQ(before[0], idNumber(99));
    EXPECT_EQ(before[1], idNumber(100));
    EXPECT_EQ(before[2], idNumber(97));

    fixture.queue.trim();
    // Of 25 entries the five oldest go: 99, 100, 97, 98 and 95. The cut falls inside a pair, so
    // the id rule also decides that 96 stays.
    EXPECT_EQ(ids(), std::vector<std::string>(before.begin() + 5, before.end()));
    EXPECT_FALSE(fs::exists(fixture.dir() / (idNumber(100) + ".json")));
    EXPECT_FALSE(fs::exists(fixture.dir() / idNumber(100)));
}

TEST(FeedbackQueueTest, FlushSendsOldestFirstAndRemovesWhatArrived) {
    QueueFixture fixture;
    FeedbackSubmission older = fixture.stored(idB);
    // B becomes a minute older and is stored again over itself. Its id sorts after A's, so being
    // sent first can only come from its time.
    older.created -= minutes(1);
    fixture.queue.store(older);
    fixture.stored(idA);
    fixture.scriptSuccess("EB");
    fixture.scriptSuccess("EA");

    const FeedbackFlushResult result = fixture.queue.flush(false);
    EXPECT_THAT(result.sent, ElementsAre(idB, idA));
    EXPECT_TRUE(result.failures.empty());
    // The first upload is finished, closing call included, before the second is opened.
    EXPECT_THAT(fixture.transport->paths(), ElementsAre("feedback", "feedback/EB/files/0", "feedback/EB/done",
                                                        "feedback", "feedback/EA/files/0", "feedback/EA/done"));
    EXPECT_TRUE(fs::is_empty(fixture.dir()));
    // There is nothing to tell the user about an entry that was sent.
    EXPECT_EQ(FeedbackQueue::flushMessage(idA, result), std::nullopt);
}

TEST(FeedbackQueueTest, OfflineFlushTouchesNothing) {
    QueueFixture fixture;
    fixture.stored(idA);
    fixture.online = false;
    const std::string entry = readText(fixture.dir() / (std::string(idA) + ".json"));
    // Even the flush that follows a reconnection sends nothing while the connection is reported as
    // down. The entry's text stays the same, so no attempt is counted either.
    const FeedbackFlushResult result = fixture.queue.flush(true);
    EXPECT_TRUE(result.sent.empty() && result.failures.empty() && result.dropped.empty());
    EXPECT_TRUE(fixture.transport->posted().empty());
    EXPECT_EQ(readText(fixture.dir() / (std::string(idA) + ".json")), entry);
}

TEST(FeedbackQueueTest, CountedFailuresPauseLongerEachTimeAndTheTenthGivesUp) {
    QueueFixture fixture;
    fixture.stored(idA);
    // The pause doubles from 10 minutes up to 1280. The next doubling would be 2560, so the ninth
    // pause is held at 1440 minutes, one day.
    const std::vector<int> pauseMinutes = {10, 20, 40, 80, 160, 320, 640, 1280, 1440};
    for (std::size_t failure = 0; failure < pauseMinutes.size(); ++failure) {
        SCOPED_TRACE(failure + 1);
        fixture.transport->answer(503);
        FeedbackFlushResult result = fixture.queue.flush(false);
        EXPECT_EQ(result.failures.at(idA), "Сервер временно недоступен. Повторите позже");
        EXPECT_EQ(FeedbackQueue::flushMessage(idA, result),
                  "Сервер временно недоступен. Повторите позже\nОтзыв сохранён и отправится сам, когда появится связь");
        // The count is kept in the entry on disk, so it survives a restart.
        EXPECT_EQ(fixture.item(idA)->attempts, static_cast<int>(failure + 1));

        const std::size_t requests = fixture.transport->posted().size();
        // One second before the pause ends the flush must not send a request. The second added
        // below brings the clock exactly to the end, and the next turn's flush must already try,
        // so the end of the pause is included.
        fixture.now += minutes(pauseMinutes[failure]) - std::chrono::seconds(1);
        EXPECT_TRUE(fixture.queue.flush(false).failures.empty());
        EXPECT_EQ(fixture.transport->posted().size(), requests) << "tried before its pause ended";
        fixture.now += std::chrono::seconds(1);
    }
    // Nine failures have been counted and the ninth pause is just over, so this failure is the
    // tenth.
    fixture.transport->answer(500);
    const FeedbackFlushResult last = fixture.queue.flush(false);
    EXPECT_THAT(last.dropped, ElementsAre(idA));
    // Giving up removes the entry together with its attachments, and the user's message changes to
    // say that it will no longer be sent by itself.
    EXPECT_FALSE(fs::exists(fixture.dir() / (std::string(idA) + ".json")));
    EXPECT_FALSE(fs::exists(fixture.dir() / idA));
    EXPECT_THAT(
        *FeedbackQueue::flushMessage(idA, last),
        testing::EndsWith("\nОтзыв больше не будет отправляться сам. Нажмите «Повторить» или сохраните его в файл"));
}

TEST(FeedbackQueueTest, FlushAfterReconnectionTriesEveryEntryAndCountsNoFailure) {
    QueueFixture fixture;
    // Starts with nine counted failures, so one more counted failure would drop the entry.
    fixture.stored(idA, 1, 9);
    fixture.transport->answer(500);
    EXPECT_TRUE(fixture.queue.flush(true).dropped.empty());
    EXPECT_EQ(fixture.item(idA)->attempts, 9);

    // Its pause follows the count, but a reconnection does not wait for it.
    fixture.transport->noAnswer();
    EXPECT_EQ(fixture.queue.flush(true).failures.at(idA),
              "Нет связи с сервером Zorvika. Проверьте интернет и повторите");
    EXPECT_EQ(fixture.transport->posted().size(), 2u);
    // No time has passed on the test's clock, so the timer flush is still inside the pause and
    // sends nothing. The request count stays at two.
    EXPECT_TRUE(fixture.queue.flush(false).failures.empty());
    EXPECT_EQ(fixture.transport->posted().size(), 2u);

    // The same failure in a timer flush gives it up.
    fixture.now += std::chrono::hours(25);
    fixture.transport->answer(500);
    EXPECT_THAT(fixture.queue.flush(false).dropped, ElementsAre(idA));
}

TEST(FeedbackQueueTest, FinalRefusalsGiveTheEntryUpAtOnce) {
    // These answers would not change on another try, so the entry goes at the first one, even in a
    // flush that counts no failures. A 403 is final here because the entry has no upload yet; with
    // an upload to resume it leads to a new entry instead.
    for (const auto& [status, body] : std::vector<std::pair<int, std::string>>{
             {400, ""}, {403, ""}, {409, R"({"code":"other"})"}, {422, R"({"error":"size mismatch"})"}}) {
        SCOPED_TRACE(status);
        QueueFixture fixture;
        fixture.stored(idA);
        fixture.transport->answer(status, body);
        const FeedbackFlushResult result = fixture.queue.flush(true);
        EXPECT_THAT(result.dropped, ElementsAre(idA));
        EXPECT_TRUE(fs::is_empty(fixture.dir()));
    }
}

TEST(FeedbackQueueTest, UploadRecordIsKeptOnDiskAndResumedByTheNextFlush) {
    QueueFixture fixture;
    fixture.stored(idA, 3);
    // The script opens the upload, accepts file 0 and then loses the connection on file 1.
    fixture.transport->answer(200, R"({"id":"E1","upload":"T1"})");
    fixture.transport->answer(200);
    fixture.transport->noAnswer();
    fixture.queue.flush(true);
    // Only confirmed files are recorded. The record is saved although the flush failed, so the
    // next try can go on from it.
    EXPECT_EQ(fixture.item(idA)->upload, (FeedbackUpload{"E1", "T1", {0}}));

    // Three answers are enough for the rest: file 1 again, file 2 and the closing call. The upload
    // is not opened a second time and file 0 is not repeated, as the paths below show.
    fixture.transport->answer(200);
    fixture.transport->answer(200);
    fixture.transport->answer(200);
    EXPECT_THAT(fixture.queue.flush(true).sent, ElementsAre(idA));
    EXPECT_THAT(fixture.transport->paths(),
                ElementsAre("feedback", "feedback/E1/files/0", "feedback/E1/files/1", "feedback/E1/files/1",
                            "feedback/E1/files/2", "feedback/E1/done"));
}

TEST(FeedbackQueueTest, ForbiddenResumeStoresTheNewEntryInsteadOfTheOld) {
    QueueFixture fixture;
    FeedbackSubmission submission = fixture.stored(idA, 2);
    // The stored upload claims that file 0 has already arrived, but under an entry the service
    // will now refuse.
    submission.upload = FeedbackUpload{"OLD", "T0", {0}};
    fixture.queue.store(submission);
    // The refusal answers the attempt to resume. The flush then opens a new entry at once, sends
    // file 0 and loses the connection on file 1.
    fixture.transport->answer(403);
    fixture.transport->answer(200, R"({"id":"NEW","upload":"T1"})");
    fixture.transport->answer(200);
    fixture.transport->noAnswer();
    fixture.queue.flush(true);
    // The list of sent files started over with the new entry. Had the old list been kept, file 0
    // would have been skipped and the one accepted file would have been file 1, giving 0 and 1.
    EXPECT_EQ(fixture.item(idA)->upload, (FeedbackUpload{"NEW", "T1", {0}}));
}

TEST(FeedbackQueueTest, EntryBeingSentElsewhereIsPassedOver) {
    QueueFixture fixture;
    fixture.stored(idA);
    // Claims the entry as another sender would. A second claim is refused until endUpload releases
    // the first, which keeps the same feedback from being sent twice at once.
    ASSERT_TRUE(fixture.queue.beginUpload(idA));
    EXPECT_FALSE(fixture.queue.beginUpload(idA));
    EXPECT_TRUE(fixture.queue.flush(true).sent.empty());
    EXPECT_TRUE(fixture.transport->posted().empty());
    // Once released, the entry is an ordinary one again and the next flush sends it.
    fixture.queue.endUpload(idA);
    fixture.scriptSuccess();
    EXPECT_THAT(fixture.queue.flush(true).sent, ElementsAre(idA));
}

TEST(FeedbackQueueTest, FailureOfAnEntryThatIsGoneDropsIt) {
    QueueFixture fixture;
    const FeedbackSubmission submission = fixture.stored(idA);
    // The entry is removed while the caller still holds the submission, as when a send ends after
    // its entry was deleted.
    fixture.queue.remove(idA);
    EXPECT_FALSE(fixture.queue.recordFailure(submission, FeedbackError::server(500), true));
    // With no entry on disk there is no count to raise, so the result is empty instead of a first
    // attempt.
    EXPECT_EQ(fixture.queue.countAttempt(idA, false), std::nullopt);
}

}  // namespace
}  // namespace zr::feedback
