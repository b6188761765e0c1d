// Background jobs on a small fixture through the fixture engine, with the render lane run by
// hand: from queued to done, the memory rule of the queue, the nothing-to-do rule, and files
// that change under a job.
#include "host/bridge/BridgeServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <new>

#include "BridgeFakes.h"
#include "TmpFolder.h"
#include "engine/loading/LoadedImage.h"
#include "platform/Files.h"
#include "platform/vision/FakeFaceDetector.h"
#include "platform/work/BatchMemoryGate.h"
#include "support/FileText.h"
#include "support/FixtureEngine.h"
#include "support/ManualLane.h"
#include "support/SteppedClock.h"
#include "support/TempHome.h"
#include "ui/design/InterfaceLanguage.h"

namespace zr::host::bridge {
namespace {

namespace fs = std::filesystem;

// No look is found; the look "test.heavy" runs out of memory.
class NoLooks final : public looks::LookResolving {
public:
    // Throwing here gives the render a genuine memory failure without using up any memory. Other
    // looks come back as missing under their own id.
    looks::LookResolution resolve(const looks::LookSettings& look) override {
        if (look.id == "test.heavy") throw std::bad_alloc();
        return looks::LookResolution::missing(look.id);
    }
};

// A user preset that changes nothing.
settings::DavurodPreset noopPreset() {
    settings::DavurodPreset preset;
    preset.id = "noop";
    preset.name = "Nothing";
    // With a master of 0 the settings report no effect, which SetUp checks, since the
    // nothing-to-do test depends on it.
    preset.settings.master = 0;
    return preset;
}

// Renders wait in a lane that moves only when the test says so. Between submit and renderNext a
// test can therefore look at the queue or change files under a job that was already accepted. The
// bridge gets plain pointers to the looks, the gate and both lanes, so it must not outlive the
// fixture; the tests keep it as a local, which is destroyed first.
class BridgeRenderTest : public testing::Test {
protected:
    void SetUp() override {
        workspace->users = {noopPreset()};
        ASSERT_FALSE(workspace->users[0].settings.hasEffect());
        photo = tmp.path() / "photo.jpg";
        // A copy, because tests rename the photograph and change its permissions, which must not
        // touch the shared fixture.
        fs::copy_file(zr::test::fixturePath("loading/jpeg_srgb.jpg"), photo);
    }

    // Port 0 lets the system pick a free port, so tests do not collide with a running application.
    // A null engine is allowed and stands for a machine that cannot render.
    std::unique_ptr<BridgeServer> makeServer(std::shared_ptr<engine::DavurodEngine> engine) {
        BridgeRenderServices services;
        services.engine = [engine] { return engine; };
        services.looks = &looks;
        services.sessionOptions = [this] {
            session::SessionOptions options;
            options.detector = detector;
            return options;
        };
        services.gate = &gate;
        services.lane = &lane;
        services.headerLane = &headers;
        // The member is looked up at the moment of the call, so a test may set, change or clear it
        // after the server was built. The extra check is needed because calling an empty
        // std::function throws.
        services.hooks.beforeWrite = [this](const ResolvedPaths& paths) {
            if (beforeWrite) beforeWrite(paths);
        };
        auto server = std::make_unique<BridgeServer>(clock, std::move(services), 0);
        server->setWorkspace(workspace);
        server->start();
        return server;
    }

    // Goes straight to the router, without a socket, but still needs the headers of a real client:
    // the Host with the server's own port and the bridge header. A reply without an id gives an
    // empty string, and the failed expectation does not stop the test.
    std::string submit(BridgeServer& server, const fs::path& input, const fs::path& output,
                       const std::string& preset = {}) {
        HTTPRequest request;
        request.method = "POST";
        request.path = "/v1/jobs";
        request.headers = {{"host", "127.0.0.1:" + std::to_string(server.port())}, {"x-zorvika-bridge", "1"}};
        nlohmann::json body = {{"input", input.string()}, {"output", output.string()}};
        // An empty preset leaves the field out of the body, so the choice falls to the bridge.
        if (!preset.empty()) body["preset"] = preset;
        request.body = body.dump();
        const BridgeReply reply = server.route(request);
        EXPECT_EQ(reply.status, 200) << reply.object.dump();
        return reply.object.value("id", "");
    }

    // Runs the lane's next render and waits for its report.
    void renderNext(BridgeServer& server, const std::string& id) {
        // The lane takes renders in the order they were handed on, so id must be the job at its
        // front; with another id the wait would run out. The report arrives through the event
        // loop, so running the lane alone does not finish the job.
        lane.runNext();
        ASSERT_TRUE(zr::test::processEventsUntil([&] { return server.jobs().at(id).isFinished(); }));
    }

    zr::test::TempHome home;
    test::TmpFolder tmp;
    fs::path photo;
    zr::test::SteppedClock clock;
    zr::test::ManualLane lane;
    zr::test::ManualLane headers;
    NoLooks looks;
    work::BatchMemoryGate gate;
    std::shared_ptr<vision::FakeFaceDetector> detector = std::make_shared<vision::FakeFaceDetector>();
    std::shared_ptr<test::FakeWorkspace> workspace = std::make_shared<test::FakeWorkspace>();
    std::function<void(const ResolvedPaths&)> beforeWrite;
};

TEST_F(BridgeRenderTest, AJobGoesFromQueuedToDoneAndWritesATiffBesideItsInput) {
    auto server = makeServer(engine::test::makeFixtureEngine());
    const std::string id = submit(*server, photo, tmp / "photo.tif");
    // The job counts as processing from the moment it is handed to the lane, though its render has
    // not begun.
    EXPECT_EQ(server->jobs().at(id).status, "processing");
    EXPECT_EQ(workspace->begun, 1);
    ASSERT_EQ(lane.waitingCount(), 1u);
    renderNext(*server, id);
    const BridgeJob& job = server->jobs().at(id);
    EXPECT_EQ(job.status, "done") << job.message.value_or("");
    EXPECT_EQ(job.progress, 1);
    // Reading the file back shows that a complete image was written, not just that something
    // exists under that name.
    const engine::LoadedImage written = engine::LoadedImage::load(tmp / "photo.tif");
    EXPECT_EQ(written.pixelSize.width, 64);
    EXPECT_EQ(written.pixelSize.height, 48);
    // Batch work ends and the weight falls back once no job is left, so a later burst is measured
    // afresh.
    EXPECT_EQ(workspace->ended, 1);
    EXPECT_EQ(server->renderWeight(), session::BatchWeight::fallback());
}

// Two renders are handed on together only with shared memory and room for both; a burst keeps
// its heaviest photograph as the measure.
TEST_F(BridgeRenderTest, TheQueueHandsOnOneOrTwoByMemory) {
    const fs::path large = tmp.path() / "large.jpg";
    fs::copy_file(zr::test::fixturePath("portraits/astronaut_2048.jpg"), large);
    // One pass for each kind of memory. Every pass has its own server and its own burst, which is
    // why begin and end are both counted twice after the loop. The second pass writes over the
    // outputs of the first.
    for (bool unified : {true, false}) {
        engine::EngineOptions options = engine::test::pinnedEngineOptions();
        // Replaces what the device says of itself, so both cases run on any machine.
        options.device->hasUnifiedMemory = unified;
        auto engine = std::make_shared<engine::DavurodEngine>(
            engine::test::makeTestKernelSource({}, engine::test::builtInBodies()), options);
        auto server = makeServer(engine);
        // The heavy photograph stands between two light ones, so the measure has to rise with it
        // and cannot simply be that of the first or last job.
        std::vector<std::string> ids = {submit(*server, photo, tmp / "a.tif"), submit(*server, large, tmp / "b.tif"),
                                        submit(*server, photo, tmp / "c.tif")};
        // No header is read on the main thread: until the header lane has run, the burst is
        // measured as heavy and hands on one.
        EXPECT_EQ(headers.waitingCount(), 3u);
        EXPECT_EQ(server->renderWeight(), session::BatchWeight::fallback());
        EXPECT_EQ(server->jobs().at(ids[1]).status, "queued");
        headers.runAll();
        // The header lane's results reach the server through the event loop, so the weight is not
        // yet updated when runAll returns.
        ASSERT_TRUE(
            zr::test::processEventsUntil([&] { return server->renderWeight() == session::BatchWeight::of(large); }));
        // With shared memory the first two jobs are processing and the third is queued; without it
        // only the first is processing.
        const int processing = unified ? 2 : 1;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(server->jobs().at(ids[i]).status, i < processing ? "processing" : "queued") << unified << i;
        EXPECT_EQ(server->renderWeight(), session::BatchWeight::of(large)) << "the heavier job raised it";
        // Follows the order of submission, which is the lane's order too. Each finished job makes
        // room for the next queued one, so the lane has work at every step.
        for (const std::string& id : ids) renderNext(*server, id);
        for (const std::string& id : ids) EXPECT_EQ(server->jobs().at(id).status, "done") << id;
        EXPECT_EQ(server->renderWeight(), session::BatchWeight::fallback());
    }
    EXPECT_EQ(workspace->begun, 2);
    EXPECT_EQ(workspace->ended, 2);
}

TEST_F(BridgeRenderTest, AThrottledGateHandsOnOneAtATime) {
    auto server = makeServer(engine::test::makeFixtureEngine());
    // The test enters the gate itself and leaves it only at the end, so the gate is in use
    // throughout both renders. The two calls must stay paired.
    gate.enter();
    gate.throttle();
    const std::string first = submit(*server, photo, tmp / "a.tif");
    const std::string second = submit(*server, photo, tmp / "b.tif");
    EXPECT_EQ(server->jobs().at(second).status, "queued");
    renderNext(*server, first);
    renderNext(*server, second);
    gate.leave();
}

// Nothing to change and the output is the TIFF input itself: nothing is written. The same
// name in other letter case is another file here, and is written.
TEST_F(BridgeRenderTest, NothingIsWrittenWhenNothingChangesTheTiffInputItself) {
    auto server = makeServer(engine::test::makeFixtureEngine());
    const fs::path tiff = tmp / "photo.tif";
    // The first job only makes a TIFF, which the next one then uses as both its input and its
    // output.
    const std::string first = submit(*server, photo, tiff);
    renderNext(*server, first);
    ASSERT_EQ(server->jobs().at(first).status, "done");
    struct stat before {};
    ASSERT_EQ(::stat(tiff.c_str(), &before), 0);
    const std::string bytes = zr::test::readFileText(tiff);

    const std::string same = submit(*server, tiff, tiff, "noop");
    renderNext(*server, same);
    EXPECT_EQ(server->jobs().at(same).status, "done");
    struct stat after {};
    ASSERT_EQ(::stat(tiff.c_str(), &after), 0);
    // Replacing a file by renaming a new one over it would change the inode, and rewriting it in
    // place would keep the inode but could change the bytes. Only both checks together show that
    // the file was left alone.
    EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
    EXPECT_EQ(zr::test::readFileText(tiff), bytes);

    // The preset still changes nothing, but PHOTO.tif and photo.tif are different names, so the
    // rule must not apply and the file has to appear.
    const std::string otherCase = submit(*server, tiff, tmp / "PHOTO.tif", "noop");
    renderNext(*server, otherCase);
    EXPECT_EQ(server->jobs().at(otherCase).status, "done");
    EXPECT_TRUE(fs::is_regular_file(tmp / "PHOTO.tif"));

    const std::string fromJpeg = submit(*server, photo, tmp / "plain.tif", "noop");
    renderNext(*server, fromJpeg);
    EXPECT_EQ(server->jobs().at(fromJpeg).status, "done");
    EXPECT_TRUE(fs::is_regular_file(tmp / "plain.tif")) << "a JPEG input is written as TIFF";
}

// A link put in the output's place after the last check is not written through: the file it
// names stays as it was.
TEST_F(BridgeRenderTest, ALinkPlantedAtTheOutputLeavesItsTargetUntouched) {
    test::TmpFolder elsewhere;
    const fs::path precious = elsewhere.file("precious.tif", "keep me");
    auto server = makeServer(engine::test::makeFixtureEngine());
    // Covers an output that was absent when it was checked and one that was already there, since
    // the two may be written in different ways.
    for (bool existed : {false, true}) {
        const fs::path output = tmp / (existed ? "existing.tif" : "new.tif");
        if (existed) std::ofstream(output) << "";
        // Runs between the last check and the write. Removing a file that does not exist is no
        // error for fs::remove, so the same hook serves both cases.
        beforeWrite = [&](const ResolvedPaths& paths) {
            fs::remove(paths.output);
            fs::create_symlink(precious, paths.output);
        };
        const std::string id = submit(*server, photo, output);
        renderNext(*server, id);
        EXPECT_EQ(zr::test::readFileText(precious), "keep me") << existed;
        // The job must also say that it failed; a host told "done" would look for a result that
        // was never written.
        EXPECT_EQ(server->jobs().at(id).status, "failed") << existed;
    }
}

// An output is no more readable than its photograph; a replaced output keeps its own mode.
TEST_F(BridgeRenderTest, ANewOutputTakesNoWiderPermissionsThanItsInput) {
    auto server = makeServer(engine::test::makeFixtureEngine());
    using fs::perms;
    const perms privateBits = perms::owner_read | perms::owner_write;
    const perms sharedBits = privateBits | perms::group_read | perms::others_read;
    // The input is readable by its owner alone, so an output made with the usual default mode
    // would show the photograph to others.
    fs::permissions(photo, privateBits);
    const std::string fresh = submit(*server, photo, tmp / "fresh.tif");
    renderNext(*server, fresh);
    ASSERT_EQ(server->jobs().at(fresh).status, "done") << server->jobs().at(fresh).message.value_or("");
    EXPECT_EQ(fs::status(tmp / "fresh.tif").permissions() & perms::all, privateBits);

    // Now the old output is wider than its input: 0644 against 0600. The second render must keep
    // 0644, which shows that the mode comes from the file being replaced and not from the
    // photograph again.
    fs::permissions(tmp / "fresh.tif", sharedBits);
    const std::string again = submit(*server, photo, tmp / "fresh.tif");
    renderNext(*server, again);
    ASSERT_EQ(server->jobs().at(again).status, "done") << server->jobs().at(again).message.value_or("");
    EXPECT_EQ(fs::status(tmp / "fresh.tif").permissions() & perms::all, sharedBits);
}

// An output swapped for a named pipe after it was checked fails the job; the lane goes on.
TEST_F(BridgeRenderTest, ANamedPipeSwappedInAtTheOutputFailsTheJobWithoutWaiting) {
    auto server = makeServer(engine::test::makeFixtureEngine());
    // Opening a pipe for writing normally blocks until someone opens it for reading. Nobody does
    // here, so a plain open would hang the lane and every job behind it.
    beforeWrite = [](const ResolvedPaths& paths) {
        fs::remove(paths.output);
        ASSERT_EQ(::mkfifo(paths.output.c_str(), 0600), 0);
    };
    const std::string id = submit(*server, photo, tmp / "out.tif");
    renderNext(*server, id);
    EXPECT_EQ(server->jobs().at(id).status, "failed");
    // The pipe is still in place, so the failed job neither replaced nor removed it.
    EXPECT_TRUE(fs::is_fifo(tmp / "out.tif"));
    // Without the hook the next job is an ordinary one, and its success shows that the lane still
    // works.
    beforeWrite = nullptr;
    const std::string next = submit(*server, photo, tmp / "next.tif");
    renderNext(*server, next);
    EXPECT_EQ(server->jobs().at(next).status, "done") << server->jobs().at(next).message.value_or("");
}

// A refused output names the folder the host asked for, never the descriptor it was reached by.
TEST_F(BridgeRenderTest, ARefusedOutputNamesItsRealFolder) {
    auto server = makeServer(engine::test::makeFixtureEngine());
    const fs::path output = tmp / "locked.tif";
    std::ofstream(output) << "";
    // The probe is a lambda without captures, so it can reach the name only through static
    // storage. The value is assigned separately because a static initializer would run just once,
    // even if the test is repeated in one process.
    static std::string refused;
    refused = output.filename().string();
    // Root may write anywhere: the lookup says no for this one name.
    platform::setAccessProbe(
        [](const char* path, int mode) { return fs::path(path).filename() == refused ? -1 : ::access(path, mode); });
    const std::string id = submit(*server, photo, output);
    renderNext(*server, id);
    // The probe applies to the whole process, so it is taken away before the expectations and does
    // not reach later tests.
    platform::setAccessProbe(nullptr);
    const BridgeJob& job = server->jobs().at(id);
    EXPECT_EQ(job.status, "failed");
    const std::string message = job.message.value_or("");
    EXPECT_NE(message.find("«" + tmp.path().string() + "»"), std::string::npos) << message;
    // On Linux an open descriptor can be reached by a path below /proc, which would tell the user
    // nothing about where the file was to go.
    EXPECT_EQ(message.find("/proc/"), std::string::npos) << message;
}

TEST_F(BridgeRenderTest, FilesThatChangeUnderAJobFailIt) {
    auto server = makeServer(engine::test::makeFixtureEngine());
    // The job is accepted while the photograph is still an ordinary file in its folder. The swap
    // below comes after that, so only a second check at render time can notice it.
    const std::string moved = submit(*server, photo, tmp / "out.tif");
    test::TmpFolder outside(fs::current_path());
    fs::rename(photo, outside / "photo.jpg");
    // The path text stays the same, but it now leads out of the folder the job was accepted for.
    fs::create_symlink(outside / "photo.jpg", photo);
    renderNext(*server, moved);
    EXPECT_EQ(server->jobs().at(moved).status, "failed");
    EXPECT_EQ(server->jobs().at(moved).message, "path not allowed");
    EXPECT_FALSE(fs::exists(tmp / "out.tif"));
}

// A render that runs out of memory throttles the gate: from then on one render at a time,
// however much memory the budget would allow.
TEST_F(BridgeRenderTest, AMemoryFailureThrottlesTheGate) {
    // This preset asks for the look that makes NoLooks throw, which is how the render comes to run
    // out of memory.
    settings::DavurodPreset heavy;
    heavy.id = "heavy";
    heavy.name = "Heavy";
    heavy.settings.look.id = "test.heavy";
    heavy.settings.look.amount = 1;
    workspace->users.push_back(heavy);
    auto server = makeServer(engine::test::makeFixtureEngine());
    const std::string id = submit(*server, photo, tmp / "out.tif", "heavy");
    renderNext(*server, id);
    EXPECT_EQ(server->jobs().at(id).status, "failed");
    EXPECT_TRUE(server->jobs().at(id).message);
    // The gate is still throttled after the failed job has ended, so the failure affects the jobs
    // that follow.
    EXPECT_TRUE(gate.isThrottled());
    // Two light jobs, which an unthrottled gate hands on together.
    const std::string first = submit(*server, photo, tmp / "a.tif");
    const std::string second = submit(*server, photo, tmp / "b.tif");
    EXPECT_EQ(server->jobs().at(first).status, "processing");
    EXPECT_EQ(server->jobs().at(second).status, "queued");
    renderNext(*server, first);
    renderNext(*server, second);
}

TEST_F(BridgeRenderTest, WithoutAnEngineAJobFailsAtOnce) {
    auto server = makeServer(nullptr);
    // The submission itself is answered with 200 and an id; the failure shows only in the job's
    // state. The job never enters the lane, so renderNext must not be called here.
    const std::string id = submit(*server, photo, tmp / "out.tif");
    EXPECT_EQ(server->jobs().at(id).status, "failed");
    EXPECT_FALSE(server->jobs().at(id).message);
    EXPECT_EQ(lane.waitingCount(), 0u);
}

// Whether the text has a Cyrillic letter (its UTF-8 lead bytes are D0 and D1).
bool hasCyrillic(const std::string& text) {
    // Both values lie above the range of UTF-8 continuation bytes, 80 to BF, so a match is always
    // the start of a character. The guillemets used in messages begin with C2 and do not count.
    return text.find('\xD0') != std::string::npos || text.find('\xD1') != std::string::npos;
}

TEST_F(BridgeRenderTest, FailuresAndBuiltInPresetNamesComeInTheInterfaceLanguage) {
    workspace->builtIns = settings::DavurodPreset::makeBuiltIns();
    ASSERT_FALSE(workspace->builtIns.empty());
    const fs::path broken = tmp / "broken.jpg";
    // The name passes as a photograph, so the job is accepted and fails only when the render tries
    // to decode it.
    std::ofstream(broken) << "not a photograph at all";
    // One server serves both languages, so the texts must be chosen when a job fails or the
    // presets are read, not when the server is built.
    auto server = makeServer(engine::test::makeFixtureEngine());
    HTTPRequest presets;
    presets.method = "GET";
    presets.path = "/v1/presets";
    presets.headers = {{"host", "127.0.0.1:" + std::to_string(server->port())}, {"x-zorvika-bridge", "1"}};

    for (const ui::design::InterfaceLanguage language :
         {ui::design::InterfaceLanguage::english, ui::design::InterfaceLanguage::russian}) {
        const bool english = language == ui::design::InterfaceLanguage::english;
        SCOPED_TRACE(english ? "English" : "Russian");
        // Russian needs no catalogue of ours (only Qt's, which may be missing).
        const bool installed = ui::design::installTranslations(language);
        if (english) {
            // Without the English catalogue the texts would stay Russian and the checks below
            // would fail for the wrong reason.
            ASSERT_TRUE(installed);
        }
        const std::string id = submit(*server, broken, tmp / (english ? "en.tif" : "ru.tif"));
        renderNext(*server, id);
        const BridgeJob& job = server->jobs().at(id);
        EXPECT_EQ(job.status, "failed");
        const std::string message = job.message.value_or("");
        EXPECT_NE(message.find("broken.jpg"), std::string::npos) << message;
        // Works in both directions: an English message must have no Cyrillic letter, and a Russian
        // one must have at least one.
        EXPECT_EQ(hasCyrillic(message), !english) << message;

        const BridgeReply reply = server->route(presets);
        ASSERT_EQ(reply.status, 200);
        for (const auto& preset : reply.object["presets"]) {
            // The name of a user preset is the user's own text and is not translated: "Nothing"
            // stays as it is under Russian and would fail the check.
            if (!preset["builtIn"].get<bool>()) continue;
            const std::string name = preset["name"].get<std::string>();
            EXPECT_EQ(hasCyrillic(name), !english) << preset["id"] << ": " << name;
        }
    }
}

}  // namespace
}  // namespace zr::host::bridge
