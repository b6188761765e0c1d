// Saving the selected photograph on fakes: where it goes, with which options, and what a
// success and a failure leave behind.
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/WorkspaceModelFixture.h"
#include "engine/loading/LoadedImage.h"
#include "session/StandardizedPath.h"

namespace zr::workspace {
namespace {

// Drives the workspace model's save path with a fake exporter, so no photograph is encoded and
// each test sees exactly what would have been written. A save is queued first and reaches the
// exporter when the test runs the interactive lane, which leaves a gap for checking the busy state
// or editing the photograph. The fake records the destination, options and settings of each call,
// then throws or returns a prepared result. The tests compare that record with the model's
// photographs, notice, events and saved hook.
struct ExportCall {
    std::filesystem::path destination;
    engine::ExportOptions options;
    settings::DavurodSettings settings;
};

class WorkspaceSaving : public test::WorkspaceModelFixture {
protected:
    zr::test::FakeFileDialogs dialogs;
    std::vector<ExportCall> exports;
    // Returned by the fake as it stands when the export runs, so a test may add warnings any time
    // before the lane is run.
    engine::ExportResult result{true, {}};
    bool failing = false;
    std::optional<engine::LoadedImage> source;
    int savedHooks = 0;

    void SetUp() override {
        auto s = services();
        s.dialogs = &dialogs;
        // Records the call before it may throw, so a failed export still counts in `exports`. The
        // flags are read through `this` at call time, which lets a test set them after the model
        // is made.
        s.exportPhoto = [this](const std::shared_ptr<session::DavurodSession>&,
                               const settings::DavurodSettings& settings, const std::filesystem::path& destination,
                               const engine::ExportOptions& options) {
            exports.push_back({destination, options, settings});
            if (failing) throw std::runtime_error("Диск заполнен");
            return result;
        };
        // Hands out a pointer into the fixture's own `source`, so that member must stay filled
        // while the model may ask for it; null stands for no source.
        s.openSource = [this](const OpenSession&) { return source ? &*source : nullptr; };
        make(s);
        model->setOnSaved([this] { ++savedHooks; });
    }

    // Adds the photograph, selects it and loads its pixels as the open source. The new item is
    // taken from the back of the list, so the id belongs to the latest addition.
    QUuid addSelected(const std::string& name, PhotoItem::Origin origin) {
        const auto file = photoFile(name);
        addAndSettle({file}, origin);
        const QUuid id = model->photos().back().id;
        model->selectPhoto(id);
        source = engine::LoadedImage::load(file);
        return id;
    }

    // Runs the queued export, then the pending events, after which the tests expect the outcome to
    // show in the model.
    void runLane() {
        interactive.runAll();
        zr::test::processPendingEvents();
    }
};

TEST_F(WorkspaceSaving, TheDestinationAndOptionsFollowThePhotographsKind) {
    struct Case {
        const char* name;
        PhotoItem::Origin origin;
        std::optional<std::string> hostOutput;
        double userQuality;
        std::string destination;  // file name
        engine::ExportFormat format;
        double quality;
    };
    // A host's output gets quality 0.98 whatever the user chose, and a name with no known export
    // format, out.cr3, keeps its name but is written as TIFF. In place, 0.95 is a floor: a user's
    // 0.8 becomes 0.95, while 0.99 stays 0.99.
    const Case cases[] = {
        {"host output naming PNG", PhotoItem::Origin::added, "out.png", 0.8, "out.png", engine::ExportFormat::png,
         0.98},
        {"host output naming no format", PhotoItem::Origin::added, "out.cr3", 0.8, "out.cr3",
         engine::ExportFormat::tiff, 0.98},
        {"in place, low user quality",
         PhotoItem::Origin::editInPlace,
         {},
         0.8,
         "p.png",
         engine::ExportFormat::png,
         0.95},
        {"in place, high user quality",
         PhotoItem::Origin::editInPlace,
         {},
         0.99,
         "p.png",
         engine::ExportFormat::png,
         0.99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->clearList();
        exports.clear();
        // Every case uses p.png in the same folder, so a host output left from an earlier case
        // would redirect the in-place ones.
        hosts.outputs.clear();
        auto options = model->exportOptions();
        options.jpegQuality = c.userQuality;
        model->setExportOptions(options);
        const QUuid id = addSelected("p.png", c.origin);
        const auto photo = model->photos().back().url;
        // Host outputs are looked up by the standardized path, so the key must be built the same
        // way, and before the save.
        if (c.hostOutput) hosts.outputs[session::standardizedPath(photo)] = folder.path() / *c.hostOutput;

        model->saveSelectedPhoto();
        // Checked before the lane runs: the model is already busy while the export is only queued.
        EXPECT_TRUE(model->isSaving());
        runLane();

        ASSERT_EQ(exports.size(), 1u);
        EXPECT_EQ(exports[0].destination, folder.path() / c.destination);
        EXPECT_EQ(exports[0].options.format, c.format);
        EXPECT_DOUBLE_EQ(exports[0].options.jpegQuality, c.quality);
        EXPECT_EQ(exports[0].options.colorSpace, engine::ExportColorSpace::original);
        EXPECT_TRUE(exports[0].options.keepMetadata);
        EXPECT_FALSE(model->isSaving());
        // The dialogs are not reset between cases, so this also proves that no earlier case opened
        // the panel.
        EXPECT_TRUE(dialogs.saveRequests.empty());
        EXPECT_TRUE(model->photos().back().isSaved);
        EXPECT_EQ(model->selectedID(), id);
    }
}

TEST_F(WorkspaceSaving, AnAddedPhotographGoesThroughThePanel) {
    addSelected("IMG_1.png", PhotoItem::Origin::added);
    // Cancelled: nothing happens.
    model->saveSelectedPhoto();
    // With no answer queued the fake panel counts as cancelled, yet it still records the request
    // it was given.
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    EXPECT_EQ(dialogs.saveRequests[0].title, QStringLiteral("Экспорт фото"));
    EXPECT_EQ(dialogs.saveRequests[0].suggestedName, QStringLiteral("IMG_1 Zorvika.png"));
    EXPECT_EQ(dialogs.saveRequests[0].suggestedFolder, folder.path());
    runLane();
    EXPECT_TRUE(exports.empty());
    EXPECT_FALSE(model->isSaving());
    EXPECT_FALSE(model->notice().has_value());

    const auto chosen = folder.path() / "elsewhere.png";
    dialogs.saveAnswers.push_back(chosen);
    model->showExportPanel();
    runLane();
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0].destination, chosen);
    // Through the panel the model's options go out unchanged, without the quality rules of host
    // and in-place saves.
    EXPECT_EQ(exports[0].options, model->exportOptions());
    ASSERT_TRUE(model->notice().has_value());
    EXPECT_EQ(model->notice()->text, "Сохранено: elsewhere.png");
}

TEST_F(WorkspaceSaving, ASuccessTellsEverybodyOnce) {
    const QUuid id = addSelected("p.png", PhotoItem::Origin::added);
    std::vector<WorkspaceEvents::Saved> events;
    model->events().photoSaved.subscribe([&](const WorkspaceEvents::Saved& saved) { events.push_back(saved); });
    result.warnings = {engine::ExportWarning::metadataDropped};
    const auto output = folder.path() / "copy.png";
    // Names the destination directly, so neither the panel nor a host output takes part.
    model->save(model->photos().back(), output, model->exportOptions());
    // Edits made while the export runs do not reach the file.
    const auto before = model->editor().settings();
    auto later = before;
    later.master = 0.3;
    // Applied after the save was queued but before the lane runs; the export must still carry
    // `before`, which shows that the settings are fixed when the save is asked for.
    model->editor().apply(later, std::nullopt);
    runLane();

    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0].settings, before);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].photo, id);
    EXPECT_EQ(events[0].output, output);
    EXPECT_EQ(model->notice()->text, "Сохранено без метаданных: copy.png");
    EXPECT_EQ(model->notice()->tone, Notice::Tone::warning);
    EXPECT_EQ(savedHooks, 1);
    EXPECT_EQ(log.back(), "saved p.png as copy.png");
    EXPECT_EQ(model->photos().back().status, PhotoItem::Status::done(output));
}

TEST_F(WorkspaceSaving, AFailureChangesNothingButTheNotice) {
    addSelected("p.png", PhotoItem::Origin::editInPlace);
    // The exception is thrown inside the lane, and its text becomes the notice word for word.
    failing = true;
    // Taken before the save so that the whole list can be compared, including the saved and edited
    // marks and the status.
    const auto before = model->photos();
    int events = 0;
    model->events().photoSaved.subscribe([&](const WorkspaceEvents::Saved&) { ++events; });
    model->saveSelectedPhoto();
    runLane();
    EXPECT_FALSE(model->isSaving());
    EXPECT_EQ(model->photos(), before);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(savedHooks, 0);
    ASSERT_TRUE(model->notice().has_value());
    EXPECT_EQ(model->notice()->text, "Диск заполнен");
    EXPECT_EQ(model->notice()->tone, Notice::Tone::warning);
}

TEST_F(WorkspaceSaving, OnlyTheSelectedOpenPhotographIsSaved) {
    addSelected("a.png", PhotoItem::Origin::added);
    // A copy, not a reference, because adding b.png may move the items of the list.
    const PhotoItem other = model->photos().front();
    addSelected("b.png", PhotoItem::Origin::added);
    model->save(other, folder.path() / "x.png", model->exportOptions());
    // b.png stays in the list but has no open session now, so the second save is refused for a
    // different reason than the first.
    model->closeSession();
    model->save(model->photos().back(), folder.path() / "y.png", model->exportOptions());
    // Run even though nothing should be queued: an export let through by mistake would show up
    // only here.
    runLane();
    EXPECT_TRUE(exports.empty());
    EXPECT_FALSE(model->isSaving());
    EXPECT_FALSE(model->notice().has_value());
}

}  // namespace
}  // namespace zr::workspace
