// The fake web service itself: what it records, what it sends, and that it answers clients on
// this thread's event loop as well as clients on other threads while this one blocks.
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"

namespace zr::test {
namespace {

// Values copied out of a reply, so a test can still read them after the event loop has deleted the
// reply itself.
struct FinishedReply {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    // The lookup is exact and fetch stores names in lower case: "location" finds the header,
    // "Location" gives an empty value.
    QByteArray header(const char* name) const { return headers.value(name); }
    QHash<QByteArray, QByteArray> headers;
};

// Sends one request and runs this thread's event loop until the reply has finished, since the
// network manager works on this thread. A failed reply is returned as well, with its error set.
FinishedReply fetch(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& method = "GET",
                    const QByteArray& body = {}) {
    // Were redirects followed, the 302 itself would not reach the test and a further request would
    // be recorded.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    EXPECT_TRUE(processEventsUntil([&] { return reply->isFinished(); }));
    FinishedReply finished;
    finished.error = reply->error();
    finished.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    finished.body = reply->readAll();
    // A later header of the same name replaces the earlier one.
    for (const auto& [name, value] : reply->rawHeaderPairs()) finished.headers.insert(name.toLower(), value);
    reply->deleteLater();
    return finished;
}

// QUrl leaves "%2F" encoded, so the recorded path can be compared with the text given here.
QUrl urlOf(const LoopbackHttpServer& server, const std::string& target) {
    return QUrl(QString::fromStdString(server.baseUrl() + target));
}

// A blocking client on plain sockets: sends `request` and reads until the service closes the
// connection or nothing arrives for `quiet`.
std::string exchangeRaw(std::uint16_t port, const std::string& request, std::chrono::milliseconds quiet) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return "connect failed";
    }
    // The bound is split into seconds and microseconds: 300 ms gives 0 s and 300000 µs. A bound of
    // zero would mean no time-out at all, and recv could then block for good.
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(quiet.count() / 1000);
    timeout.tv_usec = static_cast<suseconds_t>((quiet.count() % 1000) * 1000);
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::send(socket, request.data(), request.size(), MSG_NOSIGNAL);
    std::string received;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        // A recv that timed out returns -1. The marker lets a test tell a connection still held
        // open from one the service closed.
        if (got < 0) {
            received += "<quiet>";
            break;
        }
        // Zero bytes mean that the other side has closed its end in the orderly way.
        if (got == 0) {
            received += "<closed>";
            break;
        }
        received.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(socket);
    return received;
}

// fetch waits for each reply, so the kept-open connection is free again when the next request goes
// out and one connection serves all three. The third request finds the queue empty and no
// responder set, hence its 404.
TEST(LoopbackHttpServerTest, RecordsEachRequestAndAnswersInScriptedOrderOnOneConnection) {
    LoopbackHttpServer server;
    ScriptedAnswer created = ScriptedAnswer::text(201, R"({"id":"a/b"})", "application/json");
    created.headers.emplace_back("X-Trace", "one");
    server.enqueue(created);
    server.enqueue(ScriptedAnswer::redirect(302, server.baseUrl() + "/moved"));

    QNetworkAccessManager network;
    QNetworkRequest post(urlOf(server, "/v1/entries/a%2Fb?resume=1&x=%20"));
    post.setRawHeader("User-Agent", "Tester/1");
    post.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const FinishedReply first = fetch(network, post, "POST", R"({"message":"hi"})");
    const FinishedReply second = fetch(network, QNetworkRequest(urlOf(server, "/second")));
    const FinishedReply third = fetch(network, QNetworkRequest(urlOf(server, "/third")), "PUT", "x");

    EXPECT_EQ(first.status, 201);
    EXPECT_EQ(first.body, R"({"id":"a/b"})");
    EXPECT_EQ(first.header("x-trace"), "one");
    EXPECT_EQ(second.status, 302);
    EXPECT_EQ(second.header("location").toStdString(), server.baseUrl() + "/moved");
    EXPECT_EQ(third.status, 404);
    EXPECT_EQ(server.connectionCount(), 1u);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/v1/entries/a%2Fb");
    EXPECT_EQ(requests[0].query, "resume=1&x=%20");
    EXPECT_EQ(requests[0].target, "/v1/entries/a%2Fb?resume=1&x=%20");
    // The names asked for differ in case from those sent, which shows that the lookup ignores
    // case.
    EXPECT_EQ(requests[0].header("user-agent"), "Tester/1");
    EXPECT_EQ(requests[0].header("CONTENT-TYPE"), "application/json");
    EXPECT_EQ(requests[0].header("X-Absent"), std::nullopt);
    EXPECT_EQ(requests[0].body, R"({"message":"hi"})");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].body, "");
    EXPECT_EQ(requests[2].body, "x");
}

// The queued 503 is used up by /a, so /b is the first request to reach the responder. The lambda
// runs on the server's thread and captures nothing, so it needs no lock.
TEST(LoopbackHttpServerTest, ResponderAnswersOnceTheQueueIsEmpty) {
    LoopbackHttpServer server;
    server.enqueue(ScriptedAnswer::text(503, "busy"));
    server.setResponder(
        [](const HttpRequestRecord& request) { return ScriptedAnswer::text(200, "echo " + request.path); });

    QNetworkAccessManager network;
    EXPECT_EQ(fetch(network, QNetworkRequest(urlOf(server, "/a"))).status, 503);
    const FinishedReply answered = fetch(network, QNetworkRequest(urlOf(server, "/b")));
    EXPECT_EQ(answered.status, 200);
    EXPECT_EQ(answered.body, "echo /b");
}

TEST(LoopbackHttpServerTest, StreamsAFileBodyAndClosesWhenTheDeclaredLengthDiffers) {
    TempDir folder;
    const auto path = folder.path() / "body.bin";
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    // The pattern repeats only every 251 bytes (0, 131, 11, …), a length that fits no power-of-two
    // chunk, so a chunk lost, doubled or swapped shows up in the comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server opens it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    LoopbackHttpServer server;
    server.enqueue(ScriptedAnswer::file(path));
    ScriptedAnswer promisesMore = ScriptedAnswer::file(path);
    // Declares 100 bytes more than the 3145745 the file holds. The connection closes after the
    // body, and the client must report the missing rest as an error.
    promisesMore.declaredLength = bytes.size() + 100;
    server.enqueue(promisesMore);
    ScriptedAnswer noLength = ScriptedAnswer::file(path);
    noLength.omitContentLength = true;
    server.enqueue(noLength);

    QNetworkAccessManager network;
    const FinishedReply whole = fetch(network, QNetworkRequest(urlOf(server, "/whole")));
    EXPECT_EQ(whole.error, QNetworkReply::NoError);
    EXPECT_EQ(whole.header("content-length").toStdString(), std::to_string(bytes.size()));
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of binary data.
    EXPECT_TRUE(whole.body.toStdString() == bytes);

    const FinishedReply cutShort = fetch(network, QNetworkRequest(urlOf(server, "/short")));
    EXPECT_NE(cutShort.error, QNetworkReply::NoError);

    const FinishedReply untilClose = fetch(network, QNetworkRequest(urlOf(server, "/until-close")));
    // Without a length, the closing of the connection is the regular end of the body, so here it
    // is no error.
    EXPECT_EQ(untilClose.error, QNetworkReply::NoError);
    EXPECT_TRUE(untilClose.body.toStdString() == bytes);
}

TEST(LoopbackHttpServerTest, AnswersClientsOnOtherThreadsWhileThisOneBlocks) {
    LoopbackHttpServer server;
    ScriptedAnswer late = ScriptedAnswer::text(200, "late");
    late.delay = std::chrono::milliseconds(50);
    server.enqueue(late);
    server.enqueue(ScriptedAnswer::closed());
    ScriptedAnswer partial = ScriptedAnswer::text(200, "0123456789");
    partial.stallAfterBodyBytes = 4;
    server.enqueue(partial);
    server.enqueue(ScriptedAnswer::stalled());

    // The request asks for the connection to be closed, yet the "<quiet>" endings below expect the
    // service to keep it open.
    const std::string get = "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // The wait has to be longer than the 50 ms delay of the first answer, or the client would give
    // up before it starts.
    const auto quiet = std::chrono::milliseconds(300);
    // One at a time, so each takes the answer queued for it.
    const std::string delayed = std::async(std::launch::async, exchangeRaw, server.port(), get, quiet).get();
    const std::string closed = std::async(std::launch::async, exchangeRaw, server.port(), get, quiet).get();
    const std::string stalledMidBody = std::async(std::launch::async, exchangeRaw, server.port(), get, quiet).get();

    EXPECT_THAT(delayed, testing::StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_THAT(delayed, testing::EndsWith("\r\n\r\nlate<quiet>"));
    EXPECT_EQ(closed, "<closed>");
    // The header still promises all ten bytes although only four are sent, so a client sees a body
    // that stops halfway.
    EXPECT_THAT(stalledMidBody, testing::HasSubstr("Content-Length: 10\r\n"));
    EXPECT_THAT(stalledMidBody, testing::EndsWith("\r\n\r\n0123<quiet>"));

    // A stalled request is held until the test lets the connections go.
    auto stalled =
        std::async(std::launch::async, exchangeRaw, server.port(),
                   std::string("POST /y HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"), std::chrono::milliseconds(20000));
    // The three exchanges above plus the stalled one make four. Closing before the fourth has
    // arrived could miss its connection, and the client would then sit out its 20 seconds and end
    // with "<quiet>".
    ASSERT_TRUE(server.waitForRequestCount(4));
    server.closeConnections();
    EXPECT_EQ(stalled.get(), "<closed>");
    EXPECT_EQ(server.requests().back().body, "abc");
}

// The chunks are "hello", a single space with an extension after its size, and "world"; joined
// they make the eleven bytes expected below. The client can block this thread because the server
// runs on its own.
TEST(LoopbackHttpServerTest, JoinsAChunkedRequestBody) {
    LoopbackHttpServer server;
    server.enqueue(ScriptedAnswer::text(204, ""));
    const std::string chunked =
        "PUT /upload HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1;ext=1\r\n "
        "\r\n5\r\nworld\r\n0\r\n\r\n";
    const std::string answer = exchangeRaw(server.port(), chunked, std::chrono::milliseconds(300));
    EXPECT_THAT(answer, testing::StartsWith("HTTP/1.1 204 No Content\r\n"));
    // An assertion that stops the test, since indexing an empty list in the next line would be
    // undefined.
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].body, "hello world");
}

}  // namespace
}  // namespace zr::test
