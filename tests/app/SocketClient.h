#pragma once
// A client of the instance's socket that says what a test wants, byte for byte, on a thread of
// its own (the instance answers from the test's event loop), and reports what came back.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace zr::app::test {

// A connected socket, or -1.
inline int connectTo(const std::filesystem::path& socketFile) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketFile.c_str(), sizeof(address.sun_path) - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything the peer sends until it closes the connection (or 30 s pass).
inline std::string readUntilClosed(int fd) {
    std::string received;
    for (;;) {
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, 30000) <= 0) return received + "<no end>";
        char buffer[256];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return received;
        received.append(buffer, static_cast<std::size_t>(n));
    }
}

class SocketClient {
public:
    SocketClient(const std::filesystem::path& socketFile, std::string bytes)
        : thread_([this, socketFile, bytes = std::move(bytes)] {
              int fd = connectTo(socketFile);
              if (fd < 0) {
                  reply_ = "<no connection>";
              } else {
                  for (std::size_t sent = 0; sent < bytes.size();) {
                      ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                      if (n <= 0) break;  // dropped while still sending
                      sent += static_cast<std::size_t>(n);
                  }
                  reply_ = readUntilClosed(fd);
                  ::close(fd);
              }
              done_ = true;
          }) {}
    ~SocketClient() { thread_.join(); }

    bool done() const { return done_; }
    // What the instance answered before it closed the connection.
    const std::string& reply() const { return reply_; }

private:
    std::string reply_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace zr::app::test
