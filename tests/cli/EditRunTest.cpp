/*
 * Drives runEdit from start to end without a real application, process list or clock. EditHarness
 * builds the services out of a fake launcher, a fake set of running process ids and a clock that
 * advances only inside sleep, so waits of many seconds pass at once and every time is exact. Each
 * test first scripts the fakes, then calls run or runOn, and last checks the exit code, the
 * printed lines, the launched URLs and the session files on disk. The application's answer is
 * played by the harness too, which writes a result file into the session folder during a sleep.
 */
#include "cli/EditRun.h"

#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "host/files/EditSessionFiles.h"
#include "support/FileText.h"
#include "support/TempHome.h"

namespace zr::cli {
namespace {

namespace fs = std::filesystem;
using host::EditSessionFiles;

constexpr std::int32_t ownPID = 4321;

// Stands in for starting the application: counts the starts and answers their exit status.
class FakeLauncher : public ApplicationLauncher {
public:
    std::vector<std::string> urls;
    // Asked before the URL is recorded, so a start that throws leaves `urls` as it was and the
    // next attempt gets the same number. Tests that count failed attempts need a counter of their
    // own.
    std::function<bool(int start)> fails = [](int) { return false; };
    std::function<std::optional<int>(int start, double now)> status = [](int, double) { return std::nullopt; };
    // Null until EditHarness points it at its own clock; exitStatus reads through it, so the fake
    // cannot be polled alone.
    const double* clock = nullptr;

    Ticket launch(const std::string& url) override {
        int start = static_cast<int>(urls.size()) + 1;
        if (fails(start)) throw LaunchError("cannot start /opt/zorvika-davurod: Permission denied");
        urls.push_back(url);
        return start;
    }
    std::optional<int> exitStatus(Ticket ticket) override { return status(static_cast<int>(ticket), *clock); }
};

class FakeRunning : public RunningApplications {
public:
    // Scripted by elapsed time, not by absolute time, so a test can say "absent until 1 s"
    // whatever the clock began at. By default nothing is running.
    std::function<std::set<std::int32_t>(double elapsed)> pids = [](double) { return std::set<std::int32_t>{}; };
    const double* clock = nullptr;
    double start = 0;
    std::set<std::int32_t> processIDs() override { return pids(*clock - start); }
};

// One edit run against fakes, with a clock that moves only when the run sleeps.
struct EditHarness {
    test::TempHome home;
    test::TempDir photos;
    double clock = host::secondsSince1970();
    // Initialised from `clock`, so it must stay declared after it. It keeps the starting time
    // while `clock` moves on.
    double start = clock;
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    std::shared_ptr<FakeRunning> running = std::make_shared<FakeRunning>();
    // The application's side: called after each poll with the time elapsed since the start.
    std::function<void(double elapsed)> application = [](double) {};
    std::vector<std::string> lines;
    int polls = 0;

    EditHarness() {
        launcher->clock = &clock;
        running->clock = &clock;
        running->start = start;
        test::writeFileText(photos.path() / "portrait.jpg", "jpeg");
    }

    // Puts the program name and the verb in front, so tests pass only what follows `edit`.
    int run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"zorvika-davurod", "edit"});
        auto request = CommandLineRequest::fromArguments(arguments);
        EditServices services;
        services.launcher = launcher;
        services.running = running;
        services.now = [this] { return clock; };
        // The clock moves before the application gets its turn, so the application sees the time
        // at the end of the sleep. It gets no turn before the first sleep: even answerAfter(0,
        // ...) answers at 0.25 s, not at once.
        services.sleep = [this](double seconds) {
            ++polls;
            clock += seconds;
            application(clock - start);
        };
        services.ownPID = ownPID;
        return runEdit(*request, services, [this](const std::string& line) { lines.push_back(line); });
    }

    int runOn(std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = {"--input", input().string(), "--output", output().string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return run(arguments);
    }

    fs::path input() const { return photos.path() / "portrait.jpg"; }
    fs::path output() const { return photos.path() / "portrait edited.jpg"; }

    // The one session folder's id; empty when none was made.
    std::string sessionID() const {
        // With the error code, a missing sessions folder gives an empty iteration instead of an
        // exception, and the function falls through to the empty id.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(EditSessionFiles::sessionsDirectory(), error))
            return entry.path().filename();
        return {};
    }
    // The application answers `status` once `after` seconds have passed.
    void answerAfter(double after, std::string status, std::optional<std::string> message = std::nullopt) {
        // Status and message are captured by value because the callback runs long after this call
        // returns. The session id is looked up only when answering, since the folder does not
        // exist until the run has made it.
        application = [this, after, status, message](double elapsed) {
            if (elapsed >= after) EditSessionFiles::writeResult(sessionID(), status, message);
        };
    }
};

TEST(EditRun, TheApplicationsAnswerEndsTheWait) {
    struct Case {
        // `<output>` stands for the harness's own output path, which is not known until each case
        // has its temporary folder. A status outside the known ones counts as a failure, and
        // without a message the status itself is printed.
        std::string status;
        std::optional<std::string> message;
        std::string line;
        int code;
    };
    const Case cases[] = {
        {"saved", std::nullopt, "DONE <output>", 0},     {"cancelled", std::nullopt, "CANCELLED", 3},
        {"cancelled", "superseded", "CANCELLED", 3},     {"failed", "input missing", "ERROR input missing", 1},
        {"exploded", std::nullopt, "ERROR exploded", 1},
    };
    for (const Case& c : cases) {
        EditHarness edit;
        // A steady foreign process id means the application is present, so nothing is launched a
        // second time.
        edit.running->pids = [](double) { return std::set<std::int32_t>{900}; };
        edit.answerAfter(1.0, c.status, c.message);
        std::string line = c.line == "DONE <output>" ? "DONE " + edit.output().string() : c.line;
        EXPECT_EQ(edit.runOn(), c.code) << c.status;
        EXPECT_EQ(edit.lines, std::vector<std::string>{line}) << c.status;
        // The answer is written at 1.0 s, which is the end of the fourth sleep: 4 x 0.25 s.
        EXPECT_EQ(edit.polls, 4) << "the result is looked for every 250 ms";
        EXPECT_EQ(edit.launcher->urls, std::vector<std::string>{"zorvika-retouch://session/" + edit.sessionID()});
    }
}

TEST(EditRun, TheSessionFilesHoldTheRequestAndTheWaiter) {
    EditHarness edit;
    edit.running->pids = [](double) { return std::set<std::int32_t>{900}; };
    edit.answerAfter(0, "saved");
    // `sub` has to exist for the spelled input to be found through `sub/..`. The output goes
    // through `out/..` with no such folder, so its path must be cleaned up without asking the
    // disk.
    fs::create_directories(edit.photos.path() / "sub");
    std::string spelled = (edit.photos.path() / "sub" / ".." / "." / "portrait.jpg").string();
    std::string output = (edit.photos.path() / "out" / ".." / "result.tif").string();
    // Of two inputs the first is used; the second does not exist and still does no harm.
    ASSERT_EQ(edit.run({"-i", spelled, "-i", "/second/ignored.jpg", "-o", output, "--host", "Photoshop", "--return",
                        "com.adobe.Photoshop", "--preset", "auto", "--timeout", "60"}),
              0);
    const std::string id = edit.sessionID();
    // The usual text form of a UUID in capitals: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    auto request = EditSessionFiles::readRequest(id);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->input, edit.input().string());
    EXPECT_EQ(request->output, (edit.photos.path() / "result.tif").string());
    EXPECT_EQ(request->host, "Photoshop");
    EXPECT_EQ(request->returnBundleID, "com.adobe.Photoshop");
    EXPECT_EQ(request->preset, "auto");
    // The request is stamped before the first sleep, so the time equals the start exactly, even
    // after being written to the file and read back.
    EXPECT_EQ(request->createdAt, edit.start);
    EXPECT_EQ(edit.lines, std::vector<std::string>{"DONE " + (edit.photos.path() / "result.tif").string()});
    auto waiter = host::EditSessionWaiter::fromJson(
        platform::parseJson(test::readFileText(*EditSessionFiles::sessionDirectory(id) / "waiter.json")));
    // The waiter file carries the waiting process's id and the moment it gives up, here 60 s after
    // the start.
    EXPECT_EQ(waiter, (host::EditSessionWaiter{ownPID, edit.start + 60}));
}

TEST(EditRun, RelativePathsAreWrittenAbsolute) {
    // The application runs in a folder of its own: it must not resolve the paths against it.
    EditHarness edit;
    edit.answerAfter(0, "saved");
    const fs::path here = fs::current_path();
    fs::current_path(edit.photos.path());
    const int code = edit.run({"-i", "./portrait.jpg", "-o", "out/../result.tif"});
    // The working folder belongs to the whole process, so it is put back before any assertion can
    // leave the test.
    fs::current_path(here);
    ASSERT_EQ(code, 0);
    auto request = EditSessionFiles::readRequest(edit.sessionID());
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->input, edit.input().string());
    EXPECT_EQ(request->output, (edit.photos.path() / "result.tif").string());
}

TEST(EditRun, AFolderIsAnInput) {
    EditHarness edit;
    edit.answerAfter(0, "saved");
    EXPECT_EQ(edit.run({"-i", edit.photos.path().string() + "/", "-o", edit.output().string()}), 0);
    // The trailing slash is dropped from the path the application reads.
    EXPECT_EQ(EditSessionFiles::readRequest(edit.sessionID())->input, edit.photos.path().string());
}

TEST(EditRun, MissingArgumentsAreAUsageErrorAndWriteNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--output", "/tmp/out.jpg"},
        {"--input", "<input>"},
        {"--input", "/no/such/photo.jpg", "--output", "/tmp/out.jpg"},
    };
    // Copied, not referenced, because the placeholder is replaced in place and the table is const.
    for (auto arguments : cases) {
        EditHarness edit;
        for (auto& argument : arguments) {
            if (argument == "<input>") argument = edit.input().string();
        }
        EXPECT_EQ(edit.run(arguments), 64);
        EXPECT_EQ(edit.lines, std::vector<std::string>{"ERROR usage: edit --input <file> --output <file>"});
        // Arguments are checked before the session folder is made.
        EXPECT_FALSE(fs::exists(EditSessionFiles::sessionsDirectory()));
        EXPECT_TRUE(edit.launcher->urls.empty());
    }
}

TEST(EditRun, TheDeadlineEndsTheWaitWithATimeoutResult) {
    EditHarness edit;
    edit.running->pids = [](double) { return std::set<std::int32_t>{900}; };
    EXPECT_EQ(edit.runOn({"--timeout", "1"}), 5);
    EXPECT_EQ(edit.lines, std::vector<std::string>{"ERROR timeout"});
    EXPECT_EQ(edit.polls, 4);
    // Nobody answered here, so this result was written by the run itself: the session on disk
    // shows that the waiter has given up.
    EXPECT_EQ(EditSessionFiles::readResult(edit.sessionID()), (host::SessionResult{"timeout", "timeout"}));
    EXPECT_EQ(edit.launcher->urls.size(), 1u);
}

TEST(EditRun, AnAbsentApplicationIsStartedAgainAtMostTwice) {
    EditHarness edit;
    std::vector<double> startedAt;
    // Used as a recorder: it is asked at every launch, notes the time and lets the start succeed.
    edit.launcher->fails = [&](int) {
        startedAt.push_back(edit.clock - edit.start);
        return false;
    };
    EXPECT_EQ(edit.runOn({"--timeout", "20"}), 5);
    EXPECT_EQ(edit.lines, std::vector<std::string>{"ERROR timeout"});
    // Absent from the first poll (0 s): again at 3 s, then absent anew from 3.25 s: again at 6.25 s.
    EXPECT_EQ(startedAt, (std::vector<double>{0, 3.0, 6.25}));
}

TEST(EditRun, OurOwnProcessDoesNotCountAsTheApplication) {
    EditHarness edit;
    edit.running->pids = [](double) { return std::set<std::int32_t>{ownPID}; };
    // Seeing only itself, the run treats the application as absent and starts it again at 3 s. The
    // 4 s timeout ends before the next restart would be due at 6.25 s, hence two launches.
    EXPECT_EQ(edit.runOn({"--timeout", "4"}), 5);
    EXPECT_EQ(edit.launcher->urls.size(), 2u);
}

TEST(EditRun, ARestartedApplicationGetsTheSessionAgain) {
    EditHarness edit;
    edit.running->pids = [](double elapsed) {
        return std::set<std::int32_t>{elapsed < 2 ? 900 : elapsed < 4 ? 901 : elapsed < 6 ? 902 : 903};
    };
    edit.answerAfter(8, "saved");
    EXPECT_EQ(edit.runOn(), 0);
    // The process id changes three times, at 2, 4 and 6 s, but only two changes lead to a new
    // delivery. With the first launch that makes three, so the limit of two holds for restarts as
    // well as for absence.
    EXPECT_EQ(edit.launcher->urls.size(), 3u);
}

TEST(EditRun, AFirstStartThatFailsBeforeTheApplicationAppearsIsReportedAtOnce) {
    EditHarness edit;
    edit.launcher->status = [](int start, double) { return start == 1 ? std::optional(1) : std::nullopt; };
    EXPECT_EQ(edit.runOn(), 1);
    EXPECT_EQ(edit.lines, std::vector<std::string>{"ERROR the application exited with status 1"});
    // The exit status is looked at before the first sleep, so the failure costs no waiting.
    EXPECT_EQ(edit.polls, 0);
    EXPECT_TRUE(EditSessionFiles::readRequest(edit.sessionID()).has_value()) << "files already written stay";
}

TEST(EditRun, ExitStatusesAreIgnoredOnceTheApplicationRunsAndAtRedeliveries) {
    {
        // The first start hands over and ends well: the wait goes on.
        EditHarness edit;
        // Status 0 before any process is seen is not a failure: a start may hand its URL to
        // another instance and end.
        edit.launcher->status = [](int, double) { return std::optional(0); };
        edit.running->pids = [](double elapsed) {
            return elapsed < 1 ? std::set<std::int32_t>{} : std::set<std::int32_t>{900};
        };
        edit.answerAfter(2, "saved");
        EXPECT_EQ(edit.runOn(), 0);
    }
    {
        // The application appeared, then the first start failed.
        EditHarness edit;
        // The status is there from the beginning, but process 900 is seen at the first look, and
        // from then on the status no longer matters.
        edit.launcher->status = [](int, double) { return std::optional(2); };
        edit.running->pids = [](double) { return std::set<std::int32_t>{900}; };
        edit.answerAfter(2, "cancelled");
        EXPECT_EQ(edit.runOn(), 3);
    }
    {
        // Redeliveries that fail are only waited out.
        EditHarness edit;
        edit.launcher->status = [](int start, double) { return start == 1 ? std::nullopt : std::optional(9); };
        EXPECT_EQ(edit.runOn({"--timeout", "8"}), 5);
        EXPECT_EQ(edit.lines, std::vector<std::string>{"ERROR timeout"});
        // Redeliveries at 3 s and 6.25 s both fall before the 8 s timeout; their status 9 neither
        // ends the run nor reaches the output.
        EXPECT_EQ(edit.launcher->urls.size(), 3u);
    }
}

TEST(EditRun, AStartThatCannotBeMadeFailsOnlyTheFirstDelivery) {
    {
        EditHarness edit;
        edit.launcher->fails = [](int) { return true; };
        EXPECT_EQ(edit.runOn(), 1);
        // The text of the LaunchError is printed as it is, after `ERROR `.
        EXPECT_EQ(edit.lines, std::vector<std::string>{"ERROR cannot start /opt/zorvika-davurod: Permission denied"});
        EXPECT_TRUE(EditSessionFiles::readRequest(edit.sessionID()).has_value());
    }
    {
        EditHarness edit;
        int attempts = 0;
        edit.launcher->fails = [&](int) { return ++attempts > 1; };
        EXPECT_EQ(edit.runOn({"--timeout", "10"}), 5);
        // A redelivery that throws still uses up one of the two. If it did not, the same rhythm
        // would bring a fourth attempt at 9.5 s, inside the 10 s timeout.
        EXPECT_EQ(attempts, 3);
        EXPECT_EQ(edit.lines, std::vector<std::string>{"ERROR timeout"});
    }
}

TEST(EditRun, ASessionThatCannotBeWrittenIsAnError) {
    EditHarness edit;
    // The application's folder is taken by a file.
    test::writeFileText(EditSessionFiles::sessionsDirectory().parent_path(), "not a folder");
    EXPECT_EQ(edit.runOn(), 1);
    ASSERT_EQ(edit.lines.size(), 1u);
    // Only the beginning of the line is compared; what follows depends on the temporary folder.
    EXPECT_EQ(edit.lines.front().rfind("ERROR cannot create the session folder ", 0), 0u) << edit.lines.front();
    // The session is written before the launch, so when writing fails no application is started
    // for it.
    EXPECT_TRUE(edit.launcher->urls.empty());
}

}  // namespace
}  // namespace zr::cli
