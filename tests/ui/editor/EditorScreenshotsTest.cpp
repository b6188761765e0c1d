// The editor area on the real core with a fixture portrait, in both languages: the empty
// workspace with and without the resume card, the editor with a photograph, split, with the
// brush on and its panel, and the open-failure card. Pictures go where ZR_SCREENSHOTS says.
#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "looks/LookLibrary.h"
#include "platform/work/WorkQueue.h"
#include "support/EventLoop.h"
#include "support/FixtureEngine.h"
#include "support/LanguageScreenshot.h"
#include "support/ManualLane.h"
#include "support/WidgetProbe.h"
#include "support/WorkspaceModelFixture.h"
#include "ui/canvas/CanvasRasterView.h"
#include "ui/canvas/CanvasView.h"
#include "ui/design/InterfaceLanguage.h"
#include "ui/editor/BrushControls.h"
#include "ui/editor/EditorView.h"
#include "ui/editor/ResumeCard.h"
#include "ui/updates/WhatsNewCard.h"
#include "ui/updates/WhatsNewState.h"
#include "workspace/DavurodSessionBackend.h"

namespace zr::ui::editor {
namespace {

// Takes one long scene through the real editor view, once per interface language, with sessions
// made by the real backend on a fixture engine. SetUp builds the model, the test calls place() for
// the view, and from there it changes the model, lets the canvas settle and shoots. Opening runs
// on the shared work queue and is awaited with a timeout, while canvas tiles wait on a manual lane
// that settleCanvas drains. The pictures share one workspace, so a mode switched on for one is
// switched off before the next. Looks are stubbed: whichever is asked for is reported missing.
class NoLooks final : public looks::LookResolving {
public:
    looks::LookResolution resolve(const looks::LookSettings& look) override {
        return looks::LookResolution::missing(look.id);
    }
};

class EditorScreenshots : public workspace::test::WorkspaceModelFixture,
                          public testing::WithParamInterface<design::InterfaceLanguage> {
protected:
    NoLooks looks;
    desktop::WorkQueueLane opening{work::WorkQueue::shared()};
    zr::test::ManualLane tiles;
    session::ThumbnailCache thumbnails;
    std::unique_ptr<updates::WhatsNewState> news;
    std::unique_ptr<EditorView> view;

    // The language goes in before the model and the view exist, so text looked up while they are
    // built is already in it.
    void SetUp() override {
        design::installTranslations(GetParam());
        auto s = services();
        s.interactiveLane = &opening;
        make(std::move(s));
        model->useSessionBackend(std::make_shared<workspace::DavurodSessionBackend>(engine::test::makeFixtureEngine(),
                                                                                    looks, session::SessionOptions{}));
        news = std::make_unique<updates::WhatsNewState>(defaults);
    }
    // The view was built on a reference to the model, so it goes first. Russian is put back
    // because the installed language isn't tied to this fixture and would carry over to later
    // tests in the process.
    void TearDown() override {
        view.reset();
        model.reset();
        design::installTranslations(design::InterfaceLanguage::russian);
    }
    void place() {
        EditorView::Setup setup;
        setup.defaults = &defaults;
        setup.canvasLane = &tiles;
        setup.clock = &clock;
        setup.thumbnails = &thumbnails;
        // The card takes the fixture's state by reference; as a QWidget it belongs to the parent
        // it is given.
        setup.whatsNew = [this](QWidget* parent) { return new updates::WhatsNewCard(*news, parent); };
        view = std::make_unique<EditorView>(*model, std::move(setup));
        view->resize(1280, 820);
        view->show();
        zr::test::processPendingEvents();
    }
    // Gives the same portrait under the asked name. The existence check matters because copy_file
    // without an overwrite option reports an error when the target is already there.
    std::filesystem::path portrait(const std::string& name) {
        const auto file = folder.path() / name;
        if (!std::filesystem::exists(file))
            std::filesystem::copy_file(std::filesystem::path(ZR_TEST_FIXTURES) / "portraits" / "astronaut.png", file);
        return file;
    }
    // Ends either when corrections exist and no build, opening or automatic run is left, or when
    // the current photo has failed to open. The assertion leaves this helper alone, not the test,
    // so callers check the session or the failure card themselves.
    void waitForOpen() {
        ASSERT_TRUE(zr::test::processEventsUntil(
            [&] {
                return (model->corrections() && !model->buildRunning() && !model->buildPending() &&
                        !model->isOpening() && !model->isAutoRunning()) ||
                       model->currentOpenFailure();
            },
            std::chrono::minutes(5)));
    }
    // Tiles rendered until the canvas has all it wants.
    void settleCanvas() {
        auto* canvas = view->canvasView();
        // Each round repaints so the canvas can ask for tiles, runs them, delivers the results and
        // moves the clock on by the zoom rest delay. The limit of 100 keeps a canvas that never
        // settles from hanging the test.
        for (int round = 0; round < 100; ++round) {
            canvas->repaint();
            if (tiles.waitingCount() == 0 && !canvas->rendering()) break;
            tiles.runAll();
            zr::test::processPendingEvents();
            clock.advance(canvas::CanvasRasterView::zoomRestDelay);
        }
        zr::test::processPendingEvents();
    }
    void shoot(QWidget& widget, const QString& what) {
        zr::test::shootInLanguage(widget, "editor", what, GetParam());
        // A non-fatal failure, so one clipped label doesn't cost the remaining pictures.
        for (const std::string& cut : zr::test::clippedLabels(widget))
            ADD_FAILURE() << what.toStdString() << ": " << cut;
    }
};

TEST_P(EditorScreenshots, EmptyWorkspaceEditorSplitBrushAndFailure) {
    place();
    shoot(*view, "empty");

    workspace::WorkspaceArchive archive;
    archive.savedAt = workspace::WorkspaceArchive::secondsSinceReferenceDate(std::chrono::system_clock::now() -
                                                                             std::chrono::hours(3));
    for (const char* name : {"one.png", "two.png", "three.png", "four.png"}) {
        workspace::WorkspaceArchive::Photo photo;
        photo.path = portrait(name).string();
        photo.isEdited = std::string(name) == "two.png";
        archive.photos.push_back(photo);
    }
    model->setResumable(archive);
    zr::test::processPendingEvents();
    ASSERT_NE(view->emptyWorkspace()->resumeCard(), nullptr);
    // The card exists before it has finished loading; shooting earlier could catch it half filled.
    ASSERT_TRUE(zr::test::processEventsUntil([&] { return !view->emptyWorkspace()->resumeCard()->loading(); }));
    shoot(*view, "empty-resume");
    model->setResumable(std::nullopt);

    addAndSettle({portrait("portrait.png")}, workspace::PhotoItem::Origin::added, true);
    waitForOpen();
    ASSERT_TRUE(model->session());
    settleCanvas();
    // The photograph is drawn in the middle of the stage.
    const QImage photo = zr::test::grabbed(*view->stage());
    EXPECT_NE(zr::test::colorAt(photo, QRectF(view->stage()->rect()).center()), QColor::fromRgbF(0.11f, 0.11f, 0.11f));
    shoot(*view, "photo");

    model->setCompareSplit(true);
    settleCanvas();
    shoot(*view, "split");
    model->setCompareSplit(false);

    model->setBrushActive(true);
    settleCanvas();
    shoot(*view, "brush");
    BrushControls panel(*model, ViewPreference(defaults, BrushControls::coachKey));
    panel.resize(308, panel.sizeHint().height() + 40);
    // The panel stands here without a parent, so nothing behind it paints a background.
    panel.setAutoFillBackground(true);
    model->applyBrushMark(settings::BrushMode::remove, 200, 200, 20);
    shoot(panel, "brush-panel");
    model->setBrushActive(false);
    // The decision map's hint, in the inspector's own width.
    model->setDecisionMap(true);
    settleCanvas();
    shoot(*view, "map");
    model->setDecisionMap(false);

    const auto broken = folder.path() / "broken.jpg";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // workspace reads the file.
    std::ofstream(broken, std::ios::binary) << "not a picture at all";
    addAndSettle({broken}, workspace::PhotoItem::Origin::added, true);
    waitForOpen();
    ASSERT_NE(view->failureCard(), nullptr);
    shoot(*view, "failure");
}

INSTANTIATE_TEST_SUITE_P(Languages, EditorScreenshots,
                         testing::Values(design::InterfaceLanguage::russian, design::InterfaceLanguage::english),
                         zr::test::languageName);

}  // namespace
}  // namespace zr::ui::editor
