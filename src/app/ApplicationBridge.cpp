/*
 * Runs the bridge server on the runtime's engine, looks and memory gate, with one work queue for
 * renders and another for photograph headers. The engine, the session options and the stored taste
 * are given as functions, so they are read when asked for, not when the bridge is made. The
 * runtime is captured by reference and must outlive this object.
 */
#include "app/ApplicationBridge.h"

#include "platform/UserDefaults.h"
#include "session/Runtime.h"
#include "settings/StickyTaste.h"

namespace zr::app {

ApplicationBridge::ApplicationBridge(session::Runtime& runtime, desktop::Clock& clock,
                                     std::shared_ptr<host::bridge::BridgeWorkspace> workspace, std::uint16_t port)
    : queue_(work::WorkQueue::bridgeLabel, work::WorkQueue::Priority::userInitiated), lane_(queue_),
      headerQueue_("net.zorvika.davurod.bridge.headers", work::WorkQueue::Priority::userInitiated),
      headerLane_(headerQueue_), workspace_(std::move(workspace)) {
    host::bridge::BridgeRenderServices services;
    services.engine = [&runtime] { return runtime.engine(); };
    services.looks = &runtime.looks();
    services.sessionOptions = [&runtime] { return runtime.sessionOptions(); };
    services.gate = &runtime.memoryGate();
    services.storedTaste = [] { return settings::StickyTaste::load(platform::UserDefaults::standard()); };
    services.lane = &lane_;
    services.headerLane = &headerLane_;
    server_ = std::make_unique<host::bridge::BridgeServer>(clock, std::move(services), port);
    server_->setWorkspace(workspace_);
}

ApplicationBridge::~ApplicationBridge() {
    // The server holds pointers to both lanes, so it ends before the queues beneath them close.
    server_->stop();
    server_.reset();
    // A render still running ends before the runtime it uses does.
    queue_.close();
    headerQueue_.close();
}

}  // namespace zr::app
