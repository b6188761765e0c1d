// Selection, removal, the edit hook and the preset base.
#include <gtest/gtest.h>

#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "support/WorkspaceModelFixture.h"
#include "session/FileIdentity.h"

namespace zr::workspace {
namespace {

// Drives a workspace model through its public calls and checks what follows from them: which
// photograph is selected, which opens are asked for, and what is stored or forgotten for each
// photograph. Tests start from four listed photographs, a.png to d.png at positions 0 to 3, with
// nothing selected. The fakes of the base fixture record the effects (opens, builds, canvas
// redraws, log), so a test acts on the model and then reads those records. Probes run when
// settleProbes is called, which lets a test look at the state between a request and its check. The
// edit hook tests derive from this class and begin with a selected photograph and a session.
class WorkspaceSelection : public test::WorkspaceModelFixture {
protected:
    void SetUp() override {
        make();
        addAndSettle({photoFile("a.png"), photoFile("b.png"), photoFile("c.png"), photoFile("d.png")});
        // Cleared last, so the counts in the tests begin at zero whatever the set-up has asked
        // for.
        opens.clear();
    }
    // Events raised before this call are not recorded. The subscriber holds its own shared pointer
    // to the list, so the list outlives the fixture's member if the model still sends an event
    // during teardown.
    void recordSelectionEvents() {
        auto events = std::make_shared<std::vector<std::optional<QUuid>>>();
        recorded = events;
        model->events().selectionChanged.subscribe([events](const std::optional<QUuid>& id) { events->push_back(id); });
    }
    std::shared_ptr<std::vector<std::optional<QUuid>>> recorded;
};

TEST_F(WorkspaceSelection, SelectionChangedOnlyOnARealChange) {
    recordSelectionEvents();
    const auto photos = ids();
    model->selectPhoto(photos[1]);
    model->selectPhoto(photos[1]);
    EXPECT_EQ(opens.size(), 1u);
    // The second argument asks for the open again although the photograph is already selected.
    // That gives a new, higher generation and no cached snapshot, but no second selection event.
    model->selectPhoto(photos[1], true);
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[1].snapshot, nullptr);
    EXPECT_GT(opens[1].generation, opens[0].generation);
    // A fresh id is not in the list. The call is ignored: still one event and two opens.
    model->selectPhoto(QUuid::createUuid());
    EXPECT_EQ(*recorded, (std::vector<std::optional<QUuid>>{photos[1]}));
    EXPECT_EQ(opens.size(), 2u);
}

TEST_F(WorkspaceSelection, TheOpenSeamRunsOnlyWhileItsGenerationStands) {
    const auto photos = ids();
    // Someone who follows the selection moves it on at once: the first opening is never asked for.
    bool moved = false;
    // The subscriber selects again from inside the notification. The flag is set before the nested
    // call because that call raises the same event once more.
    model->events().selectionChanged.subscribe([&](const std::optional<QUuid>&) {
        if (moved) return;
        moved = true;
        model->selectPhoto(photos[2]);
    });
    model->selectPhoto(photos[0]);
    // Both calls have returned by now. The nested one raised the generation and asked for its
    // open; the outer one then found its own generation outdated and asked for nothing, hence one
    // open and not two.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].photo, photos[2]);
    EXPECT_EQ(opens[0].generation, model->openGeneration());
    EXPECT_EQ(model->selectedID(), photos[2]);
}

TEST_F(WorkspaceSelection, ACachedSessionIsTakenOutOfTheCacheForTheOpen) {
    const auto photos = ids();
    const auto& target = model->photos()[3];
    auto identity = session::FileIdentity::of(target.url);
    ASSERT_TRUE(identity);
    auto snapshot = std::make_shared<session::SessionSnapshot>(photoKey(target.id), *identity, nullptr,
                                                               std::vector<session::SessionPreview>{}, 10);
    cache->store(snapshot);
    model->selectPhoto(photos[3]);
    ASSERT_EQ(opens.size(), 1u);
    // The open receives the very snapshot that was stored, and the cache gives it up at the same
    // moment, so the two do not hold it side by side.
    EXPECT_EQ(opens[0].snapshot, snapshot);
    EXPECT_FALSE(cache->contains(photoKey(photos[3])));
    // The neighbours are spared by the cache.
    EXPECT_EQ(cache->protectedPhotos(), (std::set<std::string>{photoKey(photos[2])}));
    // Coming from no selection counts as forward. The step from position 3 to position 1 below
    // turns the direction to -1.
    EXPECT_EQ(model->direction(), 1);
    model->selectPhoto(photos[1]);
    EXPECT_EQ(model->direction(), -1);
}

TEST_F(WorkspaceSelection, OutputsOfThisProgramStartWithEveryToolOff) {
    addAndSettle({photoFile("retouched.png", true)});
    const QUuid output = ids().back();
    model->selectPhoto(output);
    const auto selected = model->selectedPhoto();
    ASSERT_TRUE(selected && selected->settings);
    settings::DavurodSettings expected = settings::DavurodSettings::makeAllOff();
    // Powder is switched off separately, on top of makeAllOff. The comparisons below are of whole
    // settings, so powder left on would fail them.
    expected.powder.enabled = false;
    EXPECT_EQ(*selected->settings, expected);
    EXPECT_EQ(selected->presetID, std::nullopt);
    EXPECT_EQ(model->editor().settings(), expected);
    // A photograph of a camera is not one.
    model->selectPhoto(ids()[0]);
    // Nothing is stored with such a photograph on selection; the editor alone shows the "auto"
    // preset. Settings appear in the list with the first edit.
    EXPECT_FALSE(model->selectedPhoto()->settings);
    EXPECT_EQ(model->editor().presetID(), std::optional<std::string>("auto"));
}

// A photograph listed without the probe (as one restored from the previous work).
QUuid listUnprobed(WorkspaceModel& model, const std::filesystem::path& file) {
    // The item goes in through setPhotos and not through addPhotos, which is what leaves it
    // unprobed. It is copied into the list, and its id is returned so that the caller can select
    // it.
    PhotoItem photo;
    photo.url = file;
    std::vector<PhotoItem> list = model.photos();
    list.push_back(photo);
    model.setPhotos(std::move(list));
    return photo.id;
}

TEST_F(WorkspaceSelection, AFileNotYetReadIsCheckedOnTheProbeLaneNeverOnTheMainThread) {
    // Every read of a named pipe waits for a writer, as a read in a slow folder waits: a read on
    // the main thread would stand still here (the writer below lets it go, so it fails instead).
    const std::filesystem::path slow = folder.path() / "slow.png";
    ASSERT_EQ(::mkfifo(slow.c_str(), 0600), 0);
    std::atomic<bool> done = false;
    std::thread writer([&] {
        while (!done) {
            // Opening a pipe for writing without blocking fails while nobody reads, so this loop
            // cannot get stuck itself. Once a reader waits, the open succeeds and the immediate
            // close gives that reader an end of file, which releases it.
            const int fd = ::open(slow.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const QUuid photo = listUnprobed(*model, slow);
    model->selectPhoto(photo);
    // The writer has to run for the whole of selectPhoto, so it is stopped only afterwards. It is
    // joined before the checks because a thread destroyed while still joinable ends the program.
    done = true;
    writer.join();
    EXPECT_EQ(model->selectedID(), photo);
    // The selection stands at once and the model reports that it is opening, although no open has
    // been handed on yet.
    EXPECT_TRUE(model->isOpening());
    EXPECT_TRUE(opens.empty()) << "the open waits for the check";
    EXPECT_GE(probes.waitingCount(), 1u);
}

TEST_F(WorkspaceSelection, TheCheckArrivingLateSettlesTheSelectionUnlessANewerOneCame) {
    settings::DavurodSettings allOff = settings::DavurodSettings::makeAllOff();
    allOff.powder.enabled = false;
    // Standing: every tool off, then the open.
    const QUuid output = listUnprobed(*model, photoFile("late.png", true));
    model->selectPhoto(output);
    // The probe has not run, so it is not yet known that the file is an output of this program.
    // Opening now would start from the wrong settings.
    EXPECT_TRUE(opens.empty());
    settleProbes();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].photo, output);
    ASSERT_TRUE(model->selectedPhoto()->settings);
    EXPECT_EQ(*model->selectedPhoto()->settings, allOff);
    EXPECT_EQ(model->editor().settings(), allOff);

    // Overtaken: the late check changes nothing; a listed photograph's was made when it was listed.
    const QUuid overtaken = listUnprobed(*model, photoFile("later.png", true));
    const QUuid plain = ids()[0];
    model->selectPhoto(overtaken);
    model->selectPhoto(plain);
    // The second photograph was probed when it was listed, so its open follows at once, without
    // settleProbes. The overtaken one never adds an open: the count stays at two after its check
    // arrives.
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[1].photo, plain);
    settleProbes();
    EXPECT_EQ(opens.size(), 2u);
    EXPECT_EQ(model->selectedID(), plain);
    const auto& photos = model->photos();
    // The selection is on another photograph by now, so the overtaken one is looked up by its id
    // to show that no settings were written to it.
    const auto found = std::find_if(photos.begin(), photos.end(), [&](const PhotoItem& p) { return p.id == overtaken; });
    ASSERT_NE(found, photos.end());
    EXPECT_FALSE(found->settings);
}

TEST_F(WorkspaceSelection, APresetForNewPhotosBecomesTheirSettingsWithoutMarks) {
    model->setNewPhotoPresetID("natural");
    // The id has to resolve to a preset; otherwise the comparison below would have nothing to
    // read.
    ASSERT_TRUE(model->newPhotoPreset());
    model->selectPhoto(ids()[0]);
    const auto selected = model->selectedPhoto();
    ASSERT_TRUE(selected->settings);
    // Marks belong to one picture, so they are taken out of the preset before it becomes the
    // settings of another. The photograph and the editor then name the same preset.
    EXPECT_EQ(*selected->settings, settings::withoutPhotoMarks(model->newPhotoPreset()->settings));
    EXPECT_EQ(selected->presetID, std::optional<std::string>("natural"));
    EXPECT_EQ(model->editor().presetID(), std::optional<std::string>("natural"));
}

TEST_F(WorkspaceSelection, SteppingStaysInsideTheList) {
    // With nothing selected, a step forward lands on position 0, not 1. From there -1 stays at 0,
    // and +10 stops at 3, the last of four.
    model->stepSelection(1);
    EXPECT_EQ(model->selectedIndex(), 0u);
    model->stepSelection(-1);
    EXPECT_EQ(model->selectedIndex(), 0u);
    model->stepSelection(10);
    EXPECT_EQ(model->selectedIndex(), 3u);
}

TEST_F(WorkspaceSelection, CommittingAnUnchangedEditorWritesNothing) {
    model->selectPhoto(ids()[0]);
    auto edited = model->editor().settings();
    edited.master = 0.7;
    model->editor().setSettings(edited);
    ASSERT_TRUE(model->selectedPhoto()->isEdited);
    // The first edit has already written 0.7 to the photograph. The flag is reset here so that
    // whatever is seen afterwards can come from the commit alone.
    model->setArchiveDirty(false);
    int writes = 0;
    QObject::connect(model.get(), &WorkspaceModel::photosChanged, [&] { ++writes; });
    model->commitEditorSettings();
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(model->archiveDirty());
    // A second edit stays in the editor until it is committed, so this time the commit has
    // something to write and 0.6 reaches the list.
    edited.master = 0.6;
    model->editor().setSettings(edited);
    model->commitEditorSettings();
    EXPECT_EQ(model->selectedPhoto()->settings->master, 0.6);
}

TEST_F(WorkspaceSelection, RemovingMovesTheSelectionToMinOfLastAndOldPosition) {
    struct Row {
        std::string name;
        std::size_t selected;
        std::vector<std::size_t> removed;
        std::optional<std::size_t> expected;  // index into the original list
    };
    // The new position is the smaller of the old position and the last one left. Removing position
    // 1 of four leaves three: min(1, 2) = 1, which is the original 2. Removing 0 to 2 with 2
    // selected leaves one: min(2, 0) = 0, which is the original 3.
    const std::vector<Row> rows = {
        {"the selected middle photo", 1, {1}, 2},
        {"the selected last photo", 3, {3}, 2},
        {"the selected photo and those before it", 2, {0, 1, 2}, 3},
        {"another photo", 1, {3}, 1},
        {"every photo", 0, {0, 1, 2, 3}, std::nullopt},
    };
    for (const Row& row : rows) {
        // Each row needs a fresh model, since the row before has shortened the list.
        make();
        addAndSettle({photoFile("a.png"), photoFile("b.png"), photoFile("c.png"), photoFile("d.png")});
        const auto photos = ids();
        model->selectPhoto(photos[row.selected]);
        // Selecting the starting photograph asks for an open as well; it is dropped so that the
        // count below covers the removal alone.
        opens.clear();
        std::set<QUuid> removed;
        for (std::size_t index : row.removed) removed.insert(photos[index]);
        model->requestRemovePhotos(removed);
        // None of these photographs is edited, so the request removes them at once and asks
        // nothing.
        EXPECT_EQ(model->confirmation(), std::nullopt) << row.name;
        if (row.expected) {
            EXPECT_EQ(model->selectedID(), photos[*row.expected]) << row.name;
            // When the selected photograph survives, it stays open and no new open is asked for.
            EXPECT_EQ(opens.size(), *row.expected == row.selected ? 0u : 1u) << row.name;
        } else {
            EXPECT_EQ(model->selectedID(), std::nullopt) << row.name;
            EXPECT_FALSE(model->session()) << row.name;
        }
    }
}

TEST_F(WorkspaceSelection, RemovalForgetsWhatBelongedToThePhotographs) {
    const auto photos = ids();
    model->selectPhoto(photos[0]);
    model->editor().apply(model->editor().settings(), std::string("natural"));
    // Moving to another photograph puts the first one's undo history aside under its id, where
    // keptHistory finds it. It also leaves the selection outside the removal, so it must still be
    // on this photograph at the end.
    model->selectPhoto(photos[1]);
    model->noteSynced(photos[0], "b.png");
    model->noteReportedFailure(photos[0]);
    model->setPendingAdoption(photos[0], settings::SettingsAdoption{});
    auto identity = session::FileIdentity::of(model->photos()[0].url);
    cache->store(std::make_shared<session::SessionSnapshot>(photoKey(photos[0]), *identity, nullptr,
                                                            std::vector<session::SessionPreview>{}, 1));
    // These two are checked beforehand because they come about indirectly, through the preset
    // applied above. Without them the checks after the removal could pass with nothing to forget.
    ASSERT_TRUE(model->photoBases().contains(photos[0]));
    ASSERT_FALSE(model->editor().keptHistory(photos[0]).undo.empty());

    model->removePhotos({photos[0]});
    EXPECT_EQ(log, (std::vector<std::string>{"ended a.png"}));
    EXPECT_FALSE(model->photoBases().contains(photos[0]));
    EXPECT_FALSE(model->syncedPhotos().contains(photos[0]));
    EXPECT_FALSE(model->syncOrigins().contains(photos[0]));
    EXPECT_FALSE(model->reportedFailures().contains(photos[0]));
    EXPECT_FALSE(model->pendingAdoption(photos[0]));
    EXPECT_FALSE(cache->contains(photoKey(photos[0])));
    EXPECT_TRUE(model->editor().keptHistory(photos[0]).undo.empty());
    EXPECT_EQ(model->selectedID(), photos[1]);
}

TEST_F(WorkspaceSelection, NothingIsRemovedWhileTheBatchIsBusy) {
    // A busy batch blocks the direct removal and both requests. The requests stop before asking,
    // so no confirmation is left open either.
    batch.busy = true;
    model->removePhotos({ids()[0]});
    model->requestRemovePhotos({ids()[0]});
    model->requestClearList();
    EXPECT_EQ(model->photos().size(), 4u);
    EXPECT_EQ(model->confirmation(), std::nullopt);
}

TEST_F(WorkspaceSelection, UnsavedEditsAsk) {
    auto photos = model->photos();
    photos[2].isEdited = true;
    model->setPhotos(photos);
    model->requestRemovePhotos({ids()[2]});
    // A single photograph is named in the question; with several, as below, the name is left out.
    // Each new request replaces the question before it.
    EXPECT_EQ(model->confirmation(), Confirmation::removePhotos({ids()[2]}, "c.png"));
    model->requestRemovePhotos({ids()[1], ids()[2]});
    EXPECT_EQ(model->confirmation(), Confirmation::removePhotos({ids()[1], ids()[2]}, std::nullopt));
    model->requestClearList();
    // Four photographs are listed and one of them is edited. Asking alone removes nothing, so the
    // list still holds four.
    EXPECT_EQ(model->confirmation(), Confirmation::clearList(4, 1));
    EXPECT_EQ(model->photos().size(), 4u);
}

TEST_F(WorkspaceSelection, ClearingTheListCancelsTheBatchFirst) {
    model->selectPhoto(ids()[1]);
    // Unlike a removal, clearing is not refused while the batch is busy: it cancels the batch and
    // goes on.
    batch.busy = true;
    model->clearList();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "batch cancelled");
    // One entry for the cancelled batch and one for each of the four photographs.
    EXPECT_EQ(log.size(), 5u);
    EXPECT_TRUE(model->photos().empty());
    EXPECT_EQ(model->selectedID(), std::nullopt);
    EXPECT_FALSE(model->session());
}

// Starts with the first photograph selected and a session present, so that a change made in the
// editor reaches the model's reaction to edits. The tests change settings through edit and then
// look at what the model saved, redrew, built or cleared.
class WorkspaceEditHook : public WorkspaceSelection {
protected:
    void SetUp() override {
        WorkspaceSelection::SetUp();
        model->selectPhoto(ids()[0]);
        ASSERT_TRUE(model->session());
    }
    // Changes a copy of the current settings and hands it back whole, so edits add up: a later one
    // starts from what the earlier ones left.
    void edit(const std::function<void(settings::DavurodSettings&)>& change) {
        auto next = model->editor().settings();
        change(next);
        model->editor().setSettings(next);
    }
};

TEST_F(WorkspaceEditHook, TasteIsSavedWhenMasterOrMixChange) {
    struct Row {
        std::string name;
        std::function<void(settings::DavurodSettings&)> change;
        bool saved;
    };
    // The taste that is not a number comes last: every later edit would count as a change of it.
    const std::vector<Row> rows = {
        {"a tool amount", [](auto& s) { s.mattify.amount = 0.3; }, false},
        {"master", [](auto& s) { s.master = 0.8; }, true},
        {"a mix", [](auto& s) { s.mix.face = 0.6; }, true},
        {"master not a number", [](auto& s) { s.master = std::nan(""); }, true},
    };
    for (const Row& row : rows) {
        // The stored value is removed before each row, so finding it afterwards proves that this
        // row's edit wrote it. The last row stays in the editor, and since NaN does not equal
        // itself, any comparison with it reports a change.
        defaults.remove("stickyTaste");
        edit(row.change);
        EXPECT_EQ(defaults.value("stickyTaste").has_value(), row.saved) << row.name;
    }
    EXPECT_EQ(model->tasteSource().mix.face, 0.6);
}

TEST_F(WorkspaceEditHook, BrushOnlyEditsKeepTheSyncedState) {
    const QUuid photo = *model->selectedID();
    model->noteSynced(photo, "b.png");
    // Brush marks and faces set by the user belong to the single picture, so they do not make it
    // differ from the photograph it was synced with. A tool amount does, and then both the synced
    // state and its origin are dropped.
    model->applyBrushMark(settings::BrushMode::remove, 100, 100, 10);
    EXPECT_TRUE(model->syncedPhotos().contains(photo));
    edit([](auto& s) { s.faces.push_back({0.1, 0.1, 0.2, 0.2, 1, 1, settings::FaceOverride::Source::user}); });
    EXPECT_TRUE(model->syncedPhotos().contains(photo));
    edit([](auto& s) { s.teeth.amount = 0.2; });
    EXPECT_FALSE(model->syncedPhotos().contains(photo));
    EXPECT_FALSE(model->syncOrigins().contains(photo));
}

TEST_F(WorkspaceEditHook, AKeyChangeAsksForABuildAnAmountOnlyRedraws) {
    // Selecting in the set-up may already have drawn, so redraws are counted from here.
    const int redraws = canvas.redraws;
    edit([](auto& s) { s.master = 0.5; });
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(canvas.redraws, redraws + 1);
    // Switching a tool on or off changes the key, so a build is asked for; the amount above left
    // the builds at 0.
    edit([](auto& s) { s.mattify.enabled = !s.mattify.enabled; });
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(model->buildPending());
    // A build already running picks the change up by itself.
    model->setBuildRunning(true);
    edit([](auto& s) { s.volume.enabled = !s.volume.enabled; });
    EXPECT_EQ(builds, 1);
}

TEST_F(WorkspaceEditHook, TheFirstEditMarksThePhotographEdited) {
    edit([](auto& s) { s.master = 0.9; });
    auto photo = *model->selectedPhoto();
    EXPECT_TRUE(photo.isEdited);
    ASSERT_TRUE(photo.settings);
    EXPECT_EQ(photo.settings->master, 0.9);
    // Only the first edit is written to the list at once. This one stays in the editor, so the
    // list still says 0.9 until the settings are committed.
    edit([](auto& s) { s.master = 0.8; });
    EXPECT_EQ(model->selectedPhoto()->settings->master, 0.9);
}

TEST_F(WorkspaceEditHook, SwitchingTheHighlightedToolOffClearsIt) {
    model->setMaskTool(settings::DavurodTool::teeth);
    model->setMaskPowder(true);
    // Both go off in a single edit, and the highlight of the tool and that of powder are each
    // cleared.
    edit([](auto& s) {
        s.teeth.enabled = false;
        s.powder.enabled = false;
    });
    EXPECT_EQ(model->maskTool(), std::nullopt);
    EXPECT_FALSE(model->maskPowder());
}

TEST_F(WorkspaceEditHook, PresetBaseFollowsTheEditorsPreset) {
    const QUuid photo = *model->selectedID();
    // The mark is made first so that the settings handed to the preset contain a spot. The base
    // must come out without it.
    model->applyBrushMark(settings::BrushMode::remove, 100, 100, 10);
    auto preset = model->findPreset("natural");
    ASSERT_TRUE(preset);
    model->editor().apply(preset->apply(model->editor().settings()), std::string("natural"));
    ASSERT_TRUE(model->presetBase());
    EXPECT_EQ(model->presetBase()->id, "natural");
    EXPECT_TRUE(model->presetBase()->settings.heal.spots.empty());
    // The same base is kept under the photograph's id, so the published one and the stored one
    // have to agree.
    EXPECT_EQ(model->photoBases().at(photo), *model->presetBase());
    int published = 0;
    QObject::connect(model.get(), &WorkspaceModel::presetBaseChanged, [&] { ++published; });
    // Moving away from the preset by hand changes the settings but not the base they are measured
    // from, so nothing is published.
    edit([](auto& s) { s.master = 0.3; });
    EXPECT_EQ(model->presetBase()->id, "natural");
    EXPECT_EQ(published, 0);
}

TEST_F(WorkspaceSelection, ReliefOnTheMainThreadReturnsAtOnceAndRunsAfter) {
    const auto relief = model->reliefHandler();
    auto identity = session::FileIdentity::of(model->photos()[0].url);
    cache->store(std::make_shared<session::SessionSnapshot>(photoKey(ids()[0]), *identity, nullptr,
                                                            std::vector<session::SessionPreview>{}, 1));
    relief();
    // The handler has returned but the cache is still full: on the main thread it merely queues
    // the relief, which runs when events are processed.
    EXPECT_EQ(cache->count(), 1u);
    zr::test::processPendingEvents();
    EXPECT_EQ(cache->count(), 0u);
}

TEST_F(WorkspaceSelection, ReliefOffTheMainThreadWaitsForTheReliefOrItsBound) {
    auto identity = session::FileIdentity::of(model->photos()[0].url);
    cache->store(std::make_shared<session::SessionSnapshot>(photoKey(ids()[0]), *identity, nullptr,
                                                            std::vector<session::SessionPreview>{}, 1));
    std::atomic<bool> returned{false};
    // A count the cache cannot have here, so a value never written by the thread is not mistaken
    // for an empty cache.
    std::atomic<std::size_t> countOnReturn{99};
    // The handler is fetched in the capture, which is evaluated on the main thread; the new thread
    // merely calls it.
    std::thread ladder([&, relief = model->reliefHandler()] {
        relief();
        countOnReturn = cache->count();
        returned = true;
    });
    // The relief itself runs on the main thread, so events must be processed while the other
    // thread waits. Joining straight away would hold up the relief until the bound ran out.
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return returned.load(); }));
    ladder.join();
    EXPECT_EQ(countOnReturn.load(), 0u);

    // With the main thread busy the handler gives up after its bound.
    auto s = services();
    s.reliefWait = std::chrono::milliseconds(20);
    make(s);
    returned = false;
    std::thread waiting([&, relief = model->reliefHandler()] {
        relief();
        returned = true;
    });
    // The main thread stands in join and processes no events, so the relief cannot run. The thread
    // comes back because the 20 ms are over, and the relief stays queued.
    waiting.join();
    EXPECT_TRUE(returned);
    model.reset();
    zr::test::processPendingEvents();  // the late relief finds no model and does nothing
}

TEST_F(WorkspaceSelection, BackToTheEditorSelectsTheFirstPhotoAfterPendingAdditions) {
    make();
    model->setMode(WorkspaceMode::batch);
    model->addPhotos({photoFile("x.png")}, PhotoItem::Origin::added, false);
    // The added photograph is still waiting for its probe, so the list is empty and there is
    // nothing to select. The wish is kept and met when settleProbes brings the photograph into the
    // list.
    model->setMode(WorkspaceMode::editor);
    EXPECT_EQ(model->selectedID(), std::nullopt);
    settleProbes();
    ASSERT_EQ(model->photos().size(), 1u);
    EXPECT_EQ(model->selectedID(), model->photos()[0].id);
    opens.clear();
    // With a selection in place, entering the editor again, from itself or from review, asks for
    // no further open.
    model->setMode(WorkspaceMode::editor);
    model->setMode(WorkspaceMode::review);
    model->setMode(WorkspaceMode::editor);
    EXPECT_TRUE(opens.empty());
}

TEST_F(WorkspaceSelection, BrushAndSplitExcludeEachOther) {
    model->setCompareSplit(true);
    model->setBrushActive(true);
    EXPECT_FALSE(model->compareSplit());
    // Counted after the brush went on, so the single redraw belongs to the split, which also
    // switches the brush off.
    const int redraws = canvas.redraws;
    model->setCompareSplit(true);
    EXPECT_FALSE(model->brushActive());
    EXPECT_EQ(canvas.redraws, redraws + 1);
}

TEST_F(WorkspaceSelection, NoticesLastFromTheirOwnPost) {
    model->postNotice("first", Notice::Tone::info);
    clock.advance(std::chrono::seconds(1));
    model->postNotice("second", Notice::Tone::warning);
    // 4.5 s have now passed since the first post but 3.5 s since the second, and the second still
    // stands. Another 100 ms, at 3.6 s from its own post, and it is gone.
    clock.advance(std::chrono::milliseconds(3500));
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice()->text, "second");
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(model->notice(), std::nullopt);
}

}  // namespace
}  // namespace zr::workspace
