// The user's choices the workspace keeps in the user defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "support/WorkspaceModelFixture.h"

namespace zr::workspace {
namespace {

// These tests write raw values into the user defaults, call make() to build a model that reads
// them, and then compare its getters, its change signals and the stored bytes. A second make() in
// the same test acts as a restart over the same defaults, so it shows what really reached the
// store.
class WorkspacePreferences : public test::WorkspaceModelFixture {
protected:
    // Reads the whole defaults file as bytes, so two snapshots are equal only if nothing in its
    // content changed in between. A file that does not exist yet reads as an empty string.
    std::string storedFile() const {
        std::ifstream in(defaults.file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(WorkspacePreferences, StoredBrushSizeIsReadAsStored) {
    struct Row {
        std::optional<platform::ordered_json> stored;
        double expected;
    };
    // A missing value and one of the wrong type, text or a boolean, give 36. 1000 and 0.5 lie
    // outside the 2 to 400 that assignments are clamped to, yet they are read unchanged, and the
    // integer 80 is accepted as well as a fraction.
    const std::vector<Row> rows = {
        {std::nullopt, 36},
        {platform::ordered_json(1000.0), 1000},
        {platform::ordered_json(0.5), 0.5},
        {platform::ordered_json("big"), 36},
        {platform::ordered_json(true), 36},
        {platform::ordered_json(80), 80},
    };
    for (const Row& row : rows) {
        if (row.stored) {
            defaults.set("brushSize", *row.stored);
        } else {
            defaults.remove("brushSize");
        }
        // The rows share one defaults store, and each value has to be in place before the model
        // that reads it is built.
        make();
        EXPECT_EQ(model->brushSize(), row.expected) << (row.stored ? row.stored->dump() : "nothing");
    }
}

TEST_F(WorkspacePreferences, BrushSizeAssignmentsAreClampedAndStored) {
    // Starting at 1000 makes the first row assign the value the model already holds. It must still
    // be clamped to 400, so the setter cannot skip equal values.
    defaults.set("brushSize", platform::ordered_json(1000.0));
    make();
    struct Row {
        double assigned;
        double expected;
    };
    // The model is kept from row to row. 2 and 400 are themselves allowed, so assigning them
    // signals once, while 1 becomes 2 and 500 becomes 400 with two signals each.
    for (const Row& row : std::vector<Row>{{1000, 400}, {1, 2}, {500, 400}, {100, 100}, {2, 2}, {400, 400}}) {
        int changes = 0;
        auto connection = QObject::connect(model.get(), &WorkspaceModel::brushSizeChanged, [&] { ++changes; });
        model->setBrushSize(row.assigned);
        // The lambda refers to this row's counter, so the connection must end before the counter
        // goes out of scope.
        QObject::disconnect(connection);
        EXPECT_EQ(model->brushSize(), row.expected) << row.assigned;
        EXPECT_EQ(defaults.value("brushSize"), platform::ordered_json(row.expected)) << row.assigned;
        // Inside the range the observer stores once; outside it assigns the clamped value once more.
        EXPECT_EQ(changes, row.assigned == row.expected ? 1 : 2) << row.assigned;
    }
}

TEST_F(WorkspacePreferences, InRangeSizeIsStoredEveryTime) {
    make();
    model->setBrushSize(100);
    // The key is removed behind the model's back while the model still holds 100. Assigning 100
    // again has to bring it back.
    defaults.remove("brushSize");
    model->setBrushSize(100);
    EXPECT_EQ(defaults.value("brushSize"), platform::ordered_json(100.0));
}

TEST_F(WorkspacePreferences, NonFiniteBrushSizeIsRefused) {
    make();
    model->setBrushSize(50);
    // NaN compares false with both limits, so a plain clamp would let it through, and the
    // infinities would turn into 400 and 2. All three must leave the size at 50, with no signal
    // and no write.
    for (double refused : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
        int changes = 0;
        auto connection = QObject::connect(model.get(), &WorkspaceModel::brushSizeChanged, [&] { ++changes; });
        const std::string before = storedFile();
        model->setBrushSize(refused);
        QObject::disconnect(connection);
        EXPECT_EQ(model->brushSize(), 50);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(storedFile(), before);
    }
}

TEST_F(WorkspacePreferences, BadStoredValuesGiveDefaultsAndStayUntilChanged) {
    // Three kinds of bad value: text that does not parse, a word that names no backdrop, and the
    // ID of a preset that does not exist. Each falls back on its own, to default options, dark and
    // "auto".
    defaults.setData("exportOptions", "this is { not json");
    defaults.setString("canvasBackdrop", "purple");
    defaults.setString("newPhotoPreset", "a-preset-that-was-deleted");
    const std::string before = storedFile();
    make();
    EXPECT_EQ(model->exportOptions(), engine::ExportOptions{});
    EXPECT_EQ(model->canvasBackdrop(), CanvasBackdrop::dark);
    EXPECT_EQ(model->newPhotoPresetID(), "auto");
    // Falling back happens only in memory. Reading must not write the defaults over what was
    // stored.
    EXPECT_EQ(storedFile(), before);

    model->setCanvasBackdrop(CanvasBackdrop::light);
    EXPECT_EQ(defaults.string("canvasBackdrop"), std::optional<std::string>("light"));
    engine::ExportOptions options;
    options.jpegQuality = 0.5;
    options.keepMetadata = false;
    model->setExportOptions(options);
    // The new model knows only what the setters stored, so the checks below cover writing and
    // reading back together.
    make();
    EXPECT_EQ(model->exportOptions(), options);
    EXPECT_EQ(model->canvasBackdrop(), CanvasBackdrop::light);
}

TEST_F(WorkspacePreferences, StoredPresetForNewPhotosIsKeptWhenItExists) {
    const std::string builtIn = settings::DavurodPreset::makeBuiltIns().front().id;
    defaults.setString("newPhotoPreset", builtIn);
    make();
    EXPECT_EQ(model->newPhotoPresetID(), builtIn);
    // Stops the test here if the ID resolves to no preset, because the next check dereferences the
    // result.
    ASSERT_TRUE(model->newPhotoPreset());
    EXPECT_EQ(model->newPhotoPresetName(), model->newPhotoPreset()->name);
}

TEST_F(WorkspacePreferences, SameNewPhotoPresetWritesNothing) {
    make();
    const std::string before = storedFile();
    model->setNewPhotoPresetID("auto");
    EXPECT_EQ(storedFile(), before);
    model->setNewPhotoPresetID("natural");
    EXPECT_EQ(defaults.string("newPhotoPreset"), std::optional<std::string>("natural"));
    // Unlike the brush size, an unchanged ID is not written again: the key stays absent after
    // "natural" is assigned a second time.
    defaults.remove("newPhotoPreset");
    model->setNewPhotoPresetID("natural");
    EXPECT_EQ(defaults.string("newPhotoPreset"), std::nullopt);
}

}  // namespace
}  // namespace zr::workspace

namespace zr::workspace {
namespace {

class WorkspaceResumable : public test::WorkspaceModelFixture {};

TEST_F(WorkspaceResumable, ThePreviousWorkIsOfferedWhenItsArchiveHoldsExistingPhotos) {
    make();
    EXPECT_FALSE(model->resumable());

    WorkspaceArchive archive;
    WorkspaceArchive::Photo kept;
    kept.path = photoFile("kept.png").string();
    WorkspaceArchive::Photo gone;
    gone.path = (folder.path() / "gone.png").string();
    // The missing photo comes first and the selection points at the second. Once the missing one
    // is dropped, the kept photo moves from position 1 to 0, and the selected index has to move
    // with it.
    archive.photos = {gone, kept};
    archive.selectedIndex = 1;
    ASSERT_TRUE(WorkspaceArchive::save(archive, services().appFolder / WorkspaceArchive::fileName));
    make();
    ASSERT_TRUE(model->resumable());
    ASSERT_EQ(model->resumable()->photos.size(), 1u);
    EXPECT_EQ(model->resumable()->photos[0].path, kept.path);
    EXPECT_EQ(model->resumable()->selectedIndex, 0);
}

TEST_F(WorkspaceResumable, InputMarksTheTimeThePrefetcherWaitsOn) {
    zr::test::FakeInputActivity input;
    auto s = services();
    s.input = &input;
    s.makePrefetcher = [](session::SessionCache& sessions, std::shared_ptr<engine::DavurodEngine> shared) {
        return session::SessionPrefetcher::create(sessions, std::move(shared), false, nullptr, {}, {}, nullptr);
    };
    make(s);
    ASSERT_TRUE(model->prefetcher());
    // This time is static and outlives a single model. Setting it to 0 means that a positive value
    // below can only come from the input that follows.
    session::SessionPrefetcher::lastInputTime = 0;
    input.input();
    EXPECT_GT(session::SessionPrefetcher::lastInputTime.load(), 0);
}

}  // namespace
}  // namespace zr::workspace
