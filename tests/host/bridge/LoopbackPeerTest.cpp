// The owner of a loopback connection's other end: read from the kernel's tables as they are
// written (fabricated lines, the peer's and ours apart), and cross-checked on real connections
// against sock_diag.
#include "host/bridge/LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace zr::host::bridge {
namespace {

// Goes ahead of the fabricated lines as in the kernel's file, so the reader has to get past a line
// of column titles.
constexpr const char* header =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

// Addresses are given in network byte order, filling the first four bytes; ports are plain
// host-order numbers.
LoopbackConnection ipv4(std::uint16_t localPort, std::uint16_t peerPort) {
    LoopbackConnection connection;
    connection.family = AF_INET;
    connection.localAddress = {127, 0, 0, 1};
    connection.peerAddress = {127, 0, 0, 1};
    connection.localPort = localPort;
    connection.peerPort = peerPort;
    return connection;
}

TEST(LoopbackPeer, TheTableNamesThePeersSocketNotOurs) {
    // Our listener on 50000 (C350), a client on 47271 (B8A7); the accepted socket is ours.
    const std::string ours = "   0: 0100007F:C350 0100007F:B8A7 01 00000000:00000000 00:00000000 00000000  1000 0 11\n";
    // The user ids differ from line to line (1000, 65534, 0), so an answer taken from the wrong
    // line shows up.
    const std::string peers =
        "   1: 0100007F:B8A7 0100007F:C350 01 00000000:00000000 00:00000000 00000000 65534 0 12\n";
    // One port above the peer's, B8A8 against B8A7, with the same remote end: matching on our side
    // alone would not tell them apart.
    const std::string other = "   2: 0100007F:B8A8 0100007F:C350 01 00000000:00000000 00:00000000 00000000    0 0 13\n";
    // IPv6 addresses are printed as four such 32-bit words, so the final 1 of ::1 appears as
    // 01000000 in the last word.
    const std::string v6 =
        "   0: 00000000000000000000000001000000:B8A7 00000000000000000000000001000000:C350 01 "
        "00000000:00000000 00:00000000 00000000 4242 0 14\n";
    // Keeps the ports of the IPv4 case; both addresses are cleared before byte 15 is set, or the
    // 127 and 1 would remain at the front.
    LoopbackConnection onIPv6 = ipv4(50000, 47271);
    onIPv6.family = AF_INET6;
    onIPv6.localAddress = {};
    onIPv6.peerAddress = {};
    onIPv6.localAddress[15] = 1;
    onIPv6.peerAddress[15] = 1;
    struct Case {
        const char* what;
        LoopbackConnection connection;
        std::string table;
        std::optional<uid_t> owner;
    };
    // Without a matching line the answer is empty, not our own user 1000. The damaged line has the
    // right addresses but stops after the state column, so it has no user to report.
    const Case cases[] = {
        {"the peer's line", ipv4(50000, 47271), ours + peers + other, uid_t(65534)},
        {"only our own side listed", ipv4(50000, 47271), ours + other, std::nullopt},
        {"another port", ipv4(50000, 47000), ours + peers + other, std::nullopt},
        {"a damaged line", ipv4(50000, 47271), "   1: 0100007F:B8A7 0100007F:C350 01\n", std::nullopt},
        {"IPv6", onIPv6, v6, uid_t(4242)},
    };
    for (const Case& c : cases) {
        // Reading uses up the stream, so each case gets its own, starting at the titles.
        std::istringstream table(header + c.table);
        EXPECT_EQ(peerOwnerInTable(c.connection, table), c.owner) << c.what;
    }
}

// A connection of this process to itself: both ways of asking name this user.
TEST(LoopbackPeer, ARealConnectionIsThisUsersByEitherWay) {
    for (int family : {AF_INET, AF_INET6}) {
        const bool v6 = family == AF_INET6;
        // Large enough for either family. Zeroing it leaves the port at 0, which lets the kernel
        // choose a free one at bind.
        sockaddr_storage address{};
        socklen_t length = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        if (v6) {
            reinterpret_cast<sockaddr_in6*>(&address)->sin6_family = AF_INET6;
            reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr = in6addr_loopback;
        } else {
            reinterpret_cast<sockaddr_in*>(&address)->sin_family = AF_INET;
            reinterpret_cast<sockaddr_in*>(&address)->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        const int listener = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        // A machine may have no IPv6 loopback address; that family is then logged and passed over
        // instead of failing the test.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            ::close(listener);
            GTEST_LOG_(INFO) << "no loopback for family " << family;
            continue;
        }
        ASSERT_EQ(::listen(listener, 1), 0);
        // Overwrites the requested address with the bound one, because connect needs the port the
        // kernel picked.
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        const int client = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The kernel completes the connection in the listen queue, before accept4 is called, so
        // one thread can hold both ends.
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), length), 0);
        const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(accepted, 0);

        sockaddr_storage local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        ::getsockname(accepted, reinterpret_cast<sockaddr*>(&local), &localLength);
        ::getpeername(accepted, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        // Described from the accepted socket's side, as a server sees it: its own name is the
        // local end and the client is the peer.
        LoopbackConnection connection;
        connection.family = family;
        if (v6) {
            const auto& l = reinterpret_cast<const sockaddr_in6&>(local);
            const auto& p = reinterpret_cast<const sockaddr_in6&>(peer);
            // Address bytes are copied in network order as they are, while ports go through ntohs
            // to match the host-order fields.
            std::memcpy(connection.localAddress.data(), &l.sin6_addr, 16);
            std::memcpy(connection.peerAddress.data(), &p.sin6_addr, 16);
            connection.localPort = ntohs(l.sin6_port);
            connection.peerPort = ntohs(p.sin6_port);
        } else {
            const auto& l = reinterpret_cast<const sockaddr_in&>(local);
            const auto& p = reinterpret_cast<const sockaddr_in&>(peer);
            std::memcpy(connection.localAddress.data(), &l.sin_addr, 4);
            std::memcpy(connection.peerAddress.data(), &p.sin_addr, 4);
            connection.localPort = ntohs(l.sin_port);
            connection.peerPort = ntohs(p.sin_port);
        }
        // Sockets belong to the effective user, hence geteuid and not getuid.
        EXPECT_EQ(loopbackPeerOwner(connection), ::geteuid()) << "family " << family;
        // IPv6 connections are listed in a table of their own. It is read before the sockets are
        // closed, while the client's line still shows an established connection with its owner.
        std::ifstream table(v6 ? "/proc/net/tcp6" : "/proc/net/tcp");
        EXPECT_EQ(peerOwnerInTable(connection, table), ::geteuid()) << "family " << family;
        ::close(accepted);
        ::close(client);
        ::close(listener);
    }
}

}  // namespace
}  // namespace zr::host::bridge
