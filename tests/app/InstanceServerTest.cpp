// The running instance's socket: what it takes, what it drops, and that no client holds up
// another.
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "app/ArgumentHandover.h"
#include "app/InstanceLock.h"
#include "app/InstanceServer.h"
#include "SocketClient.h"
#include "support/EventLoop.h"
#include "support/SteppedClock.h"
#include "support/TempHome.h"

namespace zr::app {
namespace {

using test::SocketClient;

class InstanceServerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(server.listen(socketFile), ""); }

    // Runs one client to its end; returns what it heard back.
    std::string exchange(const std::string& bytes) {
        SocketClient client(socketFile, bytes);
        EXPECT_TRUE(zr::test::processEventsUntil([&] { return client.done(); }));
        return client.reply();
    }

    zr::test::TempDir folder;
    std::filesystem::path socketFile = folder.path() / "instance.socket";
    zr::test::SteppedClock clock;
    InstanceServer server{clock};
    std::vector<QStringList> received;
    QMetaObject::Connection watch = QObject::connect(&server, &InstanceServer::argumentsReceived,
                                                     [this](const QStringList& words) { received.push_back(words); });
};

TEST_F(InstanceServerTest, TakesOneLineOfTextsAndDropsEverythingElse) {
    const std::string tooLong =
        *encodeHandover({std::string(maxHandoverBytes / 2, 'x')}) + std::string(maxHandoverBytes, 'y');
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case dropped[] = {
        {"garbage", "hello there\n"},
        {"one mebibyte without a line end", std::string(1 << 20, 'x')},
        {"one mebibyte in one line", "[\"" + std::string(1 << 20, 'x') + "\"]\n"},
        {"more than the limit after a line", tooLong},
        {"not a list", "{\"a\":1}\n"},
        {"not texts", "[1,2]\n"},
        {"an empty line", "\n"},
    };
    for (const Case& c : dropped) {
        EXPECT_EQ(exchange(c.bytes), "") << c.name;
        zr::test::processPendingEvents();
        EXPECT_TRUE(received.empty()) << c.name;
    }

    EXPECT_EQ(exchange("[\"/a/photo.jpg\",\"zorvika-retouch://session/X\"]\n"), handoverAcknowledgement);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (QStringList{"/a/photo.jpg", "zorvika-retouch://session/X"}));
}

TEST_F(InstanceServerTest, AnIdleClientHoldsUpNoOtherAndIsDroppedAfterTheIdleLimit) {
    const int idle = test::connectTo(socketFile);
    ASSERT_GE(idle, 0);
    zr::test::processPendingEvents();

    EXPECT_EQ(exchange(*encodeHandover({"/b.jpg"})), handoverAcknowledgement);
    EXPECT_EQ(received.size(), 1u);

    clock.advance(InstanceServer::idleLimit - std::chrono::milliseconds(1));
    zr::test::processPendingEvents();
    pollfd stillOpen{idle, POLLIN, 0};
    EXPECT_EQ(::poll(&stillOpen, 1, 0), 0) << "not yet dropped";
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(zr::test::processEventsUntil([&] {
        pollfd watch{idle, POLLIN, 0};
        return ::poll(&watch, 1, 0) == 1;
    }));
    EXPECT_EQ(test::readUntilClosed(idle), "");
    ::close(idle);
}

TEST_F(InstanceServerTest, TheSenderDeliversAndClosingRemovesTheSocket) {
    std::atomic<bool> done{false};
    HandoverResult result{};
    std::thread sender([&] {
        result = handOverArguments(socketFile, {"/c.jpg"}, std::chrono::seconds(30));
        done = true;
    });
    EXPECT_TRUE(zr::test::processEventsUntil([&] { return done.load(); }));
    sender.join();
    EXPECT_EQ(result, HandoverResult::delivered);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], QStringList{"/c.jpg"});

    EXPECT_EQ(
        std::filesystem::status(socketFile).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec)
        << "this user's only";
    server.close();
    EXPECT_FALSE(std::filesystem::exists(socketFile));
    EXPECT_EQ(handOverArguments(socketFile, {"/c.jpg"}, std::chrono::seconds(1)), HandoverResult::noInstance);
}

TEST(InstanceServer, ReplacesAStaleSocketFile) {
    zr::test::TempDir folder;
    const auto socketFile = folder.path() / "instance.socket";
    // Left behind as by a killed instance: the file stays, nobody listens.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketFile.c_str(), sizeof(address.sun_path) - 1);
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);
    ASSERT_TRUE(std::filesystem::exists(socketFile));

    zr::test::SteppedClock clock;
    InstanceServer server(clock);
    ASSERT_EQ(server.listen(socketFile), "");
    std::atomic<bool> done{false};
    HandoverResult result{};
    std::thread sender([&] {
        result = handOverArguments(socketFile, {}, std::chrono::seconds(30));
        done = true;
    });
    EXPECT_TRUE(zr::test::processEventsUntil([&] { return done.load(); }));
    sender.join();
    EXPECT_EQ(result, HandoverResult::delivered);
}

// A runtime folder deep enough that the socket's path would pass the 107 bytes a Unix socket
// takes: the instance listens at a short path of this user's instead, and a later start finds it.
TEST(InstanceServer, ASocketPathTooLongForUnixSocketsFallsBackToAShortPrivateOne) {
    zr::test::TempHome home;
    const std::filesystem::path deep = home.root() / std::string(120, 'r');
    std::filesystem::create_directories(deep);
    ::setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    const std::filesystem::path socketFile = instanceSocketFile();
    EXPECT_LT(socketFile.native().size(), sizeof(sockaddr_un::sun_path));
    EXPECT_EQ(instanceSocketFile(), socketFile) << "the same name at every start";
    struct stat folder {};
    ASSERT_EQ(::lstat(socketFile.parent_path().c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_uid, ::geteuid());
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    zr::test::SteppedClock clock;
    InstanceServer server(clock);
    ASSERT_EQ(server.listen(socketFile), "");
    std::atomic<bool> done{false};
    HandoverResult result{};
    std::thread sender([&] {
        result = handOverArguments(instanceSocketFile(), {"/a.jpg"}, std::chrono::seconds(30));
        done = true;
    });
    EXPECT_TRUE(zr::test::processEventsUntil([&] { return done.load(); }));
    sender.join();
    EXPECT_EQ(result, HandoverResult::delivered);
    server.close();
    EXPECT_FALSE(std::filesystem::exists(socketFile));
}

// Another user's folder at the short name, or one open to others, is passed over.
TEST(InstanceServer, TheShortSocketFolderIsThisUsersAlone) {
    zr::test::TempDir base;
    const std::filesystem::path longFile = base.path() / std::string(150, 'l') / "zorvika-davurod.socket";
    const std::string own = "zorvika-davurod-" + std::to_string(::geteuid());
    ::mkdir((base.path() / own).c_str(), 0777);
    ::chmod((base.path() / own).c_str(), 0777);
    std::filesystem::path next = base.path() / (own + "-1");
    ::mkdir(next.c_str(), 0700);
    const bool otherOwner = ::geteuid() == 0 && ::chown(next.c_str(), 65534, 65534) == 0;
    const std::filesystem::path chosen = shortSocketFile(longFile, base.path());
    EXPECT_EQ(chosen.parent_path(), base.path() / (own + (otherOwner ? "-2" : "-1")));
    EXPECT_NE(shortSocketFile(base.path() / "other" / std::string(150, 'l'), base.path()), chosen)
        << "one name per long path";
}

}  // namespace
}  // namespace zr::app
