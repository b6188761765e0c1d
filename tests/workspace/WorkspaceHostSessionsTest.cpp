// Photographs handed over by host edit sessions: added, or re-entered under a new id in the same
// place, with the requested preset and the person's own marks carried over.
#include <gtest/gtest.h>

#include "support/WorkspaceModelFixture.h"

namespace zr::workspace {
namespace {

// The id serves as the name too, and a master of 0.25 is the value the tests look for to tell that
// this preset was applied.
settings::DavurodPreset hostPreset(const std::string& id) {
    settings::DavurodPreset p;
    p.id = id;
    p.name = id;
    p.settings = settings::DavurodSettings::defaults();
    p.settings.master = 0.25;
    return p;
}

class WorkspaceHostSessions : public test::WorkspaceModelFixture {
protected:
    void SetUp() override { make(); }
    // Needs a list that is not empty. It reads the model's current list, so call it again after a
    // request, which may have replaced the entry.
    const PhotoItem& only() const { return model->photos().front(); }
};

TEST_F(WorkspaceHostSessions, AFileNotListedIsAppendedWithWhatTheRequestAsks) {
    const auto builtIn = settings::DavurodPreset::makeBuiltIns().front();
    struct Case {
        const char* what;
        std::optional<settings::DavurodPreset> preset;
        bool automatic;
        std::optional<std::string> presetID;  // of the entry once selected
        std::optional<double> master;         // of its settings once selected; none: no settings
    };
    const Case cases[] = {
        {"a preset", hostPreset("host"), false, std::string("host"), 0.25},
        // Automatic even though new photographs start with a preset.
        {"auto", std::nullopt, true, std::string("auto"), std::nullopt},
        // Neither: the preset for new photographs applies when it opens.
        {"neither", std::nullopt, false, builtIn.id, builtIn.settings.master},
    };
    for (const Case& c : cases) {
        // A fresh model per case, so the list holds listed.png and the new file and nothing from
        // the case before.
        make();
        // Set in all three cases, so that the first two show a request taking precedence over it.
        model->setNewPhotoPresetID(builtIn.id);
        addAndSettle({photoFile("listed.png")});
        const auto file = photoFile(std::string(c.what) + ".png");
        model->openWithPreset(file, c.preset, c.automatic);
        // Whether the file is one of the program's outputs is read on the probe lane.
        settleProbes();
        ASSERT_EQ(model->photos().size(), 2u) << c.what;
        const PhotoItem& added = model->photos()[1];
        EXPECT_EQ(added.url, file) << c.what;
        EXPECT_EQ(model->selectedID(), added.id) << c.what;
        EXPECT_EQ(added.presetID, c.presetID) << c.what;
        EXPECT_EQ(added.settings.has_value(), c.master.has_value()) << c.what;
        // The expectation above does not stop the test when it fails, so both values are checked
        // before they are read.
        if (added.settings && c.master) {
            EXPECT_EQ(added.settings->master, *c.master) << c.what;
        }
        ASSERT_FALSE(opens.empty());
        EXPECT_EQ(opens.back().photo, added.id) << c.what;
        // No ready snapshot is passed along: the photograph is opened from its file.
        EXPECT_EQ(opens.back().snapshot, nullptr) << c.what;
    }
}

TEST_F(WorkspaceHostSessions, ASelectedPhotoKeepsItsMarksUnderAPresetAndForgetsItsHistory) {
    const auto file = photoFile("a.png");
    // Two photographs, with the tested one second, so that keeping its place differs from being
    // put at the front.
    addAndSettle({photoFile("first.png"), file}, PhotoItem::Origin::added);
    const QUuid old = model->photos()[1].id;
    model->selectPhoto(old);
    model->applyBrushMark(settings::BrushMode::remove, 100, 100, 10);
    // The brush left a healing spot; a face is added by hand so that both kinds of mark are there
    // to be carried over.
    settings::DavurodSettings withFace = model->editor().settings();
    settings::FaceOverride face;
    face.x = face.y = 0.2;
    face.width = face.height = 0.3;
    face.strength = 0.5;
    withFace.faces.push_back(face);
    model->editor().setSettings(withFace);
    const settings::DavurodSettings marked = model->editor().settings();
    ASSERT_FALSE(marked.heal.spots.empty());
    // There has to be a history first, otherwise the checks that it is gone would prove nothing.
    ASSERT_TRUE(model->editor().canUndo());

    // The path is spelled with an extra "." and must still be matched to the listed file, or a
    // third entry would appear.
    model->openWithPreset(folder.path() / "." / "a.png", hostPreset("host"), false);
    ASSERT_EQ(model->photos().size(), 2u);
    const PhotoItem& entry = model->photos()[1];  // same place, new id
    EXPECT_NE(entry.id, old);
    EXPECT_EQ(model->selectedID(), entry.id);
    ASSERT_TRUE(entry.settings.has_value());
    // The preset's settings with the spots and faces of the old entry; any other change made
    // before the request is gone.
    settings::DavurodSettings expected = hostPreset("host").settings;
    expected.heal.spots = marked.heal.spots;
    expected.faces = marked.faces;
    EXPECT_EQ(*entry.settings, expected);
    EXPECT_EQ(entry.presetID, "host");
    EXPECT_TRUE(entry.isEdited);
    EXPECT_FALSE(model->editor().canUndo());
    // The old id is no longer in the list, so its history must not linger in the editor either.
    EXPECT_TRUE(model->editor().keptHistory(old).undo.empty());
}

TEST_F(WorkspaceHostSessions, WithoutAPresetAListedPhotoKeepsItsWorkUnlessItWasWrittenBackAndReset) {
    struct Case {
        const char* what;
        settings::DavurodSettings settings;
        bool isSaved;
        bool automatic;
        bool keepsSettings;
        std::optional<std::string> presetID;
    };
    settings::DavurodSettings edited = settings::DavurodSettings::defaults();
    edited.master = 0.6;
    // Settings are dropped when both conditions meet: saved, and everything off. An edited
    // photograph keeps its work and the id "mine" after saving too, even when the request asks for
    // automatic.
    const Case cases[] = {
        {"edited, unsaved", edited, false, false, true, std::string("mine")},
        {"edited, saved", edited, true, true, true, std::string("mine")},
        {"reset after saving", settings::DavurodSettings::makeAllOff(), true, false, false, std::nullopt},
        {"reset after saving, auto", settings::DavurodSettings::makeAllOff(), true, true, false, std::string("auto")},
    };
    for (const Case& c : cases) {
        make();
        const auto file = photoFile("a.png");
        addAndSettle({file});
        // The state is written into a copy of the list and handed back whole, which allows a
        // combination of flags without going through the commands that lead to it.
        std::vector<PhotoItem> photos = model->photos();
        photos[0].settings = c.settings;
        photos[0].presetID = "mine";
        photos[0].isEdited = true;
        photos[0].isSaved = c.isSaved;
        model->setPhotos(photos);

        model->openWithPreset(file, std::nullopt, c.automatic);
        ASSERT_EQ(model->photos().size(), 1u) << c.what;
        EXPECT_EQ(only().settings.has_value(), c.keepsSettings) << c.what;
        if (c.keepsSettings && only().settings) {
            EXPECT_EQ(*only().settings, c.settings) << c.what;
        }
        EXPECT_EQ(only().presetID, c.presetID) << c.what;
        EXPECT_TRUE(only().isEdited) << c.what;
        // Saved or not before, the entry counts as unsaved after the request, since the host
        // expects a new result.
        EXPECT_FALSE(only().isSaved) << c.what;
    }
}

TEST_F(WorkspaceHostSessions, TheOriginFollowsWhetherTheFileCanBeWrittenBack) {
    auto s = services();
    // Decides by name alone, so the test does not depend on file permissions.
    s.isWritable = [](const std::filesystem::path& path) { return path.filename() != "locked.png"; };
    make(s);
    model->openWithPreset(photoFile("locked.png"), std::nullopt, false);
    model->openWithPreset(photoFile("free.png"), std::nullopt, false);
    zr::test::TempDir elsewhere;
    const auto notAPhoto = elsewhere.path() / "notes.png";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // file is opened. The stub calls this file writable, so its origin "added" comes from the
    // content not being an image.
    std::ofstream(notAPhoto) << "not a photograph";
    model->openWithPreset(notAPhoto, std::nullopt, false);
    ASSERT_EQ(model->photos().size(), 3u);
    EXPECT_EQ(model->photos()[0].origin, PhotoItem::Origin::added);
    EXPECT_EQ(model->photos()[1].origin, PhotoItem::Origin::editInPlace);
    EXPECT_EQ(model->photos()[2].origin, PhotoItem::Origin::added);
}

TEST_F(WorkspaceHostSessions, TwoRequestsForOneFileLeaveOneEntryWithTheSecondsID) {
    const auto file = photoFile("a.png");
    model->openWithPreset(file, std::nullopt, true);
    settleProbes();
    const QUuid first = only().id;
    // Another spelling of the same file: "x/.." has to cancel out before the comparison, and
    // nothing here creates a folder x.
    model->openWithPreset(folder.path() / "x" / ".." / "a.png", std::nullopt, true);
    settleProbes();
    ASSERT_EQ(model->photos().size(), 1u);
    EXPECT_NE(only().id, first);
    EXPECT_EQ(model->selectedID(), only().id);
    // The second request opens the photograph again under its new id instead of relying on the
    // first opening.
    EXPECT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens.back().photo, only().id);
}

}  // namespace
}  // namespace zr::workspace
