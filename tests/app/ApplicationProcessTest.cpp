// The real executable as the application: one instance per user, its PID file, the hand-over of
// a later start's arguments, and its end by signal or by force. Each test has a home of its own
// (the runtime folder included), so instances of different tests never meet.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ApplicationInstance.h"
#include "app/ArgumentHandover.h"
#include "app/InstanceLock.h"
#include "host/files/ApplicationInstance.h"
#include "platform/AppFolder.h"
#include "platform/Paths.h"
#include "settings/AppVersion.h"
#include "SocketClient.h"
#include "support/EventLoop.h"
#include "support/FakeDesktop.h"
#include "support/FileText.h"
#include "support/ProgramStarts.h"
#include "support/RunningApplication.h"
#include "support/SteppedClock.h"
#include "support/TempHome.h"

namespace zr::app {
namespace {

namespace fs = std::filesystem;
using zr::test::waitForExit;
using zr::test::waitForInstance;

const fs::path executable = ZR_APP_EXECUTABLE;

class ApplicationProcess : public testing::Test {
protected:
    pid_t start(const std::vector<std::string>& arguments = {}) { return starts.start(arguments); }
    std::string errorsOf(std::size_t start) { return starts.errorsOf(start); }

    zr::test::TempHome home;
    zr::test::TempDir folder;
    zr::test::ProgramStarts starts{executable, folder.path()};
};

TEST_F(ApplicationProcess, RunsAsTheInstanceAndEndsInOrderOnSigterm) {
    // No display server and no session bus: drawn offscreen, the process needs neither.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) {
        if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
        unsetenv(name);
    }
    const pid_t instance = start();
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    ASSERT_GT(instance, 0);
    ASSERT_NE(std::getenv("QT_QPA_PLATFORM"), nullptr);
    ASSERT_EQ(waitForInstance(executable, instance), instance) << "the PID file names it and it runs our program";
    EXPECT_EQ(zr::test::readFileText(host::applicationPidFile()), std::to_string(instance) + "\n");
    EXPECT_TRUE(fs::is_socket(instanceSocketFile()));

    ::kill(instance, SIGTERM);
    EXPECT_EQ(waitForExit(instance), 0);
    EXPECT_FALSE(fs::exists(host::applicationPidFile()));
    EXPECT_FALSE(fs::exists(instanceSocketFile()));
    EXPECT_EQ(errorsOf(0), "");
}

// A closed terminal ends it as SIGTERM does, through the quit steps; a file-size limit reached
// by a write does not end it at all.
TEST_F(ApplicationProcess, SighupRunsTheQuitStepsAndSigxfszIsIgnored) {
    const pid_t instance = start();
    ASSERT_GT(instance, 0);
    ASSERT_EQ(waitForInstance(executable, instance), instance);
    const struct rlimit small = {4096, RLIM_INFINITY};
    ASSERT_EQ(::prlimit(instance, RLIMIT_FSIZE, &small, nullptr), 0);
    ::kill(instance, SIGXFSZ);
    EXPECT_FALSE(waitForExit(instance, std::chrono::milliseconds(500))) << "SIGXFSZ ended the instance";
    EXPECT_EQ(zr::test::readFileText(host::applicationPidFile()), std::to_string(instance) + "\n");

    ::kill(instance, SIGHUP);
    EXPECT_EQ(waitForExit(instance), 0);
    EXPECT_FALSE(fs::exists(host::applicationPidFile()));
    EXPECT_FALSE(fs::exists(instanceSocketFile()));
}

TEST_F(ApplicationProcess, ALaterStartHandsItsArgumentsToTheRunningInstance) {
    // This process is the instance here, so that it can see what arrives.
    InstanceLock lock(instanceLockFile());
    ASSERT_TRUE(lock.held());
    zr::test::SteppedClock clock;
    zr::test::FakeWindow window;
    ApplicationInstance instance(window, clock, instanceSocketFile(), host::applicationPidFile());
    std::vector<std::vector<std::string>> received;
    QObject::connect(&instance, &ApplicationInstance::argumentsReceived,
                     [&](const std::vector<std::string>& words) { received.push_back(words); });
    ASSERT_EQ(instance.start({}), "");

    const pid_t later = start({"photo.jpg", "zorvika-retouch://session/ABC"});
    std::optional<int> status;
    ASSERT_TRUE(zr::test::processEventsUntil(
        [&] { return (status = waitForExit(later, std::chrono::milliseconds(0))).has_value(); }));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(received.size(), 1u);
    const std::string here = fs::current_path().string();
    EXPECT_EQ(received[0], (std::vector<std::string>{here + "/photo.jpg", "zorvika-retouch://session/ABC"}));
    EXPECT_EQ(errorsOf(0), "");
    instance.quit();
}

// A later start of thousands of photographs (more than one hand-over line), some of whose names
// are not UTF-8, hands every one over, byte for byte.
TEST_F(ApplicationProcess, ALaterStartHandsOverAnyNumberOfArgumentsAndNamesThatAreNotUTF8) {
    InstanceLock lock(instanceLockFile());
    ASSERT_TRUE(lock.held());
    zr::test::SteppedClock clock;
    zr::test::FakeWindow window;
    ApplicationInstance instance(window, clock, listeningSocketFile(), host::applicationPidFile());
    std::vector<std::vector<std::string>> received;
    QObject::connect(&instance, &ApplicationInstance::argumentsReceived,
                     [&](const std::vector<std::string>& words) { received.push_back(words); });
    ASSERT_EQ(instance.start({}), "");

    std::vector<std::string> photos = {"/shoot/caf\xe9.jpg", "/shoot/\xff.png"};
    for (int i = 0; i < 3000; ++i)
        photos.push_back("/shoot/card-copy/" + std::string(32, 'p') + std::to_string(i) + ".jpg");
    const pid_t later = start(photos);
    std::optional<int> status;
    ASSERT_TRUE(zr::test::processEventsUntil(
        [&] { return (status = waitForExit(later, std::chrono::milliseconds(0))).has_value(); }));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errorsOf(0), "");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], photos);
    instance.quit();
}

// What a later start cannot hand over (here a word longer than a hand-over line) stays behind
// with a word of it for the window; the rest is handed over and the start succeeds.
TEST_F(ApplicationProcess, ALaterStartHandsOverWhatFitsAndNamesTheRest) {
    InstanceLock lock(instanceLockFile());
    ASSERT_TRUE(lock.held());
    zr::test::SteppedClock clock;
    zr::test::FakeWindow window;
    ApplicationInstance instance(window, clock, listeningSocketFile(), host::applicationPidFile());
    std::vector<std::vector<std::string>> received;
    QObject::connect(&instance, &ApplicationInstance::argumentsReceived,
                     [&](const std::vector<std::string>& words) { received.push_back(words); });
    ASSERT_EQ(instance.start({}), "");

    const std::string tooLong = "/shoot/" + std::string(maxHandoverBytes + 1000, 'p') + ".jpg";
    const pid_t later = start({"/shoot/a.jpg", tooLong, "/shoot/b.jpg"});
    std::optional<int> status;
    ASSERT_TRUE(zr::test::processEventsUntil(
        [&] { return (status = waitForExit(later, std::chrono::milliseconds(0))).has_value(); }));
    EXPECT_EQ(status, 0);
    EXPECT_NE(starts.outputOf(0).find("1 of 3 arguments are too long"), std::string::npos) << starts.outputOf(0);
    ASSERT_EQ(received.size(), 1u);
    std::vector<std::string> words = received[0];
    const auto leftOut = takeLeftOutArguments(words);
    EXPECT_EQ(words, (std::vector<std::string>{"/shoot/a.jpg", "/shoot/b.jpg"}));
    ASSERT_TRUE(leftOut);
    EXPECT_EQ(leftOut->count, 1u);
    instance.quit();
}

// A runtime folder whose socket path is 107 bytes long, the one length QLocalServer refuses
// although bind(2) takes it: the application starts and a later start reaches it. (Every length
// around it is walked in the instance server's own tests.)
TEST_F(ApplicationProcess, StartsAtASocketPathOfTheLongestLength) {
    const std::string socketName = "zorvika-davurod.socket";
    const std::size_t length = 107;
    const fs::path runtime =
        home.root() / std::string(length - home.root().native().size() - 2 - socketName.size(), 'r');
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ASSERT_EQ((runtime / socketName).native().size(), length);
    const pid_t instance = start();
    ASSERT_EQ(waitForInstance(executable, instance), instance) << errorsOf(0);
    const fs::path socket = instanceSocketFile();
    EXPECT_NE(socket.parent_path(), runtime) << "a private folder under /tmp";
    EXPECT_EQ(waitForExit(start({"/a.jpg"})), 0);
    ::kill(instance, SIGTERM);
    EXPECT_EQ(waitForExit(instance), 0);
    EXPECT_EQ(errorsOf(0), "");
    // The private folder the long path took goes with the instance, and so does its record.
    EXPECT_FALSE(fs::exists(socket.parent_path()));
    EXPECT_FALSE(fs::exists(host::applicationPidFile().parent_path() / "zorvika-davurod.socket-path"));
    if (socket.parent_path() != runtime) fs::remove_all(socket.parent_path());
}

TEST_F(ApplicationProcess, BadOrIdleClientsChangeNothing) {
    const pid_t instance = start();
    ASSERT_EQ(waitForInstance(executable, instance), instance);
    const std::string pidFile = zr::test::readFileText(host::applicationPidFile());

    const int idle = test::connectTo(instanceSocketFile());
    ASSERT_GE(idle, 0);
    for (const std::string& bytes : {std::string(1 << 20, 'x'), std::string("garbage\n")}) {
        test::SocketClient client(instanceSocketFile(), bytes);
        ASSERT_TRUE(zr::test::processEventsUntil([&] { return client.done(); }));
        EXPECT_EQ(client.reply(), "") << "dropped";
    }
    // With the idle client still connected, a later start still gets through.
    const pid_t later = start({"/a.jpg"});
    EXPECT_EQ(waitForExit(later), 0);
    ::close(idle);

    EXPECT_EQ(waitForInstance(executable, instance), instance);
    EXPECT_EQ(zr::test::readFileText(host::applicationPidFile()), pidFile);
    ::kill(instance, SIGTERM);
    EXPECT_EQ(waitForExit(instance), 0);
}

TEST_F(ApplicationProcess, AfterKillNineTheNextStartTakesOver) {
    const pid_t first = start();
    ASSERT_EQ(waitForInstance(executable, first), first);
    ::kill(first, SIGKILL);
    EXPECT_EQ(waitForExit(first), 128 + SIGKILL);
    EXPECT_TRUE(fs::exists(host::applicationPidFile())) << "left behind";

    const pid_t next = start();
    EXPECT_EQ(waitForInstance(executable, next), next);
    ::kill(next, SIGTERM);
    EXPECT_EQ(waitForExit(next), 0);
}

TEST_F(ApplicationProcess, TwoStartsAtOnceLeaveOneInstance) {
    const pid_t a = start(), b = start();
    const std::optional<pid_t> instance = waitForInstance(executable);
    ASSERT_TRUE(instance);
    ASSERT_TRUE(*instance == a || *instance == b);
    const pid_t other = *instance == a ? b : a;
    EXPECT_EQ(waitForExit(other), 0) << "handed over to the instance";
    EXPECT_EQ(waitForInstance(executable, *instance), *instance);

    ::kill(*instance, SIGTERM);
    EXPECT_EQ(waitForExit(*instance), 0);
    EXPECT_EQ(errorsOf(0) + errorsOf(1), "");
}

TEST_F(ApplicationProcess, InstallsAPhotoshopPanelAskedForAtTheNextStart) {
    const fs::path request = platform::appSupportDirectory() / ".install-photoshop-panel";
    zr::test::writeFileText(request, "");
    const fs::path panel =
        platform::homeDirectory() /
        ("Library/Application Support/Adobe/UXP/Plugins/External/net.zorvika.davurod.ps_" + settings::appVersion()) /
        "manifest.json";

    const pid_t instance = start();
    ASSERT_EQ(waitForInstance(executable, instance), instance);
    EXPECT_TRUE(zr::test::processEventsUntil([&] { return fs::exists(panel) && !fs::exists(request); }));

    ::kill(instance, SIGTERM);
    EXPECT_EQ(waitForExit(instance), 0);
    EXPECT_EQ(errorsOf(0), "");
}

}  // namespace
}  // namespace zr::app
