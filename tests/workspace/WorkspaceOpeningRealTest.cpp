// Once with the real core: a small portrait opened through the program's backend on the
// process's interactive lane gets its tuned settings, its corrections and their decision counts.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/WorkspaceModelFixture.h"
#include "desktop/Lane.h"
#include "looks/ColorLUT.h"
#include "looks/LookLibrary.h"
#include "platform/work/WorkQueue.h"
#include "support/EventLoop.h"
#include "support/FixtureEngine.h"
#include "workspace/DavurodSessionBackend.h"

namespace zr::workspace {
namespace {

// No look is ever chosen here; any asked for is missing.
class NoLooks final : public looks::LookResolving {
public:
    looks::LookResolution resolve(const looks::LookSettings& look) override {
        return looks::LookResolution::missing(look.id);
    }
};

class WorkspaceOpeningReal : public test::WorkspaceModelFixture {};

TEST_F(WorkspaceOpeningReal, APortraitOpensWithItsTunedSettingsAndCorrections) {
    NoLooks looks;
    desktop::WorkQueueLane lane(work::WorkQueue::shared());
    auto s = services();
    s.interactiveLane = &lane;
    make(std::move(s));
    const auto engine = engine::test::makeFixtureEngine();
    model->useSessionBackend(std::make_shared<DavurodSessionBackend>(engine, looks, session::SessionOptions{}));
    const auto file = folder.path() / "astronaut.png";
    std::filesystem::copy_file(std::filesystem::path(ZR_TEST_FIXTURES) / "portraits" / "astronaut.png", file);
    addAndSettle({file});

    model->selectPhoto(model->photos()[0].id);
    ASSERT_TRUE(zr::test::processEventsUntil(
        [&] { return model->corrections() && !model->buildRunning() && !model->buildPending(); },
        std::chrono::minutes(5)));
    const PhotoItem& photo = model->photos()[0];
    ASSERT_TRUE(model->session());
    EXPECT_EQ(model->session()->width, 512);
    EXPECT_EQ(model->session()->height, 512);
    EXPECT_EQ(photo.presetID, "auto");
    ASSERT_TRUE(photo.settings);
    EXPECT_EQ(*photo.settings, model->editor().settings());
    EXPECT_GE(photo.faceCount.value_or(0), 1);
    EXPECT_EQ(model->correctionsKey(), photo.settings->makeCorrectionsKey());
    EXPECT_FALSE(model->openFailure());
    EXPECT_FALSE(model->isOpening());
    ASSERT_TRUE(model->analysisSummary());
    EXPECT_EQ(model->analysisSummary()->rfind("512×512 · ", 0), 0u);
    // The legend counts what the build decided.
    EXPECT_EQ(model->decisionCounts() == DecisionCounts{}, model->corrections()->decisions.empty());

    // Its preview renders, retouched, bare and with a tool's mask highlighted, in source pixels.
    for (const bool before : {false, true}) {
        model->setMaskTool(before ? std::nullopt : std::optional(settings::DavurodTool::heal));
        const auto preview = model->renderPreview(before, 0.5);
        ASSERT_TRUE(preview);
        const imaging::Rect extent = preview->extent();
        EXPECT_EQ(extent.width, 512);
        EXPECT_EQ(extent.height, 512);
        const auto pixels = engine->readPixels({*preview, extent, imaging::PixelFormat::RGBAf, 16});
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->floatValues().size(), 512u * 512u * 4u);
    }
}

// Two runs of the editor on one photograph mark the same places: each opening here has a fresh
// cache and model, as a new run would, and the decision maps list the same marks in the same
// order, kinds and outcomes.
TEST_F(WorkspaceOpeningReal, APortraitOpenedTwiceGivesTheSameDecisions) {
    NoLooks looks;
    desktop::WorkQueueLane lane(work::WorkQueue::shared());
    const auto file = folder.path() / "astronaut.png";
    std::filesystem::copy_file(std::filesystem::path(ZR_TEST_FIXTURES) / "portraits" / "astronaut.png", file);
    std::vector<std::vector<DecisionMarker>> runs;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        cache = std::make_shared<session::SessionCache>(session::SessionCache::Limits{4, std::int64_t(1) << 40}, nullptr,
                                                        &gate);
        auto s = services();
        s.interactiveLane = &lane;
        make(std::move(s));
        model->useSessionBackend(std::make_shared<DavurodSessionBackend>(engine::test::makeFixtureEngine(), looks,
                                                                         session::SessionOptions{}));
        addAndSettle({file});
        model->selectPhoto(model->photos()[0].id);
        ASSERT_TRUE(zr::test::processEventsUntil(
            [&] { return model->corrections() && !model->buildRunning() && !model->buildPending(); },
            std::chrono::minutes(5)));
        model->setDecisionMap(true);
        runs.push_back(model->decisionMarkers());
        model.reset();
    }
    EXPECT_FALSE(runs[0].empty());
    EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace
}  // namespace zr::workspace
