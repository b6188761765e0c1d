// The running instance's socket: what it takes, what it drops, and that no client holds up
// another.
#include <gtest/gtest.h>

#include "app/ArgumentHandover.h"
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

}  // namespace
}  // namespace zr::app
