// The instance in this process: its PID file, the arguments it takes, its ordered end, and the
// termination signals that reach its event loop.
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/ApplicationInstance.h"
#include "app/ArgumentHandover.h"
#include "app/InstanceLock.h"
#include "app/TerminationSignals.h"
#include "host/files/ApplicationInstance.h"
#include "platform/Files.h"
#include "platform/SystemLog.h"
#include "support/EventLoop.h"
#include "support/FakeDesktop.h"
#include "support/FileText.h"
#include "support/SteppedClock.h"
#include "support/TempHome.h"

namespace zr::app {
namespace {

namespace fs = std::filesystem;

// Runs an application instance inside the test process, under a temporary home and with a fake
// window and a stepped clock. Arguments are handed over from a second thread, while this thread's
// event loop lets the instance answer; the tests then look at the recorded arguments, the window's
// counter and the files on disk. Tests outside the fixture cover links and pipes planted at the
// instance's files, and signals, whose handlers last only as long as the object that installs
// them.
class ApplicationInstanceTest : public testing::Test {
protected:
    // The handover waits for an answer that the instance can only give from this thread's event
    // loop, so calling it here directly would leave both sides waiting. The result is read only
    // after the join.
    HandoverResult handOver(const std::vector<std::string>& words) {
        std::atomic<bool> done{false};
        HandoverResult result{};
        std::thread sender([&] {
            result = handOverArguments(socketFile, words, std::chrono::seconds(30));
            done = true;
        });
        EXPECT_TRUE(zr::test::processEventsUntil([&] { return done.load(); }));
        sender.join();
        return result;
    }

    // Comes first so that the temporary home is in place before the members below work out their
    // paths, and is removed after they are gone.
    zr::test::TempHome home;
    fs::path socketFile = host::applicationPidFile().parent_path() / "zorvika-davurod.socket";
    zr::test::SteppedClock clock;
    zr::test::FakeWindow window;
    // Holds on to the window and the clock, so it is declared after them and destroyed before
    // them.
    ApplicationInstance instance{window, clock, socketFile, host::applicationPidFile()};
    std::vector<std::vector<std::string>> received;
    // Connected while the fixture is constructed, before any start(), so the arguments given to
    // start() itself are recorded too.
    QMetaObject::Connection watch = QObject::connect(&instance, &ApplicationInstance::argumentsReceived,
                                                     [this](const std::vector<std::string>& words) { received.push_back(words); });
};

TEST_F(ApplicationInstanceTest, AnnouncesItselfAndTakesArgumentsOrShowsTheWindow) {
    // An empty string from start() means success.
    ASSERT_EQ(instance.start({"/photo.jpg"}), "");
    EXPECT_EQ(zr::test::readFileText(host::applicationPidFile()), std::to_string(::getpid()) + "\n");
    EXPECT_EQ(host::runningApplicationPIDs(host::currentExecutable()), std::set<std::int32_t>{::getpid()});
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::vector<std::string>{"/photo.jpg"});
    EXPECT_EQ(window.shown, 0);

    EXPECT_EQ(handOver({"zorvika-retouch://session/A"}), HandoverResult::delivered);
    EXPECT_EQ(handOver({}), HandoverResult::delivered);
    // Still two: the bare handover showed the window and passed on no arguments.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1], std::vector<std::string>{"zorvika-retouch://session/A"});
    EXPECT_EQ(window.shown, 1) << "a bare start shows the window";
}

TEST_F(ApplicationInstanceTest, QuitRunsTheStepsInOrderThenRemovesPidFileAndSocket) {
    ASSERT_EQ(instance.start({}), "");
    EXPECT_EQ(window.shown, 1);
    std::vector<std::string> ran;
    for (const char* name : {"archive", "batch", "sessions"})
        instance.quitSteps().add(name, [&ran, name, this] {
            ran.push_back(name);
            EXPECT_TRUE(fs::exists(host::applicationPidFile())) << "the services end while the instance still runs";
        });
    // A step that throws must not keep the later ones from running, which is why "last" is
    // expected after it.
    instance.quitSteps().add("failing", [] { throw std::runtime_error("cannot"); });
    instance.quitSteps().add("last", [&ran] { ran.push_back("last"); });

    instance.quit();
    // The second call must do nothing; if it ran the steps again, the names would appear twice.
    instance.quit();
    EXPECT_EQ(ran, (std::vector<std::string>{"archive", "batch", "sessions", "last"}));
    EXPECT_FALSE(fs::exists(host::applicationPidFile()));
    EXPECT_FALSE(fs::exists(socketFile));
    EXPECT_EQ(handOver({}), HandoverResult::noInstance);
}

TEST_F(ApplicationInstanceTest, APidFileOfAnotherProcessIsLeftAlone) {
    ASSERT_EQ(instance.start({}), "");
    // Process 1 is not this one, so the file no longer belongs to the instance and quit() must not
    // remove it.
    zr::test::writeFileText(host::applicationPidFile(), "1\n");
    instance.quit();
    EXPECT_EQ(zr::test::readFileText(host::applicationPidFile()), "1\n");
}

// Links planted at the instance's own files are replaced with a log line, never written
// through; a pipe at the lock's name holds nothing up.
TEST(InstanceFiles, APlantedLinkOrPipeIsReplacedAndNeverWrittenThrough) {
    zr::test::TempHome home;
    const fs::path victim = home.root() / "victim.txt";
    const fs::path pidFile = host::applicationPidFile();
    const fs::path lockFile = instanceLockFile();
    fs::create_directories(pidFile.parent_path());
    std::vector<std::string> logged;
    // The sink is shared by the whole process and this one writes to a local vector, so the
    // earlier sink is put back at the end.
    const platform::LogSink saved =
        platform::setSystemLogSink([&logged](std::string_view line) { logged.emplace_back(line); });
    enum class Planted { link, danglingLink, pipe };
    for (Planted planted : {Planted::link, Planted::danglingLink, Planted::pipe}) {
        SCOPED_TRACE(static_cast<int>(planted));
        logged.clear();
        zr::test::writeFileText(victim, "keep me\n");
        for (const fs::path& file : {pidFile, lockFile}) {
            // Removes the link itself and not the file it points to.
            fs::remove(file);
            if (planted == Planted::pipe)
                ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
            else
                fs::create_symlink(planted == Planted::link ? victim : home.root() / "absent", file);
        }
        {
            InstanceLock lock(lockFile);
            EXPECT_TRUE(lock.held());
            // Looks at the name without following a link, so a link to a regular file would not
            // pass.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lockFile)));
            // The linked file is not what got locked: another holder may take it.
            const int fd = ::open(victim.c_str(), O_RDONLY | O_CLOEXEC);
            // Locks of this kind conflict between separate opens even within one process, so this
            // would fail if the instance lock had gone through the link to the victim.
            EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
            ::close(fd);
            // In the pipe round only the lock is taken, so the PID file's pipe stays and one line
            // is logged. In the link rounds both files are replaced, which gives two.
            if (planted != Planted::pipe) {
                zr::test::SteppedClock clock;
                zr::test::FakeWindow window;
                ApplicationInstance instance{window, clock, pidFile.parent_path() / "zorvika-davurod.socket", pidFile};
                ASSERT_EQ(instance.start({}), "");
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pidFile)));
                EXPECT_EQ(zr::test::readFileText(pidFile), std::to_string(::getpid()) + "\n");
                instance.quit();
            }
        }
        EXPECT_EQ(zr::test::readFileText(victim), "keep me\n");
        // Creating a file through the dangling link would have made this target appear.
        EXPECT_FALSE(fs::exists(home.root() / "absent"));
        EXPECT_EQ(logged.size(), planted == Planted::pipe ? 1u : 2u) << "each replaced file named in the log";
    }
    platform::setSystemLogSink(saved);
}

TEST(TerminationSignals, ReachTheEventLoopAndTheHandlersComeBackAfterwards) {
    const std::vector<int> endings = {SIGTERM, SIGINT, SIGHUP};
    std::vector<struct sigaction> before(endings.size());
    // With no new action given, the call only reads the current handler.
    for (std::size_t i = 0; i < endings.size(); ++i) ::sigaction(endings[i], nullptr, &before[i]);
    {
        TerminationSignals termination;
        std::vector<int> received;
        QObject::connect(&termination, &TerminationSignals::received, [&](int number) { received.push_back(number); });
        // The default action of these signals ends the process, so the object must exist before
        // the first one is raised.
        for (int ending : endings) ::raise(ending);
        // The signals are reported from the event loop and not from inside raise(), so the loop
        // has to run before they can be counted.
        ASSERT_TRUE(zr::test::processEventsUntil([&] { return received.size() == endings.size(); }));
        EXPECT_EQ(received, endings);
    }
    for (std::size_t i = 0; i < endings.size(); ++i) {
        struct sigaction after {};
        ::sigaction(endings[i], nullptr, &after);
        EXPECT_EQ(after.sa_handler, before[i].sa_handler) << "signal " << endings[i];
    }
}

// A write past the file-size limit is a failed write: the process lives on, the temporary goes.
TEST(TerminationSignals, AWritePastTheFileSizeLimitFailsWithoutEndingTheProcess) {
    zr::test::TempDir folder;
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    std::error_code failure;
    {
        // Must be alive during the write: by default, exceeding the file-size limit raises a
        // signal that ends the process.
        TerminationSignals termination;
        struct rlimit small = saved;
        // Only the soft limit is lowered, to 64 KiB against a write of 1 MiB. The hard limit
        // stays, so the old value can be restored afterwards.
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        try {
            platform::writeFileAtomically(folder.path() / "out.tif", std::string(1 << 20, 'x'));
        } catch (const fs::filesystem_error& error) {
            failure = error.code();
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
    }
    EXPECT_EQ(failure.value(), EFBIG);
    // An empty folder shows that neither the target nor a half-written temporary was left behind.
    EXPECT_TRUE(fs::is_empty(folder.path()));
    struct sigaction after {};
    ::sigaction(SIGXFSZ, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace zr::app
