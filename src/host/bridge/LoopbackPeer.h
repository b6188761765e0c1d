#pragma once
// Who owns the other end of a loopback TCP connection: the connection's own addresses and ports
// name the peer's socket, and the kernel tells its owner (sock_diag over netlink, else the
// tables in /proc/net/tcp and tcp6). Plain C++; any thread.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <istream>
#include <optional>

namespace zr::host::bridge {

struct LoopbackConnection {
    // AF_INET or AF_INET6; addresses in network byte order (IPv4 in the first 4 bytes).
    int family = 0;
    std::array<std::uint8_t, 16> localAddress{};
    std::uint16_t localPort = 0;
    std::array<std::uint8_t, 16> peerAddress{};
    std::uint16_t peerPort = 0;
};

// The user owning the peer's socket; none when it cannot be found (then nobody is trusted).
std::optional<uid_t> loopbackPeerOwner(const LoopbackConnection& connection);
// The same read from the text of /proc/net/tcp (IPv4) or /proc/net/tcp6 (IPv6), the way taken
// where sock_diag is not to be had.
std::optional<uid_t> peerOwnerInTable(const LoopbackConnection& connection, std::istream& table);

}  // namespace zr::host::bridge
