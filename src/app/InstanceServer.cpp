#include "app/InstanceServer.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>
#include <system_error>

#include "app/ArgumentHandover.h"

namespace zr::app {

struct InstanceServer::Client {
    QLocalSocket* socket = nullptr;
    QByteArray received;
    std::unique_ptr<desktop::Clock::Timer> idle;
};

InstanceServer::InstanceServer(desktop::Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

InstanceServer::~InstanceServer() { close(); }

std::string InstanceServer::listen(const std::filesystem::path& socketFile) {
    close();
    const QString path = QString::fromStdString(socketFile.string());
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    // A bare name would land in /tmp, open to every user; a full path in the user's own folder,
    // with the socket itself this user's only.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        std::string why = server_->errorString().toStdString();
        delete server_;
        server_ = nullptr;
        return why.empty() ? "cannot listen at " + socketFile.string() : why;
    }
    socketFile_ = socketFile;
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
    return {};
}

void InstanceServer::close() {
    while (!clients_.empty()) drop(clients_.back()->socket);
    if (server_ != nullptr) {
        server_->close();
        delete server_;
        server_ = nullptr;
        std::error_code ignored;
        std::filesystem::remove(socketFile_, ignored);
    }
}

void InstanceServer::accept() {
    while (server_ != nullptr && server_->hasPendingConnections()) {
        QLocalSocket* socket = server_->nextPendingConnection();
        auto client = std::make_unique<Client>();
        client->socket = socket;
        client->idle = clock_.makeTimer();
        client->idle->startOnce(idleLimit, [this, socket] { drop(socket); });
        Client& added = *client;
        clients_.push_back(std::move(client));
        connect(socket, &QLocalSocket::readyRead, this, [this, &added] { read(added); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        if (socket->bytesAvailable() > 0) read(added);
    }
}

void InstanceServer::read(Client& client) {
    QLocalSocket* socket = client.socket;
    // Never more than the limit in memory, however much the client sends.
    const qint64 room = static_cast<qint64>(maxHandoverBytes) - client.received.size();
    client.received += socket->read(std::max<qint64>(room, 0) + 1);
    const qsizetype end = client.received.indexOf('\n');
    if (end < 0) {
        if (client.received.size() >= static_cast<qsizetype>(maxHandoverBytes)) drop(socket);
        return;
    }
    if (end + 1 > static_cast<qsizetype>(maxHandoverBytes) || end + 1 != client.received.size()) {
        drop(socket);
        return;
    }
    auto arguments = decodeHandover(client.received.left(end).toStdString());
    if (!arguments) {
        drop(socket);
        return;
    }
    client.idle->stop();
    socket->write(handoverAcknowledgement);
    socket->flush();
    QStringList list;
    for (const std::string& word : *arguments) list.push_back(QString::fromStdString(word));
    // Once taken, the client has nothing more to say.
    socket->disconnectFromServer();
    emit argumentsReceived(list);
}

void InstanceServer::drop(QLocalSocket* socket) {
    auto found =
        std::find_if(clients_.begin(), clients_.end(), [socket](const auto& c) { return c->socket == socket; });
    if (found == clients_.end()) return;
    std::unique_ptr<Client> client = std::move(*found);
    clients_.erase(found);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

}  // namespace zr::app

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_InstanceServer.cpp"
