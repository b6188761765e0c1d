// The bridge on an ephemeral loopback port: the guard, the routes, the job table with its
// limit and purge (through QNetworkAccessManager), and hostile bytes through raw sockets.
#include "host/bridge/BridgeServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QNetworkInterface>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "BridgeFakes.h"
#include "TmpFolder.h"
#include "support/EventLoop.h"
#include "support/SteppedClock.h"
#include "support/TempHome.h"

namespace zr::host::bridge {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::RawClient;

// Each test gets a fresh bridge that is already listening but has no workspace or edit sessions
// until it calls attach(). Bridge and test share one thread, so the bridge answers only while the
// event loop runs; a blocking call in a test body would wait for a reply that cannot come.
class BridgeServerTest : public testing::Test {
protected:
    void SetUp() override {
        server.start();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with port
        // 0 in its address.
        ASSERT_NE(server.port(), 0);
        base = "http://127.0.0.1:" + QString::number(server.port());
    }
    // Kept out of SetUp so that a test can see the bridge before it has a workspace. The fixture
    // keeps its own pointers, so a test can still change the fakes or read them afterwards.
    void attach() {
        server.setWorkspace(workspace);
        server.setEditSessions(sessions);
    }
    // The default header is the one the guard asks for; a map passed by the caller replaces it
    // rather than adding to it.
    Answer get(const QString& path, const std::map<QByteArray, QByteArray>& headers = {{"x-zorvika-bridge", "1"}}) {
        return test::fetch(manager, "GET", base + path, headers);
    }
    // Takes the body as plain text, not as a JSON object, so that malformed JSON can be submitted
    // too.
    Answer submit(const std::string& body) {
        return test::fetch(manager, "POST", base + "/v1/jobs", {{"x-zorvika-bridge", "1"}},
                           QByteArray::fromStdString(body));
    }
    // The guard compares the Host header with the port included. An IPv6 name must come with its
    // brackets, as "[::1]".
    std::string hostWithPort(const std::string& name) const { return name + ":" + std::to_string(server.port()); }

    zr::test::TempHome home;
    // Declared before the server, which is built with it and so must be destroyed first. Stepping
    // it moves the job and request deadlines without real waiting.
    zr::test::SteppedClock clock;
    // Port 0 lets the system choose a free port, so tests running side by side do not collide. The
    // render services are empty: background jobs have no engine here.
    BridgeServer server{clock, BridgeRenderServices{}, 0};
    std::shared_ptr<test::FakeWorkspace> workspace = std::make_shared<test::FakeWorkspace>();
    std::shared_ptr<test::FakeEditSessions> sessions = std::make_shared<test::FakeEditSessions>();
    QNetworkAccessManager manager;
    QString base;
};

// What a client running as `uid` hears after connecting to the address and sending the bytes:
// a forked child that takes on the user, while this process's event loop serves it.
std::string replyToAnotherUser(uid_t uid, const char* address, std::uint16_t port, const std::string& bytes) {
    // Carries the child's reply back. Each step that can fail has its own marker in angle
    // brackets, so a failed expectation shows how far the client got.
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return "<no pipe>";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string reply = "<no connection>";
        // The group goes first: once the process has given up root it may no longer change its
        // group.
        if (::setgid(uid) == 0 && ::setuid(uid) == 0) {
            const bool v6 = std::strchr(address, ':') != nullptr;
            // Large enough for either address family, and zeroed so that the fields not set below
            // are 0.
            sockaddr_storage storage{};
            socklen_t length = 0;
            if (v6) {
                auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
                in6->sin6_family = AF_INET6;
                in6->sin6_port = htons(port);
                ::inet_pton(AF_INET6, address, &in6->sin6_addr);
                length = sizeof *in6;
            } else {
                auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
                in4->sin_family = AF_INET;
                in4->sin_port = htons(port);
                ::inet_pton(AF_INET, address, &in4->sin_addr);
                length = sizeof *in4;
            }
            const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0) {
                // From here an empty reply means that the connection was made but no bytes came
                // back, unlike the "<no connection>" marker.
                reply.clear();
                // The reply may come before the request is sent, and the close after it.
                char buffer[1024];
                ssize_t n = 0;
                // Without MSG_NOSIGNAL, sending to a connection the bridge has already closed
                // would kill the child with SIGPIPE before it could pass on the reply.
                if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) >= 0)
                    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                        reply.append(buffer, static_cast<std::size_t>(n));
            }
        } else {
            reply = "<no setuid>";
        }
        // Written before the exit closes the pipe, so the parent reads the text first and the end
        // of file after it.
        [[maybe_unused]] ssize_t ignored = ::write(pipeEnds[1], reply.data(), reply.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    std::string reply;
    bool ended = false;
    // The read end does not block, because the child waits for an answer that only this thread's
    // event loop can produce; a blocking read would leave both waiting. The parent's copy of the
    // write end is closed above, or the end of file would never arrive.
    zr::test::processEventsUntil([&] {
        char buffer[1024];
        ssize_t n;
        while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
        // read gives 0 once the child has exited and -1 while the pipe is merely empty, so only 0
        // ends the wait.
        ended = n == 0;
        return ended;
    });
    ::close(pipeEnds[0]);
    ::waitpid(child, nullptr, 0);
    // Without the end of file the wait gave up first, and a partial reply is not passed off as a
    // whole one.
    return ended ? reply : "<no end>";
}

TEST_F(BridgeServerTest, OnlyTheOwnUsersConnectionsAreServed) {
    attach();
    test::TmpFolder tmp;
    const std::string photo = tmp.file("photo.jpg").string();
    EXPECT_EQ(get("/v1/status").status, 200) << "the own user over IPv4";
    // The Host header is set by hand so that it carries the bracketed address and the port, the
    // form the guard expects.
    EXPECT_EQ(test::fetch(manager, "GET", "http://[::1]:" + QString::number(server.port()) + "/v1/status",
                          {{"x-zorvika-bridge", "1"}, {"Host", QByteArray::fromStdString(hostWithPort("[::1]"))}})
                  .status,
              200)
        << "the own user over IPv6";

    // A job the bridge would accept from its own user, so the 403s below come from the owner of
    // the connection and not from the body.
    const std::string job = R"({"input":")" + photo + R"(","output":")" + photo + R"("})";
    const std::string post = "POST /v1/jobs HTTP/1.1\r\nHost: " + hostWithPort("127.0.0.1") +
                             "\r\nx-zorvika-bridge: 1\r\nContent-Length: " + std::to_string(job.size()) + "\r\n\r\n" +
                             job;
    // Only root can take on another user, so the forked client runs only then; the replaced lookup
    // below covers the refusal in both cases.
    if (::geteuid() == 0) {
        constexpr uid_t nobody = 65534;
        for (const char* address : {"127.0.0.1", "::1"}) {
            const std::string reply = replyToAnotherUser(nobody, address, server.port(), post);
            // rfind with position 0 looks only at the start of the string, so this is a prefix
            // test; the whole reply is printed if it fails.
            EXPECT_EQ(reply.rfind("HTTP/1.1 403", 0), 0u) << address << ": " << reply;
        }
    } else {
        GTEST_LOG_(INFO) << "not root: the other user stood in for by the lookup";
    }
    // Another owner, or none found: refused alike.
    for (const std::optional<uid_t> owner : {std::optional<uid_t>(::geteuid() + 1), std::optional<uid_t>()}) {
        // The owner is captured by value, since the bridge calls the lookup later, while submit()
        // runs the event loop.
        server.setPeerOwnerLookup([owner](const LoopbackConnection&) { return owner; });
        const Answer refused = submit(job);
        EXPECT_EQ(refused.status, 403);
        EXPECT_EQ(refused.object, nlohmann::json({{"error", "forbidden"}}));
    }
    EXPECT_TRUE(server.jobs().empty()) << "a refused connection touches nothing";
    // With the lookup naming the own user again the next request is served, so the refusals left
    // no lasting block behind.
    server.setPeerOwnerLookup([](const LoopbackConnection&) { return std::optional<uid_t>(::geteuid()); });
    EXPECT_EQ(get("/v1/status").status, 200);
}

TEST_F(BridgeServerTest, ListensOnTheLoopbackAddressesOnlyAndOnce) {
    // SetUp has already started the server; this is the second start.
    server.start();
    const auto addresses = server.listeningAddresses();
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(addresses.size(), 2u) << "a second start adds nothing";
    EXPECT_EQ(addresses[0].first, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(addresses[1].first, QHostAddress(QHostAddress::LocalHostIPv6));
    // Both families share one port number, so a client that knows the port can use either loopback
    // address.
    EXPECT_EQ(addresses[0].second, server.port());
    EXPECT_EQ(addresses[1].second, server.port());
    // The machine's other addresses have no listener.
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        // Only IPv4 addresses other than loopback are tried. On a machine that has none, the loop
        // checks nothing.
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol) continue;
        RawClient client(address.toString(), server.port());
        EXPECT_FALSE(client.connected()) << address.toString().toStdString();
    }
}

TEST_F(BridgeServerTest, TheGuardTurnsAwayWhatDoesNotComeFromAPlugIn) {
    struct Row {
        const char* what;
        QByteArray method;
        std::map<QByteArray, QByteArray> headers;
        int status;
    };
    // The port is known only at run time, so the Host values are put together here. Rows without a
    // Host use the one the network manager derives from the URL, which includes the port.
    const QByteArray port = QByteArray::number(server.port());
    // The bridge header must be exactly "1": "true" and "01" are refused although they look alike.
    // OPTIONS is refused even with the right header, and without a successful preflight a browser
    // does not send a cross-origin request with a custom header.
    const Row rows[] = {
        {"plain", "GET", {{"x-zorvika-bridge", "1"}}, 200},
        {"host in capitals", "GET", {{"Host", "LOCALHOST:" + port}, {"x-zorvika-bridge", "1"}}, 200},
        {"IPv6 host", "GET", {{"Host", "[::1]:" + port}, {"x-zorvika-bridge", "1"}}, 200},
        {"host without port", "GET", {{"Host", "127.0.0.1"}, {"x-zorvika-bridge", "1"}}, 403},
        {"host with another port", "GET", {{"Host", "127.0.0.1:1"}, {"x-zorvika-bridge", "1"}}, 403},
        {"host naming the machine", "GET", {{"Host", "example.org:" + port}, {"x-zorvika-bridge", "1"}}, 403},
        {"no bridge header", "GET", {}, 403},
        {"bridge header true", "GET", {{"x-zorvika-bridge", "true"}}, 403},
        {"bridge header 01", "GET", {{"x-zorvika-bridge", "01"}}, 403},
        {"OPTIONS", "OPTIONS", {{"x-zorvika-bridge", "1"}}, 403},
    };
    for (const Row& row : rows) {
        const Answer answer = test::fetch(manager, row.method, base + "/v1/status", row.headers);
        EXPECT_EQ(answer.status, row.status) << row.what;
        // The 200 rows answer with the status object, so the error body is compared for refusals
        // only.
        if (row.status == 403) {
            EXPECT_EQ(answer.object, nlohmann::json({{"error", "forbidden"}})) << row.what;
        }
    }
}

TEST_F(BridgeServerTest, RoutesByExactPathAndMethod) {
    struct Row {
        QByteArray method;
        QString path;
        int status;
        // nullptr means the body is not compared: the status row has no error, and a reply to HEAD
        // carries no body.
        const char* error;
    };
    // The query is cut off before matching and the path is case-sensitive. "/v1/jobs/" counts as a
    // lookup with an empty id and gives "unknown job", while "/v1/jobs" without the slash has no
    // GET route and gives "not found".
    const Row rows[] = {
        {"GET", "/v1/status?from=panel", 200, nullptr},
        {"GET", "/V1/STATUS", 404, "not found"},
        {"HEAD", "/v1/status", 404, nullptr},
        {"POST", "/v1/status", 404, "not found"},
        {"GET", "/v1/jobs/", 404, "unknown job"},
        {"GET", "/v1/jobs", 404, "not found"},
        {"GET", "/v1/jobs/NOPE?x=1", 404, "unknown job"},
    };
    for (const Row& row : rows) {
        const Answer answer = test::fetch(manager, row.method, base + row.path);
        EXPECT_EQ(answer.status, row.status) << row.method.toStdString() << " " << row.path.toStdString();
        if (row.error) {
            EXPECT_EQ(answer.object, nlohmann::json({{"error", row.error}})) << row.path.toStdString();
        }
    }
}

TEST_F(BridgeServerTest, StatusNeedsNoWorkspacePresetsAndJobsDo) {
    Answer status = get("/v1/status");
    EXPECT_EQ(status.object["app"], "Zorvika Davurod AI");
    // Still false because attach() has not run; the same field turns true below once the workspace
    // is there.
    EXPECT_EQ(status.object["canProcess"], false);
    EXPECT_EQ(get("/v1/presets").object, nlohmann::json({{"error", "starting"}}));
    EXPECT_EQ(submit(R"({"input":"/tmp/a.jpg","output":"/tmp/a.tif"})").status, 503);

    // The fake is filled before attach(), so the bridge has these presets from its first look at
    // the workspace.
    settings::DavurodPreset mine;
    mine.id = "mine";
    mine.name = "Моя";
    workspace->users = {mine};
    workspace->builtIns = settings::DavurodPreset::makeBuiltIns();
    workspace->newPhotos = "natural";
    attach();
    EXPECT_EQ(get("/v1/status").object["canProcess"], true);
    const Answer presets = get("/v1/presets");
    ASSERT_EQ(presets.status, 200);
    EXPECT_EQ(presets.object["newPhotos"], "natural");
    const auto& list = presets.object["presets"];
    // The automatic entry and the one user preset make 2, followed by the built-in ones. The size
    // is checked fatally because the lines below index the list.
    ASSERT_EQ(list.size(), 2 + workspace->builtIns.size());
    // The order is part of the contract: automatic first, then the user's own presets, then the
    // built-in ones.
    EXPECT_EQ(list[0], nlohmann::json({{"id", "auto"}, {"name", "Авто — под каждое фото"}, {"builtIn", true}}));
    EXPECT_EQ(list[1], nlohmann::json({{"id", "mine"}, {"name", "Моя"}, {"builtIn", false}}));
    EXPECT_EQ(list[2]["id"], workspace->builtIns[0].id);
}

TEST_F(BridgeServerTest, RefusesBadSubmissions) {
    attach();
    test::TmpFolder tmp;
    const std::string photo = tmp.file("photo.jpg").string();
    // 600 opening and 600 closing brackets balance, so the text is well-formed JSON and only its
    // depth is unusual; it must still end in an ordinary 400.
    std::string deep(600, '[');
    deep += std::string(600, ']');
    struct Row {
        const char* what;
        std::string body;
        int status;
        const char* error;
    };
    const Row rows[] = {
        {"not JSON", "{", 400, "bad request"},
        {"not an object", "[1]", 400, "bad request"},
        {"nested too deep", R"({"input":)" + deep + "}", 400, "bad request"},
        {"no output", R"({"input":")" + photo + R"("})", 400, "bad request"},
        {"output a number", R"({"input":")" + photo + R"(","output":1})", 400, "bad request"},
        {"outside the policy", R"({"input":"/etc/hostname","output":"/etc/out.tif"})", 403, "path not allowed"},
        {"NUL in the input", R"({"input":")" + photo + R"(\u0000.x","output":")" + photo + R"("})", 403,
         "path not allowed"},
    };
    for (const Row& row : rows) {
        const Answer answer = submit(row.body);
        EXPECT_EQ(answer.status, row.status) << row.what;
        EXPECT_EQ(answer.object, nlohmann::json({{"error", row.error}})) << row.what;
    }
    EXPECT_TRUE(server.jobs().empty());
}

// Unfinished jobs are limited; finished ones stay an hour on the bridge's clock, then go.
TEST_F(BridgeServerTest, LimitsUnfinishedJobsAndPurgesFinishedOnesAfterAnHour) {
    attach();
    test::TmpFolder tmp;
    const std::string photo = tmp.file("photo.jpg").string();
    // An interactive job stays unfinished until the fake sessions report an outcome for its id,
    // which lets the test hold places open for as long as it likes.
    const std::string interactive = R"({"input":")" + photo + R"(","output":")" + photo + R"(","mode":"interactive"})";
    std::vector<std::string> ids;
    // Six unfinished jobs are accepted, with 0 to 5 already waiting; the seventh submission below
    // meets the limit.
    for (int i = 0; i < 6; ++i) {
        const Answer answer = submit(interactive);
        ASSERT_EQ(answer.status, 200) << i << " with " << i << " unfinished";
        ids.push_back(answer.object["id"]);
        EXPECT_EQ(ids.back().size(), 36u);
    }
    const Answer refused = submit(interactive);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.object, nlohmann::json({{"error", "Слишком много попыток. Повторите через минуту"}}));
    // The refused submission must not leave an entry behind.
    EXPECT_EQ(server.jobs().size(), 6u);

    // "Interactive" with a capital is a background job; without an engine it fails at once and
    // a finished job does not count.
    sessions->outcomes[ids[0]] = {"done", "saved"};
    // With an outcome set for the first job, five unfinished ones remain, so there is room again.
    const Answer background =
        submit(R"({"input":")" + photo + R"(","output":")" + photo + R"(","mode":"Interactive"})");
    ASSERT_EQ(background.status, 200);
    const Answer failed = get("/v1/jobs/" + QString::fromStdString(background.object["id"]));
    // Whole objects are compared, so this also shows that a job without a message has no "message"
    // key at all, not one set to null.
    EXPECT_EQ(failed.object, nlohmann::json({{"status", "failed"}, {"progress", 0}, {"output", photo}}));
    const Answer done = get("/v1/jobs/" + QString::fromStdString(ids[0]));
    EXPECT_EQ(done.object,
              nlohmann::json({{"status", "done"}, {"progress", 0}, {"output", photo}, {"message", "saved"}}));

    // Both finished jobs ended before the clock moved. At 3599 seconds the job is still readable,
    // and at exactly 3600 it goes. The read in between does not extend its time.
    clock.advance(3599s);
    EXPECT_EQ(get("/v1/jobs/" + QString::fromStdString(ids[0])).status, 200);
    clock.advance(1s);
    EXPECT_EQ(get("/v1/status").status, 200);
    // Looked up in the table itself before the job is asked for by id, so the purge must have come
    // from the status request.
    EXPECT_FALSE(server.jobs().count(ids[0])) << "any authorised request purges";
    EXPECT_EQ(get("/v1/jobs/" + QString::fromStdString(ids[0])).object, nlohmann::json({{"error", "unknown job"}}));
    EXPECT_TRUE(server.jobs().count(ids[1])) << "unfinished jobs stay however old";
}

// A flood of jobs keeps the table bounded: a thousand finished jobs at most, the oldest out
// first, and the hour still counted from each one's end. A finished interactive job lets its
// session go; one still editing keeps it.
TEST_F(BridgeServerTest, TheTableKeepsAThousandFinishedJobsAtMostAndSessionsGoWithTheirJobs) {
    attach();
    test::TmpFolder tmp;
    const std::string photo = tmp.file("photo.jpg").string();
    // Calls the router directly, without sockets, so that over a thousand jobs stay quick. The
    // guard's two headers are still supplied, under lower-case names.
    auto request = [&](const std::string& method, const std::string& path, const std::string& body = {}) {
        HTTPRequest made;
        made.method = method;
        made.path = path;
        made.headers = {{"host", hostWithPort("127.0.0.1")}, {"x-zorvika-bridge", "1"}};
        made.body = body;
        return server.route(made);
    };
    // With no mode given this is a background job, which fails at once without an engine and so
    // counts as finished.
    const std::string background = R"({"input":")" + photo + R"(","output":")" + photo + R"("})";
    std::vector<std::string> ids;
    // Five more than the table keeps: with a limit of 1000 that is 1005 jobs. They get past the
    // limit of six only because each has finished before the next arrives.
    for (std::size_t i = 0; i < BridgeServer::maxFinishedJobs + 5; ++i) {
        const BridgeReply reply = request("POST", "/v1/jobs", background);
        ASSERT_EQ(reply.status, 200) << i;
        ids.push_back(reply.object["id"]);
        // Splits the jobs by age: numbers 0 to 9 end at second 0, all later ones at second 1800.
        if (i == 9) clock.advance(1800s);
    }
    EXPECT_EQ(server.jobs().size(), BridgeServer::maxFinishedJobs);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(server.jobs().count(ids[i])) << "oldest out, " << i;
    EXPECT_TRUE(server.jobs().count(ids[5]));
    EXPECT_TRUE(server.jobs().count(ids.back()));
    // Now at second 3600. Of the first ten, 0 to 4 were already pushed out, so only 5 to 9 are
    // purged: 1000 - 5 = 995 remain.
    clock.advance(1800s);
    EXPECT_EQ(request("GET", "/v1/status").status, 200);
    EXPECT_EQ(server.jobs().size(), BridgeServer::maxFinishedJobs - 5) << "the first ten finished an hour ago";

    const std::string interactive = R"({"input":")" + photo + R"(","output":")" + photo + R"(","mode":"interactive"})";
    const std::string saved = request("POST", "/v1/jobs", interactive).object["id"];
    const std::string open = request("POST", "/v1/jobs", interactive).object["id"];
    // An outcome without a message. The bridge acts on it at the next request, which is why a
    // status request follows.
    sessions->outcomes[saved] = {"done", std::nullopt};
    EXPECT_EQ(request("GET", "/v1/status").status, 200);
    // Compared as a whole list, so the session is forgotten once only and the open job's session
    // is not touched.
    EXPECT_EQ(sessions->forgotten, std::vector<std::string>{saved});
    EXPECT_EQ(server.jobs().at(open).status, "editing");
}

// ---- Hostile bytes.

nlohmann::json bodyOf(const QByteArray& reply) {
    // The body starts after the four bytes of the blank line that ends the head.
    const int start = reply.indexOf("\r\n\r\n");
    // With exceptions turned off, text that is not JSON gives a discarded value, so the comparison
    // fails instead of the test being torn down by a throw.
    return nlohmann::json::parse(reply.mid(start + 4).toStdString(), nullptr, false);
}

TEST_F(BridgeServerTest, MalformedRequestsGetBadRequestAndTheConnectionCloses) {
    struct Row {
        const char* what;
        QByteArray bytes;
        const char* statusLine;
        const char* error;
    };
    // None of these carries the Host or bridge header, yet none gets 403: malformed and oversized
    // requests are answered before the guard is asked. The huge body is only announced, so the 413
    // rests on Content-Length alone.
    const Row rows[] = {
        {"lower-case method", "get /v1/status HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n", "bad request"},
        {"transfer-encoding", "POST /v1/jobs HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
         "HTTP/1.1 400 Bad Request\r\n", "bad request"},
        {"huge head", QByteArray(20000, 'a'), "HTTP/1.1 431 Request Header Fields Too Large\r\n", "request too large"},
        {"huge body", "POST /v1/jobs HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n", "HTTP/1.1 413 Payload Too Large\r\n",
         "request too large"},
    };
    for (const Row& row : rows) {
        RawClient client("127.0.0.1", server.port());
        client.send(row.bytes);
        // The client does not close its side first; the reply is complete when the bridge ends the
        // connection.
        ASSERT_TRUE(client.waitForClose()) << row.what;
        EXPECT_TRUE(client.received().startsWith(row.statusLine))
            << row.what << ": " << client.received().toStdString();
        EXPECT_EQ(bodyOf(client.received()), nlohmann::json({{"error", row.error}})) << row.what;
    }
}

// A client on its own thread that writes everything first and reads only afterwards, as a
// plug-in that streams its body does: what it reads then is what its system kept for it.
struct Exchange {
    QByteArray received;
    bool reset = false;  // a send or the read failed: the bridge reset the connection
};

// The client uses blocking calls and sleeps, so it needs its own thread while this one keeps the
// bridge's event loop going.
Exchange writeAllThenRead(quint16 port, const std::vector<QByteArray>& pieces) {
    // The only value both threads use while the client runs. The exchange belongs to the client
    // thread until the join.
    std::atomic<bool> done = false;
    Exchange exchange;
    QByteArray& received = exchange.received;
    std::thread client([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            for (const QByteArray& piece : pieces) {
                if (::send(fd, piece.constData(), std::size_t(piece.size()), MSG_NOSIGNAL) < 0) {
                    exchange.reset = true;
                    break;
                }
                // The pause gives the bridge time to answer and close its sending side while later
                // pieces are still to come.
                std::this_thread::sleep_for(20ms);
            }
            // Meanwhile the bridge has answered and closed.
            std::this_thread::sleep_for(300ms);
            char buffer[65536];
            for (;;) {
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                // A negative result is a reset, and 0 is an orderly end of the stream; only the
                // first sets the flag.
                if (got < 0) exchange.reset = true;
                if (got <= 0) break;
                received.append(buffer, got);
            }
        }
        ::close(fd);
        // Set last, after the final write to the exchange and the close of the socket.
        done = true;
    });
    zr::test::processEventsUntil([&] { return done.load(); });
    // The thread refers to locals of this function, so it must have ended before they go out of
    // scope.
    client.join();
    return exchange;
}

// After the reply the bridge stops sending and drains: a client still sending reads the reply
// whole, never a reset that would swallow it.
TEST_F(BridgeServerTest, AClientStillSendingReadsItsReply) {
    const QByteArray status = "GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) +
                              "\r\nx-zorvika-bridge: 1\r\n\r\n";
    // Two requests arrive in one piece and a third follows later, so both bytes already buffered
    // and bytes sent after the reply are covered.
    const Exchange twice = writeAllThenRead(server.port(), {status + status, status});
    EXPECT_EQ(twice.received.count("HTTP/1.1"), 1) << "only the first request is answered";
    EXPECT_EQ(bodyOf(twice.received)["app"], "Zorvika Davurod AI");
    EXPECT_FALSE(twice.reset);

    std::vector<QByteArray> refused = {"POST /v1/jobs HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n"};
    // Eight pieces of 64 KiB make 512 KiB sent after the 413 is already due. Closing a socket with
    // unread data would normally reset the connection and could lose the reply.
    for (int i = 0; i < 8; ++i) refused.push_back(QByteArray(64 * 1024, 'x'));
    const Exchange reply = writeAllThenRead(server.port(), refused);
    EXPECT_TRUE(reply.received.startsWith("HTTP/1.1 413 Payload Too Large\r\n")) << reply.received.toStdString();
    EXPECT_EQ(bodyOf(reply.received), nlohmann::json({{"error", "request too large"}}));
    EXPECT_FALSE(reply.reset);
}

TEST_F(BridgeServerTest, RequestsInManyPiecesAndLargerThanOneReadAreAssembled) {
    attach();
    // The padding makes the head a little over 9000 bytes, which is long but still below the size
    // that gets 431.
    const QByteArray head = "GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) +
                            "\r\nx-zorvika-bridge: 1\r\nX-Pad: " + QByteArray(9000, 'p') + "\r\n\r\n";
    RawClient pieces("127.0.0.1", server.port());
    // Pieces of 97 bytes ignore line boundaries, so names, values and line ends may be split
    // between two reads.
    for (int at = 0; at < head.size(); at += 97) pieces.send(head.mid(at, 97));
    ASSERT_TRUE(pieces.waitForClose());
    EXPECT_TRUE(pieces.received().startsWith("HTTP/1.1 200 OK\r\n"));

    // A body of 900 KiB: a bad job, but one that must be read whole to be judged.
    const QByteArray body = "{\"input\":\"" + QByteArray(900 * 1024, 'a') + "\"}";
    RawClient large("127.0.0.1", server.port());
    large.send("POST /v1/jobs HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) +
               "\r\nx-zorvika-bridge: 1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(large.waitForClose());
    EXPECT_TRUE(large.received().startsWith("HTTP/1.1 400 Bad Request\r\n"));
}

// The whole request must arrive within ten seconds; reading does not extend the time.
TEST_F(BridgeServerTest, SlowClientsAreCutOffWithoutAReply) {
    // One client stalls inside the head and the other inside the body, so the time limit is
    // checked in both stages of reading.
    RawClient halfHead("127.0.0.1", server.port());
    halfHead.send("GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1");
    RawClient slowBody("::1", server.port());
    slowBody.send("POST /v1/jobs HTTP/1.1\r\nContent-Length: 100\r\n\r\n{");
    // Lets the bridge accept both connections before the clock moves, so that their time starts at
    // second 0.
    zr::test::processPendingEvents();
    clock.advance(6s);
    // These bytes arrive at second 6. If reading extended the time, the connections would live
    // until second 16 and not end at second 10.
    slowBody.send("\"");
    halfHead.send(":");
    // The condition is never true, so the loop runs for the full 50 ms and the bridge has a real
    // chance to close too early.
    zr::test::processEventsUntil([&] { return false; }, 50ms);
    EXPECT_FALSE(halfHead.closed());
    clock.advance(4s);
    ASSERT_TRUE(halfHead.waitForClose());
    ASSERT_TRUE(slowBody.waitForClose());
    EXPECT_TRUE(halfHead.received().isEmpty());
    EXPECT_TRUE(slowBody.received().isEmpty());
    // The clients may notice the close before the bridge has dropped its connections, so the count
    // is awaited first; the next line reports the number if it never reaches 0.
    zr::test::processEventsUntil([&] { return server.openConnections() == 0; });
    EXPECT_EQ(server.openConnections(), 0);
}

// All connections together hold at most 64 MiB of unanswered request bytes: the read that
// would pass it closes its own connection, and the others go on.
TEST_F(BridgeServerTest, AReadPastTheBridgesByteLimitClosesItsConnection) {
    attach();
    const QByteArray head = "POST /v1/jobs HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) +
                            "\r\nx-zorvika-bridge: 1\r\nContent-Length: 1048576\r\n\r\n";
    // One byte short of the announced 1048576, so each request stays incomplete and its bytes stay
    // held.
    const QByteArray almostAll(1048575, 'x');
    std::vector<std::unique_ptr<RawClient>> holders;
    for (int i = 0; i < 64; ++i) {
        holders.push_back(std::make_unique<RawClient>("127.0.0.1", server.port()));
        holders.back()->send(head + almostAll);
    }
    // 64 × 1048575 = 67108800, which is 64 below the 64 MiB limit of 67108864. The exact match
    // also shows that only body bytes are counted at this point, not the heads.
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return server.heldRequestBytes() == 64u * 1048575u; }));
    EXPECT_EQ(server.openConnections(), 64);
    RawClient onePast("127.0.0.1", server.port());
    // 4096 body bytes cannot fit into the 64 that are left, so this read passes the limit.
    onePast.send(head + QByteArray(4096, 'x'));
    ASSERT_TRUE(onePast.waitForClose());
    EXPECT_TRUE(onePast.received().isEmpty()) << "closed without a reply";
    for (const auto& holder : holders) EXPECT_FALSE(holder->closed());
    // The missing byte still fits under the limit and completes the body. The 400 is the ordinary
    // answer to a body that is not JSON, so this connection was still being served.
    holders.front()->send("x");
    ASSERT_TRUE(holders.front()->waitForClose());
    EXPECT_TRUE(holders.front()->received().startsWith("HTTP/1.1 400 Bad Request\r\n"));
}

TEST_F(BridgeServerTest, AfterStopAConnectionMidRequestStillGetsItsReply) {
    RawClient client("127.0.0.1", server.port());
    // The head lacks its last header and the blank line, so the bridge cannot answer yet.
    client.send("GET /v1/status HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n");
    // The connection must be accepted before stop(); one still waiting in the listener's queue
    // would be lost when the listener closes.
    zr::test::processPendingEvents();
    server.stop();
    EXPECT_TRUE(server.listeningAddresses().empty());
    client.send("x-zorvika-bridge: 1\r\n\r\n");
    ASSERT_TRUE(client.waitForClose());
    EXPECT_TRUE(client.received().startsWith("HTTP/1.1 200 OK\r\n"));
    // New connections are refused after the stop, even though the earlier one was still served to
    // its end.
    RawClient late("127.0.0.1", server.port());
    EXPECT_FALSE(late.connected());
}

}  // namespace
}  // namespace zr::host::bridge
