// Interactive bridge jobs on an ephemeral loopback port, followed through their edit sessions
// in the real centre to done, cancelled and failed.
#include "host/BridgeSessionJobs.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "host/bridge/BridgeFakes.h"
#include "host/bridge/BridgeServer.h"
#include "host/bridge/TmpFolder.h"
#include "support/FakeDesktop.h"
#include "support/FileText.h"
#include "support/SteppedClock.h"
#include "support/TempHome.h"

namespace zr::host {
namespace {

namespace fs = std::filesystem;
using bridge::test::Answer;

// Reports no application as running and no process as gone, so a sweep finds no reason here to
// abandon a session. The tests end sessions through their own calls instead.
class NoRequesters final : public RequesterApplications {
public:
    bool isRunning(const std::string&) const override { return false; }
    void activate(const std::string&) override {}
    bool processGone(std::int32_t) const override { return false; }
};

// Keeps the path of each photograph handed to openWithPreset and drops the preset and the flag,
// since these tests ask whether a photograph was opened, not how.
class CountingWorkspace final : public EditSessionWorkspace {
public:
    std::vector<std::string> opened;
    void showEditor() override {}
    void selectListedPhoto(const std::string&) override {}
    void openWithPreset(const fs::path& file, const std::optional<settings::DavurodPreset>&, bool) override {
        opened.push_back(file.string());
    }
    std::vector<settings::DavurodPreset> userPresets() const override { return {}; }
    void postNotice(const std::string&) override {}
};

// Wall time in seconds at which the stepped clock reads zero. The fixture adds the clock's
// milliseconds divided by 1000, so 1500 ms on the clock would read as 1797000001.5.
constexpr double bridgeEpoch = 1797000000;

class BridgeSessionJobsTest : public testing::Test {
protected:
    // The workspaces and the job backend are attached before start, so the first request already
    // finds them. A fatal assertion here makes GoogleTest skip the test body, so no test runs
    // against a server without a port.
    void SetUp() override {
        center.setWorkspace(sessionWorkspace);
        server.setWorkspace(bridgeWorkspace);
        server.setEditSessions(jobs);
        server.start();
        ASSERT_NE(server.port(), 0);
        base = "http://127.0.0.1:" + QString::number(server.port());
    }

    // Submits an interactive job for the photograph; returns its id.
    std::string submit(const fs::path& photo, const std::string& extra = "") {
        // The body is joined as plain text without JSON escaping, so a photograph's path must hold
        // no quotes or backslashes. Extra fields must bring their own leading comma, as in
        // ,"preset":"auto". The output is edited.tif beside the photograph, so jobs from one
        // folder share that output path.
        const std::string body = R"({"input":")" + photo.string() + R"(","output":")" +
                                 (photo.parent_path() / "edited.tif").string() + R"(","mode":"interactive")" + extra +
                                 "}";
        const Answer answer = bridge::test::fetch(manager, "POST", base + "/v1/jobs", {{"x-zorvika-bridge", "1"}},
                                                  QByteArray::fromStdString(body));
        // A non-fatal check, because GoogleTest's fatal assertions need a function returning void.
        // If the answer carries no id, an empty string comes back and the caller's own checks
        // fail.
        EXPECT_EQ(answer.status, 200) << answer.object.dump();
        return answer.object.value("id", "");
    }
    // Fetches the job's current state as JSON. Callers that store it as const must not index a key
    // that may be absent, which nlohmann::json does not allow, so the optional message is read
    // through contains or value.
    nlohmann::json poll(const std::string& id) {
        return bridge::test::fetch(manager, "GET", base + "/v1/jobs/" + QString::fromStdString(id)).object;
    }

    // Members are built in this order and destroyed in reverse. The temporary home comes first so
    // that session files land in it, the centre follows the clock, window and requesters it is
    // built from, and the server goes away before the jobs and the centre.
    zr::test::TempHome home;
    bridge::test::TmpFolder photos;
    zr::test::SteppedClock clock;
    zr::test::FakeWindow window;
    NoRequesters requesters;
    EditSessionCenter center{clock, [this] { return bridgeEpoch + clock.now().count() / 1000.0; }, window, requesters};
    std::shared_ptr<CountingWorkspace> sessionWorkspace = std::make_shared<CountingWorkspace>();
    // Uses the same time formula as the centre, so the creation time a job writes and the time the
    // centre compares it with come from one clock.
    std::shared_ptr<BridgeSessionJobs> jobs =
        std::make_shared<BridgeSessionJobs>(center, [this] { return bridgeEpoch + clock.now().count() / 1000.0; });
    std::shared_ptr<bridge::test::FakeWorkspace> bridgeWorkspace = std::make_shared<bridge::test::FakeWorkspace>();
    bridge::BridgeServer server{clock, bridge::BridgeRenderServices{}, 0};
    QNetworkAccessManager manager;
    QString base;
};

TEST_F(BridgeSessionJobsTest, AJobWritesItsSessionAndIsDoneWhenThePhotographIsSaved) {
    const fs::path photo = photos.file("portrait.jpg");
    const std::string id = submit(photo, R"(,"preset":"auto")");
    // Reads the request back from disk, which shows that the submission wrote a session. The
    // posted body names no host and no bundle, so those two fields are filled in on the bridge
    // side.
    const auto request = EditSessionFiles::readRequest(id);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->input, photo.string());
    EXPECT_EQ(request->output, (photos.path() / "edited.tif").string());
    EXPECT_EQ(request->host, "Photoshop");
    EXPECT_EQ(request->returnBundleID, "com.adobe.Photoshop");
    EXPECT_EQ(request->preset, "auto");
    // The clock has not been advanced, so the creation time is exactly the base value plus zero.
    EXPECT_EQ(request->createdAt, bridgeEpoch);
    EXPECT_EQ(sessionWorkspace->opened, std::vector<std::string>{photo.string()});

    const nlohmann::json editing = poll(id);
    EXPECT_EQ(editing["status"], "editing");
    EXPECT_EQ(editing["progress"], 0);

    // The saved path equals the output in the request, and that match is what ends the session.
    // Progress stays 0 even when the job is done, so a client has to follow the status.
    center.photoSaved(photo, photos.path() / "edited.tif");
    const nlohmann::json done = poll(id);
    EXPECT_EQ(done["status"], "done");
    EXPECT_EQ(done["progress"], 0);
    EXPECT_FALSE(done.contains("message"));
}

TEST_F(BridgeSessionJobsTest, JobsFollowTheirSessionsToTheirEnd) {
    // One way for a session to end and what the job must report afterwards. An empty message means
    // the key must be absent from the JSON, not present and blank.
    struct Case {
        const char* what;
        std::function<void(const std::string& id, const fs::path& photo)> end;
        nlohmann::json status;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"removed from the workspace", [&](const std::string&, const fs::path& p) { center.photoRemoved(p); },
         "cancelled", std::nullopt},
        {"window closed or quit", [&](const std::string&, const fs::path&) { center.cancelAll(); }, "cancelled",
         std::nullopt},
        {"superseded",
         [&](const std::string&, const fs::path& p) {
             // The edit verb hands the same photograph over in a session of its own.
             EditSessionRequest newer;
             newer.id = "NEWER-SESSION";
             newer.input = newer.output = p.string();
             newer.createdAt = bridgeEpoch;
             // The request has to be on disk before accept, which receives just the id and reads
             // the rest from the session's folder.
             EditSessionFiles::writeRequest(newer);
             center.accept(newer.id);
         },
         "cancelled", std::string("superseded")},
        {"the requester's own result",
         [&](const std::string& id, const fs::path&) { EditSessionFiles::writeResult(id, "timeout", "timeout"); },
         "failed", std::string("timeout")},
        {"the photograph cannot be opened",
         [&](const std::string&, const fs::path& p) { center.photoFailedToOpen(p, "The file is empty."); }, "failed",
         std::string("The file is empty.")},
        {"ended without a result",
         [&](const std::string& id, const fs::path& p) {
             // With the folder gone before the session ends, there is no result left for the job
             // to read, so it reports a failure of its own wording instead of a cancellation.
             fs::remove_all(*EditSessionFiles::sessionDirectory(id));
             center.photoRemoved(p);
         },
         "failed", std::string("session closed")},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left in the centre, such as the newer session that
        // superseded a job, or the one whose requester wrote its own result while the centre still
        // held it.
        center.cancelAll();
        const fs::path photo = photos.file(std::string(c.what) + ".jpg");
        const std::string id = submit(photo);
        ASSERT_EQ(poll(id)["status"], "editing") << c.what;
        c.end(id, photo);
        const nlohmann::json job = poll(id);
        EXPECT_EQ(job["status"], c.status) << c.what;
        EXPECT_EQ(job["progress"], 0) << c.what;
        if (c.message) {
            EXPECT_EQ(job.value("message", ""), *c.message) << c.what;
        } else {
            EXPECT_FALSE(job.contains("message")) << c.what;
        }
        // A session the centre still holds keeps its folder until the centre lets it go.
        const bool held = std::any_of(center.active().begin(), center.active().end(),
                                      [&](const auto& entry) { return entry.second.id == id; });
        // Unequal to "not held" means the folder exists exactly when the session is held. After
        // the requester's own result no sweep has run, so that folder stays; in the other cases
        // the session is over and the folder must be gone.
        EXPECT_NE(fs::exists(*EditSessionFiles::sessionDirectory(id)), !held) << c.what;
    }
}

// Jobs that supersede each other leave one folder, the open session's, however many there were.
TEST_F(BridgeSessionJobsTest, SupersededJobsTakeTheirFoldersWithThem) {
    const fs::path photo = photos.file("portrait.jpg");
    std::string last;
    // Each submission names the same photograph, so it supersedes the one before. The first 49
    // jobs are not polled, which means their folders must disappear without a client asking about
    // them.
    for (int i = 0; i < 50; ++i) last = submit(photo);
    EXPECT_EQ(poll(last)["status"], "editing");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(EditSessionFiles::sessionsDirectory()))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{last});
}

TEST_F(BridgeSessionJobsTest, ARequestThatCannotBeWrittenFailsTheJob) {
    // A file where the sessions folder belongs: no session folder can be made.
    zr::test::writeFileText(EditSessionFiles::sessionsDirectory(), "in the way");
    const fs::path photo = photos.file("portrait.jpg");
    // The submission is still answered with status 200 and an id, as submit checks. The failure
    // shows up in the job's state, and the centre and workspace hear nothing of it.
    const std::string id = submit(photo);
    const nlohmann::json job = poll(id);
    EXPECT_EQ(job["status"], "failed");
    EXPECT_NE(job.value("message", "").find("cannot create the session folder"), std::string::npos) << job.dump();
    EXPECT_TRUE(center.active().empty());
    EXPECT_TRUE(sessionWorkspace->opened.empty());
}

}  // namespace
}  // namespace zr::host
