/*
 * Listens on the loopback addresses, admits connections within fixed limits, answers requests and
 * keeps the table of jobs behind the replies. A submitted job goes to the render queue or to an
 * edit session, and both end in finishJob(), which stamps the time and appends the ID to
 * finishedOrder_. Old jobs expire and edit sessions are refreshed as requests come in through
 * route(), not by a timer here. jobs_, finishedOrder_ and editing_ have to change together,
 * because the count of unfinished jobs is the difference between the sizes of the first two.
 */
#include "host/bridge/BridgeServer.h"

#include <netinet/in.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <QTcpSocket>
#include <QtEndian>

#include "desktop/LocalizedText.h"
#include "engine/EngineLog.h"
#include "host/bridge/BridgeConnection.h"
#include "host/bridge/BridgeResponse.h"
#include "platform/DescribeError.h"
#include "platform/Json.h"
#include "platform/Uuid.h"
#include "session/StandardizedPath.h"
#include "settings/AppVersion.h"

namespace zr::host::bridge {
namespace {

// Descriptors kept back from the connections for everything else the process opens.
constexpr long long reservedDescriptors = 128;
// Serves both as the system's backlog and as Qt's own queue of accepted sockets; the system may
// cap its part lower.
constexpr int listenBacklog = 1024;

BridgeReply replyWith(int status, nlohmann::ordered_json object) { return {status, std::move(object)}; }
BridgeReply errorReply(int status, std::string_view message) { return {status, errorObject(message)}; }

// Changes ASCII letters only, whatever the locale: "LocalHost:80" becomes "localhost:80".
std::string lowerHostText(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The soft limit on descriptors raised to the hard one, so the process may hold as many
// connections as the system lets it.
void raiseDescriptorLimit() {
    rlimit limit{};
    // Nothing to raise, or no answer: the process keeps the limit it has, and connectionLimit()
    // works with that.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

// Takes all the bytes or none. Comparing with the room left avoids an overflow in held_ + bytes,
// and relies on held_ never exceeding limit_: with a limit of 100 and 70 held, 30 fit and 31 are
// refused.
bool RequestByteBudget::take(std::size_t bytes) {
    if (bytes > limit_ - held_) return false;
    held_ += bytes;
    return true;
}

// Giving back more than is held stops at zero; the unsigned count would otherwise wrap to a huge
// value and take() would misjudge the room left.
void RequestByteBudget::give(std::size_t bytes) { held_ -= std::min(bytes, held_); }

BridgeServer::BridgeServer(desktop::Clock& clock, BridgeRenderServices services, std::uint16_t port, QObject* parent)
    : QObject(parent), clock_(clock), services_(std::move(services)), askedPort_(port),
      renderWeight_(session::BatchWeight::fallback()) {}

BridgeServer::~BridgeServer() {
    stop();
    // Connections give their bytes back to this object's budget: they go while it still exists.
    for (BridgeConnection* connection : findChildren<BridgeConnection*>(Qt::FindDirectChildrenOnly)) delete connection;
}

// The soft descriptor limit less the reserve, kept between 1 and maxConnections. A soft limit of
// 1024 leaves at most 896, and one of 100 would leave -28 and so gives 1. With no limit, or none
// that can be read, the starting value works out to exactly maxConnections.
int BridgeServer::connectionLimit() {
    rlimit limit{};
    long long soft = maxConnections + reservedDescriptors;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        soft = static_cast<long long>(limit.rlim_cur);
    return static_cast<int>(std::max<long long>(1, std::min<long long>(maxConnections, soft - reservedDescriptors)));
}

// Does nothing while a listener exists. An address that cannot be bound is logged and skipped, so
// the bridge may run on one of the two or on neither, in which case boundPort_ is 0.
void BridgeServer::start() {
    if (!listeners_.empty()) return;
    raiseDescriptorLimit();
    // Read after the raise, since it is worked out from the soft limit then in force.
    connectionLimit_ = connectionLimit();
    std::uint16_t port = askedPort_;
    for (const QHostAddress& address :
         {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        auto* listener = new QTcpServer(this);
        listener->setListenBacklogSize(listenBacklog);
        listener->setMaxPendingConnections(listenBacklog);
        if (!listener->listen(address, port)) {
            engine::logLine("bridge: not listening on " + address.toString().toStdString() + " port " +
                            std::to_string(port) + ": " + listener->errorString().toStdString());
            delete listener;
            continue;
        }
        // A free port taken for the first address is asked for on the second, so both agree.
        port = listener->serverPort();
        connect(listener, &QTcpServer::newConnection, this, [this, listener] { acceptConnections(listener); });
        listeners_.push_back(listener);
    }
    boundPort_ = listeners_.empty() ? 0 : port;
    const std::string portText = std::to_string(boundPort_);
    // Built from the port really bound, which may differ from the one asked for. isAllowedHost()
    // compares whole texts, so a Host without the port does not match, and the entries have to be
    // lower case.
    allowedHosts_ = {"127.0.0.1:" + portText, "localhost:" + portText, "[::1]:" + portText};
}

// Closes only the listeners: connections already accepted carry on until they end or the
// destructor deletes them. With the list empty, start() can listen again.
void BridgeServer::stop() {
    for (QTcpServer* listener : listeners_) {
        listener->close();
        listener->deleteLater();
    }
    listeners_.clear();
}

std::vector<std::pair<QHostAddress, std::uint16_t>> BridgeServer::listeningAddresses() const {
    std::vector<std::pair<QHostAddress, std::uint16_t>> addresses;
    for (const QTcpServer* listener : listeners_)
        addresses.emplace_back(listener->serverAddress(), listener->serverPort());
    return addresses;
}

// Empties the listener's queue, since several sockets may be waiting by the time the signal is
// handled. Each one is refused, aborted or given to a BridgeConnection, which then owns it.
void BridgeServer::acceptConnections(QTcpServer* listener) {
    while (QTcpSocket* socket = listener->nextPendingConnection()) {
        // Another user's program is answered before a byte of its request is read, and takes
        // none of the slots the owner's requests need.
        if (!isOwnUsersConnection(*socket)) {
            refuseAnotherUser(socket);
            continue;
        }
        if (openConnections_ >= connectionLimit_) {
            // One more than the bridge holds is closed at once.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++openConnections_;
        auto* connection = new BridgeConnection(socket, *this, clock_, requestBytes_);
        connect(connection, &BridgeConnection::ended, this, &BridgeServer::connectionEnded);
    }
}

// Refused connections are counted in refusing_ and not in openConnections_, so the end of one must
// lower only its own count. Past maxRefusing the socket is dropped without a reply.
void BridgeServer::refuseAnotherUser(QTcpSocket* socket) {
    if (refusing_ >= maxRefusing) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++refusing_;
    auto* connection = new BridgeConnection(socket, *this, clock_, requestBytes_);
    // Connected before refuse() is called, so that an end signalled during that call is counted
    // too.
    connect(connection, &BridgeConnection::ended, this, [this] { refusing_ = std::max(0, refusing_ - 1); });
    connection->refuse(makeResponse(403, errorObject("forbidden")),
                       std::chrono::duration_cast<desktop::Clock::Duration>(refusedDrainTime));
}

// Describes the socket by its two addresses and ports and asks peerOwner_ which user holds the
// other end. The comparison is with the effective user of this process.
bool BridgeServer::isOwnUsersConnection(const QTcpSocket& socket) const {
    LoopbackConnection connection;
    const QHostAddress local = socket.localAddress();
    const QHostAddress peer = socket.peerAddress();
    bool isIPv4 = false;
    const quint32 localIPv4 = local.toIPv4Address(&isIPv4);
    if (isIPv4) {
        connection.family = AF_INET;
        const quint32 localBytes = qToBigEndian(localIPv4);
        const quint32 peerBytes = qToBigEndian(peer.toIPv4Address());
        std::memcpy(connection.localAddress.data(), &localBytes, 4);
        std::memcpy(connection.peerAddress.data(), &peerBytes, 4);
    } else {
        connection.family = AF_INET6;
        const Q_IPV6ADDR localBytes = local.toIPv6Address();
        const Q_IPV6ADDR peerBytes = peer.toIPv6Address();
        std::memcpy(connection.localAddress.data(), localBytes.c, 16);
        std::memcpy(connection.peerAddress.data(), peerBytes.c, 16);
    }
    connection.localPort = socket.localPort();
    connection.peerPort = socket.peerPort();
    // No lookup function, or no owner found, counts as another user, so the connection is refused.
    const std::optional<uid_t> owner = peerOwner_ ? peerOwner_(connection) : std::nullopt;
    return owner && *owner == ::geteuid();
}

void BridgeServer::connectionEnded() { openConnections_ = std::max(0, openConnections_ - 1); }

bool BridgeServer::isAllowedHost(const std::string& host) const {
    const std::string lower = lowerHostText(host);
    return std::find(allowedHosts_.begin(), allowedHosts_.end(), lower) != allowedHosts_.end();
}

// The checks run before any job is touched: a request with the wrong method, Host or guard header
// gets the same 403 and changes nothing. Browsers ask with OPTIONS before sending a custom header
// to another origin, so refusing that method goes together with demanding the header.
BridgeReply BridgeServer::route(const HTTPRequest& request) {
    if (request.method == "OPTIONS") return errorReply(403, "forbidden");
    const auto host = request.headers.find("host");
    if (host == request.headers.end() || !isAllowedHost(host->second)) return errorReply(403, "forbidden");
    const auto guard = request.headers.find("x-zorvika-bridge");
    if (guard == request.headers.end() || guard->second != "1") return errorReply(403, "forbidden");
    // Run before the routing, so that the reply does not show a job whose time is up.
    purgeJobs();

    // The query is cut off before matching: "/v1/jobs?x=1" is handled as "/v1/jobs". Without a
    // question mark find() gives npos and the whole path stays.
    const std::string path = request.path.substr(0, request.path.find('?'));
    static constexpr std::string_view jobsPrefix = "/v1/jobs/";
    if (request.method == "GET" && path == "/v1/status") return statusReply();
    if (request.method == "GET" && path == "/v1/presets") return presetsReply();
    if (request.method == "POST" && path == "/v1/jobs") return submitJob(request.body);
    if (request.method == "GET" && path.compare(0, jobsPrefix.size(), jobsPrefix) == 0)
        return jobReply(path.substr(jobsPrefix.size()));
    return errorReply(404, "not found");
}

// First lets edit sessions that have ended finish their jobs, then drops jobs from the front of
// finishedOrder_ until one is younger than the cutoff. Stopping there is right only because
// finishJob() appends in order of finishing.
void BridgeServer::purgeJobs() {
    // A copy, because refreshInteractiveJob() may reach finishJob(), which erases from editing_
    // and would invalidate a running iterator.
    const std::vector<std::string> editing(editing_.begin(), editing_.end());
    for (const std::string& id : editing) refreshInteractiveJob(id);
    const desktop::Clock::Duration cutoff =
        clock_.now() - std::chrono::duration_cast<desktop::Clock::Duration>(finishedJobLifetime);
    while (!finishedOrder_.empty()) {
        const auto found = jobs_.find(finishedOrder_.front());
        if (found != jobs_.end() && found->second.finishedAt && *found->second.finishedAt > cutoff) break;
        if (found != jobs_.end()) jobs_.erase(found);
        finishedOrder_.pop_front();
    }
}

BridgeReply BridgeServer::statusReply() const {
    nlohmann::ordered_json object;
    object["app"] = appName;
    object["version"] = settings::appVersion();
    object["canProcess"] = !workspace_.expired();
    return replyWith(200, std::move(object));
}

// Lists the automatic entry first, then the user's presets, then the built-in ones. It needs the
// workspace, and answers 503 while there is none.
BridgeReply BridgeServer::presetsReply() const {
    const std::shared_ptr<BridgeWorkspace> workspace = workspace_.lock();
    if (!workspace) return errorReply(503, "starting");
    nlohmann::ordered_json presets = nlohmann::ordered_json::array();
    nlohmann::ordered_json automatic;
    automatic["id"] = std::string(settings::automaticPresetID);
    automatic["name"] = desktop::localizedText("Авто — под каждое фото").toStdString();
    automatic["builtIn"] = true;
    presets.push_back(std::move(automatic));
    auto add = [&](const std::vector<settings::DavurodPreset>& list) {
        for (const settings::DavurodPreset& preset : list) {
            nlohmann::ordered_json entry;
            entry["id"] = preset.id;
            // The built-in names are catalogue keys; a user's name is never looked up.
            entry["name"] = preset.isBuiltIn ? desktop::localizedText(preset.name.c_str()).toStdString() : preset.name;
            entry["builtIn"] = preset.isBuiltIn;
            presets.push_back(std::move(entry));
        }
    };
    add(workspace->userPresets());
    add(workspace->builtInPresets());
    nlohmann::ordered_json object;
    object["presets"] = std::move(presets);
    object["newPhotos"] = workspace->newPhotoPresetID();
    return replyWith(200, std::move(object));
}

// Checks the body and the paths, stores the job, then hands it on. Once stored, the reply is 200
// with the ID even if the job has already failed; the host finds that out by polling.
BridgeReply BridgeServer::submitJob(const std::string& body) {
    if (workspace_.expired()) return errorReply(503, "starting");
    nlohmann::ordered_json document;
    try {
        // Depth-limited: a document nested deeper is refused like any other bad body.
        document = platform::parseJson(body);
    } catch (const nlohmann::json::exception&) {
        return errorReply(400, "bad request");
    }
    if (!document.is_object()) return errorReply(400, "bad request");
    const auto input = document.find("input");
    const auto output = document.find("output");
    if (input == document.end() || output == document.end() || !input->is_string() || !output->is_string())
        return errorReply(400, "bad request");
    const std::string inputText = input->get<std::string>();
    const std::string outputText = output->get<std::string>();
    const std::optional<ResolvedPaths> paths = resolvePaths(inputText, outputText);
    if (!paths) return errorReply(403, "path not allowed");

    // Works because finishedOrder_ holds each finished job once and no unfinished one: 5 jobs with
    // 3 in the order leave 2.
    const std::size_t unfinished = jobs_.size() - finishedOrder_.size();
    if (unfinished > static_cast<std::size_t>(maxUnfinishedJobs))
        return errorReply(429, desktop::localizedText("Слишком много попыток. Повторите через минуту").toStdString());

    const auto mode = document.find("mode");
    // Any other value, a missing field or one that is not text means a background job; a preset
    // that is not text is likewise ignored.
    const bool interactive = mode != document.end() && mode->is_string() && mode->get<std::string>() == "interactive";
    const auto presetField = document.find("preset");
    std::optional<std::string> presetID;
    if (presetField != document.end() && presetField->is_string()) presetID = presetField->get<std::string>();

    const std::string id = platform::makeUUIDText();
    BridgeJob job;
    job.output = session::standardizedPath(outputText);
    job.interactive = interactive;
    // Stored before it is started, because startRender() and begin() may finish the job at once,
    // and finishJob() ignores an ID it cannot find.
    jobs_.emplace(id, std::move(job));

    if (!interactive) {
        startRender(id, *paths, presetID);
    } else if (const std::shared_ptr<BridgeEditSessions> sessions = editSessions_.lock()) {
        try {
            sessions->begin(id, *paths, presetID);
            // Looked up again, since the session may have ended the job inside begin(); setting
            // "editing" then would reopen a job already in finishedOrder_.
            if (auto found = jobs_.find(id); found != jobs_.end() && !found->second.isFinished()) {
                found->second.status = "editing";
                editing_.insert(id);
                emit jobChanged(QString::fromStdString(id));
            }
        } catch (const std::exception&) {
            finishJob(id, "failed", platform::userMessage(std::current_exception()));
        }
    } else {
        // Nobody to hand the photograph to: the host hears it at its first poll.
        finishJob(id, "failed", "session closed");
    }
    nlohmann::ordered_json object;
    object["id"] = id;
    return replyWith(200, std::move(object));
}

BridgeReply BridgeServer::jobReply(const std::string& id) {
    // Comes before the lookup, as it can change the job and even erase entries from jobs_.
    refreshInteractiveJob(id);
    const auto found = jobs_.find(id);
    if (found == jobs_.end()) return errorReply(404, "unknown job");
    const BridgeJob& job = found->second;
    nlohmann::ordered_json object;
    object["status"] = job.status;
    object["progress"] = job.progress;
    object["output"] = job.output;
    if (job.message) object["message"] = *job.message;
    return replyWith(200, std::move(object));
}

// Brings an interactive job up to date with its edit session, and leaves any job alone that is not
// "editing". If the sessions object is gone, the job fails rather than staying open for good.
void BridgeServer::refreshInteractiveJob(const std::string& id) {
    const auto found = jobs_.find(id);
    if (found == jobs_.end() || !found->second.interactive || found->second.status != "editing") return;
    const std::shared_ptr<BridgeEditSessions> sessions = editSessions_.lock();
    if (!sessions) {
        finishJob(id, "failed", "session closed");
        return;
    }
    const std::optional<BridgeEditSessions::Outcome> outcome = sessions->refresh(id);
    if (!outcome || outcome->status == "editing") return;
    // An outcome other than "done" or "cancelled" is stored as "failed", so hosts see only the
    // statuses listed in BridgeJob; the session's message is kept.
    const bool known = outcome->status == "done" || outcome->status == "cancelled";
    finishJob(id, known ? outcome->status : "failed", outcome->message);
}

// The one place where a job gets its end: status, message and time are set and the ID moves from
// editing_ to finishedOrder_. An unknown ID is ignored.
void BridgeServer::finishJob(const std::string& id, const std::string& status, std::optional<std::string> message) {
    const auto found = jobs_.find(id);
    if (found == jobs_.end()) return;
    BridgeJob& job = found->second;
    // Finished again (rare): it moves to the end of the order, as its new time says.
    if (job.isFinished()) std::erase(finishedOrder_, id);
    job.status = status;
    // Only background jobs report progress 1; a failed one stays at 0.
    if (status == "done" && !job.interactive) job.progress = 1;
    job.message = std::move(message);
    job.finishedAt = clock_.now();
    finishedOrder_.push_back(id);
    editing_.erase(id);
    // Copied now, because the trimming below may erase the very entry that job refers to.
    const bool interactive = job.interactive;
    while (finishedOrder_.size() > maxFinishedJobs) {
        jobs_.erase(finishedOrder_.front());
        finishedOrder_.pop_front();
    }
    if (interactive)
        if (const std::shared_ptr<BridgeEditSessions> sessions = editSessions_.lock()) sessions->forget(id);
    // Sent last, so that a receiver reading the table finds it already trimmed and the session
    // forgotten.
    emit jobChanged(QString::fromStdString(id));
}

}  // namespace zr::host::bridge

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_BridgeServer.cpp"
