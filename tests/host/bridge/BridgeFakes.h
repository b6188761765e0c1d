/*
 * Lets a test decide what the bridge is told and see what the bridge asked for. The fakes hand out
 * whatever the test stored in their public fields, and record the calls made to them as counters
 * or lists of job ids. The two clients drive the event loop while they wait instead of blocking,
 * so a bridge that lives on the same thread can accept, read and answer in the meantime. Nothing
 * here locks, so fakes and clients belong to one thread.
 */
#pragma once
// Stand-ins for the bridge's workspace and edit sessions, and clients that talk to a bridge on
// the loopback addresses: one through QNetworkAccessManager, one with raw bytes.
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/bridge/BridgeWorkspace.h"
#include "support/EventLoop.h"

namespace zr::host::bridge::test {

class FakeWorkspace final : public BridgeWorkspace {
public:
    std::vector<settings::DavurodPreset> users;
    std::vector<settings::DavurodPreset> builtIns;
    std::string newPhotos = "auto";
    settings::DavurodSettings taste;
    // Counted apart so that a test can check the pairing: begun 1 and ended 0 while jobs run, 1
    // and 1 once the queue is empty.
    int begun = 0;
    int ended = 0;

    std::vector<settings::DavurodPreset> userPresets() const override { return users; }
    std::vector<settings::DavurodPreset> builtInPresets() const override { return builtIns; }
    std::string newPhotoPresetID() const override { return newPhotos; }
    settings::DavurodSettings tasteSource() const override { return taste; }
    void beginBatchWork() override { ++begun; }
    void endBatchWork() override { ++ended; }
};

// Sessions that stay "editing" until the test gives them an outcome.
class FakeEditSessions final : public BridgeEditSessions {
public:
    // Keyed by job id and filled by the test. Reading an outcome does not remove it, so each later
    // refresh of that job reports the same one.
    std::map<std::string, Outcome> outcomes;
    std::vector<std::string> begun;

    // Only the id is kept; the paths and the optional text are dropped, so a test cannot check
    // them through this fake.
    void begin(const std::string& jobID, const ResolvedPaths&, const std::optional<std::string>&) override {
        begun.push_back(jobID);
    }
    std::optional<Outcome> refresh(const std::string& jobID) override {
        auto found = outcomes.find(jobID);
        if (found == outcomes.end()) return std::nullopt;
        return found->second;
    }
    void forget(const std::string& jobID) override { forgotten.push_back(jobID); }
    std::vector<std::string> forgotten;
};

struct Answer {
    // Stays 0 when no HTTP answer came, for example on a refused connection.
    int status = 0;
    nlohmann::json object;
};

// One request through QNetworkAccessManager; the Host header is the URL's unless given.
inline Answer fetch(QNetworkAccessManager& manager, const QByteArray& method, const QString& url,
                    const std::map<QByteArray, QByteArray>& headers = {{"x-zorvika-bridge", "1"}},
                    const QByteArray& body = {}) {
    QNetworkRequest request{QUrl(url)};
    // A map given by the caller replaces the default one as a whole, so x-zorvika-bridge is sent
    // only if that map lists it. Passing an empty map is how to send a request without it.
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    // Waiting by running events is what allows a bridge on this same thread to produce the reply.
    zr::test::processEventsUntil([&] { return reply->isFinished(); });
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->readAll();
    // With exceptions turned off, a body that is not JSON, an empty one included, becomes a
    // discarded value instead of throwing.
    answer.object = nlohmann::json::parse(bytes.toStdString(), nullptr, false);
    reply->deleteLater();
    return answer;
}

// Raw bytes to the bridge; collects what comes back until the bridge closes.
class RawClient {
public:
    // The handlers are connected before the connection is started, so no early event is lost. They
    // capture this, so the client must stay at its address. The constructor returns once the
    // socket is connected, has closed, or the wait has run out, so a test should ask connected()
    // rather than assume it.
    RawClient(const QString& host, quint16 port) {
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { received_ += socket_.readAll(); });
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { closed_ = true; });
        QObject::connect(&socket_, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError error) {
            // Qt reports an ordinary close by the other side as an error too, so it must not count
            // as a failure. Other errors, a refused connection among them, set both flags, so that
            // the waits on closed_ end.
            if (error == QAbstractSocket::RemoteHostClosedError) {
                closed_ = true;
            } else {
                failed_ = true;
                closed_ = true;
            }
        });
        socket_.connectToHost(host, port);
        zr::test::processEventsUntil([&] { return socket_.state() == QAbstractSocket::ConnectedState || closed_; });
    }
    void send(const QByteArray& bytes) {
        socket_.write(bytes);
        // Zero bytes left means they were handed to the system, not that the bridge has read them.
        zr::test::processEventsUntil([&] { return socket_.bytesToWrite() == 0 || closed_; });
    }
    // Until the bridge closes; false when it has not within the bound.
    bool waitForClose(std::chrono::milliseconds bound = std::chrono::seconds(30)) {
        return zr::test::processEventsUntil([&] { return closed_; }, bound);
    }
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    bool closed() const { return closed_; }
    // A reset instead of an orderly close.
    bool failed() const { return failed_; }
    const QByteArray& received() const { return received_; }
    QTcpSocket& socket() { return socket_; }

private:
    QTcpSocket socket_;
    QByteArray received_;
    bool closed_ = false;
    bool failed_ = false;
};

}  // namespace zr::host::bridge::test
