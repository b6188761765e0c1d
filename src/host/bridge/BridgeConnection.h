#pragma once
// One bridge connection, from its first byte to its close: bytes are fed to the parser as they
// arrive, within the socket's and the bridge's byte limits and the read deadline; the one
// request is answered, the sending side shut, and what the client still sends is drained for
// a moment so that it reads the reply rather than a reset.
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <memory>
#include <string>

#include "desktop/Clock.h"
#include "host/bridge/HTTPRequest.h"

namespace zr::host::bridge {

class BridgeServer;
class RequestByteBudget;

class BridgeConnection : public QObject {
    Q_OBJECT
public:
    // Takes the socket over (it becomes this object's child).
    BridgeConnection(QTcpSocket* socket, BridgeServer& server, desktop::Clock& clock, RequestByteBudget& budget);
    ~BridgeConnection() override;

    // Answers with `reply` before anything is read; what the client sends is then dropped for
    // `drainTime` only.
    void refuse(const std::string& reply, desktop::Clock::Duration drainTime);

signals:
    void ended();

private:
    enum class Phase { reading, sending, draining, closed };

    void readAvailable();
    void answer(const std::string& reply);
    void bytesWritten();
    void finish(bool abort);
    void giveBackBytes();

    QTcpSocket* socket_;
    QPointer<BridgeServer> server_;
    desktop::Clock& clock_;
    RequestByteBudget& budget_;
    HTTPRequestParser parser_;
    std::size_t heldBytes_ = 0;
    Phase phase_ = Phase::reading;
    std::unique_ptr<desktop::Clock::Timer> deadline_;
    std::unique_ptr<desktop::Clock::Timer> drain_;
    desktop::Clock::Duration drainTime_;
};

}  // namespace zr::host::bridge
