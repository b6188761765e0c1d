// Whole sessions on real photographs through the fixture engine and the program's face
// detector: open, automatic settings, corrections, previews, tool masks, a render with a look,
// and an export read back. The astronaut's retouched export is written beside the test
// (session_astronaut_2048.png) to be looked at.
#include <gtest/gtest.h>

#include <cmath>

#include "SessionTestSupport.h"
#include "engine/loading/LoadedImage.h"
#include "platform/imaging/Context.h"
#include "platform/imaging/PixelMemory.h"
#include "session/DavurodSession.h"
#include "session/cache/SessionSnapshot.h"
#include "support/FixtureEngine.h"

namespace zr::session {
namespace {

using imaging::Image;
using imaging::Rect;

const std::filesystem::path kPortraits = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits";

struct Expect {
    const char* file;
    bool faces;
    double width;
    double height;
    // The measurement builds the corrections once more, cold: a few seconds on the portrait,
    // whose automatic settings have tests of their own.
    bool measure;
};

// Mean absolute difference of the colour channels of two images over a rectangle.
double meanDifference(const engine::DavurodEngine& engine, const Image& a, const Image& b, const Rect& rect) {
    const auto values = engine.readFloatRegions({{a, rect}, {b, rect}});
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < values[0].size(); ++i) {
        if (i % 4 == 3) continue;
        sum += std::abs(values[0][i] - values[1][i]);
        ++n;
    }
    return sum / double(n);
}

class SessionOnPhotograph : public testing::TestWithParam<Expect> {};

TEST_P(SessionOnPhotograph, OpensRetouchesAndExports) {
    const Expect expect = GetParam();
    auto engine = engine::test::makeFixtureEngine();
    test::FakeLooks looks;
    test::TempFolder folder;
    const auto source = folder / expect.file;
    std::filesystem::copy_file(kPortraits / expect.file, source);

    const auto session = DavurodSession::open(source, engine, looks);
    const auto state = session->state();
    EXPECT_EQ(state.factor, 1.0);
    EXPECT_EQ(!state.analysis->faces.empty(), expect.faces);
    EXPECT_EQ(session->source().pixelSize, (engine::LoadedImage::Size{expect.width, expect.height}));
    const Rect work(0, 0, state.analysis->workSize.width, state.analysis->workSize.height);

    settings::DavurodSettings chosen =
        expect.measure ? session->autoSettingsWithRecovery() : settings::DavurodSettings::defaults();
    const auto corrections = session->buildCorrectionsWithRecovery(chosen);
    for (OverlayKind kind : {OverlayKind::skinMap, OverlayKind::healMap, OverlayKind::regions})
        EXPECT_EQ(session->toolMask(kind, corrections).extent(), work) << int(kind);

    const auto preview = session->previewSource(300);
    EXPECT_EQ(std::max(preview.image.extent().width, preview.image.extent().height), 300);

    // The full-size render with a look, and the same photograph exported and read back.
    chosen.look = test::lookOf("test.warm", 0.6);
    const auto look = session->resolveLook(chosen);
    const Rect whole(0, 0, expect.width, expect.height);
    const Image retouched = session->renderDavuroded(chosen);
    const Image looked = session->applyLook(retouched, chosen, look, 1);
    EXPECT_EQ(looked.extent(), whole);
    EXPECT_GT(meanDifference(*engine, looked, retouched, Rect(0, 0, 64, 64)), 0.005);

    engine::ExportOptions png;
    png.format = engine::ExportFormat::png;
    const auto out = folder / ("session_" + std::filesystem::path(expect.file).stem().string() + ".png");
    chosen.look = {};
    const auto result = session->exportTo(chosen, out, png);
    EXPECT_TRUE(result.written);
    const auto written = engine::LoadedImage::load(out);
    EXPECT_EQ(written.pixelSize, session->source().pixelSize);
    // The file holds the render that was asked for, within the 8-bit steps of its encoding.
    EXPECT_LT(meanDifference(*engine, written.image, retouched, Rect(0, 0, 128, 128)), 0.01);

    if (expect.faces) {
        // The cheek (x 738, y 420 from the top, 100 × 130) is retouched; the original file is
        // not touched.
        const Rect cheek(738, expect.height - 420 - 130, 100, 130);
        const double change = meanDifference(*engine, written.image, session->source().image, cheek);
        EXPECT_GT(change, 0.001);
    }
    EXPECT_EQ(test::fileBytes(source), test::fileBytes(kPortraits / expect.file));
    EXPECT_TRUE(session->faults()->names().empty());
}

// What the session cache counts for a session is what such a session holds once built for the
// editor (its automatic settings measured, its corrections built and kept, its previews made):
// the cache's byte bound then bounds the memory of the neighbours it keeps.
TEST(SessionCost, TheCacheCountsAtLeastWhatABuiltSessionHolds) {
    auto engine = engine::test::makeFixtureEngine();
    test::FakeLooks looks;
    SessionOptions options;
    options.detectionBlursUntilComposed = true;
    const auto held = [] { return imaging::bytesAllocated() + imaging::pixelArrayBytes(); };
    const auto built = [&](std::shared_ptr<DavurodSession>& session, corrections::WorkCorrections& corrections,
                           std::vector<SessionPreview>& previews) {
        session = DavurodSession::open(kPortraits / "grace_hopper.jpg", engine, looks, options);
        corrections = session->buildCorrectionsWithRecovery(session->autoSettingsWithRecovery());
        previews = SessionSnapshot::makePreviews(*session, *engine);
    };
    std::shared_ptr<DavurodSession> session;
    corrections::WorkCorrections corrections;
    std::vector<SessionPreview> previews;
    // A first session fills what the engine keeps for every session (kernel tables and the like).
    built(session, corrections, previews);
    session.reset();
    corrections = {};
    previews.clear();
    const std::size_t before = held();
    built(session, corrections, previews);
    const std::size_t holds = held() - before;
    const std::int64_t counted = SessionSnapshot::estimateCost(*session, previews);
    EXPECT_GE(counted, std::int64_t(holds))
        << "holds " << holds / 1000000 << " MB, counted " << counted / 1000000 << " MB, work pixels "
        << session->workSize().width * session->workSize().height;
}

// A portrait whose cap is gold embroidery, high-contrast detail finer than its small
// reference shows: with automatic settings it is written in every format, nothing refused.
TEST(SessionExport, FineDetailIsWrittenInEveryFormat) {
    auto engine = engine::test::makeFixtureEngine();
    test::FakeLooks looks;
    test::TempFolder folder;
    const auto source = folder / "grace_hopper.jpg";
    std::filesystem::copy_file(kPortraits / "grace_hopper.jpg", source);
    const auto session = DavurodSession::open(source, engine, looks);
    const settings::DavurodSettings chosen = session->autoSettingsWithRecovery();
    for (auto format : {engine::ExportFormat::jpeg, engine::ExportFormat::tiff, engine::ExportFormat::png,
                        engine::ExportFormat::heic}) {
        engine::ExportOptions options;
        options.format = format;
        const auto out = folder / ("grace_hopper." + std::string(engine::defaultExtension(format)));
        SCOPED_TRACE(out.filename().string());
        try {
            EXPECT_TRUE(session->exportTo(chosen, out, options).written);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        EXPECT_EQ(engine::LoadedImage::load(out).pixelSize, session->source().pixelSize);
    }
}

// A one-export session drops its builder's caches before the full-size render: what that render
// reads must survive the drop, and a later export must build everything again the same way. The
// measurement build first, as `process` runs it, so the export build starts from its caches.
TEST(SessionExport, ReleasingCachesBeforeTheRenderChangesNoPixel) {
    auto engine = engine::test::makeFixtureEngine();
    test::FakeLooks looks;
    test::TempFolder folder;
    const auto source = folder / "astronaut.png";
    std::filesystem::copy_file(kPortraits / "astronaut.png", source);
    engine::ExportOptions png;
    png.format = engine::ExportFormat::png;

    const auto keeping = DavurodSession::open(source, engine, looks);
    const settings::DavurodSettings chosen = keeping->autoSettingsWithRecovery();
    ASSERT_TRUE(keeping->exportTo(chosen, folder / "kept.png", png).written);

    SessionOptions options;
    options.releaseCachesBeforeExport = true;
    const auto releasing = DavurodSession::open(source, engine, looks, options);
    EXPECT_EQ(releasing->autoSettingsWithRecovery(), chosen);
    ASSERT_TRUE(releasing->exportTo(chosen, folder / "first.png", png).written);
    ASSERT_TRUE(releasing->exportTo(chosen, folder / "second.png", png).written);

    const std::string expected = test::fileBytes(folder / "kept.png");
    EXPECT_EQ(test::fileBytes(folder / "first.png"), expected);
    EXPECT_EQ(test::fileBytes(folder / "second.png"), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SessionOnPhotograph,
                         testing::Values(Expect{"astronaut_2048.jpg", true, 2048, 2048, false},
                                         Expect{"coffee.png", false, 600, 400, true}),
                         [](const auto& info) { return std::filesystem::path(info.param.file).stem().string(); });

}  // namespace
}  // namespace zr::session
