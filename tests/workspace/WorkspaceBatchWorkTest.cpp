// Heavy work beside the editor: the memory gate's first and last holders, and results written
// over a photograph's own file or beside it.
#include <gtest/gtest.h>

#include "support/WorkspaceModelFixture.h"
#include "session/FileIdentity.h"

namespace zr::workspace {
namespace {

// Checks what the workspace model gives up while batch work runs, how it takes the open photograph
// back afterwards, and what becomes of a photograph's edits once a result is written. Batch work
// is bracketed by beginBatchWork and endBatchWork, which may overlap: the first begin sheds and
// the last end restores. Requests to open a photograph are collected in a list that tests clear
// just before the step under test, so its size tells what that step asked for. The snapshot cache
// and the memory gate are shared with the fixture and checked directly.
constexpr std::uint64_t gib = std::uint64_t(1) << 30;

// The file has to exist, because its identity is read from disk and used at once. The snapshot has
// no previews; it just fills a place in the cache whose count is checked.
std::shared_ptr<session::SessionSnapshot> snapshotOf(const QUuid& photo, const std::filesystem::path& file) {
    return std::make_shared<session::SessionSnapshot>(photoKey(photo), *session::FileIdentity::of(file), nullptr,
                                                      std::vector<session::SessionPreview>{}, 1);
}

class WorkspaceBatchWork : public test::WorkspaceModelFixture {
protected:
    // Read by the service each time the model asks, so a test can change the machine's size
    // without making a new model.
    std::uint64_t memory = 16 * gib;

    // Starts with the first of two photographs selected. The list of opens is cleared last, so the
    // request made by that selection is not counted in a test.
    void SetUp() override {
        auto s = services();
        s.physicalMemory = [this] { return memory; };
        make(s);
        addAndSettle({photoFile("a.png"), photoFile("b.png")});
        model->selectPhoto(ids()[0]);
        opens.clear();
    }
};

TEST_F(WorkspaceBatchWork, SmallerMachinesGiveUpTheOpenPhotograph) {
    struct Case {
        std::uint64_t memory;
        bool released;
    };
    // At 16 GiB the open photograph is let go, and at 24 and 32 it stays, so the limit lies
    // between the first two values. The gate is held in all three cases.
    for (const Case c : {Case{16 * gib, true}, Case{24 * gib, false}, Case{32 * gib, false}}) {
        SCOPED_TRACE(c.memory / gib);
        memory = c.memory;
        model->selectPhoto(ids()[0], true);
        opens.clear();
        const int redraws = canvas.redraws;
        const auto generation = model->openGeneration();
        model->beginBatchWork();
        EXPECT_TRUE(gate.isHeld());
        EXPECT_EQ(!model->session().has_value(), c.released);
        EXPECT_EQ(model->openGeneration() > generation, c.released);
        EXPECT_EQ(canvas.redraws > redraws, c.released);
        model->endBatchWork();
        EXPECT_FALSE(gate.isHeld());
        // The released photograph comes back; one still open is left alone.
        EXPECT_EQ(opens.size(), c.released ? 1u : 0u);
        EXPECT_TRUE(model->session().has_value());
    }
}

TEST_F(WorkspaceBatchWork, OverlappingHoldersShedOnceAndRestoreOnce) {
    // A snapshot of the photograph that is not open, to show that the first begin empties the
    // cache as well.
    cache->store(snapshotOf(ids()[1], model->photos()[1].url));
    model->beginBatchWork();  // the batch
    EXPECT_EQ(cache->count(), 0u);
    // Taken after the first begin, so a second shedding would show as a higher number.
    const auto generation = model->openGeneration();
    model->beginBatchWork();  // a bridge render
    EXPECT_EQ(model->openGeneration(), generation) << "only the first holder sheds";
    model->endBatchWork();
    EXPECT_TRUE(opens.empty()) << "the photograph stays closed while a holder remains";
    EXPECT_TRUE(gate.isHeld());
    model->endBatchWork();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].photo, ids()[0]);
    // An end without a begin changes nothing more.
    model->endBatchWork();
    EXPECT_EQ(opens.size(), 1u);
}

TEST_F(WorkspaceBatchWork, AFailureOfItsOwnIsNotRetriedAtTheEnd) {
    for (const bool duringBatch : {false, true}) {
        SCOPED_TRACE(duringBatch);
        model->selectPhoto(ids()[0], true);
        opens.clear();
        model->beginBatchWork();
        // The failure is set while the gate is held. One caused by the batch is worth another try
        // when the batch ends, giving one open; one of the photograph's own would fail again, so
        // no open is expected.
        OpenFailure failure;
        failure.photo = ids()[0];
        failure.duringBatch = duringBatch;
        model->setOpenFailure(failure);
        model->endBatchWork();
        EXPECT_EQ(opens.size(), duringBatch ? 1u : 0u);
    }
}

class WorkspacePhotoWritten : public WorkspaceBatchWork {};

TEST_F(WorkspacePhotoWritten, OnlyAWriteOverTheSameFileStartsThePhotographOver) {
    struct Case {
        const char* name;
        std::string output;  // beside the photograph's file "img.png"
        bool written;
        bool startsOver;
    };
    const Case cases[] = {
        {"over its own file", "img.png", true, true},
        {"a copy differing in letter case only", "IMG.PNG", true, false},
        {"a copy in another folder", "out/img.png", true, false},
        {"nothing written over its own file", "img.png", false, false},
    };
    // Grows by 0.1 before use, so the four cases edit with about 0.3, 0.4, 0.5 and 0.6, and a
    // value left from an earlier case cannot pass for the present one.
    double master = 0.2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        master += 0.1;  // every case edits anew
        model->clearList();
        const auto photo = photoFile("img.png");
        addAndSettle({photo});
        const QUuid id = ids()[0];
        model->selectPhoto(id);
        settings::DavurodSettings edited = settings::DavurodSettings::defaults();
        edited.master = master;
        model->editor().apply(edited, std::string("preset-x"));
        model->commitEditorSettings();
        // A waiting adoption and a sync origin are set up so that starting over can be seen to
        // drop them, and a copy elsewhere to keep them.
        model->setPendingAdoption(id, settings::SettingsAdoption{{}, true, false, false, edited});
        model->noteSynced(id, "other.png");
        opens.clear();

        const auto output = folder.path() / c.output;
        // The output is passed as a path and the test creates no file there, so for the copies the
        // decision rests on comparing paths, and IMG.PNG must not be taken for img.png.
        model->markPhotoWritten(id, output, c.written);

        const PhotoItem& item = model->photos()[0];
        EXPECT_TRUE(item.isSaved);
        // The photograph is marked saved and done with this output in every case, also when
        // nothing was written.
        EXPECT_EQ(item.status, PhotoItem::Status::done(output));
        EXPECT_EQ(item.isEdited, !c.startsOver);
        EXPECT_EQ(model->pendingAdoption(id).has_value(), !c.startsOver);
        EXPECT_EQ(model->syncOrigins().count(id), c.startsOver ? 0u : 1u);
        EXPECT_EQ(item.presetID.has_value(), !c.startsOver);
        EXPECT_EQ(opens.size(), c.startsOver ? 1u : 0u);
        if (c.startsOver) {
            // The editor must start over together with the list entry. An undo step left here
            // would bring back edits made for the file's former contents.
            EXPECT_EQ(model->editor().presetID(), std::nullopt);
            EXPECT_FALSE(model->editor().canUndo());
        } else {
            ASSERT_TRUE(item.settings.has_value());
            EXPECT_EQ(item.settings->master, master);
        }
    }
}

TEST_F(WorkspacePhotoWritten, AnUnlistedPhotographOnlyForgetsTheFilesCaches) {
    const auto output = model->photos()[1].url;
    cache->store(snapshotOf(ids()[1], output));
    const auto before = model->photos();
    // A new id matches no listed photograph, though the path is that of the second one. The
    // snapshot of that file is dropped, while the list entry for the same file stays as it was.
    model->markPhotoWritten(QUuid::createUuid(), output, true);
    EXPECT_EQ(cache->count(), 0u);
    EXPECT_EQ(model->photos(), before);
}

}  // namespace
}  // namespace zr::workspace
