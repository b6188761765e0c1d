#pragma once
// The local bridge through which host plug-ins drive the running application: listeners on
// the loopback addresses, one request and one JSON reply per connection, the table of jobs
// they submit and the queue of background renders. One per process, made and started by the
// application once its workspace exists, stopped last.
//
// Threads: everything here runs on the main thread (connections are read there, requests are
// parsed as they arrive, routed, and answered); renders run on the render lane and report
// back to the main thread.
#include <QObject>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/Clock.h"
#include "desktop/Lane.h"
#include "host/bridge/BridgeJob.h"
#include "host/bridge/BridgeJobRender.h"
#include "host/bridge/BridgePathPolicy.h"
#include "host/bridge/BridgeWorkspace.h"
#include "host/bridge/HTTPRequest.h"
#include "host/bridge/LoopbackPeer.h"
#include "session/BatchWeight.h"

namespace zr::work {
class BatchMemoryGate;
}

namespace zr::host::bridge {

class BridgeConnection;

// What the bridge's renders take from the process.
struct BridgeRenderServices {
    // The process's engine; null when there is none.
    std::function<std::shared_ptr<engine::DavurodEngine>()> engine;
    looks::LookResolving* looks = nullptr;
    std::function<session::SessionOptions()> sessionOptions;
    work::BatchMemoryGate* gate = nullptr;
    // The remembered taste, used while no workspace is attached.
    std::function<settings::DavurodSettings()> storedTaste;
    // The render lane (one at a time, in order).
    desktop::Lane* lane = nullptr;
    // Where a queued photograph's header is read for its weight, off the main thread; none:
    // every photograph weighs the heavy fallback.
    desktop::Lane* headerLane = nullptr;
    BridgeRenderHooks hooks;
};

struct BridgeReply {
    int status = 200;
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
};

// The bytes all connections together may hold of requests not yet answered.
class RequestByteBudget {
public:
    explicit RequestByteBudget(std::size_t limit) : limit_(limit) {}
    // False, taking nothing, when `bytes` more would pass the limit.
    bool take(std::size_t bytes);
    void give(std::size_t bytes);
    std::size_t held() const { return held_; }

private:
    std::size_t limit_;
    std::size_t held_ = 0;
};

class BridgeServer : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint16_t productPort = 47463;
    static constexpr auto readDeadline = std::chrono::seconds(10);
    static constexpr auto drainTime = std::chrono::seconds(1);
    // Another user's connection: answered at once and let go soon after, never holding one of
    // the owner's slots; past `maxRefusing` of them at a time, closed without a word.
    static constexpr auto refusedDrainTime = std::chrono::milliseconds(100);
    static constexpr int maxRefusing = 128;
    static constexpr std::size_t socketBufferBytes = 64 * 1024;
    static constexpr std::size_t allRequestBytes = 64 * 1024 * 1024;
    static constexpr int maxConnections = 1024;
    static constexpr auto finishedJobLifetime = std::chrono::seconds(3600);
    // Finished jobs kept at most; the oldest goes first.
    static constexpr std::size_t maxFinishedJobs = 1000;
    static constexpr int maxUnfinishedJobs = 5;
    static constexpr const char* appName = "Zorvika Davurod AI";

    // `port` 0 takes a free one (tests); the allowed Host values carry the port bound.
    BridgeServer(desktop::Clock& clock, BridgeRenderServices services, std::uint16_t port = productPort,
                 QObject* parent = nullptr);
    ~BridgeServer() override;

    void setWorkspace(std::weak_ptr<BridgeWorkspace> workspace) { workspace_ = std::move(workspace); }
    void setEditSessions(std::weak_ptr<BridgeEditSessions> sessions) { editSessions_ = std::move(sessions); }
    // Who owns a connection's peer socket; loopbackPeerOwner unless a test stands another in.
    // Only connections of the user running the bridge are served.
    using PeerOwnerLookup = std::function<std::optional<uid_t>(const LoopbackConnection&)>;
    void setPeerOwnerLookup(PeerOwnerLookup lookup) { peerOwner_ = std::move(lookup); }

    // Listens on 127.0.0.1 and ::1; an address that cannot be had is skipped with one log line.
    // Does nothing while listening. Raises the descriptor soft limit to the hard one.
    void start();
    // Stops listening; connections already open run to their end.
    void stop();
    // The addresses listened on, with their ports.
    std::vector<std::pair<QHostAddress, std::uint16_t>> listeningAddresses() const;
    // The port bound (the asked one, or the one taken for 0); 0 while not listening.
    std::uint16_t port() const { return boundPort_; }

    // Connections in flight at most: min(1024, descriptor soft limit − 128), at least 1.
    static int connectionLimit();
    int openConnections() const { return openConnections_; }
    // Other users' connections being refused.
    int refusingConnections() const { return refusing_; }
    // Bytes of unanswered requests all connections hold.
    std::size_t heldRequestBytes() const { return requestBytes_.held(); }

    // One complete request: the guard, the purge, then the route.
    BridgeReply route(const HTTPRequest& request);
    void purgeJobs();
    const std::map<std::string, BridgeJob>& jobs() const { return jobs_; }

    // The render queue (tests read it).
    int renderLimit() const;
    int activeRenders() const { return renderActive_; }
    std::size_t pendingRenders() const { return pendingRenders_.size(); }
    const session::BatchWeight& renderWeight() const { return renderWeight_; }

signals:
    // A job's state changed (tests wait on it).
    void jobChanged(const QString& id);

private:
    friend class BridgeConnection;

    void acceptConnections(QTcpServer* listener);
    bool isOwnUsersConnection(const QTcpSocket& socket) const;
    void refuseAnotherUser(QTcpSocket* socket);
    void connectionEnded();
    bool isAllowedHost(const std::string& host) const;

    BridgeReply statusReply() const;
    BridgeReply presetsReply() const;
    BridgeReply submitJob(const std::string& body);
    BridgeReply jobReply(const std::string& id);
    void refreshInteractiveJob(const std::string& id);
    void finishJob(const std::string& id, const std::string& status, std::optional<std::string> message);

    // Background renders.
    void startRender(const std::string& id, const ResolvedPaths& paths, const std::optional<std::string>& presetID);
    std::optional<settings::DavurodSettings> presetSettings(const std::string& presetID) const;
    void pumpRenders();
    // Reads the photograph's header on the header lane; the burst's measure follows when it is in.
    void weigh(const std::filesystem::path& input);
    void beginRender(const std::string& id, const BridgeRenderRequest& request);
    void renderFinished();

    desktop::Clock& clock_;
    BridgeRenderServices services_;
    std::uint16_t askedPort_;
    std::uint16_t boundPort_ = 0;
    std::weak_ptr<BridgeWorkspace> workspace_;
    std::weak_ptr<BridgeEditSessions> editSessions_;
    PeerOwnerLookup peerOwner_ = loopbackPeerOwner;
    std::vector<QTcpServer*> listeners_;
    std::vector<std::string> allowedHosts_;
    RequestByteBudget requestBytes_{allRequestBytes};
    int openConnections_ = 0;
    int refusing_ = 0;
    int connectionLimit_ = 1;

    std::map<std::string, BridgeJob> jobs_;
    // Finished jobs in the order they finished (so also by finishedAt): the purge and the cap
    // take from the front without walking the table.
    std::deque<std::string> finishedOrder_;
    // Interactive jobs still editing: the only ones a purge asks about their session.
    std::set<std::string> editing_;
    int renderActive_ = 0;
    std::vector<std::function<void()>> pendingRenders_;
    session::BatchWeight renderWeight_;
    // The current burst of renders, its photographs whose headers are still being read, and
    // whether any has been measured yet.
    std::uint64_t renderBurst_ = 0;
    int unweighed_ = 0;
    bool burstWeighed_ = false;
};

}  // namespace zr::host::bridge
