// Preset import by counts, look import, and drops on the window: presets imported, photographs
// added, the wait notice and what went missing.
#include <gtest/gtest.h>

#include <QMimeData>

#include "looks/LookLibrary.h"
#include "looks/LookStore.h"
#include "support/WorkspaceModelFixture.h"
#include "support/FileText.h"

namespace zr::workspace {
namespace {

// Makes preset files outside the folder the model's own store works in, so an import really has to
// bring them over. The drop tests build on the same helpers.
class WorkspacePresetImport : public test::WorkspaceModelFixture {
protected:
    zr::test::TempDir elsewhere;
    // Has to stay below elsewhere, whose path its initializer uses: members are initialized in
    // order of declaration.
    settings::PresetStore source{elsewhere.path() / "made"};

    void SetUp() override { make(); }

    // A preset file as another installation exports it; `extension` as it is spelled.
    std::filesystem::path presetFile(const std::string& name, const std::string& extension = "zrpreset") {
        settings::DavurodSettings settings = settings::DavurodSettings::defaults();
        // Gives names of different length different settings: "A1" gets 0.12 and "B22" gets 0.13.
        settings.master = 0.1 + 0.01 * static_cast<double>(name.size());
        const auto preset = source.create(settings, name);
        const auto file = elsewhere.path() / (name + "." + extension);
        // copy_file throws when the target exists, so a name can be used once per test. Cases that
        // need the same file again therefore name its path instead of calling presetFile twice.
        std::filesystem::copy_file(source.directory() / (preset.id + ".zrpreset"), file);
        return file;
    }
    // The extension is a valid one, so the file is accepted for import and fails when it is read.
    std::filesystem::path damagedFile(const std::string& name) {
        const auto file = elsewhere.path() / (name + ".zrpreset");
        zr::test::writeFileText(file, "{not json");
        return file;
    }
    // First runs the work queued on the probe lane, then lets the events through that bring its
    // results to the model. The other way round the results would still be pending when a test
    // checks them.
    void settle() {
        probes.runAll();
        zr::test::processPendingEvents();
    }
};

TEST_F(WorkspacePresetImport, OneNoticeChosenByTheCounts) {
    struct Case {
        // A function, so the files are made when their case runs and not while the table is built.
        const char* name;
        std::function<std::vector<std::filesystem::path>()> files;
        std::optional<std::string> text;
        Notice::Tone tone;
    };
    // The cases build on each other: "the same again" and "two already there" expect presets that
    // earlier rows imported, so the order matters.
    const Case cases[] = {
        {"one new", [&] { return std::vector{presetFile("Мягкий")}; }, "Пресет «Мягкий» добавлен в «Мои пресеты»",
         Notice::Tone::success},
        {"the same again", [&] { return std::vector{elsewhere.path() / "Мягкий.zrpreset"}; },
         "Пресет «Мягкий» уже добавлен", Notice::Tone::info},
        {"two new and a damaged one",
         [&] {
             return std::vector{presetFile("A1"), presetFile("B22"), damagedFile("broken")};
         },
         "Добавлено пресетов: 2. Не удалось прочитать: 1", Notice::Tone::warning},
        {"two new",
         [&] {
             // The extension in capitals has to be recognised too; both files count as new.
             return std::vector{presetFile("C333"), presetFile("D4444", "ZRPRESET")};
         },
         "Добавлено пресетов: 2", Notice::Tone::success},
        {"one damaged", [&] { return std::vector{damagedFile("bad")}; }, "Не удалось прочитать пресет «bad.zrpreset»",
         Notice::Tone::warning},
        {"two damaged",
         [&] {
             return std::vector{damagedFile("bad2"), damagedFile("bad3")};
         },
         "Не удалось прочитать пресеты: 2", Notice::Tone::warning},
        {"two already there",
         [&] {
             return std::vector{elsewhere.path() / "A1.zrpreset", elsewhere.path() / "B22.zrpreset"};
         },
         "Эти пресеты уже добавлены", Notice::Tone::info},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->importPresets(c.files());
        settle();
        ASSERT_TRUE(model->notice().has_value());
        EXPECT_EQ(model->notice()->text, *c.text);
        EXPECT_EQ(model->notice()->tone, c.tone);
        // Whatever the case added or refused, the model's list has to match what the store holds.
        EXPECT_EQ(model->userPresets().size(), presets.loadAll().size());
    }
    // One from the first case, two beside the damaged file and two from "two new" make 5; repeats
    // and damaged files add none.
    EXPECT_EQ(model->userPresets().size(), 5u);
}

TEST_F(WorkspacePresetImport, OtherFilesStartNothing) {
    const auto json = elsewhere.path() / "preset.json";
    zr::test::writeFileText(json, "{}");
    // A file with another extension and a folder are turned away before anything is queued, which
    // the empty probe lane shows.
    model->importPresets({json, elsewhere.path()});
    EXPECT_EQ(probes.waitingCount(), 0u);
    EXPECT_FALSE(model->notice().has_value());
}

TEST_F(WorkspacePresetImport, AnEmptyResultStillReloadsThePresets) {
    // Written to the store without the model knowing, so it can appear in the model's list only
    // through a reload.
    presets.create(settings::DavurodSettings::defaults(), "Made meanwhile");
    model->reportPresetImport({});
    EXPECT_EQ(model->userPresets().size(), 1u);
    EXPECT_FALSE(model->notice().has_value());
}

// .cube files go to the look library's store on the probe lane; a notice per failure, then the
// looks added are told, and the task finishes.
TEST_F(WorkspacePresetImport, LookFilesAreStoredOnTheLaneAndTold) {
    const auto cube = elsewhere.path() / "Mint.CUBE";
    // A table of size 2 needs 2 × 2 × 2 = 8 rows. The title differs from the file name because the
    // look is expected to be named after the title, and the capital extension has to be accepted.
    zr::test::writeFileText(cube, "TITLE \"Мята\"\nLUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    const auto bad = elsewhere.path() / "bad.cube";
    // The row has two numbers where a colour needs three, and seven more rows are absent, so
    // reading it fails.
    zr::test::writeFileText(bad, "LUT_3D_SIZE 2\n0 0\n");
    const auto notes = elsewhere.path() / "notes.txt";
    zr::test::writeFileText(notes, "x");
    EXPECT_FALSE(model->importLooks({cube}).has_value()) << "no look library: nothing to import into";

    zr::test::TempDir resources;
    auto store = std::make_shared<looks::LookStore>(elsewhere.path() / "Looks");
    looks::LookLibrary library(resources.path(), store);
    auto s = services();
    s.looks = &library;
    // Builds the model anew with the library. The signal is connected after this, as a connection
    // to the earlier model would hear nothing.
    make(s);
    std::vector<std::vector<looks::LookChoice>> told;
    QObject::connect(model.get(), &WorkspaceModel::looksImported,
                     [&](const std::vector<looks::LookChoice>& added) { told.push_back(added); });
    // None of these is a look file, so there is no task to return and nothing to wait for.
    EXPECT_FALSE(model->importLooks({notes, elsewhere.path()}).has_value());
    EXPECT_EQ(probes.waitingCount(), 0u);

    // The damaged file comes first to show that its failure does not keep the later one from being
    // stored. The three paths make one job on the lane.
    auto task = model->importLooks({bad, notes, cube});
    ASSERT_TRUE(task.has_value());
    EXPECT_EQ(probes.waitingCount(), 1u);
    EXPECT_TRUE(store->loadIndex().empty()) << "nothing is read before the lane runs";
    settle();
    EXPECT_TRUE(task->isFinished());
    // The looks are told in one signal that carries just those that were added.
    ASSERT_EQ(told.size(), 1u);
    ASSERT_EQ(told[0].size(), 1u);
    EXPECT_EQ(told[0][0].name, "Мята");
    EXPECT_EQ(told[0][0].kind, looks::LookChoice::Kind::mine);
    EXPECT_EQ(store->loadIndex().size(), 1u);
    ASSERT_TRUE(model->notice().has_value());
    // rfind with position 0 tests for a beginning: the reason after the colon is left open.
    EXPECT_EQ(model->notice()->text.rfind("Не удалось добавить «bad.cube»: ", 0), 0u) << model->notice()->text;
    EXPECT_EQ(model->notice()->tone, Notice::Tone::warning);
    model.reset();  // before the library it was given
}

class WorkspaceDrops : public WorkspacePresetImport {};

TEST_F(WorkspaceDrops, PresetsAreImportedPhotographsAddedAndProblemsToldLast) {
    struct Case {
        const char* name;
        WorkspaceMode mode;
        bool withPhoto;
        bool withPreset;
        int missing;
        std::size_t photosAfter;
        bool selected;
        std::string notice;
    };
    const std::string partial =
        "Не все фото пришли из перетаскивания: не хватает 2. Сохраните их на диск и перетащите из файлового менеджера";
    // The missing items decide the notice even when a preset was imported: the fourth case expects
    // the partial text, not the one about the preset.
    const Case cases[] = {
        {"photo and preset in the editor", WorkspaceMode::editor, true, true, 0, 1, true,
         "Пресет «Dropx» добавлен в «Мои пресеты»"},
        {"photo in the batch", WorkspaceMode::batch, true, false, 0, 1, false, ""},
        {"photo with items missing", WorkspaceMode::editor, true, false, 2, 1, true, partial},
        {"presets only, items missing", WorkspaceMode::editor, false, true, 2, 0, false, partial},
        {"nothing at all", WorkspaceMode::editor, false, false, 0, 0, false,
         "Не удалось получить фото из перетаскивания"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the photographs but not the presets, so a preset needs a new name in each case
        // to count as added.
        model->clearList();
        model->setMode(c.mode);
        // Numbers the files by case: the first gets p1.png and "Drop" plus one x, the "Dropx" its
        // notice names. Moving that row means changing its expected text.
        ++index;
        DropDelivery delivery;
        if (c.withPhoto) delivery.urls.push_back(photoFile("p" + std::to_string(index) + ".png"));
        if (c.withPreset)
            delivery.urls.push_back(presetFile("Drop" + std::string(std::size_t(index), 'x'), "ZrPreset"));
        delivery.missing = c.missing;
        model->receiveDrop(delivery);
        settle();
        EXPECT_EQ(model->photos().size(), c.photosAfter);
        EXPECT_EQ(model->selectedID().has_value(), c.selected);
        // An empty text leaves the notice unchecked, it does not demand that none is shown.
        if (c.notice.empty()) continue;
        ASSERT_TRUE(model->notice().has_value());
        EXPECT_EQ(model->notice()->text, c.notice);
    }
}

TEST_F(WorkspaceDrops, TheWaitNoticeOnlyForASlowDrop) {
    model->beginDropWait();
    // Still short of the delay. The drop arriving now has to cancel the wait, so the further
    // second brings no notice.
    clock.advance(std::chrono::milliseconds(600));
    model->receiveDrop({{photoFile("quick.png")}, 0, false});
    clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(model->notice().has_value());

    model->beginDropWait();
    // From a new start 700 ms is enough, so the notice is due between 600 and 700 ms.
    clock.advance(std::chrono::milliseconds(700));
    ASSERT_TRUE(model->notice().has_value());
    EXPECT_EQ(model->notice()->text, WorkspaceModel::dropWaitText);
    // The third value, true here and false above, selects the text about a program that never
    // handed the file over, instead of the one for items missing from a drop.
    model->receiveDrop({{}, 1, true});
    EXPECT_EQ(model->notice()->text,
              "Программа, из которой перетащили фото, так и не передала файл. Сохраните фото на диск и перетащите его "
              "из файлового менеджера");
}

TEST_F(WorkspaceDrops, DroppedImageDataIsStoredThenAdded) {
    model.reset();
    auto s = services();
    s.dropFolder = elsewhere.path() / "imports";
    make(s);
    std::ifstream in(zr::test::fixturePath("loading/size_16x16.png"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QMimeData data;
    // Bare image bytes without a file path, so the model has to write a file before there is a
    // photograph to add.
    data.setData("image/png", QByteArray::fromStdString(bytes));
    model->importDrop(data);
    EXPECT_TRUE(model->photos().empty()) << "stored off the main thread";
    // Settled twice: the first pass stores the image, the second lets the adding that follows from
    // it finish.
    settle();
    settle();
    ASSERT_EQ(model->photos().size(), 1u);
    // The data brought no name, so the file gets the general one in the configured drop folder.
    EXPECT_EQ(model->photos()[0].url, elsewhere.path() / "imports" / "Фото.png");
}

}  // namespace
}  // namespace zr::workspace
