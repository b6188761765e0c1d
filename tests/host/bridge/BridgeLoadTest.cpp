// A thousand plug-in clients at once on the loopback address: every one is held open by the
// bridge and every one gets its status. More idle connections of another user than the bridge
// has slots take none of the owner's.
#include "host/bridge/BridgeServer.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/EventLoop.h"
#include "support/SteppedClock.h"

namespace zr::host::bridge {
namespace {

constexpr int clientCount = 1000;
// Both ends of every connection live in this process, beside what the test program holds.
constexpr rlim_t neededDescriptors = 2400;

// Why this machine cannot hold the clients open, if it cannot.
std::optional<std::string> descriptorShortage() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return "the descriptor limit cannot be read";
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < neededDescriptors)
        return "the hard descriptor limit is " + std::to_string(limit.rlim_max);
    return std::nullopt;
}

// Clients on 127.0.0.1, each sending `bytes` once connected: what each heard, and how many
// the bridge closed.
struct Clients {
    Clients(int count, std::uint16_t port, const QByteArray& bytes) : replies(std::size_t(count)) {
        for (int i = 0; i < count; ++i) {
            auto client = std::make_unique<QTcpSocket>();
            QTcpSocket* socket = client.get();
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket, i] { replies[i] += socket->readAll(); });
            QObject::connect(socket, &QTcpSocket::disconnected, [this] { ++closed; });
            QObject::connect(socket, &QTcpSocket::connected, [socket, bytes] { socket->write(bytes); });
            socket->connectToHost("127.0.0.1", port);
            sockets.push_back(std::move(client));
        }
    }
    Clients(const Clients&) = delete;
    Clients& operator=(const Clients&) = delete;

    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    std::vector<QByteArray> replies;
    int closed = 0;
};

TEST(BridgeLoad, AThousandConcurrentClientsEachGetTheirStatus) {
    if (const auto shortage = descriptorShortage()) GTEST_SKIP() << *shortage;
    zr::test::SteppedClock clock;
    BridgeServer server(clock, BridgeRenderServices{}, 0);
    server.start();  // raises the soft limit to the hard one
    ASSERT_NE(server.port(), 0);
    ASSERT_GE(BridgeServer::connectionLimit(), clientCount);

    const QByteArray head = "GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port());
    const QByteArray rest = "\r\nx-zorvika-bridge: 1\r\n\r\n";
    Clients clients(clientCount, server.port(), head);
    // Every request half sent and held open by the bridge at the same time…
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return server.openConnections() == clientCount; },
                                             std::chrono::seconds(120)))
        << server.openConnections() << " open";
    // …then completed.
    for (auto& client : clients.sockets) client->write(rest);
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return clients.closed == clientCount; }, std::chrono::seconds(120)))
        << clients.closed << " answered";
    int ok = 0;
    for (const QByteArray& reply : clients.replies) ok += reply.startsWith("HTTP/1.1 200 OK\r\n") ? 1 : 0;
    EXPECT_EQ(ok, clientCount);
}


TEST(BridgeLoad, IdleConnectionsOfAnotherUserLeaveTheOwnersSlotsFree) {
    if (const auto shortage = descriptorShortage()) GTEST_SKIP() << *shortage;
    zr::test::SteppedClock clock;
    BridgeServer server(clock, BridgeRenderServices{}, 0);
    // The other user's program connects from 127.0.0.2.
    server.setPeerOwnerLookup([](const LoopbackConnection& connection) -> std::optional<uid_t> {
        const bool other = connection.family == AF_INET && connection.peerAddress[0] == 127 &&
                           connection.peerAddress[3] == 2;
        return other ? ::geteuid() + 1 : ::geteuid();
    });
    server.start();
    ASSERT_NE(server.port(), 0);
    // More than the bridge has slots, none of them ever sending a byte.
    const int foreignCount = std::max(clientCount, BridgeServer::connectionLimit() + 100);

    std::vector<std::unique_ptr<QTcpSocket>> foreign;
    int foreignConnected = 0;
    for (int i = 0; i < foreignCount; ++i) {
        auto client = std::make_unique<QTcpSocket>();
        QObject::connect(client.get(), &QTcpSocket::connected, [&foreignConnected] { ++foreignConnected; });
        ASSERT_TRUE(client->bind(QHostAddress("127.0.0.2"), 0));
        client->connectToHost("127.0.0.1", server.port());
        foreign.push_back(std::move(client));
    }
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return foreignConnected == foreignCount; },
                                             std::chrono::seconds(120)))
        << foreignConnected << " connected";
    zr::test::processPendingEvents();
    EXPECT_EQ(server.openConnections(), 0);
    EXPECT_LE(server.refusingConnections(), BridgeServer::maxRefusing);

    // The owner's status requests while the other user's connections are all still held on its
    // side; the clock stands still, so nothing of the other user's was let go by a timer.
    constexpr int ownerCount = 20;
    const QByteArray request = "GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) +
                               "\r\nx-zorvika-bridge: 1\r\n\r\n";
    Clients owners(ownerCount, server.port(), request);
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return owners.closed == ownerCount; }, std::chrono::seconds(60)))
        << owners.closed << " of the owner's requests answered";
    for (const QByteArray& reply : owners.replies) EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK\r\n")) << reply.left(40).data();

    // The refused ones go after a tenth of a second.
    clock.advance(BridgeServer::refusedDrainTime);
    EXPECT_TRUE(zr::test::processEventsUntil([&] { return server.refusingConnections() == 0; }));
}

}  // namespace
}  // namespace zr::host::bridge
