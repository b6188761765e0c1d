#pragma once
// The application's bridge and what it runs on: its render lane, the runtime's engine, looks
// and memory gate, and the workspace it serves. Made once the workspace exists, started, and
// stopped as the last of the quit steps.
#include <QObject>

#include <memory>

#include "desktop/Clock.h"
#include "desktop/Lane.h"
#include "host/bridge/BridgeServer.h"
#include "platform/work/WorkQueue.h"

namespace zr::session {
class Runtime;
}

namespace zr::app {

class ApplicationBridge {
public:
    ApplicationBridge(session::Runtime& runtime, desktop::Clock& clock,
                      std::shared_ptr<host::bridge::BridgeWorkspace> workspace,
                      std::uint16_t port = host::bridge::BridgeServer::productPort);
    ~ApplicationBridge();

    host::bridge::BridgeServer& server() { return *server_; }

private:
    // Declared so that the server goes first and the lane, which may still finish a render,
    // after it (a finished render's report to a server that is gone is dropped).
    work::WorkQueue queue_;
    desktop::WorkQueueLane lane_;
    // Photographs' headers, read for the render queue's measure.
    work::WorkQueue headerQueue_;
    desktop::WorkQueueLane headerLane_;
    std::shared_ptr<host::bridge::BridgeWorkspace> workspace_;
    std::unique_ptr<host::bridge::BridgeServer> server_;
};

}  // namespace zr::app
