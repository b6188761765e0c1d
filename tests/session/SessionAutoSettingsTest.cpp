// The session's automatic settings through its recovery path with the program's provider: the
// photograph is measured and the settings derived, also when a rung of the measurement's
// ladder analyses the photograph again at a smaller size.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "SessionTestSupport.h"
#include "auto/AutoSettings.h"
#include "engine/EngineFaults.h"
#include "session/DavurodSession.h"
#include "support/FixtureEngine.h"
#include "support/LogCapture.h"

namespace zr::session {
namespace {

using settings::DavurodSettings;

const std::filesystem::path kPortraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";

// What the measurement builds: the defaults with freckles kept.
DavurodSettings measurementSettings() {
    DavurodSettings s = DavurodSettings::defaults();
    s.heal.keepFreckles = true;
    return s;
}

// The automatic settings worked out apart from the provider, on the session's current state.
DavurodSettings expectedFor(DavurodSession& session) {
    const DavurodSession::State state = session.state();
    const auto corrections = state.builder->build(measurementSettings(), true);
    return analysis::automaticSettings(analysis::measureCorrections(corrections, *state.analysis, *session.engine()),
                                       DavurodSettings::defaults());
}

struct Opened {
    std::shared_ptr<engine::EngineFaults> planted = std::make_shared<engine::EngineFaults>();
    std::shared_ptr<engine::DavurodEngine> engine;
    test::FakeLooks looks;
    test::TempFolder folder;
    std::shared_ptr<DavurodSession> session;

    explicit Opened(const std::string& file, int longSide = 0) {
        engine = engine::test::makeFixtureEngine({}, {}, planted);
        std::filesystem::copy_file(kPortraits / file, folder / file);
        if (longSide > 0)
            session = std::make_shared<DavurodSession>(engine::LoadedImage::loadReduced(folder / file, longSide),
                                                       engine, looks);
        else
            session = DavurodSession::open(folder / file, engine, looks);
    }
};

TEST(SessionAutoSettings, TheRecoveryPathRunsTheMeasuredAutomaticSettings) {
    Opened o("astronaut.png");
    ASSERT_FALSE(o.session->state().analysis->faces.empty());
    const DavurodSettings chosen = o.session->autoSettingsWithRecovery();
    EXPECT_EQ(chosen, expectedFor(*o.session));
    // Measured, not the defaults: the face rules' fixed values are there.
    EXPECT_NE(chosen, DavurodSettings::defaults());
    EXPECT_EQ(chosen.eyeWhites.keepShading, 0.8);
    EXPECT_EQ(chosen.teeth.brightness, 0.25);
    EXPECT_TRUE(chosen.powder.enabled);
    EXPECT_EQ(o.session->autoSettingsWithRecovery(), chosen);  // the workspace's entry is the same
    EXPECT_EQ(o.session->workspaceAutoWithRecovery(), chosen);
    EXPECT_TRUE(o.session->faults()->names().empty());
}

TEST(SessionAutoSettings, AFaceOfNothingToRetouchGivesEveryToolOff) {
    Opened o("coffee.png");
    const DavurodSettings chosen = o.session->autoSettingsWithRecovery();
    for (settings::DavurodTool tool : settings::allCases<settings::DavurodTool>())
        EXPECT_FALSE(chosen.isToolActive(tool)) << settings::rawValue(tool);
    EXPECT_FALSE(chosen.hasEffect());
    EXPECT_EQ(chosen.look, DavurodSettings::defaults().look);
}

// Renders of the measurement build fail until the ladder analyses the photograph at 0.7: the
// measures are taken on that new analysis, the one the corrections were built from.
TEST(SessionAutoSettings, AMeasurementBuildAfterAReanalysisIsMeasuredOnTheNewAnalysis) {
    // Large enough (1024 px) for 0.7 to shrink the working size.
    Opened o("astronaut_2048.jpg", 1024);
    const auto before = o.session->state().analysis;
    // The self-test has run, so the route stays: the first attempt and the relieved one fail.
    o.engine->ensureSelfTest();
    engine::test::LogCapture capture;
    o.planted->failRenders(1, 2);
    const DavurodSettings chosen = o.session->autoSettingsWithRecovery();
    ASSERT_EQ(o.session->factor(), 0.7);
    const auto after = o.session->state().analysis;
    ASSERT_LT(after->workSize.width, before->workSize.width);
    // The texture measure moves with the working size, so settings from the old analysis differ.
    ASSERT_NE(after->textureRMS, before->textureRMS);
    EXPECT_EQ(chosen, expectedFor(*o.session));
    bool shrunk = false;
    for (const auto& line : capture.lines()) shrunk |= line.rfind("render corrections ", 0) == 0;
    EXPECT_TRUE(shrunk);
}

}  // namespace
}  // namespace zr::session
