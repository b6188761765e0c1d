/*
 * Drives a feedback centre through its fixture: each test prepares the draft, scripts the
 * service's answers in request order, calls the centre and then lets the waiting work run. Sending
 * only queues work on the manual lane, so state checked before runLane() is the state while a send
 * is under way, and state after it is the outcome. Later tests move the fake clock, connectivity
 * and workspace instead of waiting for real ones. The last test leaves the centre aside and checks
 * how device and install identifiers are derived and kept in the defaults.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "CentreFixture.h"
#include "feedback/FeedbackIdentity.h"

namespace zr::feedback::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* entryCreated = R"({"id":"E1","upload":"T1"})";
const std::string keptSentence = "Отзыв сохранён и отправится сам, когда появится связь";

FeedbackAttachment named(std::string name) { return attachment(std::move(name), "bytes-of-" + name, "text/plain"); }

TEST(FeedbackCenterTest, TwoSendsAtOnceUploadOnce) {
    CentreFixture f;
    f.centre->setMessage("Кожа стала пластиковой");
    f.centre->send();
    f.centre->send();
    // The second send() finds the first under way and adds no work, so one waiting job and one
    // stored submission remain for two calls.
    EXPECT_EQ(f.manualLane.waitingCount(), 1u);
    EXPECT_EQ(f.centre->phase(), FeedbackPhase::sending(0));
    EXPECT_EQ(f.queued(), 1u);  // stored before it goes out
    // Without attachments a submission is two requests, creation and done, hence two answers.
    f.script().answer(200, entryCreated);
    f.script().answer(200);
    f.runLane();
    EXPECT_EQ(f.centre->phase(), FeedbackPhase::sent());
    EXPECT_EQ(f.script().paths(), (std::vector<std::string>{"feedback", "feedback/E1/done"}));
    EXPECT_FALSE(f.centre->pending());
    EXPECT_EQ(f.queued(), 0u);
    EXPECT_EQ(f.defaults->boolean(feedbackSnoozedKey), true);
}

TEST(FeedbackCenterTest, AFailedSendStaysQueuedAndAFlushTurnsItIntoSent) {
    CentreFixture f;
    f.centre->setRating(5);
    // Three silences outlast the repetitions of the one creation request. Posts beyond them would
    // fail too, since an empty script also counts as a network failure.
    for (int i = 0; i < 3; ++i) f.script().noAnswer();
    f.centre->send();
    f.runLane();
    ASSERT_EQ(f.centre->phase().kind, FeedbackPhase::Kind::failed);
    EXPECT_TRUE(f.centre->phase().text.ends_with("\n" + keptSentence)) << f.centre->phase().text;
    EXPECT_TRUE(f.centre->canEdit());
    EXPECT_EQ(f.queued(), 1u);

    f.script().answer(200, entryCreated);
    f.script().answer(200);
    // The flush sends the stored copy without another send(), and the centre follows the result:
    // its phase moves from failed to sent and the pending submission goes.
    f.centre->flushQueue(true);
    f.runLane();
    EXPECT_EQ(f.centre->phase(), FeedbackPhase::sent());
    EXPECT_FALSE(f.centre->pending());
    EXPECT_EQ(f.queued(), 0u);
}

TEST(FeedbackCenterTest, RemovalIsRefusedWhileSendingAndWhileFailedStartsAFreshUpload) {
    CentreFixture f;
    ASSERT_TRUE(f.centre->addAttachment(named("a.txt")));
    ASSERT_TRUE(f.centre->addAttachment(named("b.txt")));
    f.script().answer(200, entryCreated);
    f.script().answer(200);                             // file 0
    for (int i = 0; i < 3; ++i) f.script().noAnswer();  // file 1
    f.centre->send();
    // Taken while the send is waiting, and used again after the failure: the same id is refused
    // now and accepted then.
    const auto second = f.centre->attachments()[1].id;
    EXPECT_FALSE(f.centre->removeAttachment(second));
    EXPECT_EQ(f.centre->attachments().size(), 2u);
    f.runLane();
    ASSERT_EQ(f.centre->phase().kind, FeedbackPhase::Kind::failed);
    ASSERT_TRUE(f.centre->pending() && f.centre->pending()->upload);
    // File 0 was answered and file 1 was not, so the upload record keeps index 0 alone.
    EXPECT_EQ(f.centre->pending()->upload->sent, std::vector<std::int64_t>{0});

    ASSERT_TRUE(f.centre->removeAttachment(second));
    ASSERT_TRUE(f.centre->pending());
    // The entry E1 was created from a payload listing two files. With one removed that payload no
    // longer fits, so the record is dropped while the submission itself stays pending.
    EXPECT_FALSE(f.centre->pending()->upload);
    EXPECT_EQ(f.centre->pending()->payload.files.size(), 1u);

    f.script().answer(200, R"({"id":"E2","upload":"T2"})");
    f.script().answer(200);
    f.script().answer(200);
    f.centre->send();
    f.runLane();
    EXPECT_EQ(f.centre->phase(), FeedbackPhase::sent());
    // Kept in a local because paths() returns a copy, and both iterators below must come from the
    // same vector. The five posts of the first attempt stand before the last three.
    const auto paths = f.script().paths();
    EXPECT_EQ(std::vector<std::string>(paths.end() - 3, paths.end()),
              (std::vector<std::string>{"feedback", "feedback/E2/files/0", "feedback/E2/done"}));
}

TEST(FeedbackCenterTest, TheFirstOnlineReportAndEachReturnFlushOnce) {
    CentreFixture f;
    f.attach();
    f.attach();
    // Attaching twice must not start the connectivity watch twice, or one report could queue two
    // flushes.
    EXPECT_EQ(f.connectivity->starts, 1);
    f.connectivity->report(true);
    EXPECT_EQ(f.manualLane.waitingCount(), 1u);
    // A repeated online report is no return and queues nothing; going offline and back does, which
    // makes two waiting flushes.
    f.connectivity->report(true);
    EXPECT_EQ(f.manualLane.waitingCount(), 1u);
    f.connectivity->report(false);
    f.connectivity->report(true);
    EXPECT_EQ(f.manualLane.waitingCount(), 2u);
    f.runLane();
    // And every 600 s.
    f.clock.advance(600s);
    EXPECT_EQ(f.manualLane.waitingCount(), 1u);
    f.runLane();
}

TEST(FeedbackCenterTest, OpeningResettingAndTheAttachmentLimit) {
    CentreFixture f;
    f.centre->toggle(FeedbackTag::crash);
    f.centre->open(true);
    EXPECT_EQ(f.centre->tags(), std::set<FeedbackTag>{FeedbackTag::crash});
    EXPECT_TRUE(f.centre->isPresented());
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(f.centre->addAttachment(named(std::to_string(i) + ".txt")));
    EXPECT_FALSE(f.centre->addAttachment(named("7.txt")));
    EXPECT_EQ(f.centre->attachments().size(), 6u);
    EXPECT_EQ(f.centre->attachmentError(), "Можно приложить не больше 6 файлов");
    EXPECT_TRUE(f.centre->canSend());

    f.script().answer(200, entryCreated);
    // Six files and the closing request take seven answers after the creation.
    for (int i = 0; i < 7; ++i) f.script().answer(200);
    f.centre->send();
    EXPECT_FALSE(f.centre->canSend());
    f.runLane();
    ASSERT_EQ(f.centre->phase(), FeedbackPhase::sent());
    EXPECT_FALSE(f.centre->canEdit());
    EXPECT_FALSE(f.centre->addAttachment(named("late.txt")));
    // A sent report stays locked against edits until the centre is opened again, which empties the
    // draft and returns it to editing.
    f.centre->open(false);
    EXPECT_EQ(f.centre->phase(), FeedbackPhase::editing());
    EXPECT_TRUE(f.centre->attachments().empty());
    EXPECT_TRUE(f.centre->tags().empty());
    EXPECT_FALSE(f.centre->attachmentError());
    EXPECT_FALSE(f.centre->canSend());
    // Whitespace alone is no message, so the emptied draft stays unsendable.
    f.centre->setMessage("  \n ");
    EXPECT_FALSE(f.centre->canSend());
}

TEST(FeedbackCenterTest, SavedPhotosAndActiveTicksInviteUnlessBusy) {
    CentreFixture f;
    f.attach();
    f.workspace->batchBusy = true;
    for (int i = 0; i < 3; ++i) f.centre->noteExport();
    EXPECT_FALSE(f.centre->showBanner());
    f.workspace->batchBusy = false;
    // The same call that raised nothing while the batch was busy shows the banner once it is idle.
    f.centre->noteExport();
    EXPECT_TRUE(f.centre->showBanner());
    f.centre->closeBanner();
    EXPECT_FALSE(f.centre->showBanner());
    // Closing writes unreachableExports over the export counter.
    EXPECT_EQ(f.defaults->value(feedbackExportsKey)->get<long long>(), unreachableExports);
}

TEST(FeedbackCenterTest, TicksCountOnlyActiveEditingWithRecentInput) {
    CentreFixture f;
    f.attach();
    const auto activeSeconds = [&] {
        const auto value = f.defaults->value(feedbackActiveSecondsKey);
        return value ? value->get<double>() : 0.0;
    };
    // Input counts from the centre's creation: the first 120 s need none.
    f.clock.advance(120s);
    // In ticks of 15 s, those at 15 to 105 s give 7 × 15 = 105. The one at 120 s finds the last
    // input 120 s old and adds nothing, as do those at 135 and 150 s.
    EXPECT_EQ(activeSeconds(), 105.0);
    f.clock.advance(30s);
    EXPECT_EQ(activeSeconds(), 105.0);
    f.input.input();
    f.clock.advance(15s);
    EXPECT_EQ(activeSeconds(), 120.0);
    // Fresh input keeps the next two ticks, 15 and 30 s later, within the limit, so batch mode and
    // the closed session are what stops the count at 120.
    f.input.input();
    f.workspace->currentMode = FeedbackWorkspace::Mode::batch;
    f.clock.advance(15s);
    f.workspace->currentMode = FeedbackWorkspace::Mode::editor;
    f.workspace->sessionOpen = false;
    f.clock.advance(15s);
    EXPECT_EQ(activeSeconds(), 120.0);
}

}  // namespace
}  // namespace zr::feedback::test

namespace zr::feedback::test {
namespace {

TEST(FeedbackIdentityTest, TheDeviceIdHidesTheMachineIdAndFallsBackToAStoredOne) {
    CentreFixture f;
    const auto machineID = f.folder / "machine-id";
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read.
    std::ofstream(machineID) << "0123456789abcdef0123456789abcdef\n";
    const auto hashed = deviceIdentifier(*f.defaults, machineID);
    EXPECT_EQ(hashed.size(), 64u);
    // The machine id is this block of 16 characters twice, so either half showing through would be
    // found.
    EXPECT_EQ(hashed.find("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(deviceIdentifier(*f.defaults, machineID), hashed);
    // With no machine id to read, the identifier comes from the defaults: 36 characters, the
    // length of a UUID, and the same on the second call.
    const auto stored = deviceIdentifier(*f.defaults, f.folder / "missing");
    EXPECT_EQ(stored.size(), 36u);
    EXPECT_EQ(deviceIdentifier(*f.defaults, f.folder / "missing"), stored);
    EXPECT_EQ(installIdentifier(*f.defaults), installIdentifier(*f.defaults));
}

}  // namespace
}  // namespace zr::feedback::test
