/*
 * Runs a small HTTP/1.1 service on a thread of its own and answers from a script. Each connection
 * gathers bytes in a buffer, cuts whole requests from its front, has the shared state record the
 * request and choose an answer, then writes head and body as the client takes them. Sockets are
 * touched only on the service thread; calls from the test either take the shared mutex or run on
 * that thread through a blocking queued call. A connection handles one request at a time, and
 * later bytes wait in its buffer.
 */
#include "LoopbackHttpServer.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace zr::test {

namespace {

// A head larger than this is not a request this service will ever see from a sound client.
constexpr qsizetype maxRequestHeadBytes = 64 * 1024;
// File bodies go out in chunks, never more than this much ahead of what the client took.
constexpr std::uint64_t bodyChunkBytes = 256 * 1024;
constexpr qint64 bodyWriteAheadBytes = 1024 * 1024;

// The size check comes first because std::equal reads as many characters from `b` as `a` has. The
// casts matter because std::tolower is undefined for negative char values.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The first match wins when a header is repeated.
std::optional<std::string> firstHeader(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (sameNameIgnoringCase(key, name)) return value;
    return std::nullopt;
}

std::string_view trimmedSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string_view reasonPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 413:
            return "Content Too Large";
        case 422:
            return "Unprocessable Content";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            // The phrase is free text and clients go by the number, so an unlisted status still
            // makes a valid status line.
            return "Status";
    }
}

enum class RequestParse { incomplete, complete, malformed };

// Reads a chunk's size line: hexadecimal, with any extension after ';' dropped, so "1a;x=y" gives
// 26. The whole text must be digits, so "1g" is refused, as is a number too large for the type.
bool parseHexSize(std::string_view text, std::uint64_t& size) {
    text = trimmedSpaces(text.substr(0, text.find(';')));
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size, 16);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Joins a chunked body starting at `from`; returns how far it reached, or -1 while incomplete.
qsizetype joinChunkedBody(const QByteArray& buffer, qsizetype from, std::string& body, bool& malformed) {
    // Positions are absolute in the buffer. For "5\r\nhello\r\n0\r\n\r\n" starting at 0, the data
    // begins at 3, the next size line at 10, the closing empty line at 13, and 15 is returned.
    qsizetype at = from;
    // Each attempt joins from the first chunk again, because the buffer is left whole until the
    // full request has arrived.
    body.clear();
    for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", at);
        if (lineEnd < 0) return -1;
        std::uint64_t size = 0;
        if (!parseHexSize(std::string_view(buffer.constData() + at, static_cast<std::size_t>(lineEnd - at)), size)) {
            malformed = true;
            return -1;
        }
        at = lineEnd + 2;
        if (size == 0) {
            // Trailers, then an empty line.
            for (;;) {
                const qsizetype trailerEnd = buffer.indexOf("\r\n", at);
                if (trailerEnd < 0) return -1;
                // A line that ends where it starts is empty and closes the body; trailers before
                // it are read past and dropped.
                const bool emptyLine = trailerEnd == at;
                at = trailerEnd + 2;
                if (emptyLine) return at;
            }
        }
        // The two extra bytes are the line break after the data: a chunk of 5 needs 7 bytes in the
        // buffer.
        if (static_cast<std::uint64_t>(buffer.size() - at) < size + 2) return -1;
        body.append(buffer.constData() + at, static_cast<std::size_t>(size));
        at += static_cast<qsizetype>(size) + 2;
    }
}

// Takes one whole request from the front of `buffer`. `expectsContinue` tells a client waiting
// for "100 Continue" before it sends the body.
RequestParse takeRequest(QByteArray& buffer, HttpRequestRecord& request, bool& expectsContinue) {
    expectsContinue = false;
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    // The size limit applies only while the end of the head has not been seen; it does not bound
    // the body.
    if (headEnd < 0) return buffer.size() > maxRequestHeadBytes ? RequestParse::malformed : RequestParse::incomplete;

    const std::string head(buffer.constData(), static_cast<std::size_t>(headEnd));
    std::size_t lineStart = 0;
    bool firstLine = true;
    HttpRequestRecord parsed;
    // `head` stops before the blank line, so its last line has no line break and runs to the end;
    // `lineStart` then becomes the size plus 2, which ends the loop. An empty head still gets one
    // pass and is refused as a request line without spaces.
    while (lineStart <= head.size()) {
        std::size_t lineEnd = head.find("\r\n", lineStart);
        if (lineEnd == std::string::npos) lineEnd = head.size();
        const std::string_view line(head.data() + lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (firstLine) {
            firstLine = false;
            // Splits at the first and the last space: "GET /a?b=1 HTTP/1.1" gives the method GET
            // and the target /a?b=1, and the version is dropped. With a single space both
            // positions are equal and the line is malformed.
            const std::size_t methodEnd = line.find(' ');
            const std::size_t targetEnd = line.rfind(' ');
            if (methodEnd == std::string_view::npos || targetEnd <= methodEnd) return RequestParse::malformed;
            parsed.method = std::string(line.substr(0, methodEnd));
            parsed.target = std::string(line.substr(methodEnd + 1, targetEnd - methodEnd - 1));
            // Without a '?' the position is npos, so the path is the whole target and the query
            // stays empty. For /a?b=1 they are /a and b=1.
            const std::size_t queryStart = parsed.target.find('?');
            parsed.path = parsed.target.substr(0, queryStart);
            if (queryStart != std::string::npos) parsed.query = parsed.target.substr(queryStart + 1);
            continue;
        }
        // Splits at the first colon only, so a value may contain colons itself.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return RequestParse::malformed;
        parsed.headers.emplace_back(std::string(line.substr(0, colon)),
                                    std::string(trimmedSpaces(line.substr(colon + 1))));
    }

    const qsizetype bodyStart = headEnd + 4;
    // With neither header below, the request ends with its head and has no body. Chunked encoding
    // is looked at first and wins over a Content-Length.
    qsizetype consumed = bodyStart;
    const auto transferEncoding = firstHeader(parsed.headers, "Transfer-Encoding");
    if (transferEncoding && sameNameIgnoringCase(*transferEncoding, "chunked")) {
        bool malformed = false;
        consumed = joinChunkedBody(buffer, bodyStart, parsed.body, malformed);
        if (malformed) return RequestParse::malformed;
    } else if (const auto contentLength = firstHeader(parsed.headers, "Content-Length")) {
        std::uint64_t length = 0;
        const auto [end, error] =
            std::from_chars(contentLength->data(), contentLength->data() + contentLength->size(), length);
        // The whole value must be decimal digits, so "12x" is malformed rather than read as 12.
        if (error != std::errc() || end != contentLength->data() + contentLength->size())
            return RequestParse::malformed;
        if (static_cast<std::uint64_t>(buffer.size() - bodyStart) < length) {
            // A negative count marks a body that has not fully arrived, as in joinChunkedBody.
            consumed = -1;
        } else {
            parsed.body.assign(buffer.constData() + bodyStart, static_cast<std::size_t>(length));
            consumed = bodyStart + static_cast<qsizetype>(length);
        }
    }
    if (consumed < 0) {
        // The head is complete but the body is not, the one state in which a client may be holding
        // the body back for the interim answer.
        const auto expect = firstHeader(parsed.headers, "Expect");
        expectsContinue = expect && sameNameIgnoringCase(*expect, "100-continue");
        return RequestParse::incomplete;
    }
    // Removes just this request, so the start of a following one stays in front. `buffer` and
    // `request` are left untouched on the other outcomes.
    buffer.remove(0, consumed);
    request = std::move(parsed);
    return RequestParse::complete;
}

}  // namespace

std::optional<std::string> HttpRequestRecord::header(std::string_view name) const { return firstHeader(headers, name); }

ScriptedAnswer ScriptedAnswer::text(int status, std::string body, std::string contentType) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.headers = {{"Content-Type", std::move(contentType)}};
    answer.body = std::move(body);
    return answer;
}

ScriptedAnswer ScriptedAnswer::redirect(int status, std::string location) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.headers = {{"Location", std::move(location)}};
    return answer;
}

// Only the path is kept here. The file is opened when the answer is sent, so it must exist by
// then.
ScriptedAnswer ScriptedAnswer::file(std::filesystem::path path, std::string contentType) {
    ScriptedAnswer answer;
    answer.headers = {{"Content-Type", std::move(contentType)}};
    answer.bodyFile = std::move(path);
    return answer;
}

// The request is recorded but gets no bytes back, and the connection stays open, which lets a test
// reach a client's timeout.
ScriptedAnswer ScriptedAnswer::stalled() {
    ScriptedAnswer answer;
    answer.ending = Ending::stall;
    return answer;
}

// The connection closes without even a status line.
ScriptedAnswer ScriptedAnswer::closed() {
    ScriptedAnswer answer;
    answer.ending = Ending::close;
    return answer;
}

// State shared by the test's thread and the service thread, with `mutex` guarding the fields below
// it. It is co-owned by the server, the service and each connection's callback.
struct LoopbackHttpServer::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable requestArrived;
    std::deque<ScriptedAnswer> queued;
    Responder responder;
    std::vector<HttpRequestRecord> requests;
    std::size_t connections = 0;

    // Records the request before choosing, so waitForRequestCount wakes even for an answer that is
    // delayed or stalled. A queued answer serves one request; the responder is asked only when the
    // queue is empty.
    ScriptedAnswer recordAndChooseAnswer(const HttpRequestRecord& request) {
        Responder chosenResponder;
        std::optional<ScriptedAnswer> answer;
        {
            std::lock_guard lock(mutex);
            requests.push_back(request);
            if (!queued.empty()) {
                answer = std::move(queued.front());
                queued.pop_front();
            } else {
                // Copied so that it can be called after the lock is released. The responder may
                // then call requests() or enqueue(), which take the same mutex. It runs on the
                // service thread.
                chosenResponder = responder;
            }
        }
        requestArrived.notify_all();
        if (answer) return std::move(*answer);
        if (chosenResponder) return chosenResponder(request);
        return ScriptedAnswer::text(404, "no answer scripted");
    }
};

// Named, not anonymous: the service holds pointers to it (a unity batch would warn).
namespace loopback {

// One client connection, on the server's thread. Requests on it are answered one at a time.
class ServedConnection final : public QObject {
public:
    ServedConnection(QTcpSocket* socket, std::function<ScriptedAnswer(const HttpRequestRecord&)> answerFor,
                     QObject* parent)
        : QObject(parent), socket_(socket), answerFor_(std::move(answerFor)) {
        // Takes the socket over from the QTcpServer that was its parent, so it lives and dies with
        // this connection and survives deletion of the server object.
        socket_->setParent(this);
        connect(socket_, &QTcpSocket::readyRead, this, [this] {
            buffer_.append(socket_->readAll());
            serveNext();
        });
        // Each time the client's side takes bytes, the next part of the body is queued; this is
        // what paces a large answer.
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] { continueBody(); });
        // Deferred, because the signal comes from the socket, a child of this object, which must
        // not be destroyed while it is still emitting.
        connect(socket_, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
    }

    // Lets bytes already queued go out before closing, whereas abort() drops them.
    void closeGently() { socket_->disconnectFromHost(); }
    void abort() { socket_->abort(); }

private:
    void serveNext() {
        // While an answer is under way, new bytes only gather in the buffer; continueBody comes
        // back here when it has finished.
        if (busy_) return;
        HttpRequestRecord request;
        bool expectsContinue = false;
        switch (takeRequest(buffer_, request, expectsContinue)) {
            case RequestParse::incomplete:
                // Every further piece of an incomplete body leads here again, so the flag keeps
                // the interim answer to one per request.
                if (expectsContinue && !continueSent_) {
                    continueSent_ = true;
                    socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
                }
                return;
            case RequestParse::malformed:
                // Stays set for good: once parsing has failed, there is no telling where a next
                // request would begin.
                busy_ = true;
                socket_->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket_->disconnectFromHost();
                return;
            case RequestParse::complete:
                break;
        }
        continueSent_ = false;
        busy_ = true;
        const bool headOnly = request.method == "HEAD";
        ScriptedAnswer answer = answerFor_(request);
        if (answer.delay.count() > 0) {
            // With this object as context, the timer does not fire once the connection is gone.
            // The lambda is mutable so that the answer can be moved out of it.
            QTimer::singleShot(answer.delay, this, [this, answer = std::move(answer), headOnly]() mutable {
                begin(std::move(answer), headOnly);
            });
        } else {
            begin(std::move(answer), headOnly);
        }
    }

    void begin(ScriptedAnswer answer, bool headOnly) {
        // `busy_` stays set, so nothing later on this connection is answered either.
        if (answer.ending == ScriptedAnswer::Ending::stall) return;
        if (answer.ending == ScriptedAnswer::Ending::close) {
            socket_->disconnectFromHost();
            return;
        }

        std::uint64_t bodySize = answer.body.size();
        if (!answer.bodyFile.empty()) {
            file_.open(answer.bodyFile, std::ios::binary);
            std::error_code error;
            // A file that cannot be opened gives an empty body. On failure file_size returns the
            // largest possible value, which the next line replaces with 0.
            bodySize = file_ ? std::filesystem::file_size(answer.bodyFile, error) : 0;
            if (error) bodySize = 0;
        }
        // A script may declare another length than the body has. Declaring 100 for 40 bytes sends
        // the 40 and then closes, so the client sees a body cut short.
        const std::uint64_t declared = answer.declaredLength.value_or(bodySize);
        // Without a length, or with a wrong one, the client cannot find the end of the body by
        // counting, so closing the connection marks it.
        closeAfterBody_ = answer.omitContentLength || declared != bodySize;

        std::string headText =
            "HTTP/1.1 " + std::to_string(answer.status) + " " + std::string(reasonPhrase(answer.status)) + "\r\n";
        for (const auto& [name, value] : answer.headers) headText += name + ": " + value + "\r\n";
        if (!answer.omitContentLength) headText += "Content-Length: " + std::to_string(declared) + "\r\n";
        if (closeAfterBody_ && !firstHeader(answer.headers, "Connection")) headText += "Connection: close\r\n";
        headText += "\r\n";
        socket_->write(headText.data(), static_cast<qint64>(headText.size()));

        memoryBody_ = std::move(answer.body);
        bodyOffset_ = 0;
        bodyFromFile_ = !answer.bodyFile.empty();
        // An answer to HEAD keeps the headers, Content-Length included, but sends no body.
        bodyRemaining_ = headOnly ? 0 : bodySize;
        stallAfterBody_ = answer.stallAfterBodyBytes.has_value();
        // The declared length was fixed above from the whole body: with 1000 bytes and a stall
        // after 300, the client is promised 1000, gets 300 and waits.
        if (stallAfterBody_) bodyRemaining_ = std::min(bodyRemaining_, *answer.stallAfterBodyBytes);
        // Must be set before the call below, which returns at once without it. That direct call
        // also completes answers with an empty body.
        sendingBody_ = true;
        continueBody();
    }

    void continueBody() {
        // bytesWritten also fires for bytes still draining after the body was finished; without
        // this check the ending below would run twice.
        if (!sendingBody_) return;
        // The limit is tested before each chunk, so the pending amount can pass it by less than
        // one chunk: just under 1024 KiB plus 256 KiB is just under 1280 KiB.
        while (bodyRemaining_ > 0 && socket_->bytesToWrite() < bodyWriteAheadBytes) {
            const std::uint64_t chunk = std::min(bodyRemaining_, bodyChunkBytes);
            if (bodyFromFile_) {
                QByteArray bytes(static_cast<qsizetype>(chunk), Qt::Uninitialized);
                file_.read(bytes.data(), static_cast<std::streamsize>(chunk));
                const auto got = static_cast<std::uint64_t>(file_.gcount());
                if (got == 0) {
                    // The file shrank under us: the body ends short.
                    bodyRemaining_ = 0;
                    closeAfterBody_ = true;
                    break;
                }
                // The last read can return less than asked, so only the bytes actually read are
                // sent and counted.
                bytes.truncate(static_cast<qsizetype>(got));
                socket_->write(bytes);
                bodyRemaining_ -= got;
            } else {
                // The socket copies the bytes, which is why `memoryBody_` can be cleared below
                // while some are still waiting to go out.
                socket_->write(memoryBody_.data() + bodyOffset_, static_cast<qint64>(chunk));
                bodyOffset_ += chunk;
                bodyRemaining_ -= chunk;
            }
        }
        // The write-ahead limit was reached; the next bytesWritten signal carries on from here.
        if (bodyRemaining_ > 0) return;
        sendingBody_ = false;
        file_.close();
        // Clears the stream's error flags for the next answer; closing a stream with no open file
        // sets the fail flag by itself.
        file_.clear();
        memoryBody_.clear();
        // Checked before closing, so a stall holds the connection open even when the declared
        // length differs from the body.
        if (stallAfterBody_) return;
        if (closeAfterBody_) {
            socket_->disconnectFromHost();
            return;
        }
        busy_ = false;
        // A request that is already buffered will not raise readyRead again, so it has to be
        // picked up here.
        if (!buffer_.isEmpty()) serveNext();
    }

    QTcpSocket* socket_;
    std::function<ScriptedAnswer(const HttpRequestRecord&)> answerFor_;
    // Received bytes not yet taken as a request; it can hold part of one or several in a row.
    QByteArray buffer_;
    bool busy_ = false;
    bool continueSent_ = false;

    bool sendingBody_ = false;
    bool bodyFromFile_ = false;
    bool closeAfterBody_ = false;
    bool stallAfterBody_ = false;
    std::ifstream file_;
    std::string memoryBody_;
    std::uint64_t bodyOffset_ = 0;
    std::uint64_t bodyRemaining_ = 0;
};

}  // namespace loopback

// Owns the listening socket and the connections. After moveToThread it belongs to the service
// thread, so its methods are called there.
class LoopbackHttpServer::Service final : public QObject {
public:
    explicit Service(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    std::uint16_t listen() {
        // Created here rather than in the constructor, which runs on the test's thread; a Qt child
        // must be made in the thread of its parent.
        server_ = new QTcpServer(this);
        connect(server_, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so all of them are taken.
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                {
                    std::lock_guard lock(shared_->mutex);
                    ++shared_->connections;
                }
                connections_.emplace_back(new loopback::ServedConnection(
                    socket,
                    [shared = shared_](const HttpRequestRecord& request) {
                        return shared->recordAndChooseAnswer(request);
                    },
                    this));
            }
        });
        // Port 0 asks the system for a free port, so servers can run side by side. A listening
        // socket never reports port 0, which leaves it free to mean failure.
        if (!server_->listen(QHostAddress::LocalHost, 0)) return 0;
        return server_->serverPort();
    }

    void closeConnections() {
        for (const auto& connection : liveConnections()) connection->closeGently();
    }

    // Must run on the service thread, where the sockets live. The listener goes first so that no
    // connection arrives while the others are being removed.
    void shutDown() {
        delete server_;
        server_ = nullptr;
        for (const auto& connection : liveConnections()) {
            connection->abort();
            // Aborting may already have scheduled a deferred delete; Qt discards that event when
            // the object is deleted directly.
            delete connection.data();
        }
        connections_.clear();
    }

private:
    // Drops entries whose connection has deleted itself and returns a copy, so callers do not
    // iterate over the member list.
    std::vector<QPointer<loopback::ServedConnection>> liveConnections() {
        std::erase_if(connections_,
                      [](const QPointer<loopback::ServedConnection>& connection) { return connection.isNull(); });
        return connections_;
    }

    std::shared_ptr<Shared> shared_;
    QTcpServer* server_ = nullptr;
    std::vector<QPointer<loopback::ServedConnection>> connections_;
};

LoopbackHttpServer::LoopbackHttpServer() : shared_(std::make_shared<Shared>()), thread_(std::make_unique<QThread>()) {
    service_ = new Service(shared_);
    // Works only because the service was created without a parent; Qt refuses to move an object
    // that has one.
    service_->moveToThread(thread_.get());
    thread_->start();
    // The blocking call waits until `port_` is written on the other thread, so it can be read here
    // without a lock.
    QMetaObject::invokeMethod(
        service_, [this] { port_ = service_->listen(); }, Qt::BlockingQueuedConnection);
    if (port_ == 0) {
        // A destructor does not run for an object whose constructor throws, so the thread has to
        // be ended here.
        stop();
        throw std::runtime_error("the loopback service cannot listen on 127.0.0.1");
    }
}

LoopbackHttpServer::~LoopbackHttpServer() { stop(); }

// The order matters: sockets are removed while the thread's event loop still runs, then the loop
// ends, and the service is deleted once no thread is using it. Calling this on the service thread,
// for example from a responder, would deadlock in the blocking call.
void LoopbackHttpServer::stop() {
    QMetaObject::invokeMethod(
        service_, [this] { service_->shutDown(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete service_;
    service_ = nullptr;
}

std::uint16_t LoopbackHttpServer::port() const { return port_; }

std::string LoopbackHttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LoopbackHttpServer::enqueue(ScriptedAnswer answer) {
    std::lock_guard lock(shared_->mutex);
    shared_->queued.push_back(std::move(answer));
}

void LoopbackHttpServer::setResponder(Responder responder) {
    std::lock_guard lock(shared_->mutex);
    shared_->responder = std::move(responder);
}

std::vector<HttpRequestRecord> LoopbackHttpServer::requests() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->requests;
}

std::size_t LoopbackHttpServer::requestCount() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->requests.size();
}

// Counts every accepted connection, closed ones included. Three requests with a count of 1 show
// that the client reused its connection.
std::size_t LoopbackHttpServer::connectionCount() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->connections;
}

// `count` is the total since the server started: after two requests, waiting for 3 waits for one
// more. Returns at once if it is already reached, and false when the bound passes first.
bool LoopbackHttpServer::waitForRequestCount(std::size_t count, std::chrono::milliseconds bound) const {
    std::unique_lock lock(shared_->mutex);
    return shared_->requestArrived.wait_for(lock, bound, [&] { return shared_->requests.size() >= count; });
}

// Returns once closing has been started on each connection, which may be before the clients
// notice. The server goes on accepting new ones. Like stop(), it must not be called from a
// responder.
void LoopbackHttpServer::closeConnections() {
    QMetaObject::invokeMethod(
        service_, [this] { service_->closeConnections(); }, Qt::BlockingQueuedConnection);
}

}  // namespace zr::test
