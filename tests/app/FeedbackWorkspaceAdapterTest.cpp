// The feedback centre's view of the workspace model, on the model's fakes.
#include <gtest/gtest.h>

#include "app/FeedbackWorkspaceAdapter.h"
#include "feedback/CentreFixture.h"
#include "feedback/SettingsSummary.h"
#include "looks/LookLibrary.h"
#include "session/DavurodSession.h"
#include "support/FixtureEngine.h"
#include "support/WorkspaceModelFixture.h"

namespace zr::app {
namespace {

using feedback::FeedbackWorkspace;
using workspace::WorkspaceMode;

// No look resolves; the default settings ask for none.
class NoLooks final : public looks::LookResolving {
public:
    looks::LookResolution resolve(const looks::LookSettings& look) override {
        return looks::LookResolution::missing(look.id);
    }
};

class FeedbackWorkspaceAdapterTest : public workspace::test::WorkspaceModelFixture {
protected:
    // Derived-class members are destroyed before the base's, so the adapter goes before the model
    // it was built on. It is shared because the feedback centre takes it that way in the last
    // test, where resetting this pointer ends the adapter's life.
    std::shared_ptr<FeedbackWorkspaceAdapter> adapter;

    // Each test calls this before anything else: adapter is null until then, and make() has to run
    // first because the next line dereferences model.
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
    // Both pictures are asked for, at different scales, so the refusal cannot hang on one flag or
    // one scale.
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
    // One adapter serves every step, so it has to read the mode at each call and not keep the one
    // it was built with. Editor comes last, so it is reached by a change from review.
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
    // With no session to ask, this note is the only source of the 320 by 200 expected below.
    model->notePixelSize(file, {320, 200});
    model->selectPhoto(ids().front());

    ASSERT_FALSE(adapter->hasOpenSession());
    const auto photo = adapter->selectedPhoto();
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->fileName, "portrait.png");
    EXPECT_EQ(photo->width, 320);
    EXPECT_EQ(photo->height, 200);
    // Before the photo opens, the face count is a plain zero while the analysis summary is absent
    // altogether. A reader of both has to treat them differently.
    EXPECT_EQ(photo->faces, 0);
    EXPECT_FALSE(photo->sessionOpen);
    EXPECT_FALSE(photo->analysisSummary);
    EXPECT_FALSE(adapter->renderPreview(true, 1.0));
}

TEST_F(FeedbackWorkspaceAdapterTest, OpenPhotoReportsTheSessionSizeButAStandInDrawsNothing) {
    makeAdapter();
    addAndSettle({photoFile("portrait.png"), photoFile("other.png")});
    // The noted 32 by 20 differs from the session's 600 by 400 on purpose: once a session is open
    // its size has to win over the note.
    model->notePixelSize(folder.path() / "portrait.png", {32, 20});
    model->selectPhoto(ids().front());

    ASSERT_TRUE(adapter->hasOpenSession());
    const auto photo = adapter->selectedPhoto();
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->width, 600);
    EXPECT_EQ(photo->height, 400);
    EXPECT_TRUE(photo->sessionOpen);
    EXPECT_EQ(photo->analysisSummary, model->analysisSummary());
    // An open session does not promise a picture: hasOpenSession() is true here and both previews
    // are still empty, so callers have to check each result.
    EXPECT_FALSE(adapter->renderPreview(true, 1.0));
    EXPECT_FALSE(adapter->renderPreview(false, 1.0));
}

TEST_F(FeedbackWorkspaceAdapterTest, OpenSessionRendersBothPicturesAtTheScaleAsked) {
    // Keeps selectPhoto() from installing a session, so the only one the adapter can draw from is
    // the DavurodSession installed by hand below.
    sessionWidth = 0;
    makeAdapter();
    const auto file = photoFile("portrait.png");
    addAndSettle({file});
    model->selectPhoto(ids().front());
    NoLooks looks;
    auto session = std::make_shared<session::DavurodSession>(engine::LoadedImage::load(file),
                                                             engine::test::makeFixtureEngine(), looks);
    model->installOpenSession({session, 16, 16});

    struct Case {
        bool before;
        double scale;
        int side;
    };
    // The sides follow from the 16 by 16 session: 0.5 gives 8, and 3.0 still gives 16 because a
    // preview is never enlarged past full size. Before and after pictures have to agree in size at
    // the same scale.
    for (const Case& c :
         {Case{true, 1.0, 16}, Case{false, 1.0, 16}, Case{true, 0.5, 8}, Case{false, 0.5, 8}, Case{false, 3.0, 16}}) {
        const auto picture = adapter->renderPreview(c.before, c.scale);
        ASSERT_TRUE(picture) << c.before << " " << c.scale;
        EXPECT_TRUE(picture->isValid());
        EXPECT_EQ(picture->bitsPerComponent, 8);
        EXPECT_EQ(picture->width, c.side);
        EXPECT_EQ(picture->height, c.side);
    }
    // A scale of zero yields no picture at all, not an empty one.
    EXPECT_FALSE(adapter->renderPreview(true, 0.0));

    model->closeSession();
    EXPECT_FALSE(adapter->renderPreview(true, 1.0));
}

TEST_F(FeedbackWorkspaceAdapterTest, CentreReadsBusyAndTheReportThroughTheAdapter) {
    makeAdapter();
    addAndSettle({photoFile("portrait.png"), photoFile("other.png")});
    model->selectPhoto(ids().front());
    feedback::test::CentreFixture centre;
    centre.centre->attach(adapter, {model->inputActivity(), nullptr, {}, {}});

    EXPECT_FALSE(centre.centre->isBusy());
    // Setting the flag tells nobody, so the second isBusy() sees it only by asking the workspace
    // again through the adapter.
    batch.busy = true;
    EXPECT_TRUE(centre.centre->isBusy());
    batch.busy = false;

    const auto report = centre.centre->technicalReport();
    ASSERT_TRUE(report);
    EXPECT_NE(report->find("settings: " + feedback::settingsSummaryText(model->editor().settings())),
              std::string::npos);
    // The size is the open session's, and the 2 counts the unselected photo as well. The report
    // carries the size twice, with the × sign here and with a plain x in the line checked next.
    EXPECT_NE(report->find("Фото: 600×400 · PNG · лиц: 0 · всего фото: 2"), std::string::npos) << *report;
    EXPECT_NE(report->find("photo: 600x400"), std::string::npos) << *report;

    // The centre holds the workspace weakly: once the adapter goes, the report is left out.
    adapter.reset();
    EXPECT_FALSE(centre.centre->technicalReport());
}

}  // namespace
}  // namespace zr::app
