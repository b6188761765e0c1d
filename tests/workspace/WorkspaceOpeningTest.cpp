// Opening the selected photograph through a fake backend on a manual lane: the orderings of
// overtaken opens, the cache, edits during an open, corrections builds, and open failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "FakeSessionBackend.h"
#include "support/WorkspaceModelFixture.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/ImageIOError.h"
#include "engine/PerformanceMonitor.h"
#include "platform/PlatformError.h"
#include "session/FileIdentity.h"
#include "support/EventLoop.h"
#include "support/FixtureEngine.h"
#include "workspace/RecentCorrections.h"

namespace zr::workspace {
namespace {

using test::FakeSessionBackend;

class WorkspaceOpening : public test::WorkspaceModelFixture {
protected:
    test::MarkingLane marking{interactive};
    zr::test::ManualLane details;
    test::MarkingLane markingDetails{details};
    std::shared_ptr<FakeSessionBackend> backend = std::make_shared<FakeSessionBackend>();
    int openingStarts = 0;  // times isOpening became true

    // What a fixture of its own adds to the services.
    virtual void configure(WorkspaceServices&) {}

    void SetUp() override {
        auto s = services();
        s.interactiveLane = &marking;
        s.detailLane = &markingDetails;
        // A machine small enough that a starting batch takes the photograph on screen.
        s.physicalMemory = [] { return std::uint64_t(8) << 30; };
        configure(s);
        make(std::move(s));
        model->useSessionBackend(backend);
        addAndSettle({photoFile("a.png"), photoFile("b.png"), photoFile("c.png")});
        QObject::connect(model.get(), &WorkspaceModel::isOpeningChanged, [this] {
            if (model->isOpening()) ++openingStarts;
        });
    }

    // The model goes before the fixture's own members that its helpers may still use.
    void TearDown() override { model.reset(); }

    void pump() { zr::test::processPendingEvents(); }
    // Runs the next lane item and delivers its outcome.
    void step() {
        interactive.runNext();
        pump();
    }
    void settle() {
        pump();
        while (interactive.waitingCount() > 0) step();
    }
    QUuid photo(std::size_t index) const { return model->photos().at(index).id; }
    std::string openName() const {
        if (!model->session() || !model->session()->session) return {};
        return FakeSessionBackend::fake(model->session()->session).url.filename().string();
    }
    // An edit that changes the corrections key whatever the settings were.
    void flipKey() {
        settings::DavurodSettings next = model->editor().settings();
        next.heal.keepMoles = !next.heal.keepMoles;
        model->editor().setSettings(next);
    }
    // A key-changing edit of the editor's settings.
    void editKey(int variant) {
        settings::DavurodSettings next = model->editor().settings();
        next.heal.keepMoles = variant % 2 == 0;
        next.heal.keepFreckles = variant % 3 == 0;
        next.heal.bodyToo = variant % 5 == 0;
        model->editor().setSettings(next);
    }
};

TEST_F(WorkspaceOpening, APhotoWithoutSettingsOpensWithOneLoadOneAutomaticRunAndOneBuild) {
    model->selectPhoto(photo(0));
    EXPECT_TRUE(model->isOpening());
    settle();
    EXPECT_EQ(openName(), "a.png");
    EXPECT_FALSE(model->isOpening());
    EXPECT_EQ(backend->loads, std::vector<std::string>{"a.png"});
    EXPECT_EQ(backend->previewCalls, 1);
    EXPECT_EQ(backend->autoCalls, 1);
    ASSERT_EQ(backend->builds.size(), 1u);
    EXPECT_EQ(backend->mainThreadCalls, 0);
    // The open's own build is adopted: no second build for the same settings.
    EXPECT_TRUE(model->corrections());
    EXPECT_EQ(model->correctionsKey(), model->editor().settings().makeCorrectionsKey());
    EXPECT_EQ(model->photos()[0].presetID, "auto");
    EXPECT_EQ(model->photos()[0].faceCount, 2);
    EXPECT_EQ(model->analysisSummary(), "600×400 · лиц: 2");
    EXPECT_FALSE(model->buildRunning());
}

// The tuned settings carry the sticky taste and a pending adoption; the photograph's own
// automatic result gives the rest.
TEST_F(WorkspaceOpening, TunedSettingsCarryTheStickyTasteAndAPendingAdoption) {
    settings::DavurodSettings taste = model->editor().settings();
    taste.master = 1.3;
    model->editorDidEdit(model->editor().settings(), taste);
    settings::SettingsAdoption adoption;
    adoption.powder = true;
    adoption.source.powder.enabled = true;
    model->setPendingAdoption(photo(1), adoption);

    model->selectPhoto(photo(1));
    settle();
    const auto& shown = model->editor().settings();
    EXPECT_EQ(shown.master, 1.3);
    EXPECT_TRUE(shown.powder.enabled);
    EXPECT_FALSE(shown.heal.keepMoles);  // from the automatic result
    EXPECT_FALSE(model->pendingAdoption(photo(1)));
    ASSERT_EQ(backend->builds.size(), 1u);
    EXPECT_EQ(backend->builds[0], shown);
}

// Each case drives two selections of a and b through one ordering of lane runs and deliveries.
TEST_F(WorkspaceOpening, OvertakenOpensShowNothingAndKeepWhatTheyMadeAfterTheirPreviews) {
    struct Case {
        const char* name;
        std::function<void()> beforeSecondSelection;
        std::vector<std::string> loads;
        bool aCached;
    };
    const std::vector<Case> cases = {
        {"before its task started", [] {}, {"b.png"}, false},
        {"before its load ran", [this] { pump(); }, {"b.png"}, false},
        {"while its file loaded",
         [this] {
             pump();
             interactive.runNext();
         },
         {"a.png", "b.png"},
         false},
        {"after its previews",
         [this] {
             pump();
             step();
             interactive.runNext();
         },
         {"a.png", "b.png"},
         true},
        {"during its automatic settings",
         [this] {
             pump();
             step();
             step();
             interactive.runNext();
         },
         {"a.png", "b.png"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cache->removeAll();
        model->clearSelection();
        settle();
        backend->loads.clear();
        backend->putAsides.clear();
        backend->loadFailures.clear();
        // An open overtaken before its previews drops its error.
        if (!c.aCached)
            backend->loadFailures["a.png"] = std::make_exception_ptr(engine::ImageIOError::unreadable("a.png"));

        model->selectPhoto(photo(0));
        c.beforeSecondSelection();
        model->selectPhoto(photo(1));
        settle();
        EXPECT_EQ(backend->loads, c.loads);
        EXPECT_EQ(openName(), "b.png");
        EXPECT_FALSE(model->openFailure());
        EXPECT_FALSE(model->isOpening());
        EXPECT_EQ(cache->contains(photoKey(photo(0))), c.aCached);
        // What goes into the cache keeps nothing for an edit; b, on screen, keeps it.
        EXPECT_EQ(backend->putAsides, c.aCached ? std::vector<std::string>{"a.png"} : std::vector<std::string>{});
        EXPECT_EQ(backend->mainThreadCalls, 0);
    }
}

// A photograph left for another goes into the cache with its corrections and lets go of what its
// builder keeps for the next edit; the one on screen keeps it through edits, undo and reopening.
TEST_F(WorkspaceOpening, ASessionLeftForTheCacheIsPutAsideAndTheOneOnScreenNever) {
    model->selectPhoto(photo(0));
    settle();
    flipKey();
    settle();
    model->editor().undo();
    settle();
    EXPECT_TRUE(backend->putAsides.empty());

    model->selectPhoto(photo(1));
    settle();
    EXPECT_EQ(backend->putAsides, std::vector<std::string>{"a.png"});
    ASSERT_TRUE(cache->contains(photoKey(photo(0))));

    // Back to a, adopted from the cache and edited: b went aside, a stays as it is.
    model->selectPhoto(photo(0));
    settle();
    EXPECT_EQ(openName(), "a.png");
    flipKey();
    settle();
    EXPECT_EQ(backend->putAsides, (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_TRUE(model->corrections());
    EXPECT_EQ(backend->mainThreadCalls, 0);
}

TEST_F(WorkspaceOpening, ACachedSessionIsReopenedWithoutLoadingAndItsTunedSettingsAreAdoptedAtOnce) {
    model->selectPhoto(photo(0));
    settle();
    const auto openedA = model->session()->session;
    model->selectPhoto(photo(1));
    settle();
    ASSERT_TRUE(cache->contains(photoKey(photo(0))));
    const int loads = static_cast<int>(backend->loads.size());
    const int builds = static_cast<int>(backend->builds.size());
    openingStarts = 0;

    // a now has settings of its own (the tuned ones): its cached session is adopted at once.
    model->selectPhoto(photo(0));
    EXPECT_EQ(model->session()->session, openedA);
    EXPECT_EQ(openingStarts, 0);
    EXPECT_EQ(interactive.waitingCount(), 0u);
    EXPECT_TRUE(model->corrections());
    settle();
    EXPECT_EQ(static_cast<int>(backend->loads.size()), loads);
    EXPECT_EQ(static_cast<int>(backend->builds.size()), builds);
}

TEST_F(WorkspaceOpening, ACachedSessionWithoutTunedSettingsIsTunedWithoutLoading) {
    const auto& target = model->photos()[2];
    auto identity = session::FileIdentity::of(target.url);
    ASSERT_TRUE(identity);
    // Made as an overtaken open leaves it: session and previews, nothing tuned.
    test::insideLaneItem = true;
    auto made = backend->load(target.url);
    test::insideLaneItem = false;
    backend->loads.clear();
    cache->store(std::make_shared<session::SessionSnapshot>(photoKey(target.id), *identity, made,
                                                            std::vector<session::SessionPreview>{{}}, 10));

    model->selectPhoto(target.id);
    EXPECT_TRUE(model->isOpening());
    settle();
    EXPECT_EQ(model->session()->session, made);
    EXPECT_TRUE(backend->loads.empty());
    EXPECT_EQ(backend->autoCalls, 1);
    EXPECT_EQ(backend->builds.size(), 1u);
    EXPECT_EQ(model->photos()[2].presetID, "auto");
}

TEST_F(WorkspaceOpening, AnEditWhileOpeningKeepsTheUsersSettings) {
    model->selectPhoto(photo(0));
    pump();
    step();  // load
    editKey(1);
    const settings::DavurodSettings users = model->editor().settings();
    settle();
    EXPECT_EQ(openName(), "a.png");
    EXPECT_EQ(backend->autoCalls, 0);
    EXPECT_EQ(model->editor().settings(), users);
    EXPECT_EQ(model->photos()[0].settings, users);
    ASSERT_EQ(backend->builds.size(), 1u);
    EXPECT_EQ(backend->builds[0], users);
}

TEST_F(WorkspaceOpening, AnEditDuringTheAutomaticRunIsNotOverwritten) {
    model->selectPhoto(photo(0));
    pump();
    step();                 // load
    step();                 // previews
    interactive.runNext();  // automatic settings, not yet delivered
    editKey(2);
    const settings::DavurodSettings users = model->editor().settings();
    settle();
    EXPECT_EQ(model->editor().settings(), users);
    EXPECT_FALSE(model->correctionsKey() && *model->correctionsKey() != users.makeCorrectionsKey());
    EXPECT_EQ(backend->builds.back(), users);
}

TEST_F(WorkspaceOpening, TenKeyChangingEditsDuringABuildGiveOneMoreBuildWithTheLastSettings) {
    model->selectPhoto(photo(0));
    settle();
    const std::size_t before = backend->builds.size();
    editKey(1);
    pump();
    EXPECT_TRUE(model->buildRunning());
    for (int i = 2; i <= 11; ++i) editKey(i);
    EXPECT_TRUE(model->buildPending());
    settle();
    ASSERT_EQ(backend->builds.size(), before + 2);
    EXPECT_EQ(backend->builds.back(), model->editor().settings());
    EXPECT_EQ(model->correctionsKey(), model->editor().settings().makeCorrectionsKey());
    EXPECT_FALSE(model->buildPending());
    EXPECT_FALSE(model->buildRunning());
}

// A build of a photograph left meanwhile ends at its next stage instead of holding the lane the
// next photograph's open waits on; it reports nothing.
TEST_F(WorkspaceOpening, ABuildUnderWayStopsWhenAnotherPhotographIsSelected) {
    model->selectPhoto(photo(0));
    settle();
    const auto noticeBefore = model->notice();
    bool switched = false;
    backend->duringBuild = [&] {
        if (switched) return;
        switched = true;
        model->selectPhoto(photo(1));
    };
    flipKey();
    settle();
    ASSERT_TRUE(switched);
    EXPECT_EQ(backend->stoppedBuilds, 1);
    EXPECT_EQ(openName(), "b.png");
    EXPECT_TRUE(model->corrections());
    EXPECT_FALSE(model->currentOpenFailure());
    EXPECT_EQ(model->notice(), noticeBefore);
}

// The picture reads of the spot list only whether it is empty: a further dab names the picture on
// screen until its own corrections arrive, so the canvas does not draw it again beside the build.
TEST_F(WorkspaceOpening, ADabKeepsThePictureOnScreenUntilItsCorrectionsArrive) {
    model->selectPhoto(photo(0));
    settle();
    settings::DavurodSettings dabbed = model->editor().settings();
    dabbed.heal.enabled = true;
    dabbed.heal.spots.push_back({0.4, 0.6, 0.003, false, std::nullopt});
    model->editor().setSettings(dabbed);
    settle();
    const settings::DavurodSettings built = model->editor().settings();
    const auto shown = model->pictureKey();
    ASSERT_TRUE(shown);

    struct Case {
        const char* what;
        std::function<void(settings::DavurodSettings&)> edit;
        bool samePicture;
    };
    const std::vector<Case> cases{
        {"another spot", [](auto& s) { s.heal.spots.push_back({0.2, 0.3, 0.004, false, std::nullopt}); }, true},
        {"a protecting spot", [](auto& s) { s.heal.spots.push_back({0.2, 0.3, 0.004, true, std::nullopt}); }, true},
        {"the spot moved", [](auto& s) { s.heal.spots.front().x = 0.5; }, true},
        {"every spot gone", [](auto& s) { s.heal.spots.clear(); }, false},
        {"healing off", [](auto& s) { s.heal.enabled = false; }, false},
        {"another heal amount", [](auto& s) { s.heal.amount = s.heal.amount > 0.5 ? 0.3 : 0.7; }, false},
    };
    for (const Case& c : cases) {
        settings::DavurodSettings next = built;
        c.edit(next);
        ASSERT_NE(next, built) << c.what;
        model->editor().setSettings(next);
        EXPECT_EQ(model->pictureKey() == shown, c.samePicture) << c.what;
        settle();
        // Its own corrections: a picture of their own.
        EXPECT_NE(model->pictureKey(), shown) << c.what;
        model->editor().setSettings(built);
        settle();
        EXPECT_EQ(model->pictureKey(), shown) << c.what;
    }
}

TEST_F(WorkspaceOpening, UndoAndRedoBackToBuiltStatesShowTheirCorrectionsAtOnceWithoutABuild) {
    model->selectPhoto(photo(0));
    settle();
    // Three states, each its own undo step and build: the build count is each one's maxDonor.
    const auto stepTo = [&](int variant) {
        settings::DavurodSettings next = model->editor().settings();
        next.heal.keepMoles = variant % 2 == 0;
        next.heal.keepFreckles = variant % 3 == 0;
        model->editor().apply(next, std::nullopt);
    };
    std::vector<double> donors{model->corrections()->maxDonor};
    std::vector<std::optional<std::uint64_t>> pictures{model->pictureKey()};
    for (const int variant : {1, 2}) {
        stepTo(variant);
        settle();
        donors.push_back(model->corrections()->maxDonor);
        pictures.push_back(model->pictureKey());
    }
    ASSERT_EQ(donors, (std::vector<double>{1, 2, 3}));
    ASSERT_NE(pictures[1], pictures[2]);
    const std::size_t builds = backend->builds.size();

    struct Step {
        const char* what;
        bool undo;
        std::size_t state;
    };
    for (const Step& step : {Step{"undo", true, 1}, Step{"undo", true, 0}, Step{"redo", false, 1},
                             Step{"redo", false, 2}}) {
        const int redraws = canvas.redraws;
        step.undo ? model->editor().undo() : model->editor().redo();
        // Shown before the lane runs anything: the state's own corrections, and its picture.
        EXPECT_EQ(model->corrections()->maxDonor, donors[step.state]) << step.what << " to " << step.state;
        EXPECT_EQ(model->correctionsKey(), model->editor().settings().makeCorrectionsKey()) << step.what;
        EXPECT_EQ(model->pictureKey(), pictures[step.state]) << step.what << " to " << step.state;
        EXPECT_FALSE(model->buildPending()) << step.what;
        EXPECT_EQ(canvas.redraws, redraws + 1) << step.what;
        settle();
        EXPECT_EQ(backend->builds.size(), builds) << step.what;
    }
}

// A heal edit makes every layer anew, so the state its result would push out of the undo cache
// goes when its build starts rather than when it ends; another edit's result may share layers
// and leaves the cache alone until it arrives. Either way the state shown before the edit is
// one undo away at once.
TEST_F(WorkspaceOpening, AHealEditLetsTheOldestKeptStateGoBeforeItsBuildAnotherEditAfterIt) {
    struct Case {
        const char* what;
        std::size_t photo;
        void (*edit)(settings::DavurodSettings&, int);
        std::size_t keptWhileBuilding;
    };
    const std::size_t full = RecentCorrections::defaultStates;
    const Case cases[] = {
        {"a heal edit", 0, [](settings::DavurodSettings& s, int i) { s.heal.sensitivity = 0.3 + 0.01 * i; }, full - 1},
        {"a skin tone edit", 1, [](settings::DavurodSettings& s, int i) { s.skinTone.redness = 0.1 + 0.01 * i; },
         full},
    };
    for (const Case& c : cases) {
        model->selectPhoto(photo(c.photo));
        settle();
        const auto edit = [&](int i) {
            settings::DavurodSettings next = model->editor().settings();
            c.edit(next, i);
            model->editor().apply(next, std::nullopt);
        };
        for (int i = 0; i < int(full); ++i) {
            edit(i);
            settle();
        }
        ASSERT_EQ(model->recentCorrections().size(), full) << c.what;
        edit(int(full));
        pump();
        ASSERT_TRUE(model->buildRunning()) << c.what;
        EXPECT_EQ(model->recentCorrections().size(), c.keptWhileBuilding) << c.what;
        settle();
        EXPECT_EQ(model->recentCorrections().size(), full) << c.what;
        const std::size_t builds = backend->builds.size();
        model->editor().undo();
        EXPECT_FALSE(model->buildPending()) << c.what;
        settle();
        EXPECT_EQ(backend->builds.size(), builds) << c.what;
    }
}

TEST_F(WorkspaceOpening, MemoryPressureAndABatchLetGoOfTheStatesKeptForUndoButNotOfTheOneShown) {
    struct Relief {
        const char* what;
        std::function<void()> relieve;
        std::function<void()> after;
    };
    const std::vector<Relief> reliefs{
        {"memory pressure", [this] { model->relieveMemory(); }, [] {}},
        {"a batch taking the memory", [this] { model->beginBatchWork(); }, [this] { model->endBatchWork(); }},
    };
    for (const auto& [what, relieve, after] : reliefs) {
        model->selectPhoto(photo(0));
        settle();
        settings::DavurodSettings next = model->editor().settings();
        next.heal.keepMoles = !next.heal.keepMoles;
        model->editor().apply(next, std::nullopt);
        settle();
        ASSERT_GE(model->recentCorrections().size(), 1u) << what;
        relieve();
        EXPECT_EQ(model->recentCorrections().size(), 0u) << what;
        if (model->corrections()) {
            EXPECT_EQ(model->correctionsKey(), model->editor().settings().makeCorrectionsKey()) << what;
        }
        after();
        settle();
    }
}

TEST_F(WorkspaceOpening, AnUndoDuringABuildShowsTheKeptStateAndTheLateBuildIsKeptForARedo) {
    model->selectPhoto(photo(0));
    settle();
    settings::DavurodSettings next = model->editor().settings();
    next.heal.keepMoles = !next.heal.keepMoles;
    model->editor().apply(next, std::nullopt);
    pump();
    ASSERT_TRUE(model->buildRunning());
    model->editor().undo();
    EXPECT_EQ(model->corrections()->maxDonor, 1);
    settle();
    // The late build of the undone state does not replace the state shown.
    EXPECT_EQ(model->corrections()->maxDonor, 1);
    EXPECT_EQ(model->correctionsKey(), model->editor().settings().makeCorrectionsKey());
    EXPECT_EQ(backend->builds.size(), 2u);
    // It was kept: the redo shows it without building again.
    model->editor().redo();
    EXPECT_EQ(model->corrections()->maxDonor, 2);
    settle();
    EXPECT_EQ(backend->builds.size(), 2u);
    // Another photograph's states are not this one's.
    model->selectPhoto(photo(1));
    settle();
    model->selectPhoto(photo(0));
    settle();
    const std::size_t builds = backend->builds.size();
    model->editor().undo();
    settle();
    EXPECT_EQ(backend->builds.size(), builds + 1);
}

TEST_F(WorkspaceOpening, StrengthAndLookEditsBuildNothingAndRedrawOnce) {
    model->selectPhoto(photo(0));
    settle();
    const std::size_t before = backend->builds.size();
    const std::vector<std::function<void(settings::DavurodSettings&)>> edits = {
        [](auto& s) { s.heal.amount = 0.31; },
        [](auto& s) { s.master = 0.42; },
        [](auto& s) { s.mix.skin = 0.2; },
        [](auto& s) { s.look.amount = 0.5; },
    };
    for (const auto& edit : edits) {
        const int redraws = canvas.redraws;
        settings::DavurodSettings next = model->editor().settings();
        edit(next);
        model->editor().setSettings(next);
        EXPECT_EQ(canvas.redraws, redraws + 1);
    }
    settle();
    EXPECT_EQ(backend->builds.size(), before);
}

TEST_F(WorkspaceOpening, AStaleBuildIsDroppedAndItsBusyStateStillEnds) {
    model->selectPhoto(photo(0));
    settle();
    editKey(1);
    backend->buildFailure = std::make_exception_ptr(engine::EngineError::renderFailed());
    interactive.runNext();  // the failing build of a, not yet delivered
    const auto noticeBefore = model->notice();
    model->selectPhoto(photo(1));
    clock.advance(EditorState::busyDelay * 2);
    pump();
    EXPECT_EQ(model->notice(), noticeBefore);
    backend->buildFailure = nullptr;
    settle();
    EXPECT_EQ(openName(), "b.png");
    EXPECT_FALSE(model->buildRunning());
    clock.advance(EditorState::busyDelay * 2);
    EXPECT_FALSE(model->editor().isBusy());
    EXPECT_EQ(model->corrections()->maxDonor, static_cast<double>(backend->builds.size()));
}

TEST_F(WorkspaceOpening, RetouchFailuresGiveOneWarningPerPhotoAndCancellationsNone) {
    backend->autoFailure = std::make_exception_ptr(engine::EngineError::renderFailed());
    model->selectPhoto(photo(0));
    settle();
    // The photograph still opens, without automatic settings.
    EXPECT_EQ(openName(), "a.png");
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text, "Ретушь не применилась: " + engine::EngineError::renderFailed().userMessage());
    EXPECT_EQ(model->notice()->tone, Notice::Tone::warning);
    const auto first = model->notice()->id;

    backend->buildFailure = backend->autoFailure;
    editKey(1);
    settle();
    EXPECT_EQ(model->notice()->id, first);

    model->reportDavurodFailure(std::make_exception_ptr(platform::CancellationError{}), photo(1));
    model->reportDavurodFailure(std::make_exception_ptr(engine::EngineError::renderFailed()), std::nullopt);
    EXPECT_EQ(model->notice()->id, first);
}

TEST_F(WorkspaceOpening, AFailedOpenShowsACardWithTheLoadingErrorsTextsAndRetryLoadsAgain) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool removeFile;
        bool holdGate;
    };
    const auto missing = engine::ImageIOError::missing("a.png");
    const auto engineError = engine::EngineError::textureAllocation();
    const std::vector<Case> cases = {
        {"missing file", std::make_exception_ptr(missing), true, false},
        {"engine error during a batch", std::make_exception_ptr(engineError), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto url = model->photos()[0].url;
        if (c.removeFile) std::filesystem::remove(url);
        if (c.holdGate) gate.enter();
        backend->loadFailures["a.png"] = c.error;
        model->selectPhoto(photo(0), true);
        settle();
        const auto failure = model->currentOpenFailure();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->photo, photo(0));
        EXPECT_EQ(failure->title, "Не удалось открыть «a.png»");
        if (c.removeFile) {
            EXPECT_EQ(failure->reason, *missing.failureReason());
            EXPECT_EQ(failure->advice, *missing.recoverySuggestion());
        } else {
            EXPECT_EQ(failure->reason, engineError.userMessage());
            EXPECT_EQ(failure->advice,
                      "Попробуйте открыть фото ещё раз. Если не поможет — перезапустите Zorvika Davurod AI");
        }
        EXPECT_EQ(failure->fileExists, !c.removeFile);
        EXPECT_EQ(failure->duringBatch, c.holdGate);
        EXPECT_FALSE(model->isOpening());
        if (c.holdGate) gate.leave();

        // The retry loads the file again.
        backend->loadFailures.clear();
        if (c.removeFile) photoFile("a.png");
        const std::size_t loads = backend->loads.size();
        model->retryOpen();
        EXPECT_FALSE(model->currentOpenFailure());
        settle();
        EXPECT_EQ(backend->loads.size(), loads + 1);
        EXPECT_EQ(openName(), "a.png");
        EXPECT_FALSE(model->openFailure());
    }
}

TEST_F(WorkspaceOpening, WithoutAnEngineAnOpenOnlySaysWhy) {
    model->useSessionBackend(nullptr);
    EXPECT_FALSE(engine::DavurodEngine::makeShared(nullptr));
    model->selectPhoto(photo(0));
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text, engine::EngineError::kernelLibraryMissing().userMessage());
    EXPECT_EQ(model->notice()->tone, Notice::Tone::warning);
    EXPECT_FALSE(model->isOpening());
    EXPECT_EQ(interactive.waitingCount(), 0u);
    pump();
    EXPECT_EQ(interactive.waitingCount(), 0u);
    // The engine is made again for the other tests of this process.
    EXPECT_TRUE(engine::DavurodEngine::makeShared());
}

TEST_F(WorkspaceOpening, OpenSelectedPhotoReloadsOnlyWhenAskedOrWhenNothingIsOpen) {
    model->selectPhoto(photo(0));
    settle();
    model->openSelectedPhoto(false);
    EXPECT_EQ(interactive.waitingCount(), 0u);
    model->openSelectedPhoto(true);
    settle();
    EXPECT_EQ(backend->loads, (std::vector<std::string>{"a.png", "a.png"}));
}

TEST_F(WorkspaceOpening, DetailLevelsAreBuiltOncePerOpenedPhotoAndLateOnesDropped) {
    const auto runDetails = [this] {
        details.runAll();
        pump();
    };
    model->selectPhoto(photo(0));
    settle();
    // Repeated requests while the build runs start nothing new.
    model->requestDetailLevel();
    model->requestDetailLevel();
    EXPECT_EQ(details.waitingCount(), 1u);
    runDetails();
    EXPECT_TRUE(model->detailLevel());
    model->requestDetailLevel();
    EXPECT_EQ(details.waitingCount(), 0u);

    // A build that ends after another photograph opened is dropped; the new one builds its own.
    model->selectPhoto(photo(1));
    settle();
    EXPECT_FALSE(model->detailLevel());
    model->requestDetailLevel();
    details.runNext();  // b's build, not yet delivered
    model->selectPhoto(photo(2));
    settle();
    pump();
    EXPECT_FALSE(model->detailLevel());

    // A failed build is not tried again until the photograph is opened again.
    backend->detailFailure = std::make_exception_ptr(engine::EngineError::textureAllocation());
    model->requestDetailLevel();
    runDetails();
    model->requestDetailLevel();
    EXPECT_EQ(details.waitingCount(), 0u);
    EXPECT_FALSE(model->detailLevel());
    backend->detailFailure = nullptr;
    model->selectPhoto(photo(2), true);
    settle();
    model->requestDetailLevel();
    runDetails();
    EXPECT_TRUE(model->detailLevel());
    EXPECT_EQ(backend->detailLevels, (std::vector<std::string>{"a.png", "b.png", "c.png", "c.png"}));
    EXPECT_EQ(backend->mainThreadCalls, 0);
}

TEST_F(WorkspaceOpening, ThePreviewTakesTheSmallestFittingLevelAndAsksForDetailBeyondThem) {
    EXPECT_FALSE(model->renderPreview(false, 1));
    backend->previewScales = {0.25, 0.45};
    model->selectPhoto(photo(0));
    settle();
    struct Case {
        double scale;
        double level;
        bool detailAsked;
    };
    for (const Case c : {Case{0.27, 0.25, false}, Case{0.3, 0.45, false}, Case{0.495, 0.45, false},
                         Case{0.5, 0.45, true}, Case{1.0, 0.45, true}}) {
        SCOPED_TRACE(c.scale);
        backend->previewRequests.clear();
        model->renderPreview(false, c.scale);
        ASSERT_EQ(backend->previewRequests.size(), 1u);
        EXPECT_EQ(backend->previewRequests[0].level.scale, c.level);
        EXPECT_EQ(details.waitingCount(), c.detailAsked ? 1u : 0u);
    }
    // Once built, the detail level serves every scale beyond the previews.
    details.runAll();
    pump();
    backend->previewRequests.clear();
    model->setMaskPowder(true);
    model->renderPreview(false, 2);
    model->renderPreview(true, 2);
    ASSERT_EQ(backend->previewRequests.size(), 2u);
    const auto& shown = backend->previewRequests[0];
    EXPECT_EQ(shown.level.scale, 1);
    EXPECT_EQ(shown.corrections, &*model->corrections());
    EXPECT_EQ(shown.highlight, session::OverlayKind::powder);
    EXPECT_EQ(shown.settings, model->editor().settings());
    const auto& bare = backend->previewRequests[1];
    EXPECT_TRUE(bare.before);
    EXPECT_EQ(bare.corrections, nullptr);
    EXPECT_FALSE(bare.highlight);
    EXPECT_EQ(backend->detailLevels.size(), 1u);
}

TEST_F(WorkspaceOpening, TheAutoPresetRecomputesSettingsKeepingTheUsersMarksAndStrengths) {
    model->selectPhoto(photo(0));
    settle();
    settings::DavurodSettings mine = model->editor().settings();
    mine.master = 1.3;
    mine.heal.keepMoles = true;
    mine.heal.spots.push_back({0.5, 0.5, 0.01, false, std::nullopt});
    model->editor().setSettings(mine);
    settle();
    const int autoCallsBefore = backend->autoCalls;

    model->applyPreset("auto");
    EXPECT_TRUE(model->isAutoRunning());
    model->applyPreset("auto");  // a second request while one runs does nothing
    settle();
    EXPECT_EQ(backend->autoCalls, autoCallsBefore + 1);
    EXPECT_EQ(backend->mainThreadCalls, 0);
    EXPECT_FALSE(model->isAutoRunning());
    const settings::DavurodSettings& now = model->editor().settings();
    EXPECT_FALSE(now.heal.keepMoles);  // from the automatic result
    EXPECT_EQ(now.master, 1.3);        // the user's
    ASSERT_EQ(now.heal.spots.size(), 1u);
    EXPECT_EQ(model->editor().presetID(), "auto");
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text, "Настройки подобраны под это фото");

    // A result that arrives after another photograph was opened is dropped.
    model->applyPreset("auto");
    model->selectPhoto(photo(1));
    settle();
    EXPECT_EQ(openName(), "b.png");
    EXPECT_FALSE(model->isAutoRunning());
    EXPECT_TRUE(model->editor().settings().heal.spots.empty());
}

// Closing the photograph, or the whole workspace, skips the lane work still queued for it: no
// automatic settings, build or detail level runs against a session that is gone.
TEST_F(WorkspaceOpening, ClosingThePhotoSkipsTheLaneWorkQueuedForIt) {
    struct Case {
        const char* name;
        std::function<void()> close;
    };
    const std::vector<Case> cases = {
        {"another photo selected", [this] { model->selectPhoto(photo(1)); }},
        {"the selection cleared", [this] { model->clearSelection(); }},
        {"a batch taking the memory", [this] { model->beginBatchWork(); }},
        {"the workspace closed", [this] { model.reset(); }},  // last: nothing is left after it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->selectPhoto(photo(0), true);
        settle();
        ASSERT_EQ(openName(), "a.png");
        model->applyPreset("auto");
        flipKey();
        model->requestDetailLevel();
        ASSERT_EQ(interactive.waitingCount(), 2u);
        ASSERT_EQ(details.waitingCount(), 1u);
        const std::size_t before = backend->heavyCalls.size();

        c.close();
        pump();
        interactive.runAll();
        details.runAll();
        pump();
        if (model) settle();
        for (std::size_t i = before; i < backend->heavyCalls.size(); ++i)
            EXPECT_EQ(backend->heavyCalls[i].find("a.png"), std::string::npos) << backend->heavyCalls[i];
        EXPECT_EQ(backend->mainThreadCalls, 0);
        if (!model) break;
        EXPECT_FALSE(model->isAutoRunning());
        EXPECT_FALSE(model->buildRunning());
        clock.advance(EditorState::busyDelay * 2);
        EXPECT_FALSE(model->editor().isBusy());
        if (gate.isHeld()) model->endBatchWork();
        settle();
    }
}

// Clearing the selection, or a batch taking the memory, stops an open under way: its file is
// never loaded and nothing of it is shown.
TEST_F(WorkspaceOpening, AnOpenStoppedBeforeItsLoadNeverTouchesTheFile) {
    struct Case {
        const char* name;
        std::function<void()> stop;
    };
    const std::vector<Case> cases = {
        {"the selection cleared", [this] { model->clearSelection(); }},
        {"a batch taking the memory", [this] { model->beginBatchWork(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend->loads.clear();
        model->selectPhoto(photo(0), true);
        pump();
        ASSERT_EQ(interactive.waitingCount(), 1u);  // the load, not yet run
        c.stop();
        settle();
        EXPECT_TRUE(backend->loads.empty());
        EXPECT_FALSE(model->session());
        EXPECT_FALSE(model->isOpening());
        EXPECT_FALSE(model->openFailure());
        if (gate.isHeld()) model->endBatchWork();
        settle();
    }
}

// A fixture engine that runs degraded, and a performance monitor on a clock of the test's.
class WorkspaceOpeningMeasured : public WorkspaceOpening {
protected:
    std::shared_ptr<engine::DavurodEngine> engine = engine::test::makeFixtureEngine();
    double monitorNow = 0;
    std::vector<std::string> lines;
    engine::PerformanceMonitor monitor{true, [this] { return monitorNow; },
                                       [this](const std::string& line) { lines.push_back(line); }};

    void configure(WorkspaceServices& s) override {
        s.engine = engine;
        s.performance = &monitor;
    }
};

TEST_F(WorkspaceOpeningMeasured, FinishedBuildsAreTimedAndADegradedEngineIsAnnouncedOnce) {
    engine->withRouteState([](engine::DavurodEngine::RouteState& state) {
        state.degradation.disabled = {engine::DegradableFeature::powder};
    });
    const auto message = engine->degradation().userMessage();
    ASSERT_TRUE(message);

    // The open installs its own corrections: that is when the person hears of it.
    model->selectPhoto(photo(0));
    settle();
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text, *message);
    EXPECT_EQ(model->notice()->tone, Notice::Tone::warning);
    const auto announced = model->notice()->id;

    // A build's time runs from its request to its delivery, the wait for the lane included.
    flipKey();
    clock.advance(std::chrono::milliseconds(250));
    settle();
    EXPECT_EQ(model->notice()->id, announced);
    monitorNow = 1.5;
    monitor.tick();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("builds=1 build_max=250ms"), std::string::npos) << lines[0];
}

// A prefetcher over stand-in sessions; one stage of b is held until the test lets it go.
class WorkspaceOpeningBehindPrefetch : public WorkspaceOpening {
protected:
    std::shared_ptr<engine::DavurodEngine> engine = engine::test::makeFixtureEngine();
    std::mutex lock;
    std::condition_variable changed;
    std::string heldStage;
    bool prefetchFails = false;
    bool held = false;
    bool released = false;
    std::vector<std::string> stages;          // "<stage> <file>", in the order they began
    FakeSessionBackend::Session prefetchedB;  // the session the prefetcher opened for b

    static settings::DavurodSettings prefetchedAutomatic() {
        settings::DavurodSettings s;
        s.heal.keepMoles = true;
        s.heal.bodyToo = !s.heal.bodyToo;
        return s;
    }

    void stage(const std::string& name, const std::filesystem::path& url) {
        std::unique_lock guard(lock);
        stages.push_back(name + " " + url.filename().string());
        if (name != heldStage || url.filename() != "b.png") return;
        held = true;
        changed.notify_all();
        changed.wait(guard, [this] { return released; });
    }
    void release() {
        {
            std::lock_guard guard(lock);
            released = true;
        }
        changed.notify_all();
    }
    bool isHeld() {
        std::lock_guard guard(lock);
        return held;
    }
    std::vector<std::string> stagesBegun() {
        std::lock_guard guard(lock);
        return stages;
    }

    session::PrefetchWork work() {
        session::PrefetchWork w;
        w.open = [this](const std::filesystem::path& url, const std::shared_ptr<engine::DavurodEngine>&) {
            stage("open", url);
            if (prefetchFails) throw std::runtime_error("the prefetch failed");
            auto made = FakeSessionBackend::standIn(url);
            std::lock_guard guard(lock);
            if (url.filename() == "b.png") prefetchedB = made;
            return session::PrefetchWork::Opened{made, {{}}, 1};
        };
        w.autoSettings = [this](const std::shared_ptr<session::DavurodSession>& session) {
            stage("auto", FakeSessionBackend::fake(session).url);
            return prefetchedAutomatic();
        };
        w.buildCorrections = [this](const std::shared_ptr<session::DavurodSession>& session,
                                    const settings::DavurodSettings&) {
            stage("build", FakeSessionBackend::fake(session).url);
            corrections::WorkCorrections built;
            built.maxDonor = 77;
            return built;
        };
        return w;
    }

    void configure(WorkspaceServices& s) override {
        s.engine = engine;
        s.makePrefetcher = [this](session::SessionCache& sessions, std::shared_ptr<engine::DavurodEngine> shared) {
            return session::SessionPrefetcher::create(sessions, std::move(shared), false, nullptr, work(),
                                                      {0.0, 0.0, 60, 0.002}, &gate);
        };
    }
    void TearDown() override {
        release();
        model.reset();
    }
};

// The prefetcher is making b when b is selected: the open waits for that stage instead of
// loading b a second time, then takes what the prefetcher made; when the prefetch failed, b is
// loaded as usual.
TEST_F(WorkspaceOpeningBehindPrefetch, AnOpenWaitsForThePrefetchersWorkOnTheSamePhotoAndTakesIt) {
    struct Case {
        const char* name;
        const char* heldStage;
        bool prefetchFails;
        std::vector<std::string> loads;
        int autoCalls;            // by the open itself
        bool prefetchedSettings;  // the prefetcher's automatic settings are shown
    };
    const std::vector<Case> cases = {
        {"while it opens b", "open", false, {}, 1, false},
        {"while it tunes b", "auto", false, {}, 0, true},
        {"when its open of b fails", "open", true, {"b.png"}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        release();
        model.reset();
        cache->removeAll();
        backend = std::make_shared<FakeSessionBackend>();
        {
            std::lock_guard guard(lock);
            heldStage = c.heldStage;
            prefetchFails = c.prefetchFails;
            held = released = false;
            stages.clear();
            prefetchedB = nullptr;
        }
        SetUp();

        model->selectPhoto(photo(0));
        settle();
        // Opening a planned its neighbours: the prefetcher is now held in its work on b.
        ASSERT_TRUE(zr::test::processEventsUntil([&] {
            const auto building = model->prefetcher()->inFlight();
            return isHeld() && building && building->first == photoKey(photo(1));
        }));
        const auto calls = backend->heavyCalls.size();
        model->selectPhoto(photo(1));
        pump();
        EXPECT_TRUE(model->isOpening());
        EXPECT_FALSE(model->session());
        EXPECT_EQ(interactive.waitingCount(), 1u);  // the wait, nothing of b's own yet
        EXPECT_EQ(backend->heavyCalls.size(), calls);

        release();
        settle();
        backend->loads.erase(backend->loads.begin());  // a's
        EXPECT_EQ(backend->loads, c.loads);
        EXPECT_EQ(openName(), "b.png");
        if (!c.prefetchFails) {
            std::lock_guard guard(lock);
            EXPECT_EQ(model->session()->session, prefetchedB);
        }
        EXPECT_EQ(backend->autoCalls, 1 + c.autoCalls);
        ASSERT_TRUE(model->corrections());
        EXPECT_EQ(model->correctionsKey(), model->editor().settings().makeCorrectionsKey());
        settings::DavurodSettings tuned = c.prefetchedSettings ? prefetchedAutomatic() : backend->automatic;
        tuned.master = model->tasteSource().master;
        tuned.mix = model->tasteSource().mix;
        EXPECT_EQ(model->editor().settings(), tuned);
        const auto begun = stagesBegun();
        EXPECT_EQ(std::count(begun.begin(), begun.end(), "open b.png"), 1);
        EXPECT_EQ(backend->mainThreadCalls, 0);
    }
}

}  // namespace
}  // namespace zr::workspace
