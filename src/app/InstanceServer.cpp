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
    // The words of the lines taken so far, and their size.
    std::vector<std::string> words;
    std::size_t taken = 0;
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
    for (;;) {
        // Never more than one line's limit in memory, however much the client sends at once.
        const qint64 room = static_cast<qint64>(maxHandoverBytes) - client.received.size();
        const QByteArray arrived = socket->read(std::max<qint64>(room, 0) + 1);
        client.received += arrived;
        for (qsizetype end = client.received.indexOf('\n'); end >= 0; end = client.received.indexOf('\n')) {
            if (end + 1 > static_cast<qsizetype>(maxHandoverBytes)) return drop(socket);
            std::optional<HandoverMessage> message = decodeHandover(client.received.left(end).toStdString());
            client.received.remove(0, end + 1);
            client.taken += static_cast<std::size_t>(end) + 1;
            if (!message || client.taken > maxHandoverTotalBytes) return drop(socket);
            for (std::string& word : message->words) client.words.push_back(std::move(word));
            if (message->more) {
                client.idle->startOnce(idleLimit, [this, socket] { drop(socket); });
                continue;
            }
            // The last line ends what the client may say.
            if (!client.received.isEmpty() || socket->bytesAvailable() > 0) return drop(socket);
            client.idle->stop();
            const std::vector<std::string> arguments = std::move(client.words);
            socket->write(handoverAcknowledgement);
            socket->flush();
            // Once taken, the client has nothing more to say (and may be gone after this).
            socket->disconnectFromServer();
            emit argumentsReceived(arguments);
            return;
        }
        if (client.received.size() >= static_cast<qsizetype>(maxHandoverBytes)) return drop(socket);
        if (arrived.isEmpty() || socket->bytesAvailable() == 0) return;
    }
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
