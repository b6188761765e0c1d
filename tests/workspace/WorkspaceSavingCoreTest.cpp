// Saving through the real core once: a small portrait opened with the fixture engine, saved over
// itself and beside itself, and read back.
#include <gtest/gtest.h>

#include "support/WorkspaceModelFixture.h"
#include "engine/loading/LoadedImage.h"
#include "session/DavurodSession.h"
#include "session/SessionTestSupport.h"
#include "session/StandardizedPath.h"
#include "support/FileText.h"
#include "support/FixtureEngine.h"

namespace zr::workspace {
namespace {

class WorkspaceSavingCore : public test::WorkspaceModelFixture {
protected:
    zr::test::FakeFileDialogs dialogs;
    session::test::FakeLooks looks;
    std::shared_ptr<engine::DavurodEngine> engine = engine::test::makeFixtureEngine();

    void SetUp() override {
        sessionWidth = 0;  // the test opens the real session itself
        auto s = services();
        s.dialogs = &dialogs;
        make(s);
    }

    QUuid openReal(const std::filesystem::path& file) {
        addAndSettle({file}, PhotoItem::Origin::editInPlace);
        const QUuid id = model->photos().back().id;
        model->selectPhoto(id);
        auto session = session::DavurodSession::open(file, engine, looks);
        const auto size = session->source().pixelSize;
        model->installOpenSession({std::move(session), size.width, size.height});
        return id;
    }
    void runLane() {
        interactive.runAll();
        zr::test::processPendingEvents();
    }
};

TEST_F(WorkspaceSavingCore, InPlaceStartsOverAndACopyKeepsTheSettings) {
    const auto file = folder.path() / "portrait.jpg";
    std::filesystem::copy_file(zr::test::fixturePath("portraits/grace_hopper.jpg"), file);
    const std::string original = zr::test::readFileText(file);
    openReal(file);
    settings::DavurodSettings edited = model->editor().settings();
    edited.master = 1.2;
    model->editor().apply(edited, std::nullopt);

    // Beside itself: a new file, the photograph keeps its settings.
    const auto copy = folder.path() / "portrait Zorvika.jpg";
    dialogs.saveAnswers.push_back(copy);
    model->showExportPanel();
    runLane();
    ASSERT_EQ(model->notice()->text, "Сохранено: portrait Zorvika.jpg");
    EXPECT_EQ(engine::LoadedImage::load(copy).pixelSize, (engine::LoadedImage::Size{512, 600}));
    EXPECT_EQ(zr::test::readFileText(file), original);
    EXPECT_TRUE(model->photos()[0].isEdited);
    EXPECT_EQ(model->photos()[0].settings->master, 1.2);

    // Over itself: the file holds the result, and the photograph starts over from it, saved.
    model->saveSelectedPhoto();
    runLane();
    ASSERT_EQ(model->notice()->text, "Сохранено: portrait.jpg");
    EXPECT_NE(zr::test::readFileText(file), original);
    EXPECT_EQ(engine::LoadedImage::load(file).pixelSize, (engine::LoadedImage::Size{512, 600}));
    const PhotoItem& photo = model->photos()[0];
    EXPECT_TRUE(photo.isSaved);
    EXPECT_FALSE(photo.isEdited);
    EXPECT_FALSE(photo.presetID.has_value());
    ASSERT_TRUE(photo.settings.has_value());
    settings::DavurodSettings off = settings::DavurodSettings::makeAllOff();
    off.powder.enabled = false;
    EXPECT_EQ(*photo.settings, off);
}

// A link standing at the output a host named is never written through: the save fails and the
// file the link points at stays as it was, as the bridge's renders do.
TEST_F(WorkspaceSavingCore, AHostOutputThatIsALinkIsNeverWrittenThrough) {
    const auto file = folder.path() / "portrait.jpg";
    std::filesystem::copy_file(zr::test::fixturePath("portraits/grace_hopper.jpg"), file);
    const auto victim = folder.path() / "elsewhere.tif";
    zr::test::writeFileText(victim, "keep me");
    const auto output = folder.path() / "edited.tif";
    std::filesystem::create_symlink(victim, output);
    openReal(file);
    hosts.outputs[session::standardizedPath(file)] = output;
    settings::DavurodSettings edited = model->editor().settings();
    edited.master = 1.2;
    model->editor().apply(edited, std::nullopt);
    model->saveSelectedPhoto();
    runLane();
    EXPECT_EQ(model->notice()->text.rfind("Не удалось сохранить «edited.tif»", 0), 0u) << model->notice()->text;
    EXPECT_EQ(zr::test::readFileText(victim), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(output));

    // Without the link the same save writes the file.
    std::filesystem::remove(output);
    model->saveSelectedPhoto();
    runLane();
    ASSERT_EQ(model->notice()->text, "Сохранено: edited.tif");
    EXPECT_EQ(engine::LoadedImage::load(output).pixelSize, (engine::LoadedImage::Size{512, 600}));
}

}  // namespace
}  // namespace zr::workspace
