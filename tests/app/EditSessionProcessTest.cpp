// The edit verb's round trip through the real executable: the verb starts the application with
// its session URL, the application takes the session up, and its end (a signal, a kill) reaches
// the waiting verb. Each test has a home of its own (the runtime folder included).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/files/ApplicationInstance.h"
#include "host/files/EditSessionFiles.h"
#include "support/BridgeStatusProbe.h"
#include "support/FileText.h"
#include "support/RunningApplication.h"
#include "support/TempHome.h"

namespace zr::app {
namespace {

namespace fs = std::filesystem;
using zr::test::spawnProgram;
using zr::test::waitForExit;

const fs::path executable = ZR_APP_EXECUTABLE;
// The bridge's fixed port, which the application listens on.
constexpr std::uint16_t bridgePort = 47463;

// The instance once one runs that is not `previous`; none within the bound.
std::optional<pid_t> waitForInstanceOtherThan(pid_t previous,
                                              std::chrono::milliseconds bound = zr::test::processBound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const fs::path canonical = fs::canonical(executable);
    for (;;) {
        for (std::int32_t pid : host::runningApplicationPIDs(canonical))
            if (pid != previous) return pid;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Read system calls the process has made (its /proc io record); none when unreadable.
std::optional<long long> readCalls(pid_t pid) {
    const std::string text = zr::test::readFileText("/proc/" + std::to_string(pid) + "/io");
    const auto at = text.find("syscr:");
    if (at == std::string::npos) return std::nullopt;
    return std::stoll(text.substr(at + 6));
}

// Until the waiting verb has looked at the running application once more. Between its polls the
// verb reads nothing but the PID file, so a read after the file exists is a poll that saw the
// instance (a start it sees running is no longer taken for a failed first start).
bool waitUntilTheVerbLooks(pid_t verb) {
    const auto before = readCalls(verb);
    if (!before) return false;
    const auto deadline = std::chrono::steady_clock::now() + zr::test::processBound;
    for (;;) {
        const auto now = readCalls(verb);
        if (!now) return false;
        if (*now > *before) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class EditSessionProcess : public testing::Test {
protected:
    void SetUp() override {
        photo = folder.path() / "portrait.png";
        fs::copy_file(zr::test::fixturePath("loading/size_16x16.png"), photo);
    }
    void TearDown() override {
        // An instance a failed expectation left running.
        for (std::int32_t pid : host::runningApplicationPIDs(fs::canonical(executable)))
            zr::test::stopDetachedInstance(pid);
        for (pid_t child : children) {
            if (!waitForExit(child, std::chrono::milliseconds(0))) {
                ::kill(child, SIGKILL);
                waitForExit(child);
            }
        }
    }

    pid_t spawn(const std::vector<std::string>& arguments) {
        const std::string name = "run" + std::to_string(children.size());
        const pid_t child = spawnProgram(executable, arguments, folder.path(), name);
        children.push_back(child);
        return child;
    }
    std::string outputOf(std::size_t run) {
        return zr::test::readFileText(folder.path() / ("run" + std::to_string(run) + ".out"));
    }
    // The one session the verb wrote.
    std::string sessionID() {
        std::vector<std::string> ids;
        for (const auto& entry : fs::directory_iterator(host::EditSessionFiles::sessionsDirectory()))
            ids.push_back(entry.path().filename());
        return ids.size() == 1 ? ids.front() : std::string();
    }
    pid_t edit() {
        return spawn({"edit", "-i", photo.string(), "-o", (folder.path() / "edited.png").string(), "--timeout", "600"});
    }

    zr::test::TempHome home;
    zr::test::TempDir folder;
    fs::path photo;
    std::vector<pid_t> children;
};

TEST_F(EditSessionProcess, TheApplicationTakesTheSessionUpAndItsEndCancelsIt) {
    const pid_t verb = edit();
    const auto instance = zr::test::waitForInstance(executable);
    ASSERT_TRUE(instance);
    // The start's own URL is taken up in the same turn that writes the PID file, so the signal
    // is handled after it.
    ASSERT_TRUE(zr::test::stopDetachedInstance(*instance));
    EXPECT_EQ(waitForExit(verb), 3);
    EXPECT_EQ(outputOf(0), "CANCELLED\n");
    const std::string id = sessionID();
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(host::EditSessionFiles::readResult(id), (host::SessionResult{"cancelled", std::nullopt}));
}

// A named pipe given as the photograph is refused at once: nothing waits for a writer, the bridge
// keeps answering and a signal still ends the application through its quit steps.
TEST_F(EditSessionProcess, ANamedPipeAsThePhotographHangsNothing) {
    photo = folder.path() / "pipe.png";
    ASSERT_EQ(::mkfifo(photo.c_str(), 0600), 0);
    const pid_t verb = edit();
    const auto instance = zr::test::waitForInstance(executable);
    ASSERT_TRUE(instance);
    // The session is taken up in the turn that writes the PID file, before the bridge listens:
    // its first answer comes after the photograph was looked at, and a few more after that.
    const auto deadline = std::chrono::steady_clock::now() + zr::test::processBound;
    while (zr::test::bridgeStatusCode(bridgePort, std::chrono::seconds(20)) != 200 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(zr::test::bridgeStatusCode(bridgePort, std::chrono::seconds(20)), 200) << "request " << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(zr::test::stopDetachedInstance(*instance));
    EXPECT_TRUE(waitForExit(verb));
}

// A photograph the editor cannot open ends the edit at once with the open error: the verb
// prints it and exits 1 instead of waiting out its timeout.
TEST_F(EditSessionProcess, APhotographThatCannotBeOpenedEndsTheEditWithItsError) {
    const std::string png = zr::test::readFileText(photo);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"empty.png", [](const fs::path& file) { zr::test::writeFileText(file, ""); }},
        {"truncated.png", [&png](const fs::path& file) { zr::test::writeFileText(file, png.substr(0, png.size() / 3)); }},
        {"garbage.png", [](const fs::path& file) { zr::test::writeFileText(file, std::string(4096, '\x5a')); }},
        {"pipe.png", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = folder.path() / c.name;
        c.make(input);
        const std::size_t run = children.size();
        const pid_t verb = spawn({"edit", "-i", input.string(), "-o", (folder.path() / "edited.png").string(),
                                  "--timeout", "600"});
        EXPECT_EQ(waitForExit(verb), 1);
        const std::string out = outputOf(run);
        EXPECT_EQ(out.rfind("ERROR ", 0), 0u) << out;
        EXPECT_EQ(out.find("timeout"), std::string::npos) << out;
        EXPECT_GT(out.size(), std::string("ERROR \n").size()) << "the open error's text";
    }
    const auto instance = zr::test::waitForInstance(executable);
    ASSERT_TRUE(instance);
    ASSERT_TRUE(zr::test::stopDetachedInstance(*instance));
}

TEST_F(EditSessionProcess, AKilledApplicationIsStartedAgainAndGetsTheSessionAgain) {
    const pid_t verb = edit();
    std::optional<pid_t> instance = zr::test::waitForInstance(executable);
    ASSERT_TRUE(instance);
    // A first start killed before the verb saw it running would be reported as failed.
    ASSERT_TRUE(waitUntilTheVerbLooks(verb));
    // Twice: the verb delivers the session again after each.
    for (int kill = 0; kill < 2; ++kill) {
        ::kill(*instance, SIGKILL);
        const auto next = waitForInstanceOtherThan(*instance);
        ASSERT_TRUE(next) << "after kill " << kill;
        instance = next;
    }
    const std::string id = sessionID();
    ASSERT_FALSE(id.empty());
    EXPECT_FALSE(host::EditSessionFiles::readResult(id));
    ASSERT_TRUE(zr::test::stopDetachedInstance(*instance));
    EXPECT_EQ(waitForExit(verb), 3);
    EXPECT_EQ(outputOf(0), "CANCELLED\n");
}

TEST_F(EditSessionProcess, OnlyItsOwnSessionURLReachesTheCentre) {
    host::EditSessionRequest request;
    request.id = "0F8E2A44-1B7C-4D2E-9A55-7C3B1E9D0A12";
    request.input = photo.string();
    request.output = (folder.path() / "edited.png").string();
    request.createdAt = 1797000000;
    host::EditSessionFiles::writeRequest(request);

    const pid_t application = spawn({});
    ASSERT_TRUE(zr::test::waitForInstance(executable, application));
    // A later start hands its URLs over and ends once the instance has taken them.
    const std::vector<std::string> ignored = {
        "ZORVIKA-RETOUCH://session/" + request.id,
        "zorvika-retouch://session/%2E%2E",
        "zorvika-retouch://session/..%2FSessions%2F" + request.id,
        "zorvika-retouch://session/UNKNOWN-SESSION",
        "zorvika-retouch://session",
    };
    EXPECT_EQ(waitForExit(spawn(ignored)), 0);
    ::kill(application, SIGTERM);
    EXPECT_EQ(waitForExit(application), 0);
    // Nothing was accepted, so the quit had no session to cancel.
    EXPECT_FALSE(host::EditSessionFiles::readResult(request.id));
    EXPECT_EQ(sessionID(), request.id);
    EXPECT_FALSE(fs::exists(host::EditSessionFiles::sessionsDirectory() / "UNKNOWN-SESSION"));

    // The same session under its own spelling is taken up.
    const pid_t again = spawn({});
    ASSERT_TRUE(zr::test::waitForInstance(executable, again));
    EXPECT_EQ(waitForExit(spawn({"zorvika-retouch://session/" + request.id})), 0);
    ::kill(again, SIGTERM);
    EXPECT_EQ(waitForExit(again), 0);
    EXPECT_EQ(host::EditSessionFiles::readResult(request.id), (host::SessionResult{"cancelled", std::nullopt}));
}

TEST_F(EditSessionProcess, StartsRacingEachOtherLeaveOneInstanceThatTakesEverySessionUp) {
    std::vector<std::string> ids;
    std::vector<pid_t> starts;
    for (int i = 0; i < 4; ++i) {
        host::EditSessionRequest request;
        request.id = "RACE-" + std::to_string(i);
        request.input = (folder.path() / ("photo" + std::to_string(i) + ".png")).string();
        fs::copy_file(photo, request.input);
        request.output = request.input;
        request.createdAt = 1797000000;
        host::EditSessionFiles::writeRequest(request);
        ids.push_back(request.id);
    }
    for (const std::string& id : ids) starts.push_back(spawn({"zorvika-retouch://session/" + id}));
    const auto instance = zr::test::waitForInstance(executable);
    ASSERT_TRUE(instance);
    for (pid_t start : starts) {
        if (start == *instance) continue;
        EXPECT_EQ(waitForExit(start), 0) << "a later start hands its URL over and ends";
    }
    ::kill(*instance, SIGTERM);
    EXPECT_EQ(waitForExit(*instance), 0);
    for (const std::string& id : ids)
        EXPECT_EQ(host::EditSessionFiles::readResult(id), (host::SessionResult{"cancelled", std::nullopt})) << id;
}

}  // namespace
}  // namespace zr::app
