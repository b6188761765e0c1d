/*
 * Sends a single request over a blocking IPv4 socket, gathers the reply until its first line is
 * complete and reads the status code from that line. Failures at any step end in an empty
 * optional, and the socket is closed on the way out.
 */
#pragma once
// One GET of the bridge's status over plain loopback TCP, with a bound on every wait: the
// status code of the reply, or none when nothing answered in time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zr::test {

inline std::optional<int> bridgeStatusCode(std::uint16_t port, std::chrono::milliseconds bound) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::optional<int> code;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nx-zorvika-bridge: 1\r\nConnection: close\r\n\r\n";
        // Collects the pieces, since the status line may arrive split over several reads. Twelve
        // characters suffice later: "HTTP/1.1 " takes 9 and the code 3.
        std::string reply;
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            // One deadline covers the whole reply, so a peer sending byte by byte cannot stretch
            // the wait.
            const auto deadline = std::chrono::steady_clock::now() + bound;
            while (reply.find("\r\n") == std::string::npos) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                pollfd watch{fd, POLLIN, 0};
                // The remaining time is tested first because poll takes a negative timeout as
                // waiting without end.
                if (left.count() <= 0 || ::poll(&watch, 1, static_cast<int>(left.count())) <= 0) break;
                char buffer[512];
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                reply.append(buffer, static_cast<std::size_t>(n));
            }
        }
        // "HTTP/1.1 200 OK"
        if (reply.size() >= 12 && reply.compare(0, 5, "HTTP/") == 0) code = std::atoi(reply.c_str() + 9);
    }
    ::close(fd);
    return code;
}

}  // namespace zr::test
