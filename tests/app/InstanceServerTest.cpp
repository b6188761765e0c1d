// The running instance's socket: what it takes, what it drops, and that no client holds up
// another.
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "app/ArgumentHandover.h"
#include "app/InstanceLock.h"
#include "app/InstanceServer.h"
#include "SocketClient.h"
#include "support/EventLoop.h"
#include "support/FileText.h"
#include "support/SteppedClock.h"
#include "support/TempHome.h"

namespace zr::app {
namespace {

using test::SocketClient;

// The server runs on the test's own thread, so it accepts and answers only while the test
// processes events. Clients that block are therefore run on a second thread, and the others are
// driven by the event loop.
class InstanceServerTest : public testing::Test {
protected:
    // listen() returns an error text, and an empty one means success. ASSERT keeps a test from
    // running against a server that never started.
    void SetUp() override { ASSERT_EQ(server.listen(socketFile), ""); }

    // Runs one client to its end; returns what it heard back.
    std::string exchange(const std::string& bytes) {
        SocketClient client(socketFile, bytes);
        EXPECT_TRUE(zr::test::processEventsUntil([&] { return client.done(); }));
        return client.reply();
    }

    // Members are initialised in this order and each leans on one above: the socket path on the
    // folder, the server on the clock, the connection on the server and the list. The connection
    // therefore exists before SetUp() starts listening.
    zr::test::TempDir folder;
    std::filesystem::path socketFile = folder.path() / "instance.socket";
    // Moves only when a test advances it, so the idle limit is reached without waiting.
    zr::test::SteppedClock clock;
    InstanceServer server{clock};
    // One entry for each start, however many lines it was sent in.
    std::vector<std::vector<std::string>> received;
    QMetaObject::Connection watch =
        QObject::connect(&server, &InstanceServer::argumentsReceived,
                         [this](const std::vector<std::string>& words) { received.push_back(words); });
};

TEST_F(InstanceServerTest, TakesOneLineOfTextsAndDropsEverythingElse) {
    // A good first line of about half the limit, followed by a full limit of bytes with no line
    // end. The valid beginning must not be taken when the rest is refused.
    const std::string tooLong =
        encodeHandover({std::string(maxHandoverBytes / 2, 'x')}).lines.front() + std::string(maxHandoverBytes, 'y');
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case dropped[] = {
        {"garbage", "hello there\n"},
        {"one mebibyte without a line end", std::string(1 << 20, 'x')},
        {"one mebibyte in one line", "[\"" + std::string(1 << 20, 'x') + "\"]\n"},
        {"more than the limit after a line", tooLong},
        {"not a list", "{\"a\":1}\n"},
        {"not texts", "[1,2]\n"},
        {"an empty line", "\n"},
        {"bytes in the one-line shape", "[{\"bytes\":\"/w==\"}]\n"},
        {"bytes that are not Base64", "{\"words\":[{\"bytes\":\"?\"}]}\n"},
        {"a line after the last", "{\"words\":[\"/a.jpg\"]}\n[\"/b.jpg\"]\n"},
    };
    for (const Case& c : dropped) {
        // An empty reply means the connection ended without the acknowledgement, so the sender can
        // tell that its arguments were not taken. The extra round of events gives a late signal
        // the chance to show up.
        EXPECT_EQ(exchange(c.bytes), "") << c.name;
        zr::test::processPendingEvents();
        EXPECT_TRUE(received.empty()) << c.name;
    }

    // The same server has just dropped every client above and still serves the next one.
    EXPECT_EQ(exchange("[\"/a/photo.jpg\",\"zorvika-retouch://session/X\"]\n"), handoverAcknowledgement);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (std::vector<std::string>{"/a/photo.jpg", "zorvika-retouch://session/X"}));
}

// However many arguments a later start has, and whatever bytes their names hold, they arrive
// whole and in order, as one start's.
TEST_F(InstanceServerTest, AStartOfManyArgumentsOrNamesThatAreNotUTF8ArrivesWhole) {
    std::vector<std::string> many;
    // Each word has 14 + 40 + 4 bytes and one to four digits, 370,890 bytes in all, to need
    // several lines; the last check of the test confirms that it does.
    for (int i = 0; i < 6000; ++i) many.push_back("/photos/shoot/" + std::string(40, 'p') + std::to_string(i) + ".jpg");
    std::vector<std::string> mixed = {"/photos/caf\xe9.png", "/photos/\xff\xfe.jpg", "/photos/ünïcode.jpg",
                                      "zorvika-retouch://session/A", ""};
    std::vector<std::string> manyMixed = many;
    // Put at index 3000 so that the names that are not UTF-8 fall in the middle of a long start,
    // among plain ones, and not in a line of their own.
    manyMixed.insert(manyMixed.begin() + 3000, mixed.begin(), mixed.end());
    for (const std::vector<std::string>* words : {&many, &mixed, &manyMixed}) {
        const auto handover = encodeHandover(*words);
        EXPECT_EQ(handover.leftOut, 0u);
        for (const std::string& line : handover.lines) EXPECT_LE(line.size(), maxHandoverBytes);
        received.clear();
        // handOverArguments() blocks until the server answers, and the server answers only from
        // this thread's event loop. Called here directly it would wait for itself until its time
        // ran out.
        std::atomic<bool> done{false};
        HandoverResult result{};
        std::thread sender([&] {
            result = handOverArguments(socketFile, *words, std::chrono::seconds(30));
            done = true;
        });
        // EXPECT and not ASSERT: leaving the test before join() would destroy a running thread,
        // which ends the whole program. The result is read only after the join for the same
        // thread's sake.
        EXPECT_TRUE(zr::test::processEventsUntil([&] { return done.load(); }));
        sender.join();
        EXPECT_EQ(result, HandoverResult::delivered);
        // Several lines have to end in one signal. An entry for each line would split a start into
        // several.
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0], *words);
    }
    EXPECT_GT(encodeHandover(many).lines.size(), 1u) << "more than one line's worth";
}

TEST_F(InstanceServerTest, AnIdleClientHoldsUpNoOtherAndIsDroppedAfterTheIdleLimit) {
    const int idle = test::connectTo(socketFile);
    ASSERT_GE(idle, 0);
    // It began a start of several lines and said no more.
    const std::string begun = "{\"more\":true,\"words\":[\"/a.jpg\"]}\n";
    // MSG_NOSIGNAL turns a connection closed by the other side into an error; the default signal
    // would kill the test program.
    ASSERT_EQ(::send(idle, begun.data(), begun.size(), MSG_NOSIGNAL), static_cast<ssize_t>(begun.size()));
    zr::test::processPendingEvents();

    // The idle connection is still open and its start unfinished, yet this client is served to its
    // end, and the words "/a.jpg" are not mixed into what it sent.
    EXPECT_EQ(exchange(encodeHandover({"/b.jpg"}).lines.front()), handoverAcknowledgement);
    EXPECT_EQ(received.size(), 1u);

    // One millisecond short of the limit. poll() with no waiting returns 0 while there is neither
    // data nor a close to report, so the client is still connected.
    clock.advance(InstanceServer::idleLimit - std::chrono::milliseconds(1));
    zr::test::processPendingEvents();
    pollfd stillOpen{idle, POLLIN, 0};
    EXPECT_EQ(::poll(&stillOpen, 1, 0), 0) << "not yet dropped";
    clock.advance(std::chrono::milliseconds(1));
    // The end of a connection counts as readable, so poll() returns 1 once the server has dropped
    // the client. It takes exactly the idle limit, not more.
    EXPECT_TRUE(zr::test::processEventsUntil([&] {
        pollfd watch{idle, POLLIN, 0};
        return ::poll(&watch, 1, 0) == 1;
    }));
    // The server closed without a word, so an unfinished start is never acknowledged.
    EXPECT_EQ(test::readUntilClosed(idle), "");
    ::close(idle);
    EXPECT_EQ(received.size(), 1u) << "the unfinished start takes nothing";
}

TEST_F(InstanceServerTest, TheSenderDeliversAndClosingRemovesTheSocket) {
    std::atomic<bool> done{false};
    HandoverResult result{};
    std::thread sender([&] {
        result = handOverArguments(socketFile, {"/c.jpg"}, std::chrono::seconds(30));
        done = true;
    });
    EXPECT_TRUE(zr::test::processEventsUntil([&] { return done.load(); }));
    sender.join();
    EXPECT_EQ(result, HandoverResult::delivered);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::vector<std::string>{"/c.jpg"});

    EXPECT_EQ(
        std::filesystem::status(socketFile).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec)
        << "this user's only";
    server.close();
    EXPECT_FALSE(std::filesystem::exists(socketFile));
    // This one can run on the test's thread, because with the socket file gone there is no answer
    // to wait for.
    EXPECT_EQ(handOverArguments(socketFile, {"/c.jpg"}, std::chrono::seconds(1)), HandoverResult::noInstance);
}

TEST(InstanceServer, ReplacesAStaleSocketFile) {
    zr::test::TempDir folder;
    const auto socketFile = folder.path() / "instance.socket";
    // Left behind as by a killed instance: the file stays, nobody listens.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the zeroed structure supplies the
    // terminator.
    std::strncpy(address.sun_path, socketFile.c_str(), sizeof(address.sun_path) - 1);
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind() creates the file and closing the descriptor does not delete it. A later bind to the
    // same path fails while the file is there, so listen() has to clear it away first.
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);
    ASSERT_TRUE(std::filesystem::exists(socketFile));

    zr::test::SteppedClock clock;
    InstanceServer server(clock);
    ASSERT_EQ(server.listen(socketFile), "");
    std::atomic<bool> done{false};
    HandoverResult result{};
    std::thread sender([&] {
        // A start without arguments is still delivered and acknowledged; it is not treated as
        // nothing to send.
        result = handOverArguments(socketFile, {}, std::chrono::seconds(30));
        done = true;
    });
    EXPECT_TRUE(zr::test::processEventsUntil([&] { return done.load(); }));
    sender.join();
    EXPECT_EQ(result, HandoverResult::delivered);
}

// The instance listens and a later start reaches it at every length of the runtime folder,
// across the largest path a Unix socket takes: longer ones go to a private folder of this user's.
TEST(InstanceServer, ALaterStartReachesTheInstanceAtEverySocketPathLength) {
    zr::test::TempHome home;
    // The length of a socket path directly in the root, from which the folder name is worked out.
    // If it is 60 and 100 is wanted, the folder gets 100 - 60 - 1 = 39 letters, the 1 being the
    // extra slash. The root has to be short enough for that to stay positive.
    const std::string beside = (home.root() / "zorvika-davurod.socket").string();
    // Linux gives a socket path 108 bytes with its terminator, so the range has lengths that fit
    // and lengths that do not.
    for (std::size_t length = 100; length <= 112; ++length) {
        SCOPED_TRACE(length);
        // A runtime folder whose socket path beside the PID file is `length` bytes long.
        const std::filesystem::path runtime = home.root() / std::string(length - beside.size() - 1, 'r');
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        std::filesystem::create_directories(runtime);
        ASSERT_EQ((runtime / "zorvika-davurod.socket").native().size(), length);
        const std::filesystem::path socketFile = listeningSocketFile();
        EXPECT_EQ(listeningSocketFile(), socketFile) << "the same socket at every start";
        if (socketFile.parent_path() != runtime) {
            struct stat folder {};
            // lstat() does not follow links, so a link to a directory would fail the next check
            // where stat() would let it pass.
            ASSERT_EQ(::lstat(socketFile.parent_path().c_str(), &folder), 0);
            EXPECT_TRUE(S_ISDIR(folder.st_mode));
            EXPECT_EQ(folder.st_uid, ::geteuid());
            EXPECT_EQ(folder.st_mode & 0777, 0700u);
        }
        zr::test::SteppedClock clock;
        InstanceServer server(clock);
        ASSERT_EQ(server.listen(socketFile), "");
        std::atomic<bool> done{false};
        HandoverResult result{};
        std::thread sender([&] {
            // The sender works out the path by itself with instanceSocketFile(), while the server
            // used listeningSocketFile(). Both have to arrive at the same place, also when it is
            // the private folder.
            result = handOverArguments(instanceSocketFile(), {"/a.jpg"}, std::chrono::seconds(30));
            done = true;
        });
        EXPECT_TRUE(zr::test::processEventsUntil([&] { return done.load(); }));
        sender.join();
        EXPECT_EQ(result, HandoverResult::delivered);
        server.close();
        EXPECT_FALSE(std::filesystem::exists(socketFile));
        if (socketFile.parent_path() != runtime) std::filesystem::remove(socketFile.parent_path());
    }
}

// The private folder's name cannot be guessed, so another user cannot make it first; a record
// naming a folder that is not this user's alone is passed over.
TEST(InstanceServer, ThePrivateSocketFolderIsUnpredictableAndThisUsersAlone) {
    zr::test::TempDir base;
    zr::test::TempDir records;
    const std::filesystem::path record = records.path() / "zorvika-davurod.socket-path";
    // Every name the earlier scheme would have chosen, made first by "another user".
    const std::string own = "zorvika-davurod-" + std::to_string(::geteuid());
    for (int attempt = 0; attempt < 16; ++attempt)
        ::mkdir((base.path() / (own + (attempt > 0 ? "-" + std::to_string(attempt) : ""))).c_str(), 0777);

    // Has to find a free name although sixteen, the bare one and "-1" to "-15", are already taken.
    const std::filesystem::path first = privateSocketFile(record, base.path());
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.parent_path().parent_path(), base.path());
    EXPECT_EQ(privateSocketFile(record, base.path()), first) << "taken again while it is private";
    // This call only reads the record, whereas privateSocketFile() also makes a folder when there
    // is none to reuse. The cases below rely on that difference.
    EXPECT_EQ(recordedPrivateSocketFile(record, base.path()), first);

    const std::filesystem::path elsewhere = privateSocketFile(records.path() / "other", base.path());
    EXPECT_NE(elsewhere.parent_path(), first.parent_path()) << "a fresh random name for a fresh record";

    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const std::filesystem::path folder = first.parent_path();
    // In the second case the link leads to a folder that is still private, so it is refused for
    // being a link. In the third the named folder exists but lies outside the base.
    const Case spoiled[] = {
        {"open to others", [&] { ::chmod(folder.c_str(), 0777); }},
        {"a link to a private folder",
         [&] {
             std::filesystem::rename(folder, base.path() / "moved");
             std::filesystem::create_symlink(base.path() / "moved", folder);
         }},
        {"a record naming a folder elsewhere",
         [&] { zr::test::writeFileText(record, (records.path() / "zorvika-davurod.socket").string() + "\n"); }},
    };
    for (const Case& c : spoiled) {
        SCOPED_TRACE(c.name);
        // The round before left its own fresh path in the record, so the first one is written back
        // before it is spoiled.
        zr::test::writeFileText(record, first.string() + "\n");
        c.spoil();
        EXPECT_EQ(recordedPrivateSocketFile(record, base.path()), std::filesystem::path());
        const std::filesystem::path fresh = privateSocketFile(record, base.path());
        EXPECT_NE(fresh.parent_path(), folder);
        EXPECT_EQ(recordedPrivateSocketFile(record, base.path()), fresh);
        std::filesystem::remove(fresh.parent_path());
        // Removes the folder, or only the link in the second case, so that a plain private folder
        // can be made again under the same name for the next round.
        std::filesystem::remove(folder);
        ::mkdir(folder.c_str(), 0700);
    }
}

// The private folder made for a socket whose path is too long goes when the instance ends, with
// its record; a socket the record does not name leaves everything as it is.
TEST(InstanceServer, ThePrivateSocketFolderGoesWithTheInstance) {
    zr::test::TempDir base;
    zr::test::TempDir records;
    const std::filesystem::path record = records.path() / "zorvika-davurod.socket-path";
    const std::filesystem::path socket = privateSocketFile(record, base.path());
    ASSERT_FALSE(socket.empty());
    // A plain file is enough here, because only the removal of the path is tested and nobody
    // connects.
    zr::test::writeFileText(socket, "");

    // A call with some other socket must not delete the folder of the instance that the record
    // belongs to.
    removePrivateSocketFolder(records.path() / "elsewhere.socket", record, base.path());
    EXPECT_TRUE(std::filesystem::exists(socket));
    EXPECT_TRUE(std::filesystem::exists(record));

    removePrivateSocketFolder(socket, record, base.path());
    EXPECT_FALSE(std::filesystem::exists(socket.parent_path()));
    EXPECT_FALSE(std::filesystem::exists(record));
    // Nothing else may be left under the base, such as a folder made along the way.
    EXPECT_TRUE(std::filesystem::is_empty(base.path()));
}

}  // namespace
}  // namespace zr::app
