// The feedback centre's view of the workspace model, on the model's fakes.
#include <gtest/gtest.h>

#include "app/FeedbackWorkspaceAdapter.h"
#include "feedback/CentreFixture.h"
#include "feedback/SettingsSummary.h"
#include "workspace/WorkspaceModelFixture.h"

namespace zr::app {
namespace {

using feedback::FeedbackWorkspace;
using workspace::WorkspaceMode;

class FeedbackWorkspaceAdapterTest : public workspace::test::WorkspaceModelFixture {
protected:
    std::shared_ptr<FeedbackWorkspaceAdapter> adapter;

    void makeAdapter() {
        make();
        adapter = std::make_shared<FeedbackWorkspaceAdapter>(*model);
    }
};

TEST_F(FeedbackWorkspaceAdapterTest, WithoutSelectionReportsOnlyTheCount) {
    makeAdapter();
    addAndSettle({photoFile("a.png"), photoFile("b.png")});

    EXPECT_EQ(adapter->photoCount(), 2);
    EXPECT_FALSE(adapter->selectedPhoto());
    EXPECT_FALSE(adapter->hasOpenSession());
    EXPECT_FALSE(adapter->renderPreview(true, 1.0));
    EXPECT_FALSE(adapter->renderPreview(false, 0.5));
}

TEST_F(FeedbackWorkspaceAdapterTest, ModeFollowsTheModel) {
    makeAdapter();
    const std::pair<WorkspaceMode, FeedbackWorkspace::Mode> cases[] = {
        {WorkspaceMode::batch, FeedbackWorkspace::Mode::batch},
        {WorkspaceMode::review, FeedbackWorkspace::Mode::review},
        {WorkspaceMode::editor, FeedbackWorkspace::Mode::editor},
    };
    for (const auto& [modelMode, expected] : cases) {
        model->setMode(modelMode);
        EXPECT_EQ(adapter->mode(), expected);
    }
}

TEST_F(FeedbackWorkspaceAdapterTest, PhotoNotOpenYetReportsItsKnownSizeAndNoFaces) {
    sessionWidth = 0;  // the opener installs nothing
    makeAdapter();
    const auto file = photoFile("portrait.png");
    addAndSettle({file});
    model->notePixelSize(file, {320, 200});
    model->selectPhoto(ids().front());

    ASSERT_FALSE(adapter->hasOpenSession());
    const auto photo = adapter->selectedPhoto();
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->fileName, "portrait.png");
    EXPECT_EQ(photo->width, 320);
    EXPECT_EQ(photo->height, 200);
    EXPECT_EQ(photo->faces, 0);
    EXPECT_FALSE(photo->sessionOpen);
    EXPECT_FALSE(photo->analysisSummary);
    EXPECT_FALSE(adapter->renderPreview(true, 1.0));
}

TEST_F(FeedbackWorkspaceAdapterTest, OpenPhotoReportsTheSessionSizeButAStandInDrawsNothing) {
    makeAdapter();
    addAndSettle({photoFile("portrait.png"), photoFile("other.png")});
    model->notePixelSize(folder.path() / "portrait.png", {32, 20});
    model->selectPhoto(ids().front());

    ASSERT_TRUE(adapter->hasOpenSession());
    const auto photo = adapter->selectedPhoto();
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->width, 600);
    EXPECT_EQ(photo->height, 400);
    EXPECT_TRUE(photo->sessionOpen);
    EXPECT_EQ(photo->analysisSummary, model->analysisSummary());
    EXPECT_FALSE(adapter->renderPreview(true, 1.0));
    EXPECT_FALSE(adapter->renderPreview(false, 1.0));
}

TEST_F(FeedbackWorkspaceAdapterTest, CentreReadsBusyAndTheReportThroughTheAdapter) {
    makeAdapter();
    addAndSettle({photoFile("portrait.png"), photoFile("other.png")});
    model->selectPhoto(ids().front());
    feedback::test::CentreFixture centre;
    centre.centre->attach(adapter, {model->inputActivity(), nullptr, {}, {}});

    EXPECT_FALSE(centre.centre->isBusy());
    batch.busy = true;
    EXPECT_TRUE(centre.centre->isBusy());
    batch.busy = false;

    const auto report = centre.centre->technicalReport();
    ASSERT_TRUE(report);
    EXPECT_NE(report->find("settings: " + feedback::settingsSummaryText(model->editor().settings())),
              std::string::npos);
    EXPECT_NE(report->find("Фото: 600×400 · PNG · лиц: 0 · всего фото: 2"), std::string::npos) << *report;
    EXPECT_NE(report->find("photo: 600x400"), std::string::npos) << *report;

    // The centre holds the workspace weakly: once the adapter goes, the report is left out.
    adapter.reset();
    EXPECT_FALSE(centre.centre->technicalReport());
}

}  // namespace
}  // namespace zr::app
