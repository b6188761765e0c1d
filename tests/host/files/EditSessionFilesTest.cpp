/*
 * Follows edit sessions through their life on disk: a folder per session id, holding the request,
 * the result and the waiter as JSON files. Tests write through EditSessionFiles and read back, or
 * plant files by hand to see them refused. Failures surface in different ways: writeRequest throws
 * SessionFileError, writeResult returns quietly, and the readers give an empty optional. A
 * TempHome has to exist before the first session path is asked for, and FileSizeLimit brings about
 * writes that fail partway.
 */
#include "host/files/EditSessionFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/files/SessionFileError.h"
#include "platform/AppFolder.h"
#include "support/FileText.h"
#include "support/TempHome.h"

namespace zr::host {
namespace {

namespace fs = std::filesystem;
using test::readFileText;
using test::writeFileText;

// Letters, digits and hyphens, so it keeps the id rule; it is also the name of the session's
// folder.
const std::string sessionID = "0F8E2A44-1B7C-4D2E-9A55-7C3B1E9D0A12";

// Sets the optional fields too, so a test can reset the ones it wants absent. The non-ASCII paths
// check that names survive the trip through JSON.
EditSessionRequest fullRequest() {
    EditSessionRequest request;
    request.id = sessionID;
    request.input = "/photos/Анна.jpg";
    request.output = "/photos/Анна edited.tif";
    request.host = "Photoshop";
    request.returnBundleID = "com.adobe.Photoshop";
    request.preset = "auto";
    // A quarter is exact in binary, so the time can be compared for equality after being read
    // back.
    request.createdAt = 1797000000.25;
    return request;
}

// Worked out on each call, since every test has a home of its own.
fs::path sessionFolder() { return platform::appSupportDirectory() / "Sessions" / sessionID; }

// Directory order is unspecified, hence the sort. A folder that does not exist makes the iterator
// throw, so an empty result means the folder is there and holds nothing.
std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes fail with EFBIG beyond `bytes`, as on a full disk; restored at the end of the scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Exceeding the limit raises SIGXFSZ, which ends the process by default. It is ignored
        // before the limit drops, so that the write returns an error instead.
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // The soft limit alone is lowered; with the hard limit untouched, an ordinary user may
        // raise it again. It applies to the whole process, so the scope should hold little besides
        // the write under test.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back up before the old signal handling returns, so there is no moment when a
    // long write could kill the process.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    sighandler_t previous_;
};

TEST(EditSessionFiles, ARequestIsWrittenAndReadBack) {
    test::TempHome home;
    EditSessionFiles::writeRequest(fullRequest());
    EXPECT_EQ(EditSessionFiles::readRequest(sessionID), fullRequest());
    // Nothing but the request: no temporary file is left beside it.
    EXPECT_EQ(entriesOf(sessionFolder()), std::vector<std::string>{"request.json"});
}

TEST(EditSessionFiles, AbsentOptionalFieldsAreLeftOutOfTheFile) {
    test::TempHome home;
    EditSessionRequest request = fullRequest();
    request.host.reset();
    request.returnBundleID.reset();
    request.preset.reset();
    EditSessionFiles::writeRequest(request);
    auto written = nlohmann::json::parse(readFileText(sessionFolder() / "request.json"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    // This JSON type keeps its keys sorted, so the expected list is alphabetical whatever order
    // they were written in. A field written as null would show up here as an extra key.
    EXPECT_EQ(keys, (std::vector<std::string>{"createdAt", "id", "input", "output"}));
    EXPECT_EQ(EditSessionFiles::readRequest(sessionID), request);
}

TEST(EditSessionFiles, RequestReadingRefusesMissingOrMistypedKeys) {
    struct Case {
        const char* text;
        bool readable;
    };
    const std::string id = "\"id\":\"" + sessionID + "\"";
    // Complete except for createdAt, so what each case appends decides whether the request can be
    // read.
    const std::string base = id + R"(,"input":"/a.jpg","output":"/b.jpg")";
    // Null counts as absent for the optional fields but not for createdAt, and an unknown key is
    // ignored. An optional field of the wrong type makes the whole request unreadable instead of
    // being dropped.
    const Case cases[] = {
        {R"("createdAt":5)", true},
        {R"("createdAt":5,"host":null,"preset":null,"returnBundleID":null,"extra":[1])", true},
        {R"("createdAt":"5")", false},
        {R"("createdAt":null)", false},
        {R"("host":"Lightroom")", false},  // no createdAt
        {R"("createdAt":5,"host":3)", false},
        {R"("createdAt":5,"preset":true)", false},
    };
    for (const Case& c : cases) {
        test::TempHome home;
        writeFileText(sessionFolder() / "request.json", "{" + base + "," + c.text + "}");
        auto request = EditSessionFiles::readRequest(sessionID);
        EXPECT_EQ(request.has_value(), c.readable) << c.text;
        if (request) {
            EXPECT_FALSE(request->host.has_value());
        }
    }
    // Texts that are not an object at all: an array, a cut-off object, an empty file and a bare
    // null.
    for (const char* text : {"[]", "{", "", "null"}) {
        test::TempHome home;
        writeFileText(sessionFolder() / "request.json", text);
        EXPECT_FALSE(EditSessionFiles::readRequest(sessionID).has_value()) << text;
    }
}

TEST(EditSessionFiles, ARequestNamingAnotherSessionIsNotRead) {
    test::TempHome home;
    EditSessionRequest other = fullRequest();
    other.id = "ANOTHER-SESSION";
    // Written by hand, because writeRequest would place it in the folder of the id it carries, and
    // the mismatch could not arise.
    writeFileText(sessionFolder() / "request.json", other.toJson().dump());
    EXPECT_FALSE(EditSessionFiles::readRequest(sessionID).has_value());
}

TEST(EditSessionFiles, ARequestWithARelativePathIsNotRead) {
    // Relative paths would resolve against the application's working folder, not the requester's.
    struct Case {
        std::string input;
        std::string output;
    };
    // One relative side is enough to refuse the request, and an empty path counts as relative.
    const Case cases[] = {
        {"photo.jpg", "/photos/out.jpg"},
        {"/photos/photo.jpg", "out.jpg"},
        {"./photo.jpg", "../out.jpg"},
        {"", "/photos/out.jpg"},
    };
    for (const Case& c : cases) {
        test::TempHome home;
        EditSessionRequest request = fullRequest();
        request.input = c.input;
        request.output = c.output;
        // Writing accepts such paths without an error; the refusal comes at reading.
        EditSessionFiles::writeRequest(request);
        EXPECT_FALSE(EditSessionFiles::readRequest(sessionID).has_value()) << c.input << " → " << c.output;
    }
}

TEST(EditSessionFiles, IdsBreakingTheRuleNeverReachTheFileSystem) {
    test::TempHome home;
    fs::path sessions = platform::appSupportDirectory() / "Sessions";
    // Readable requests wherever a bad id would lead if it were used as a path.
    for (const std::string& bad : {std::string("a_b"), std::string("a.b")}) {
        EditSessionRequest request = fullRequest();
        request.id = bad;
        writeFileText(sessions / bad / "request.json", request.toJson().dump());
        writeFileText(sessions / bad / "result.json", R"({"status":"saved"})");
    }
    EditSessionRequest request = fullRequest();
    // ("/" would lead to the root folder itself, so no file is planted for it.)
    for (const std::string& bad : {std::string(""), std::string("."), std::string("..")}) {
        // These ids lead out of a session's own folder: an empty id or a dot gives
        // Sessions/request.json, and two dots give a file beside Sessions.
        request.id = bad;
        writeFileText(sessions / bad / "request.json", request.toJson().dump());
        writeFileText(sessions / bad / "result.json", R"({"status":"saved"})");
    }
    // Since readable files lie at the places planted above, an empty answer there means the id was
    // refused, not that a file was missing.
    for (const char* bad : {"a_b", "a.b", "", ".", "/", ".."}) {
        EXPECT_FALSE(EditSessionFiles::readRequest(bad).has_value()) << bad;
        EXPECT_FALSE(EditSessionFiles::readResult(bad).has_value()) << bad;
        EXPECT_FALSE(EditSessionFiles::sessionDirectory(bad).has_value()) << bad;
    }
    // The same kind of bad id has two outcomes: writeRequest throws, while writeResult returns
    // without a sign.
    request.id = "../escape";
    EXPECT_THROW(EditSessionFiles::writeRequest(request), SessionFileError);
    EditSessionFiles::writeResult("..", "saved", std::nullopt);
    // A result that had been written would carry finishedAt, so the unchanged text shows that the
    // planted file was left alone although the status is the same.
    EXPECT_EQ(readFileText(sessions / ".." / "result.json"), R"({"status":"saved"})");
}

TEST(EditSessionFiles, APathThatIsNotTextCreatesNothing) {
    test::TempHome home;
    EditSessionRequest request = fullRequest();
    // The byte ff cannot occur in UTF-8, so this path cannot be put into JSON text.
    request.input = "/photos/\xff.jpg";
    EXPECT_THROW(EditSessionFiles::writeRequest(request), SessionFileError);
    // Not even the folder appears, whereas a write that fails for lack of room leaves an empty one
    // behind.
    EXPECT_FALSE(fs::exists(sessionFolder()));
}

TEST(EditSessionFiles, AFailedRequestWriteLeavesNoPartialFile) {
    test::TempHome home;
    // Sixteen bytes cannot hold even the 36-character id, so the write is sure to fail partway.
    FileSizeLimit limit(16);
    EXPECT_THROW(EditSessionFiles::writeRequest(fullRequest()), SessionFileError);
    EXPECT_TRUE(entriesOf(sessionFolder()).empty());
}

TEST(EditSessionFiles, AFailedResultWriteKeepsTheEarlierResult) {
    test::TempHome home;
    EditSessionFiles::writeRequest(fullRequest());
    // An earlier result has to be in place, so that there is something for the failed write to
    // damage.
    EditSessionFiles::writeResult(sessionID, "cancelled", std::string("superseded"));
    std::string before = readFileText(sessionFolder() / "result.json");
    {
        FileSizeLimit limit(8);
        // No exception is expected here. Opening result.json itself for writing would already have
        // emptied it, so the new text must not go straight into that file.
        EditSessionFiles::writeResult(sessionID, "saved", std::nullopt);
    }
    EXPECT_EQ(readFileText(sessionFolder() / "result.json"), before);
    // The exact list also rules out a leftover temporary file.
    EXPECT_EQ(entriesOf(sessionFolder()), (std::vector<std::string>{"request.json", "result.json"}));
}

TEST(EditSessionFiles, AResultIsWrittenAndReadBack) {
    test::TempHome home;
    EditSessionFiles::writeRequest(fullRequest());
    EditSessionFiles::writeResult(sessionID, "failed", std::string("input missing"));
    EXPECT_EQ(EditSessionFiles::readResult(sessionID), (SessionResult{"failed", "input missing"}));
    auto written = nlohmann::json::parse(readFileText(sessionFolder() / "result.json"));
    EXPECT_TRUE(written["finishedAt"].is_number());
    // A minute of slack allows for a slow machine, yet still tells seconds from milliseconds.
    EXPECT_NEAR(written["finishedAt"].get<double>(), secondsSince1970(), 60);
    // A later result replaces the earlier one; no message, no key.
    EditSessionFiles::writeResult(sessionID, "saved", std::nullopt);
    EXPECT_EQ(EditSessionFiles::readResult(sessionID), (SessionResult{"saved", std::nullopt}));
    EXPECT_FALSE(nlohmann::json::parse(readFileText(sessionFolder() / "result.json")).contains("message"));
}

TEST(EditSessionFiles, ResultReadingTakesOnlyATextStatus) {
    struct Case {
        const char* text;
        std::optional<SessionResult> result;
    };
    // The status decides whether there is a result: without a text status nothing is returned,
    // while a message of the wrong type is dropped and the status kept.
    const Case cases[] = {
        {R"({"status":"cancelled","message":"timeout","finishedAt":1})", SessionResult{"cancelled", "timeout"}},
        {R"({"status":"saved"})", SessionResult{"saved", std::nullopt}},
        {R"({"status":"failed","message":7})", SessionResult{"failed", std::nullopt}},
        {R"({"status":3,"message":"x"})", std::nullopt},
        {R"({"message":"x"})", std::nullopt},
        {R"([{"status":"saved"}])", std::nullopt},
        {R"({"status":"sav)", std::nullopt},
    };
    for (const Case& c : cases) {
        test::TempHome home;
        writeFileText(sessionFolder() / "result.json", c.text);
        EXPECT_EQ(EditSessionFiles::readResult(sessionID), c.result) << c.text;
    }
    test::TempHome home;
    EXPECT_FALSE(EditSessionFiles::readResult(sessionID).has_value());
}

TEST(EditSessionFiles, AResultForASessionWithoutFolderCreatesNothing) {
    test::TempHome home;
    EditSessionFiles::writeResult(sessionID, "cancelled", std::nullopt);
    // Looks at the application's folder and not just the session's, so creating a parent folder
    // would fail the test too. A late result therefore does not bring a removed session back.
    EXPECT_FALSE(fs::exists(platform::appSupportDirectory()));
}

TEST(EditSessionFiles, TheWaiterIsWrittenIntoTheSessionFolder) {
    test::TempHome home;
    EditSessionFiles::writeRequest(fullRequest());
    EditSessionFiles::writeWaiter(sessionID, {4242, 1797043200.5});
    auto written = platform::parseJson(readFileText(sessionFolder() / "waiter.json"));
    // Comparing the exact text fixes the key order as well: pid comes first, although alphabetical
    // order would put deadline there.
    EXPECT_EQ(written.dump(), R"({"pid":4242,"deadline":1797043200.5})");
    EXPECT_EQ(EditSessionWaiter::fromJson(written), (EditSessionWaiter{4242, 1797043200.5}));
    // 4294967296 is 2 to the power 32; cut to 32 bits it would become 0, so it has to be refused
    // and not narrowed.
    EXPECT_FALSE(EditSessionWaiter::fromJson(platform::parseJson(R"({"pid":4294967296,"deadline":1})")).has_value());
    EXPECT_FALSE(EditSessionWaiter::fromJson(platform::parseJson(R"({"pid":1.5,"deadline":1})")).has_value());
    EXPECT_FALSE(EditSessionWaiter::fromJson(platform::parseJson(R"({"pid":1})")).has_value());
    EXPECT_EQ(EditSessionFiles::readWaiter(sessionID), (EditSessionWaiter{4242, 1797043200.5}));
    // A file cut off in the middle reads as no waiter and does not throw.
    writeFileText(sessionFolder() / "waiter.json", "{\"pid\":");
    EXPECT_FALSE(EditSessionFiles::readWaiter(sessionID).has_value());
}

// Times are set to whole seconds, on a link itself and not its target. A failed assertion leaves
// this helper but not the calling test, which goes on.
void setModified(const fs::path& path, double secondsSince1970) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(secondsSince1970);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(EditSessionFiles, SessionsOlderThanThreeDaysAreRemoved) {
    test::TempHome home;
    fs::path sessions = EditSessionFiles::sessionsDirectory();
    // Passed to the removal as the current time, so the ages below do not depend on the clock.
    const double now = 1'800'000'000;
    writeFileText(sessions / "OLD" / "request.json", "{}");
    writeFileText(sessions / "RECENT" / "request.json", "{}");
    writeFileText(sessions / "stray.txt", "x");
    // The target is never created, so a query that follows this link fails, yet the entry is
    // expected to go.
    fs::create_directory_symlink(home.root() / "nowhere", sessions / "DANGLING");
    // Times are set after the files are written, since adding an entry updates its folder's own
    // time. 259200 seconds are three days, so OLD is one second past the limit and RECENT, at
    // 255600, an hour short of it.
    setModified(sessions / "OLD", now - 259200 - 1);
    setModified(sessions / "RECENT", now - (2 * 86400 + 23 * 3600));
    setModified(sessions / "stray.txt", now - 4 * 86400);
    EditSessionFiles::removeStaleSessions(now);
    // The stray file is gone as well, so the clearing is not limited to session folders.
    EXPECT_EQ(entriesOf(sessions), std::vector<std::string>{"RECENT"});
}

TEST(EditSessionFiles, RemovingStaleSessionsWithoutTheFolderDoesNothing) {
    test::TempHome home;
    EditSessionFiles::removeStaleSessions();
    EXPECT_FALSE(fs::exists(EditSessionFiles::sessionsDirectory()));
}

}  // namespace
}  // namespace zr::host
