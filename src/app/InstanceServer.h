#pragma once
// The running instance's end of the hand-over: a local socket at a full path, open to this
// user only, that takes one start's arguments per connection, in one line or several (see
// ArgumentHandover.h). A client that sends too much, sends what is not a list of texts, or
// stays silent for idleLimit is dropped without effect; clients are served side by side, so
// none waits on another.
#include <QObject>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desktop/Clock.h"

class QLocalServer;
class QLocalSocket;

namespace zr::app {

class InstanceServer : public QObject {
    Q_OBJECT
public:
    static constexpr desktop::Clock::Duration idleLimit = std::chrono::seconds(10);

    InstanceServer(desktop::Clock& clock, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Removes a file left at the path by an instance that ended without cleaning up (the
    // caller holds the instance lock), then listens. Returns an empty text, or why it could
    // not listen.
    std::string listen(const std::filesystem::path& socketFile);
    // Stops listening, drops every client and removes the socket file. Idempotent.
    void close();

signals:
    // The arguments as their bytes: a name that is not UTF-8 arrives as it was given.
    void argumentsReceived(const std::vector<std::string>& arguments);

private:
    struct Client;
    void accept();
    void read(Client& client);
    void drop(QLocalSocket* socket);

    desktop::Clock& clock_;
    QLocalServer* server_ = nullptr;
    std::filesystem::path socketFile_;
    std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace zr::app
