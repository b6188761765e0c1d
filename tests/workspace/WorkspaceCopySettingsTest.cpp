// Passing the selected photograph's settings on: apply to all and sync, on photographs opened
// before and on photographs never opened.
#include <gtest/gtest.h>

#include "PresetsFixture.h"

namespace zr::workspace {
namespace {

using settings::DavurodSettings;
using settings::DavurodTool;

// Casts the indexes of the name table to tools, which relies on the enumerators running from 0
// without gaps. A tool added to the table is then included here without a change.
std::set<DavurodTool> everyTool() {
    std::set<DavurodTool> tools;
    for (std::size_t i = 0; i < settings::RawValues<DavurodTool>::names.size(); ++i)
        tools.insert(static_cast<DavurodTool>(i));
    return tools;
}

// The photographs are made by each test through makePhotos, since their number and names differ,
// while SetUp prepares just the model and its ports.
class WorkspaceCopySettings : public test::PresetsFixture {
protected:
    // Photograph 0 is the source, opened with `source` from the preset "natural".
    void SetUp() override { makeWithPorts(); }
    // Names beginning with "own" are created with the second argument of photoFile set, and the
    // sync table below depends on that for own.png. The first name always becomes the selected
    // source.
    void makePhotos(const std::vector<std::string>& names) {
        std::vector<std::filesystem::path> files;
        for (const auto& name : names) files.push_back(photoFile(name, name.starts_with("own")));
        addAndSettle(files);
        model->selectPhoto(ids()[0]);
        model->editor().apply(source, std::string("natural"));
        // Forgets the assignments made while setting up, so a test counts those of its own
        // command.
        listAssignments = 0;
    }
    // Reads the history the editor keeps under the photograph's id, which works for photographs
    // that are not selected.
    std::size_t undoSteps(std::size_t index) const { return model->editor().keptHistory(ids()[index]).undo.size(); }

    // 0.2 is what the others should receive; 0.9 stands for the source's own marks, which must not
    // reach them.
    DavurodSettings source = tuned(0.2, 0.9);
};

TEST_F(WorkspaceCopySettings, OnePhotographHasNobodyToPassTo) {
    makePhotos({"a.png"});
    const auto photos = model->photos();
    const auto shown = model->notice();
    model->requestApplyToAll();
    model->applyToAll(false);
    // Everything is chosen and the widest scope is given, so the lack of a second photograph is
    // the one reason left for doing nothing.
    model->syncSettings(everyTool(), true, true, true, SyncScope::all);
    EXPECT_FALSE(model->confirmation());
    EXPECT_EQ(model->photos(), photos);
    EXPECT_EQ(model->notice(), shown);
    EXPECT_EQ(listAssignments, 0);
}

TEST_F(WorkspaceCopySettings, ApplyToAllKeepsEachPhotographsMarksAndAddsOneUndoStepToChangedOnes) {
    makePhotos({"a.png", "b.png", "c.png", "d.png"});
    setPhoto(1, tuned(0.7, 0.1), std::nullopt, true);  // edited by hand
    setPhoto(2, std::nullopt, std::nullopt, false);    // never opened
    // Equal to the source once marks are set aside. Applying to it changes no settings, which is
    // what the missing undo step below shows.
    auto same = source;
    same.heal.spots.clear();
    same.faces.clear();
    setPhoto(3, same, std::string("natural"), true);  // already the source's, but no marks
    listAssignments = 0;

    model->requestApplyToAll();
    // One of the three others counts as edited by hand, photograph 1. The never opened one and the
    // one already equal to the source make up the 2, although the latter is flagged as edited.
    ASSERT_EQ(model->confirmation(), Confirmation::applyToAll(1, 2));
    model->confirm(*model->confirmation());

    EXPECT_EQ(listAssignments, 1) << "the list is assigned once";
    EXPECT_EQ(noticeText(), "Настройки применены ко всем фото");
    EXPECT_EQ(photo(0).settings, source);
    EXPECT_TRUE(photo(0).isEdited);
    EXPECT_FALSE(photo(0).isSaved);
    // Index 0 is a filler, as the loop starts at 1. Photograph 1 changes and gets a step,
    // photograph 2 had no earlier settings to go back to, and photograph 3 stays as it was.
    const std::vector<std::size_t> expectedUndo{0, 1, 0, 0};
    for (std::size_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(photo(i).settings);
        EXPECT_EQ(settings::withoutPhotoMarks(*photo(i).settings), settings::withoutPhotoMarks(source));
        EXPECT_EQ(photo(i).presetID, "natural");
        EXPECT_TRUE(photo(i).isEdited);
        EXPECT_TRUE(model->syncedPhotos().contains(ids()[i]));
        EXPECT_EQ(model->syncOrigins().at(ids()[i]), "a.png");
        EXPECT_EQ(model->photoBases().at(ids()[i]), *model->presetBase());
        EXPECT_EQ(undoSteps(i), expectedUndo[i]);
    }
    EXPECT_EQ(photo(1).settings->heal.spots, tuned(0.7, 0.1).heal.spots) << "its own marks";
    EXPECT_EQ(photo(1).settings->faces, tuned(0.7, 0.1).faces);
    EXPECT_TRUE(photo(2).settings->heal.spots.empty());
    // The step holds the complete earlier settings, marks included, so undoing restores the hand
    // edit exactly.
    EXPECT_EQ(model->editor().keptHistory(ids()[1]).undo.back().settings, tuned(0.7, 0.1));
}

TEST_F(WorkspaceCopySettings, ApplyToUntouchedSkipsHandEditsOnly) {
    makePhotos({"a.png", "hand.png", "synced.png", "never.png", "equal.png"});
    setPhoto(1, tuned(0.7, 0.1), std::nullopt, true);
    setPhoto(2, tuned(0.6, 0.1), std::nullopt, true);
    // Without this the edits of synced.png would count as made by hand and it would be skipped
    // like hand.png.
    model->noteSynced(ids()[2], "elsewhere.png");
    setPhoto(4, tuned(0.2, 0.4), std::nullopt, true);  // the source's apart from its marks
    // The whole item is kept, so any change to the skipped photograph shows, not just one to its
    // settings.
    const auto hand = photo(1);
    listAssignments = 0;

    model->applyToAll(true);
    EXPECT_EQ(listAssignments, 1);
    // Four others minus hand.png gives 3: synced, never opened, and equal to the source.
    EXPECT_EQ(noticeText(), "Настройки применены к фото без своих правок: 3");
    EXPECT_EQ(photo(1), hand);
    EXPECT_FALSE(model->syncedPhotos().contains(ids()[1]));
    // equal.png is among them: it takes over the preset id and the origin although its settings do
    // not move.
    for (std::size_t i : {2, 3, 4}) {
        EXPECT_EQ(photo(i).presetID, "natural") << i;
        EXPECT_EQ(model->syncOrigins().at(ids()[i]), "a.png") << i;
    }
    EXPECT_EQ(photo(4).settings, tuned(0.2, 0.4));
    EXPECT_EQ(undoSteps(4), 0u) << "nothing changed, nothing to undo";
}

// One table over opened and never-opened photographs: what each receives from a sync.
TEST_F(WorkspaceCopySettings, SyncByScopeOnOpenedAndNeverOpenedPhotographs) {
    // Called at once: the photographs have to be there first, then the preset is made and returned
    // for use as the start of new photographs.
    const auto mine = [&] {
        makePhotos({"a.png", "opened.png", "hand.png", "auto.png", "own.png", "newpreset.png"});
        return userPreset("For new photos", 0.45);
    }();
    // newpreset.png has neither settings nor a preset id, so a sync builds on this preset for it.
    model->setNewPhotoPresetID(mine.id);
    // The look is changed so that a sync with the look flag differs visibly from one without it.
    auto looked = source;
    looked.look.id = "builtin.warm.1";
    model->editor().apply(looked, std::string("natural"));
    const auto opened = tuned(0.8, 0.3);
    // An adoption left over from an earlier sync, for another tool and with other values. It is
    // put on all five targets to show whether a new sync replaces it.
    DavurodSettings staleSource = DavurodSettings::defaults();
    settings::SettingsAdoption stale{{DavurodTool::teeth}, false, false, false, staleSource};

    struct Case {
        const char* label;
        std::set<DavurodTool> tools;
        bool taste, look;
        SyncScope scope;
        // Expected per photograph 1…5: settings (none: absent), preset id, adoption waiting.
        std::vector<std::optional<DavurodSettings>> settings;
        std::vector<std::optional<std::string>> presetIDs;
        std::vector<bool> waiting;
        std::vector<bool> received;
    };
    // After the tools come the flags in the order syncSettings takes them: taste, powder, look.
    // The values are the source's without its marks, since those belong to one photograph.
    settings::SettingsAdoption healOnly{{DavurodTool::heal}, false, true, false, settings::withoutPhotoMarks(looked)};
    settings::SettingsAdoption full{everyTool(), true, true, true, settings::withoutPhotoMarks(looked)};
    const DavurodSettings newPhotoBase = settings::withoutPhotoMarks(mine.settings);
    // In the first case opened.png is changed directly, hand.png is out of scope, auto.png and
    // own.png have no settings yet and so get a waiting adoption, and newpreset.png is filled from
    // the preset for new photographs. In the second, auto.png takes the source's settings
    // outright, while own.png still waits and keeps "auto".
    const Case cases[] = {
        {"heal and powder, untouched only",
         {DavurodTool::heal},
         false,
         false,
         SyncScope::untouched,
         {healOnly.apply(opened), opened, std::nullopt, std::nullopt, healOnly.apply(newPhotoBase)},
         {std::nullopt, "hand", "auto", "auto", std::nullopt},
         {false, false, true, true, false},
         {true, false, true, true, true}},
        {"everything, all",
         everyTool(),
         true,
         true,
         SyncScope::all,
         {full.apply(opened), full.apply(opened), settings::withoutPhotoMarks(looked), std::nullopt,
          full.apply(newPhotoBase)},
         {"natural", "natural", "natural", "auto", "natural"},
         {false, false, false, true, false},
         {true, true, true, true, true}},
    };
    const PhotoItem sourceItem = photo(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // All five targets are put back for each case, so the second does not build on the
        // settings left by the first.
        setPhoto(1, opened, std::nullopt, false);
        setPhoto(2, opened, std::string("hand"), true);
        setPhoto(3, std::nullopt, std::string("auto"), false);
        setPhoto(4, std::nullopt, std::string("auto"), false);
        setPhoto(5, std::nullopt, std::nullopt, false);
        for (std::size_t i = 1; i <= 5; ++i) model->setPendingAdoption(ids()[i], stale);
        listAssignments = 0;

        // The literal true is the powder flag, chosen in both cases and therefore set in healOnly
        // and in full.
        model->syncSettings(c.tools, c.taste, true, c.look, c.scope);
        EXPECT_EQ(listAssignments, 1);
        long long count = 0;
        for (std::size_t i = 1; i <= 5; ++i) {
            SCOPED_TRACE(photo(i).url.filename().string());
            EXPECT_EQ(photo(i).settings, c.settings[i - 1]);
            EXPECT_EQ(photo(i).presetID, c.presetIDs[i - 1]);
            const auto pending = model->pendingAdoption(ids()[i]);
            // The number of tools tells the two cases apart. The waiting adoption is compared as a
            // whole, so the stale one has to be replaced: had they been merged, teeth would still
            // be among the tools.
            if (c.waiting[i - 1]) {
                EXPECT_EQ(pending, (c.tools.size() == 1 ? healOnly : full));
            } else if (c.received[i - 1]) {
                // For a photograph changed directly both outcomes are accepted, the stale adoption
                // gone or still there; what may not happen is that this sync is queued as well and
                // applied twice.
                EXPECT_TRUE(!pending || pending == stale) << "no adoption of this sync waits";
            }
            EXPECT_EQ(model->syncedPhotos().contains(ids()[i]), c.received[i - 1]);
            if (c.received[i - 1]) {
                EXPECT_TRUE(photo(i).isEdited);
                EXPECT_EQ(model->syncOrigins().at(ids()[i]), "a.png");
            }
            // Adds 1 per receiver, waiting ones included: 4 in the first case, 5 in the second.
            // The notice has to name the same number.
            count += c.received[i - 1];
        }
        EXPECT_EQ(noticeText(), "Настройки синхронизированы: фото " + std::to_string(count));
        EXPECT_EQ(photo(0), sourceItem) << "the source is left alone";
    }
    // A full sync onto a photograph never opened drops what waited for it.
    EXPECT_FALSE(model->pendingAdoption(ids()[3]));
}

TEST_F(WorkspaceCopySettings, SyncPushesOneUndoStepOnChangedPhotographsOnly) {
    makePhotos({"a.png", "b.png", "c.png"});
    setPhoto(1, tuned(0.7, 0.1), std::string("natural"), true);
    // Identical to the source, marks and preset included, so the sync finds nothing to change and
    // pushes no step.
    setPhoto(2, source, std::string("natural"), true);
    model->syncSettings({DavurodTool::heal}, false, false, false, SyncScope::all);
    EXPECT_EQ(undoSteps(1), 1u);
    // A snapshot pairs the settings with the preset id, so undoing the sync also brings back
    // "natural", which the sync took away.
    EXPECT_EQ(model->editor().keptHistory(ids()[1]).undo.back(),
              (EditorState::Snapshot{tuned(0.7, 0.1), std::string("natural")}));
    EXPECT_EQ(photo(1).settings->heal.spots, tuned(0.7, 0.1).heal.spots);
    EXPECT_EQ(photo(1).settings->master, 0.7) << "taste not chosen";
    EXPECT_EQ(photo(1).presetID, std::nullopt) << "a partial sync carries no preset";
    EXPECT_EQ(undoSteps(2), 0u);
}

TEST_F(WorkspaceCopySettings, SyncWithNothingChosenDoesNothingAndReachingNobodyStillReports) {
    makePhotos({"a.png", "b.png"});
    setPhoto(1, tuned(0.7), std::nullopt, true);
    const auto photos = model->photos();
    const auto shown = model->notice();
    listAssignments = 0;
    // No tool and no flag: the call ends before it assigns the list or tells anything.
    model->syncSettings({}, false, false, false, SyncScope::all);
    EXPECT_EQ(model->photos(), photos);
    EXPECT_EQ(model->notice(), shown);
    EXPECT_EQ(listAssignments, 0);

    // The one other photograph is edited by hand and so outside this scope. Something was chosen,
    // though, so the sync runs and reports 0.
    model->syncSettings({DavurodTool::teeth}, false, false, false, SyncScope::untouched);
    EXPECT_EQ(model->photos(), photos);
    EXPECT_EQ(noticeText(), "Настройки синхронизированы: фото 0");
}

}  // namespace
}  // namespace zr::workspace
