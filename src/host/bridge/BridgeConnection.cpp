#include "host/bridge/BridgeConnection.h"

#include <sys/socket.h>

#include <chrono>

#include <QByteArray>

#include "host/bridge/BridgeResponse.h"
#include "host/bridge/BridgeServer.h"

namespace zr::host::bridge {

BridgeConnection::BridgeConnection(QTcpSocket* socket, BridgeServer& server, desktop::Clock& clock,
                                   RequestByteBudget& budget)
    : QObject(&server), socket_(socket), server_(&server), clock_(clock), budget_(budget),
      drainTime_(std::chrono::duration_cast<desktop::Clock::Duration>(BridgeServer::drainTime)) {
    socket_->setParent(this);
    socket_->setReadBufferSize(static_cast<qint64>(BridgeServer::socketBufferBytes));
    connect(socket_, &QTcpSocket::readyRead, this, &BridgeConnection::readAvailable);
    connect(socket_, &QTcpSocket::bytesWritten, this, &BridgeConnection::bytesWritten);
    connect(socket_, &QTcpSocket::disconnected, this, [this] { finish(false); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // The peer's close is seen once the buffered bytes were read (disconnected above).
        if (socket_->state() != QAbstractSocket::ConnectedState) finish(phase_ == Phase::reading);
    });
    // The whole request must arrive within the deadline; reads do not extend it.
    deadline_ = clock_.makeTimer();
    deadline_->startOnce(std::chrono::duration_cast<desktop::Clock::Duration>(BridgeServer::readDeadline), [this] {
        if (phase_ == Phase::reading) finish(true);
    });
    // Bytes may have come with the connection.
    if (socket_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &BridgeConnection::readAvailable, Qt::QueuedConnection);
}

BridgeConnection::~BridgeConnection() { giveBackBytes(); }

void BridgeConnection::refuse(const std::string& reply, desktop::Clock::Duration drainTime) {
    drainTime_ = drainTime;
    answer(reply);
}

void BridgeConnection::readAvailable() {
    if (phase_ == Phase::draining) {
        socket_->readAll();
        return;
    }
    if (phase_ != Phase::reading) return;
    const qint64 available = socket_->bytesAvailable();
    if (available <= 0) return;
    // What the parser would hold at most after this read; past the bridge's total, this
    // connection goes.
    if (!budget_.take(static_cast<std::size_t>(available))) {
        finish(true);
        return;
    }
    const QByteArray bytes = socket_->read(available);
    heldBytes_ += static_cast<std::size_t>(available);
    const HTTPRequest::Parse result = parser_.feed(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    // The parser keeps less than it was given (the bytes after a request); the budget follows it.
    const std::size_t held = parser_.bufferedBytes();
    if (held < heldBytes_) {
        budget_.give(heldBytes_ - held);
        heldBytes_ = held;
    }
    switch (result.kind) {
        case HTTPRequest::Parse::Kind::incomplete:
            return;
        case HTTPRequest::Parse::Kind::invalid:
            // A refused size says so; anything else the parser turns away is a bad request.
            answer(makeResponse(
                result.status,
                errorObject(result.status == 413 || result.status == 431 ? "request too large" : "bad request")));
            return;
        case HTTPRequest::Parse::Kind::complete:
            if (!server_) {
                finish(true);
                return;
            }
            const BridgeReply reply = server_->route(*result.request);
            answer(makeResponse(reply.status, reply.object));
            return;
    }
}

void BridgeConnection::answer(const std::string& reply) {
    phase_ = Phase::sending;
    deadline_->stop();
    giveBackBytes();
    parser_ = HTTPRequestParser();
    socket_->write(reply.data(), static_cast<qint64>(reply.size()));
}

void BridgeConnection::bytesWritten() {
    if (phase_ != Phase::sending || socket_->bytesToWrite() > 0) return;
    // All of the reply is with the kernel: our side is done sending, and what the client still
    // sends (the rest of a refused body, a second request) is read and dropped for a moment,
    // so that closing does not answer it with a reset that would cost the client our reply.
    phase_ = Phase::draining;
    ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
    drain_ = clock_.makeTimer();
    drain_->startOnce(drainTime_, [this] { finish(false); });
    socket_->readAll();
}

void BridgeConnection::finish(bool abort) {
    if (phase_ == Phase::closed) return;
    phase_ = Phase::closed;
    giveBackBytes();
    if (deadline_) deadline_->stop();
    if (drain_) drain_->stop();
    if (abort) {
        socket_->abort();
    } else {
        socket_->close();
    }
    emit ended();
    deleteLater();
}

void BridgeConnection::giveBackBytes() {
    budget_.give(heldBytes_);
    heldBytes_ = 0;
}

}  // namespace zr::host::bridge

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_BridgeConnection.cpp"
