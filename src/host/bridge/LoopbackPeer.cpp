/*
 * Finds the user who owns the socket at the far end of a loopback connection. The kernel is asked
 * first, over a netlink socket, for that one connection; when this yields nothing, the proc table
 * of TCP sockets is read line by line instead. Both ways look from the peer's side, so the peer's
 * address and port stand as the local end. An empty result means the owner could not be found out.
 */
#include "host/bridge/LoopbackPeer.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/FileDescriptor.h"

namespace zr::host::bridge {
namespace {

// The peer's socket by its exact four-tuple: its local end is our peer, its remote end is us.
std::optional<uid_t> askSockDiag(const LoopbackConnection& connection) {
    platform::FileDescriptor fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (fd.get() < 0) return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Without a dump flag this asks for one socket by its key, not for a list.
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = static_cast<std::uint8_t>(connection.family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = htons(connection.peerPort);
    message.request.id.idiag_dport = htons(connection.localPort);
    // An IPv4 address fills only the first 4 of the 16 bytes; the rest stay zero from the
    // initialiser.
    const std::size_t addressBytes = connection.family == AF_INET ? 4 : 16;
    std::memcpy(message.request.id.idiag_src, connection.peerAddress.data(), addressBytes);
    std::memcpy(message.request.id.idiag_dst, connection.localAddress.data(), addressBytes);
    // Tells the kernel to match by addresses and ports alone, since the socket's cookie is not
    // known here.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd.get(), &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof message))
        return std::nullopt;
    alignas(nlmsghdr) char buffer[8192];
    const ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (got < 0) return std::nullopt;
    std::size_t left = static_cast<std::size_t>(got);
    for (auto* reply = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(reply, left); reply = NLMSG_NEXT(reply, left)) {
        // A failed lookup comes back as an error message of another type; returning nothing sends
        // the caller on to the proc table.
        if (reply->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;
        if (reply->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(reply));
        return static_cast<uid_t>(found->idiag_uid);
    }
    return std::nullopt;
}

// "0100007F:C350" as /proc/net/tcp writes an address (each 32-bit word as the host reads it) and
// a port.
std::string procEndpoint(int family, const std::array<std::uint8_t, 16>& address, std::uint16_t port) {
    std::string text;
    char word[16];
    for (std::size_t at = 0; at < (family == AF_INET ? 4u : 16u); at += 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, address.data() + at, 4);
        std::snprintf(word, sizeof word, "%08X", value);
        text += word;
    }
    std::snprintf(word, sizeof word, ":%04X", port);
    return text + word;
}

}  // namespace

std::optional<uid_t> peerOwnerInTable(const LoopbackConnection& connection, std::istream& table) {
    const std::string peer = procEndpoint(connection.family, connection.peerAddress, connection.peerPort);
    const std::string us = procEndpoint(connection.family, connection.localAddress, connection.localPort);
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        long long uid = -1;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
        // A loopback connection has a row for each end; with the ends this way round the row is
        // the peer's, not ours.
        if (local == peer && remote == us && uid >= 0) return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

std::optional<uid_t> loopbackPeerOwner(const LoopbackConnection& connection) {
    // askSockDiag takes anything but AF_INET to have 16 address bytes, so other families must stop
    // here.
    if (connection.family != AF_INET && connection.family != AF_INET6) return std::nullopt;
    if (auto owner = askSockDiag(connection)) return owner;
    std::ifstream table(connection.family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
    if (!table) return std::nullopt;
    return peerOwnerInTable(connection, table);
}

}  // namespace zr::host::bridge
