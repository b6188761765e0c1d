#pragma once
// Port: whether the network is reachable, and each change of it. The program's watch is on
// QNetworkInformation; tests use a fake.
#include <functional>
#include <memory>

namespace zr::feedback {

class FeedbackConnectivity {
public:
    virtual ~FeedbackConnectivity() = default;
    // Any thread.
    virtual bool isOnline() const = 0;
    // Starts the watch (a second start does nothing). `report` runs on the main thread with the
    // reachability of each update, the first one included.
    virtual void start(std::function<void(bool online)> report) = 0;
};

// The QNetworkInformation watch. Without a backend, or while the state is unknown, the network
// counts as online and one update saying so is reported at start (else nothing queued would
// leave by itself). Made and started on the main thread.
std::shared_ptr<FeedbackConnectivity> makeSystemConnectivity();

}  // namespace zr::feedback
