// The edit-session centre on the stepped clock with a fake workspace and fake requesters: its
// session files are real, in a temporary home.
#include "host/EditSessionCenter.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/Uuid.h"
#include "session/StandardizedPath.h"
#include "support/FakeDesktop.h"
#include "support/FileText.h"
#include "support/SteppedClock.h"
#include "support/TempHome.h"

namespace zr::host {
namespace {

namespace fs = std::filesystem;

// One recorded opening. The defaulted comparison lets a test match a whole list of openings at
// once, including that no preset was passed.
struct OpenCall {
    std::string file;
    std::optional<std::string> presetID;
    bool automatic = false;
    friend bool operator==(const OpenCall&, const OpenCall&) = default;
};

// Records what the centre asks of the editor. It also keeps the failure handler the centre
// registers, so a test can report an unopenable photograph just as the editor would.
class FakeSessionWorkspace final : public EditSessionWorkspace {
public:
    int editorShown = 0;
    std::vector<std::string> selected;
    std::vector<OpenCall> opened;
    std::vector<std::string> notices;
    std::vector<settings::DavurodPreset> presets;

    void showEditor() override { ++editorShown; }
    void selectListedPhoto(const std::string& file) override { selected.push_back(file); }
    void openWithPreset(const fs::path& file, const std::optional<settings::DavurodPreset>& preset,
                        bool automatic) override {
        // Reduces the preset to its id, which is enough to tell which one was chosen; an empty
        // optional records that none was found.
        opened.push_back({file.string(), preset ? std::optional<std::string>(preset->id) : std::nullopt, automatic});
    }
    std::vector<settings::DavurodPreset> userPresets() const override { return presets; }
    void postNotice(const std::string& text) override { notices.push_back(text); }
    void watchOpenFailures(OpenFailureHandler failed) override { openFailed = std::move(failed); }
    OpenFailureHandler openFailed;
};

// The two sets are the test's levers: changing them between accept and a sweep plays a host that
// quits or a waiting process that dies. Activations are listed in the order they come.
class FakeRequesters final : public RequesterApplications {
public:
    std::set<std::string> running;
    std::set<std::int32_t> gone;
    std::vector<std::string> activated;

    bool isRunning(const std::string& bundleID) const override { return running.contains(bundleID); }
    void activate(const std::string& bundleID) override { activated.push_back(bundleID); }
    bool processGone(std::int32_t pid) const override { return gone.contains(pid); }
};

constexpr double sessionEpoch = 1797000000;

class EditSessionCenterTest : public testing::Test {
protected:
    test::TempHome home;
    test::TempDir photos;
    test::SteppedClock clock;
    test::FakeWindow window;
    FakeRequesters requesters;
    std::shared_ptr<FakeSessionWorkspace> workspace = std::make_shared<FakeSessionWorkspace>();
    // Wall time is derived from the stepped clock, so one advance moves both the sweeps and the
    // time that deadlines are compared with. The two cannot drift apart in a test.
    EditSessionCenter center{clock, [this] { return sessionEpoch + clock.now().count() / 1000.0; }, window, requesters};

    void SetUp() override { center.setWorkspace(workspace); }

    // The file has to exist, because accepting a session whose input is missing fails it. Its
    // contents do not matter, since the fake workspace does not decode them.
    fs::path photo(const std::string& name) {
        const fs::path file = photos.path() / name;
        test::writeFileText(file, "jpeg");
        return file;
    }

    // Writes a session request for the photograph, as a requester does; returns its id.
    std::string request(const fs::path& input, std::optional<std::string> preset = std::nullopt,
                        std::optional<std::string> host = std::string("Photoshop"),
                        std::optional<EditSessionWaiter> waiter = std::nullopt) {
        // Leaves the session on disk without telling the centre, so a test still has to pass the
        // returned id to accept. For a.jpg the output becomes out-a.jpg in the same folder.
        EditSessionRequest r;
        r.id = platform::makeUUIDText();
        // A fresh id on each call makes two requests for one photograph two separate sessions,
        // which the superseding test relies on.
        r.input = input.string();
        r.output = (input.parent_path() / ("out-" + input.filename().string())).string();
        r.host = std::move(host);
        r.returnBundleID = "com.adobe.Photoshop";
        r.preset = std::move(preset);
        r.createdAt = sessionEpoch;
        EditSessionFiles::writeRequest(r);
        // The waiter is stored separately from the request and brings a process id and a deadline.
        // Without it the session has no process to watch and falls back on the default lifetime
        // counted from its creation.
        if (waiter) EditSessionFiles::writeWaiter(r.id, *waiter);
        return r.id;
    }

    std::optional<SessionResult> result(const std::string& id) { return EditSessionFiles::readResult(id); }
    // Converts to whole milliseconds, dropping a smaller remainder: 14.9 becomes 14900 ms, and a
    // further 0.1 adds 100 ms to reach 15 s.
    void advance(double seconds) { clock.advance(std::chrono::milliseconds(static_cast<long long>(seconds * 1000))); }
};

TEST_F(EditSessionCenterTest, AcceptingOpensThePhotographAndTracksIt) {
    const fs::path file = photo("a.jpg");
    const std::string id = request(file, std::string("auto"), "Photoshop", EditSessionWaiter{4242, sessionEpoch + 600});
    center.accept(id);
    // Active sessions are keyed by the standardized path of the photograph, while tracking is
    // keyed by session id. A path must therefore be standardized before looking it up in the first
    // map.
    const std::string key = session::standardizedPath(file);
    ASSERT_EQ(center.active().size(), 1u);
    EXPECT_EQ(center.active().at(key).id, id);
    // The deadline and process id come from the waiter. The last field is false because the host
    // was not among the running applications when the session was accepted.
    EXPECT_EQ(center.tracking().at(id), (EditSessionCenter::Tracking{sessionEpoch + 600, 4242, false}));
    EXPECT_TRUE(center.monitorRunning());
    EXPECT_EQ(workspace->editorShown, 1);
    // The preset name "auto" is not looked up as a preset: it arrives as the automatic flag with
    // no preset id.
    EXPECT_EQ(workspace->opened, (std::vector<OpenCall>{{key, std::nullopt, true}}));
    EXPECT_EQ(window.shown, 1);
    EXPECT_EQ(center.outputURL(file), file.parent_path() / "out-a.jpg");
    // A differently spelled path still finds the session: x/../a.jpg reduces to a.jpg, although no
    // folder x was made.
    EXPECT_EQ(center.hostName(photos.path() / "x" / ".." / "a.jpg"), "Photoshop");
    EXPECT_FALSE(result(id));
}

TEST_F(EditSessionCenterTest, PresetsAreLookedUpAmongBuiltInsThenUserPresets) {
    const auto builtIns = settings::DavurodPreset::makeBuiltIns();
    ASSERT_FALSE(builtIns.empty());
    settings::DavurodPreset mine;
    mine.id = "mine";
    mine.name = "Моё";
    workspace->presets = {mine};
    // The preset a request asks for, the id the workspace should receive, and whether the
    // automatic flag is set. An unknown name opens the photograph without a preset rather than
    // failing the session.
    struct Case {
        std::optional<std::string> asked;
        std::optional<std::string> found;
        bool automatic;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {std::string("auto"), std::nullopt, true},
        {std::string("no such preset"), std::nullopt, false},
        {builtIns.front().id, builtIns.front().id, false},
        {std::string("mine"), std::string("mine"), false},
    };
    for (const Case& c : cases) {
        workspace->opened.clear();
        // A separate photograph for each case keeps the sessions independent; reusing one would
        // make each accept supersede the session before it.
        const fs::path file = photo("p-" + c.asked.value_or("none") + ".jpg");
        center.accept(request(file, c.asked));
        ASSERT_EQ(workspace->opened.size(), 1u) << c.asked.value_or("none");
        EXPECT_EQ(workspace->opened[0].presetID, c.found) << c.asked.value_or("none");
        EXPECT_EQ(workspace->opened[0].automatic, c.automatic) << c.asked.value_or("none");
    }
}

TEST_F(EditSessionCenterTest, RequestsThatCannotBeOpenedWriteAtMostAFailure) {
    // Unreadable or malicious ids touch no file; a session that has a result is never reopened.
    const fs::path file = photo("a.jpg");
    const std::string finished = request(file);
    // The result is written before accept, so this session is already finished when its id
    // arrives. The check further down that it still reads "cancelled" shows that accept did not
    // overwrite it.
    EditSessionFiles::writeResult(finished, "cancelled", std::nullopt);
    for (const std::string& id : {std::string(".."), std::string("a/b"), std::string("../Sessions"),
                                  std::string("NO-SUCH-SESSION"), finished}) {
        center.accept(id);
    }
    EXPECT_TRUE(center.active().empty());
    EXPECT_TRUE(workspace->opened.empty());
    EXPECT_EQ(window.shown, 0);
    EXPECT_EQ(result(finished)->status, "cancelled");

    // Here the request itself is readable and just its input is absent, so there is a session to
    // answer. It gets a failed result with the reason, and neither the window nor the monitor
    // starts.
    const std::string missing = request(photos.path() / "gone.jpg");
    center.accept(missing);
    EXPECT_EQ(result(missing), (SessionResult{"failed", std::string("input missing")}));
    EXPECT_TRUE(center.active().empty());
    EXPECT_EQ(window.shown, 0);
    EXPECT_FALSE(center.monitorRunning());
}

TEST_F(EditSessionCenterTest, ANewerSessionForThePhotographSupersedesTheOlder) {
    const fs::path file = photo("a.jpg");
    const std::string first = request(file);
    // The extra dot segment spells the same photograph differently. Both requests reduce to one
    // key, and without that the second would become a second active session instead of replacing
    // the first.
    const std::string second = request(photos.path() / "." / "a.jpg");
    center.accept(first);
    center.accept(second);
    EXPECT_EQ(result(first), (SessionResult{"cancelled", std::string("superseded")}));
    EXPECT_FALSE(result(second));
    ASSERT_EQ(center.active().size(), 1u);
    EXPECT_EQ(center.session(file)->id, second);
    // Tracking has to be dropped together with the active entry, because the two maps use
    // different keys and replacing the photograph's entry does not touch the old id.
    EXPECT_FALSE(center.tracking().contains(first));
    EXPECT_EQ(workspace->opened.size(), 2u);
}

TEST_F(EditSessionCenterTest, TheSameSessionTwiceOnlyBringsThePhotographForward) {
    const fs::path file = photo("a.jpg");
    const std::string id = request(file);
    center.accept(id);
    // The id matches the session already held, so the photograph is selected instead of opened
    // again, and edits in progress are not disturbed by a second opening. The window still comes
    // forward, hence two showings.
    center.accept(id);
    EXPECT_EQ(workspace->opened.size(), 1u);
    EXPECT_EQ(workspace->selected, std::vector<std::string>{session::standardizedPath(file)});
    EXPECT_EQ(window.shown, 2);
    EXPECT_FALSE(result(id));
}

TEST_F(EditSessionCenterTest, AVanishedWaiterAbandonsTheSessionAtTheNextSweep) {
    const fs::path a = photo("a.jpg"), b = photo("b.jpg");
    // Both deadlines lie an hour ahead, so within the 15 s of this test a vanished process is the
    // one thing that can end these sessions.
    const std::string withHost = request(a, std::nullopt, "Lightroom", EditSessionWaiter{100, sessionEpoch + 3600});
    const std::string withoutHost = request(b, std::nullopt, std::nullopt, EditSessionWaiter{200, sessionEpoch + 3600});
    center.accept(withHost);
    center.accept(withoutHost);
    requesters.gone = {100, 200};
    advance(14.9);
    EXPECT_EQ(center.active().size(), 2u);  // the first sweep comes after 15 s
    advance(0.1);
    EXPECT_TRUE(center.active().empty());
    EXPECT_EQ(result(withHost), (SessionResult{"cancelled", std::string("abandoned")}));
    EXPECT_EQ(result(withoutHost), (SessionResult{"cancelled", std::string("abandoned")}));
    // A multiset compares the notices regardless of order, since the test makes no promise about
    // which session a sweep ends first. The session without a host name gets a general wording in
    // its notice.
    std::multiset<std::string> notices(workspace->notices.begin(), workspace->notices.end());
    EXPECT_EQ(notices,
              (std::multiset<std::string>{"Lightroom больше не ждёт это фото", "плагин больше не ждёт это фото"}));
    // The monitor stops once the last session is gone, so no sweeps run while there is nothing to
    // watch.
    EXPECT_FALSE(center.monitorRunning());
}

TEST_F(EditSessionCenterTest, TheDeadlineEndsASessionAsTimedOut) {
    const fs::path file = photo("a.jpg");
    // No waiter: the session lasts 12 hours from its creation.
    const std::string id = request(file);
    center.accept(id);
    // Stops one second before the deadline, at 43199 s of the 43200 that make up 12 hours. The
    // sweeps so far must leave the session alone.
    advance(EditSessionCenter::defaultLifetime - 1);
    EXPECT_EQ(center.active().size(), 1u);
    EXPECT_FALSE(result(id));
    // One sweep interval is enough to pass the deadline and meet a sweep: time moves from 43199 s
    // to 43214 s, and the sweep due at 43200 s falls in between.
    advance(15);
    EXPECT_TRUE(center.active().empty());
    // The centre records its own timeout as a cancelled session with "timeout" as the message,
    // unlike a requester, which may write "timeout" as the status itself.
    EXPECT_EQ(result(id), (SessionResult{"cancelled", std::string("timeout")}));
    EXPECT_EQ(workspace->notices, std::vector<std::string>{"Photoshop больше не ждёт это фото"});
}

TEST_F(EditSessionCenterTest, AResultTheRequesterWroteEndsTheSessionWithoutAnother) {
    const fs::path file = photo("a.jpg");
    const std::string id = request(file, std::nullopt, "Photoshop", EditSessionWaiter{100, sessionEpoch + 3600});
    center.accept(id);
    // The requester answers for itself while the centre still holds the session. Its process is
    // not gone and its deadline is far off, so the result file alone ends the session at the next
    // sweep.
    EditSessionFiles::writeResult(id, "timeout", std::string("timeout"));
    advance(15);
    EXPECT_TRUE(center.active().empty());
    // The status is still the requester's "timeout", which shows that the centre did not write its
    // own cancelled result over it.
    EXPECT_EQ(result(id), (SessionResult{"timeout", std::string("timeout")}));
    EXPECT_EQ(workspace->notices.size(), 1u);
}

TEST_F(EditSessionCenterTest, AHostThatQuitsEndsItsSessionAndOneNeverSeenDoesNot) {
    requesters.running = {"com.adobe.Photoshop"};
    const std::string seen = request(photo("a.jpg"));
    center.accept(seen);
    EXPECT_TRUE(center.tracking().at(seen).hostSeen);
    // The host quits between the two requests. The first session remembers having seen it, while
    // the second starts with the host already absent and so has no departure to notice.
    requesters.running.clear();
    const std::string unseen = request(photo("b.jpg"));
    center.accept(unseen);
    advance(15);
    EXPECT_EQ(result(seen), (SessionResult{"cancelled", std::string("abandoned")}));
    // A host that was never seen running proves nothing by being absent, so this session stays
    // open until something else ends it.
    EXPECT_FALSE(result(unseen));
    EXPECT_EQ(center.active().size(), 1u);
}

TEST_F(EditSessionCenterTest, SavingToTheOutputEndsTheSessionAsSaved) {
    requesters.running = {"com.adobe.Photoshop"};
    const fs::path file = photo("a.jpg");
    const std::string id = request(file);
    center.accept(id);
    // A copy saved somewhere else is not what the requester waits for, so the session stays open
    // and the host is not brought forward.
    center.photoSaved(file, photos.path() / "elsewhere.jpg");
    EXPECT_FALSE(result(id));
    EXPECT_TRUE(requesters.activated.empty());
    // The same output, spelled with dot segments.
    center.photoSaved(file, photos.path() / "." / "sub" / ".." / "out-a.jpg");
    EXPECT_EQ(result(id), (SessionResult{"saved", std::nullopt}));
    EXPECT_TRUE(center.active().empty());
    // The requester is activated once, for the save that ended the session. The earlier save to
    // another place must not have added an entry.
    EXPECT_EQ(requesters.activated, std::vector<std::string>{"com.adobe.Photoshop"});
}

TEST_F(EditSessionCenterTest, TheWorkspaceLearnsWhichPhotographsAreHeldAndWhereTheyGo) {
    const fs::path file = photo("a.jpg");
    // Goes through the interface the workspace uses rather than the centre's own methods. Its
    // queries take the standardized path as text, and a photograph without a session has no output
    // at all.
    workspace::HostEditSessionsPort& port = center;
    EXPECT_FALSE(port.isActive(session::standardizedPath(file)));
    EXPECT_EQ(port.outputFor(session::standardizedPath(file)), std::nullopt);
    const std::string id = request(file);
    center.accept(id);
    EXPECT_TRUE(port.isActive(session::standardizedPath(file)));
    EXPECT_EQ(port.outputFor(session::standardizedPath(file)), photos.path() / "out-a.jpg");
    port.photoSaved(file, photos.path() / "out-a.jpg");
    EXPECT_EQ(result(id), (SessionResult{"saved", std::nullopt}));
    EXPECT_FALSE(port.isActive(session::standardizedPath(file)));
}

TEST_F(EditSessionCenterTest, RemovingThePhotographCancelsItsSession) {
    const fs::path file = photo("a.jpg");
    const std::string id = request(file);
    center.accept(id);
    // Takes the standardized key, where photoRemoved takes a path. Both lead to the same cancelled
    // result without a message, and a second call finds no session to end.
    center.endSessionFor(session::standardizedPath(file));
    EXPECT_EQ(result(id), (SessionResult{"cancelled", std::nullopt}));
    EXPECT_TRUE(center.active().empty());
    center.photoRemoved(file);  // nothing left to end
    EXPECT_EQ(result(id), (SessionResult{"cancelled", std::nullopt}));
}

// A photograph the editor cannot open ends its session at once, with the reason, instead of
// leaving the requester waiting until its deadline.
TEST_F(EditSessionCenterTest, APhotographThatCannotBeOpenedFailsItsSessionAtOnce) {
    const fs::path file = photo("empty.jpg");
    const std::string id = request(file);
    center.accept(id);
    ASSERT_TRUE(workspace->openFailed);
    // The reported path belongs to no session, so the failure must pass without touching the one
    // that is open.
    workspace->openFailed(photos.path() / "other.jpg", "not in a session");
    EXPECT_EQ(center.active().size(), 1u);
    EXPECT_FALSE(result(id));

    // The path is matched after its dot segment is removed, and the reason given here goes
    // unchanged into the result, where the requester can read it.
    workspace->openFailed(photos.path() / "." / "empty.jpg", "The file is empty.");
    EXPECT_TRUE(center.active().empty());
    EXPECT_TRUE(center.tracking().empty());
    EXPECT_EQ(result(id), (SessionResult{"failed", std::string("The file is empty.")}));
    // The photograph stays in the editor with its card; a later sweep writes nothing more.
    advance(EditSessionCenter::defaultLifetime + 60);
    EXPECT_EQ(result(id), (SessionResult{"failed", std::string("The file is empty.")}));
}

TEST_F(EditSessionCenterTest, CancelAllEndsEverySessionAndALaterAcceptStartsANewMonitor) {
    const std::string a = request(photo("a.jpg"));
    const std::string b = request(photo("b.jpg"));
    center.accept(a);
    center.accept(b);
    // Ends the sessions without a message and without activating a host, in contrast to a
    // successful save. Tracking is emptied too, and the monitor stops.
    center.cancelAll();
    EXPECT_EQ(result(a), (SessionResult{"cancelled", std::nullopt}));
    EXPECT_EQ(result(b), (SessionResult{"cancelled", std::nullopt}));
    EXPECT_TRUE(center.active().empty());
    EXPECT_TRUE(center.tracking().empty());
    EXPECT_FALSE(center.monitorRunning());
    EXPECT_TRUE(requesters.activated.empty());

    const std::string c =
        request(photo("c.jpg"), std::nullopt, "Photoshop", EditSessionWaiter{300, sessionEpoch + 3600});
    center.accept(c);
    EXPECT_TRUE(center.monitorRunning());
    // Makes the waiter vanish so that the restarted monitor has something to find. This shows that
    // it really sweeps and does not merely report that it is running.
    requesters.gone = {300};
    advance(15);
    EXPECT_EQ(result(c), (SessionResult{"cancelled", std::string("abandoned")}));
}

TEST_F(EditSessionCenterTest, WithoutWorkspaceTheSessionIsTrackedButNothingOpens) {
    // Takes away the workspace attached in SetUp. The centre must cope with having none: it still
    // records the session and shows the window, but has nowhere to send the photograph.
    center.setWorkspace({});
    const std::string id = request(photo("a.jpg"), std::string("auto"));
    center.accept(id);
    EXPECT_EQ(center.active().size(), 1u);
    EXPECT_EQ(window.shown, 1);
    EXPECT_TRUE(workspace->opened.empty());
}

TEST_F(EditSessionCenterTest, ASessionKeptInMemoryEndsWithoutFiles) {
    // A file a host application opened: no folder on disk, so no result is written.
    EditSessionRequest opened;
    // This request is filled in by hand and not written to disk, so the centre knows the session
    // from memory alone.
    opened.id = platform::makeUUIDText();
    // Input and output are the same file, so saving over the original counts as saving to the
    // output and ends the session.
    opened.input = opened.output = photo("a.jpg").string();
    opened.host = "Capture One";
    opened.returnBundleID = "com.captureone.captureone16";
    opened.createdAt = sessionEpoch;
    center.addSession(opened);
    // Adding the same request again must leave one active session, just as accepting one id twice
    // does.
    center.addSession(opened);
    EXPECT_EQ(center.active().size(), 1u);
    center.photoSaved(opened.input, opened.output);
    EXPECT_TRUE(center.active().empty());
    // Not even the parent folder may appear: ending a session that has no folder must not create
    // one just to hold a result.
    EXPECT_FALSE(fs::exists(EditSessionFiles::sessionsDirectory()));
}

}  // namespace
}  // namespace zr::host
