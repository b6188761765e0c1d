#pragma once
// A fake web service for tests: HTTP/1.1 on 127.0.0.1, on a port the system picks. It runs on a
// thread of its own, so it answers whether the client runs on the test's thread (which then runs
// its event loop, e.g. processEventsUntil), on another thread, or in a child process. It needs the
// program's QCoreApplication (Qt tests).
//
// Each request, once received whole, is recorded and then answered by the next queued answer,
// else by the responder, else with 404 "no answer scripted". Answers are written as scripted:
// nothing is checked or corrected, so a test can send what a faulty service would. Connections
// stay open between answers (keep-alive) unless an answer ends them.
//
//   LoopbackHttpServer server;
//   server.enqueue(ScriptedAnswer::text(201, R"({"id":"7"})", "application/json"));
//   server.enqueue(ScriptedAnswer::redirect(302, server.baseUrl() + "/elsewhere"));
//   server.enqueue(ScriptedAnswer::file(bigFile));             // streamed, never held in memory
//   server.enqueue(ScriptedAnswer::stalled());                 // for time-outs
//   ... run the client against server.baseUrl() ...
//   server.requests()[0].header("User-Agent")
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QThread;

namespace zr::test {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequestRecord {
    std::string method;
    std::string target;   // as sent: path and query
    std::string path;     // the target before '?', still percent-encoded
    std::string query;    // after '?'; empty without one
    HttpHeaders headers;  // in the order received, names as sent
    std::string body;     // a chunked body already joined

    // The first header of that name (names compare without case).
    std::optional<std::string> header(std::string_view name) const;
};

struct ScriptedAnswer {
    enum class Ending {
        answer,  // answer as scripted
        stall,   // read the request, never answer, keep the connection open (time-outs)
        // Close the connection without answering. Qt's network access sends such a request
        // again by itself (up to twice), so a test of the failure scripts it for every request
        // through the responder.
        close,
    };

    int status = 200;
    HttpHeaders headers;  // written as given after the status line
    std::string body;
    // When set, the body streams from this file in chunks as the client takes it (any size).
    std::filesystem::path bodyFile;
    // The Content-Length written; by default the size of the body (or file). The body is sent
    // whole whatever is declared; when the two differ the connection closes after the body.
    std::optional<std::uint64_t> declaredLength;
    // No Content-Length at all: the body ends when the connection closes.
    bool omitContentLength = false;
    // Send only this much of the body, then nothing more (the connection stays open).
    std::optional<std::uint64_t> stallAfterBodyBytes;
    // Waited before the answer starts (also before a stall or a close).
    std::chrono::milliseconds delay{0};
    Ending ending = Ending::answer;

    static ScriptedAnswer text(int status, std::string body, std::string contentType = "text/plain");
    static ScriptedAnswer redirect(int status, std::string location);
    static ScriptedAnswer file(std::filesystem::path path, std::string contentType = "application/octet-stream");
    static ScriptedAnswer stalled();
    static ScriptedAnswer closed();
};

class LoopbackHttpServer {
public:
    // Called on the server's thread for a request no queued answer is left for.
    using Responder = std::function<ScriptedAnswer(const HttpRequestRecord&)>;

    // Listens at once; throws std::runtime_error when it cannot.
    LoopbackHttpServer();
    // Closes every connection, stalled ones included.
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t port() const;
    std::string baseUrl() const;  // "http://127.0.0.1:<port>"

    void enqueue(ScriptedAnswer answer);
    void setResponder(Responder responder);

    // Every request received whole so far, in order of arrival.
    std::vector<HttpRequestRecord> requests() const;
    std::size_t requestCount() const;
    // Connections accepted so far.
    std::size_t connectionCount() const;
    // Blocks this thread until `count` requests arrived or the bound passes. Only for clients that
    // do not need this thread's event loop (another thread, a child process).
    bool waitForRequestCount(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(30)) const;
    // Closes the connections open now (ends stalls); later ones are served as usual.
    void closeConnections();

private:
    void stop();

    struct Shared;
    class Service;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<QThread> thread_;
    Service* service_ = nullptr;  // lives on thread_
    std::uint16_t port_ = 0;
};

}  // namespace zr::test
