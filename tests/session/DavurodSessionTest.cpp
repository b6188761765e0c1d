// The session on small pictures and on coffee.png with a fake face detector: looks and their
// protection, preview sources, re-analysis, the fault record, the recovery ladder's labels,
// tool masks, automatic settings and the export's skip test, destinations and failures.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <mutex>
#include <stop_token>
#include <thread>

#include "engine/EngineError.h"
#include "engine/EngineFaults.h"
#include "engine/ImageIOError.h"
#include "engine/routes/OptionalKernelCache.h"
#include "looks/LookRender.h"
#include "looks/LookError.h"
#include "looks/LookTextureCache.h"
#include "platform/PlatformError.h"
#include "platform/imaging/Kernel.h"
#include "platform/vision/FakeFaceDetector.h"
#include "session/DavurodSession.h"
#include "session/OverlayKind.h"
#include "SessionTestSupport.h"
#include "support/FixtureEngine.h"
#include "support/LogCapture.h"
#include "support/ResourceLimits.h"

namespace zr::session {
namespace {

using engine::EngineError;
using imaging::Image;
using imaging::Rect;
using test::FakeLooks;
using test::lookOf;
using test::noEffect;
using test::picture;
using test::TempFolder;

// A 600 × 400 picture. The tests work on copies of it, since several of them export over the file
// they opened.
const std::filesystem::path kCoffee = std::filesystem::path(ZR_TEST_FIXTURES) / "portraits" / "coffee.png";

// One width serves both sides, so the box is square.
vision::FaceObservation faceAt(double x, double y, double w) {
    vision::FaceObservation o;
    o.bounds = {x, y, w, w};
    o.confidence = 0.9f;
    return o;
}

// Keeps hold of the parts a test needs after the session is made. `planted` is the same object the
// engine was given, so a fault planted later reaches the running session.
struct Made {
    std::shared_ptr<engine::DavurodEngine> engine;
    std::shared_ptr<engine::EngineFaults> planted;
    std::shared_ptr<vision::FakeFaceDetector> detector;
    std::shared_ptr<DavurodSession> session;
};

// A session of the picture on the fixture engine; `face` gives the fake detector one face.
Made makeSession(engine::LoadedImage source, FakeLooks& looks, bool face = false,
                 const std::set<std::string>& leaveOut = {}, SessionOptions options = {}) {
    // The order matters: the engine takes the fault object when it is made, and the detector must
    // already hold its face when the session is, because making a session runs the first analysis.
    // A detector passed in `options` is replaced by the fake one.
    Made made;
    made.planted = std::make_shared<engine::EngineFaults>();
    made.engine = engine::test::makeFixtureEngine(leaveOut, {}, made.planted);
    made.detector = std::make_shared<vision::FakeFaceDetector>();
    if (face) made.detector->faces[vision::DetectionPass::Main] = {faceAt(60, 40, 80)};
    options.detector = made.detector;
    made.session = std::make_shared<DavurodSession>(std::move(source), made.engine, looks, std::move(options));
    return made;
}

// The session of a copy of coffee.png in the folder.
Made coffeeSession(const TempFolder& folder, FakeLooks& looks, SessionOptions options = {}) {
    // The picture is loaded from the copy, so the session's source path lies in the test's own
    // folder. The export tests depend on that when they save over the source.
    const auto path = folder / "coffee.png";
    std::filesystem::copy_file(kCoffee, path, std::filesystem::copy_options::overwrite_existing);
    return makeSession(engine::LoadedImage::load(path), looks, false, {}, std::move(options));
}

// Compares only the start of each line, so the details logged after a label may vary.
bool logged(const engine::test::LogCapture& capture, const std::string& start) {
    for (const auto& line : capture.lines())
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

// ---- The tool-to-overlay table

TEST(OverlayKind, EachToolShowsItsMask) {
    using settings::DavurodTool;
    // The kinds are compared as numbers, which also pins the values of the enum; the mask test
    // below counts through them from 0 to 7. Tools without a mask of their own share 0.
    const std::pair<DavurodTool, int> table[] = {
        {DavurodTool::heal, 1},    {DavurodTool::dodgeBurn, 0}, {DavurodTool::skinTone, 0},
        {DavurodTool::mattify, 2}, {DavurodTool::eyeWhites, 3}, {DavurodTool::eyeBrilliance, 3},
        {DavurodTool::teeth, 4},   {DavurodTool::volume, 0},    {DavurodTool::backdrop, 5},
        {DavurodTool::fabric, 6},
    };
    for (auto [tool, kind] : table) EXPECT_EQ(int(overlayKind(tool)), kind) << settings::rawValue(tool);
    EXPECT_EQ(int(OverlayKind::powder), 7);
}

// ---- Looks

TEST(SessionLooks, AnAmountBelowTheThresholdIsNoLookAndTheSwitchTurnsLooksOffEverywhere) {
    // The threshold is 0.005 and belongs to the look: 0.004 gives none, 0.005 does. Both
    // `resolveLook` and `applyLook` must observe it.
    FakeLooks looks;
    auto made = makeSession(picture(200, 160), looks, true);
    DavurodSession& session = *made.session;
    // 100 of a long side of 200 is a scale of 0.5, the value handed to `applyLook` with this
    // image.
    const Image image = session.previewSource(100).image;

    settings::DavurodSettings s = settings::DavurodSettings::defaults();
    s.look = lookOf("test.warm", 0.004);
    EXPECT_FALSE(session.resolveLook(s));
    // Resolved past the session, so `applyLook` is given a usable look and has to turn it down
    // because of the amount in the settings.
    const auto warm = looks.resolve(lookOf("test.warm", 1)).look;
    EXPECT_EQ(session.applyLook(image, s, warm, 0.5), image);

    s.look.amount = 0.005;
    const auto resolved = session.resolveLook(s);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->id, "test.warm");
    EXPECT_NE(session.applyLook(image, s, resolved, 0.5), image);

    SessionOptions off;
    off.looksOn = false;
    auto switchedOff = makeSession(picture(200, 160), looks, true, {}, off);
    // Read after the session is made, so only the next call counts. With looks switched off the
    // library must not even be asked.
    const int calls = looks.calls;
    EXPECT_FALSE(switchedOff.session->resolveLook(s));
    EXPECT_EQ(looks.calls, calls);
    EXPECT_EQ(switchedOff.session->applyLook(image, s, warm, 0.5), image);
}

// The error carries the name shown to the user, "Gone", and not the id "user.gone".
TEST(SessionLooks, AMissingLookIsNamed) {
    FakeLooks looks;
    auto made = makeSession(picture(64, 48), looks);
    settings::DavurodSettings s = settings::DavurodSettings::defaults();
    s.look = lookOf("user.gone", 1);
    s.look.name = "Gone";
    try {
        (void)made.session->resolveLook(s);
        FAIL() << "resolved";
    } catch (const looks::LookError& error) {
        EXPECT_EQ(error, looks::LookError::missing("Gone"));
    }
}

// Without the protection kernel, only a look that needs protection fails; the others render
// without asking for it.
TEST(SessionLooks, ProtectionIsAskedForOnlyWhereSkinNeedsIt) {
    // Leaving the kernel out of the engine makes the request visible: a look that asks for
    // protection throws, and one that does not still renders.
    FakeLooks looks;
    auto face = makeSession(picture(200, 160), looks, true, {"zr_look_protect"});
    auto cup = makeSession(picture(200, 160, 0.2f, 0.3f, 0.7f), looks, false, {"zr_look_protect"});
    // Without these two checks the table could pass for the wrong reason, for example if the fake
    // face were not found or the blue picture were taken for skin.
    ASSERT_FALSE(face.session->state().analysis->faces.empty());
    ASSERT_FALSE(cup.session->state().analysis->hasPerson || cup.session->state().analysis->skinFrame);

    struct Case {
        const char* what;
        Made* made;
        const char* look;
        double protect;
        bool fails;
    } cases[] = {
        {"face, colour look", &face, "test.warm", 0.7, true},
        {"face, black-and-white look", &face, "test.mono", 0.7, false},
        {"face, protection below 0.005", &face, "test.warm", 0.004, false},
        {"no face, person or skin frame", &cup, "test.warm", 0.7, false},
    };
    for (const auto& c : cases) {
        settings::DavurodSettings s = settings::DavurodSettings::defaults();
        s.look = lookOf(c.look, 1, c.protect);
        // Resolving needs no protection kernel, so the failure expected below can come only from
        // `applyLook`.
        const auto look = c.made->session->resolveLook(s);
        const Image image = c.made->session->source().image;
        if (c.fails) {
            EXPECT_THROW((void)c.made->session->applyLook(image, s, look, 1), looks::LookError) << c.what;
        } else {
            // A changed image shows that the look was rendered without protection, not quietly
            // skipped.
            EXPECT_NE(c.made->session->applyLook(image, s, look, 1), image) << c.what;
        }
    }
}

// The protection mask is stored per analysis: the look renders as with the mask made afresh,
// also after a re-analysis changed the work size.
TEST(SessionLooks, TheStoredProtectionFollowsTheAnalysis) {
    FakeLooks looks;
    // Skin on the left, blue on the right: the mask has an edge that a mask of the wrong
    // analysis would misplace.
    engine::LoadedImage halves = picture(900, 720, 0.2f, 0.3f, 0.7f);
    // Skin colour covers x from 0 to 450 and blue the rest, which puts the edge of the mask in the
    // middle of the picture.
    halves.image = Image::constant(0.6f, 0.45f, 0.35f, 1).cropped(Rect(0, 0, 450, 720)).compositedOver(halves.image);
    auto made = makeSession(halves, looks, true);
    DavurodSession& session = *made.session;
    settings::DavurodSettings s = settings::DavurodSettings::defaults();
    // Full amount and full protection, so a misplaced mask shows as strongly as it can.
    s.look = lookOf("test.warm", 1, 1);
    const auto look = session.resolveLook(s);
    const Image image = session.source().image;
    const Rect whole(0, 0, 900, 720);
    for (double factor : {1.0, 0.5}) {
        // A factor of 1 keeps the first analysis. 0.5 replaces it, so a mask stored in the first
        // round would be of the wrong size in the second.
        session.reanalyze(factor);
        const auto analysis = session.state().analysis;
        // Depth 1 at a skin lightness of 0.56, 0 from 0.66, smooth between.
        const float t = std::clamp((analysis->skin.meanL - 0.56f) / (0.66f - 0.56f), 0.0f, 1.0f);
        // Repeats the session's calculation by hand from the current analysis. A skin lightness of
        // 0.61 gives t = 0.5, the smooth step gives 0.5, and the protection depth is 1 - 0.5 =
        // 0.5.
        const auto protection = looks::LookProtection::fromMask(
            looks::makeLookProtectionMask(*analysis, made.engine, engine::OptionalKernelCache::shared()),
            analysis->workScale, 1 - t * t * (3 - 2 * t));
        const Image expected =
            looks::renderLook(image, *look->lut, false, s.look, protection, made.engine,
                              {engine::OptionalKernelCache::shared(), looks::LookTextureCache::shared()}, true);
        // The look is applied twice on purpose: the first call may have to make the mask, and the
        // second finds it stored. The third image uses the mask made afresh.
        const auto values = made.engine->readFloatRegions({{session.applyLook(image, s, look, 1), whole},
                                                           {session.applyLook(image, s, look, 1), whole},
                                                           {expected, whole}});
        double most = 0;
        for (std::size_t i = 0; i < values[0].size(); ++i) {
            // The two session renders must agree to the last bit. Against the fresh mask a
            // difference below 2e-3 in any channel is accepted, since storing a mask may round it.
            most = std::max(most, double(std::abs(values[0][i] - values[2][i])));
            ASSERT_EQ(values[0][i], values[1][i]);
        }
        EXPECT_LT(most, 2e-3) << factor;
    }
}

// ---- Preview sources

TEST(SessionPreviewSource, SmallerSizesAreStoredOnceAndTheFullSizeIsTheSource) {
    FakeLooks looks;
    auto made = makeSession(picture(400, 200), looks);
    DavurodSession& session = *made.session;

    // A side equal to the long side or above it returns the source itself at scale 1, so a preview
    // is never enlarged.
    for (int side : {400, 1000}) {
        const auto full = session.previewSource(side);
        EXPECT_EQ(full.image, session.source().image) << side;
        EXPECT_EQ(full.scale, 1.0);
    }
    // 0.9975 of the long side is below 0.999: scaled and stored.
    EXPECT_NE(session.previewSource(399).image, session.source().image);

    // Equal images from two calls show that the second was answered from the store. 100 / 400
    // gives the scale 0.25 and with it the height 200 × 0.25 = 50.
    const auto first = session.previewSource(100);
    const auto second = session.previewSource(100);
    EXPECT_EQ(first.image, second.image);
    EXPECT_EQ(first.image.extent(), Rect(0, 0, 100, 50));
    EXPECT_DOUBLE_EQ(first.scale, 0.25);
    EXPECT_DOUBLE_EQ(second.scale, 0.25);
    // The stored pixels are the source's colour.
    const auto values = made.engine->readFloatRegions({{first.image, Rect(40, 20, 1, 1)}}).at(0);
    // Red and blue of the test picture's colour, read near the middle of the preview, away from
    // its edges.
    EXPECT_NEAR(values[0], 0.6, 2e-3);
    EXPECT_NEAR(values[2], 0.35, 2e-3);
}

TEST(SessionPreviewSource, AFailedStoreIsThrownAndTriedAgain) {
    FakeLooks looks;
    auto made = makeSession(picture(400, 200), looks);
    // Fails just the next render. The second call succeeds only if the failed attempt left nothing
    // behind in the store.
    made.planted->failRenders(1);
    EXPECT_THROW((void)made.session->previewSource(100), EngineError);
    const auto again = made.session->previewSource(100);
    EXPECT_EQ(again.image.extent(), Rect(0, 0, 100, 50));
}

// ---- Re-analysis

TEST(SessionReanalysis, OnlyASmallerFactorAnalysesAgainAndReplacesBoth) {
    // The factor only goes down. A request equal to the current factor or above it must leave both
    // the analysis and the builder in place, since replacing them costs a full analysis.
    FakeLooks looks;
    auto made = makeSession(picture(1200, 800), looks);
    DavurodSession& session = *made.session;
    const auto initial = session.state();
    EXPECT_EQ(initial.factor, 1.0);
    EXPECT_EQ(session.workSize(), (DavurodSession::Size{1200, 800}));

    struct Step {
        double asked;
        double factor;
        bool replaced;
    } steps[] = {{0.7, 0.7, true}, {0.7, 0.7, false}, {0.5, 0.5, true}, {0.7, 0.5, false}, {1.0, 0.5, false}};
    // The steps build on each other: after 0.5 has been reached, asking for 0.7 or 1.0 changes
    // nothing, so their order cannot be changed.
    auto before = initial;
    for (const auto& step : steps) {
        session.reanalyze(step.asked);
        const auto after = session.state();
        EXPECT_EQ(after.factor, step.factor) << step.asked;
        EXPECT_EQ(after.builder != before.builder, step.replaced) << step.asked;
        EXPECT_EQ(after.analysis != before.analysis, step.replaced) << step.asked;
        // The builder is always the one made from the analysis beside it.
        EXPECT_EQ(after.builder->analysis().workSize, after.analysis->workSize);
        // Each step is compared with the state just before it, not with the first one.
        before = after;
    }
    // 900 is a loose bound: it shows that the smaller factor reached the work size without fixing
    // the exact rounding.
    EXPECT_LT(session.workSize().width, 1200 * 0.75);
}

// Readers on other lanes never see an analysis with a builder of another.
TEST(SessionReanalysis, ReadersSeeAnalysisAndBuilderFromOneAnalysis) {
    FakeLooks looks;
    auto made = makeSession(picture(1200, 800), looks);
    DavurodSession& session = *made.session;
    // The threads only count, and the checks run on the main thread after all of them have been
    // joined.
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0}, reads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back([&] {
            while (!done) {
                const auto s = session.state();
                // The work size serves as the mark of an analysis, because different factors give
                // different sizes. A state put together from two analyses would show up here.
                if (!(s.builder->analysis().workSize == s.analysis->workSize)) ++mismatches;
                ++reads;
            }
        });
    // Either order is possible. If 0.7 comes first, both analyse in turn; if 0.5 comes first, the
    // request for 0.7 finds a smaller factor and does nothing.
    std::thread lower07([&] { session.reanalyze(0.7); });
    std::thread lower05([&] { session.reanalyze(0.5); });
    lower07.join();
    lower05.join();
    // Set only after both writers are joined, so the readers keep running across every
    // replacement.
    done = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(reads, 0);
    // Whichever finished last, the factor never rose back.
    EXPECT_EQ(session.factor(), 0.5);
}

// ---- The fault record

TEST(SessionFaults, AFailedKernelFailsEveryLaterRenderEvenWhenItWorksAgain) {
    // A kernel failure is remembered by the session, not by the engine. Once recorded it fails all
    // later work on the photograph, so no picture is made with a correction left out.
    FakeLooks looks;
    TempFolder folder;
    auto made = coffeeSession(folder, looks);
    DavurodSession& session = *made.session;

    made.planted->failApply("zr_compose");
    try {
        (void)session.renderDavuroded(settings::DavurodSettings::defaults());
        FAIL() << "rendered";
    } catch (const EngineError& error) {
        EXPECT_EQ(error, EngineError::kernelFailed("zr_compose"));
    }
    // The kernel works again from here on, so the failures below can come only from the session's
    // record.
    made.planted->clear();

    // Different settings from the failed render, so no result kept for the first ones can play a
    // part.
    settings::DavurodSettings other = settings::DavurodSettings::defaults();
    other.master = 0.5;
    other.look = lookOf("test.warm", 1);
    const auto look = session.resolveLook(other);
    const EngineError expected = EngineError::kernelFailed("zr_compose");
    // Each call must throw the first failure again, with the same kernel name. An error of another
    // type is not caught here and fails the test.
    auto failsNaming = [&](auto&& call, const char* what) {
        try {
            call();
            ADD_FAILURE() << what << " succeeded";
        } catch (const EngineError& error) {
            EXPECT_EQ(error, expected) << what;
        }
    };
    failsNaming([&] { (void)session.renderDavuroded(other); }, "render");
    failsNaming([&] { (void)session.applyLook(session.source().image, other, look, 1); }, "look");
    failsNaming([&] { (void)session.referencePreview(other, look); }, "reference");
    // The callable renders nothing and would succeed, which shows that the ladder itself consults
    // the record.
    failsNaming([&] { (void)session.withRecovery("corrections", [] { return 1; }); }, "ladder");
    failsNaming([&] { (void)session.autoSettingsWithRecovery(); }, "auto");
    failsNaming([&] { (void)session.exportTo(other, folder / "out.png", {}); }, "export");
    // The export has to fail before it creates anything at the destination.
    EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
    // Six more failures leave a single entry: the record holds the kernel's name once.
    EXPECT_EQ(session.faults()->names(), std::vector<std::string>{"zr_compose"});
    // Work that does not render the photograph still runs.
    EXPECT_EQ(session.previewSource(100).image.extent(), Rect(0, 0, 100, 67));
}

// ---- The recovery ladder's labels

TEST(SessionRecovery, EachLadderLogsItsLabelAndRetries) {
    // The session is made by hand here because the fault must be planted before the constructor
    // runs its analysis, which `makeSession` gives no chance to do.
    FakeLooks looks;
    TempFolder folder;
    std::filesystem::copy_file(kCoffee, folder / "coffee.png");
    auto planted = std::make_shared<engine::EngineFaults>();
    auto engine = engine::test::makeFixtureEngine({}, {}, planted);
    auto detector = std::make_shared<vision::FakeFaceDetector>();

    // A provider that fails once for a reason that may pass.
    struct FlakyAuto final : AutoSettingsProvider {
        // Fails the first call with an error the ladder retries, and answers from the second on.
        // The count later proves that there was exactly one retry.
        int calls = 0;
        settings::DavurodSettings autoSettings(DavurodSession&) override {
            if (++calls == 1) throw EngineError::textureAllocation();
            return settings::DavurodSettings::defaults();
        }
    };
    auto flaky = std::make_shared<FlakyAuto>();

    std::shared_ptr<DavurodSession> session;
    {
        // Each block has its own capture, so a line logged by an earlier ladder cannot satisfy a
        // later check.
        engine::test::LogCapture capture;
        // Used up by the analysis inside the constructor. The session is made all the same,
        // because the ladder tries again.
        planted->failRenders(1);
        SessionOptions options;
        options.detector = detector;
        options.autoSettings = flaky;
        session =
            std::make_shared<DavurodSession>(engine::LoadedImage::load(folder / "coffee.png"), engine, looks, options);
        EXPECT_TRUE(logged(capture, "render analysis first ")) << "analysis";
    }
    {
        engine::test::LogCapture capture;
        EXPECT_EQ(session->autoSettingsWithRecovery(), settings::DavurodSettings::defaults());
        EXPECT_EQ(flaky->calls, 2);
        EXPECT_TRUE(logged(capture, "render auto first ")) << "auto";
    }
    {
        engine::test::LogCapture capture;
        int calls = 0;
        // The callable runs again from the start after a failure, so whatever is passed to
        // `withRecovery` must be fit to run more than once.
        const auto corrections = session->withRecovery("corrections", [&] {
            if (++calls == 1) throw EngineError::renderFailed();
            return session->buildCorrections(settings::DavurodSettings::defaults(), false);
        });
        EXPECT_EQ(calls, 2);
        EXPECT_TRUE(logged(capture, "render corrections first ")) << "corrections";
    }
    {
        engine::test::LogCapture capture;
        planted->failRenders(1);
        const auto result = session->exportTo(settings::DavurodSettings::defaults(), folder / "out.png", {});
        EXPECT_TRUE(result.written);
        EXPECT_TRUE(logged(capture, "render export first ")) << "export";
        // The retried export must still write the photograph at its full 600 × 400.
        EXPECT_EQ(engine::LoadedImage::load(folder / "out.png").pixelSize, (engine::LoadedImage::Size{600, 400}));
    }
    // Failures that a retry got past are not recorded, unlike the kernel failure in the test
    // above, so the session stays usable.
    EXPECT_TRUE(session->faults()->names().empty());
}

TEST(SessionAutoSettings, TheProviderGivesTheSettings) {
    FakeLooks looks;
    auto fake = std::make_shared<test::FakeAutoSettings>();
    SessionOptions options;
    options.autoSettings = fake;
    auto made = makeSession(picture(64, 48), looks, false, {}, options);
    // 0.42 is the fake provider's own value, so it proves where the settings came from.
    EXPECT_EQ(made.session->workspaceAutoWithRecovery().master, 0.42);
    EXPECT_EQ(made.session->autoSettingsWithRecovery().master, 0.42);
    // One call for each request: making the session asks for nothing, and the first answer is not
    // reused for the second.
    EXPECT_EQ(fake->calls, 2);
}

TEST(SessionMaking, WithoutAnEngineThereIsNoSession) {
    FakeLooks looks;
    // The constructor throws, so no session without an engine ever exists and the other methods
    // need not expect one.
    EXPECT_THROW(DavurodSession(picture(64, 48), nullptr, looks), EngineError);
}

// ---- Tool masks

TEST(SessionToolMask, EveryKindGivesAGreyImageAtWorkSize) {
    FakeLooks looks;
    auto made = makeSession(picture(200, 160), looks, true);
    DavurodSession& session = *made.session;
    const auto corrections = session.buildCorrections(settings::DavurodSettings::defaults(), false);
    // The default settings must leave the powder layer out, or the last check would not reach the
    // case without a layer.
    ASSERT_FALSE(corrections.powder);
    const Rect work(0, 0, session.workSize().width, session.workSize().height);
    // All eight kinds, with `powder` as 7. Each mask must cover exactly the work rectangle,
    // whatever was or was not found in the picture.
    for (int kind = 0; kind < 8; ++kind) {
        const Image mask = session.toolMask(OverlayKind(kind), corrections);
        EXPECT_EQ(mask.extent(), work) << kind;
    }
    // Without a powder layer: transparent black over the work rectangle.
    const auto powder =
        made.engine->readFloatRegions({{session.toolMask(OverlayKind::powder, corrections), work}}).at(0);
    // Covers all four channels: alpha must be 0 as well, or the mask would lay black over the
    // picture.
    for (float v : powder) ASSERT_EQ(v, 0.0f);
}

TEST(SessionToolMask, AFailingFabricKernelGivesAnEmptyImage) {
    FakeLooks looks;
    auto made = makeSession(picture(200, 160), looks, true);
    const auto corrections = made.session->buildCorrections(settings::DavurodSettings::defaults(), false);
    // Planted after the corrections are built, so only the mask can meet it.
    made.planted->failApply("zr_fabric_weight");
    const Image mask = made.session->toolMask(OverlayKind::fabric, corrections);
    // A mask is just a display aid: its failure gives an empty image instead of the exception a
    // failed render throws.
    EXPECT_TRUE(mask.isEmpty());
}

// ---- Export

TEST(SessionExport, TheReferencePreviewIsAtMost256AndNeverEnlarged) {
    using Size = DavurodSession::Size;
    // The long side is brought down to 256 and the other follows, rounded: 4000 × 256 / 6000 =
    // 170.7 becomes 171. For 100000 × 10 the short side would be 0.03 and is held at 1, so the
    // preview never loses a dimension.
    const std::pair<Size, Size> table[] = {
        {{200, 100}, {200, 100}}, {{6000, 4000}, {256, 171}}, {{4000, 6000}, {171, 256}},
        {{256, 10}, {256, 10}},   {{1, 1}, {1, 1}},           {{100000, 10}, {256, 1}},
    };
    for (const auto& [photo, expected] : table)
        EXPECT_EQ(DavurodSession::referencePreviewSize(photo), expected) << photo.width << "x" << photo.height;

    FakeLooks looks;
    auto made = makeSession(picture(600, 300), looks);
    EXPECT_EQ(made.session->referencePreview(settings::DavurodSettings::defaults(), std::nullopt).extent(),
              Rect(0, 0, 256, 128));
}

// Over its own file with nothing to change: nothing is rendered or touched, whatever name of
// the file the destination uses.
TEST(SessionExport, SavingOverItselfWithNothingToChangeWritesNothing) {
    FakeLooks looks;
    TempFolder folder;
    auto made = coffeeSession(folder, looks);
    const auto source = folder / "coffee.png";
    // Two more names for the same file. A comparison of path texts would miss both of them, and
    // "./coffee.png" too; the file itself has to be compared.
    std::filesystem::create_symlink(source, folder / "link.png");
    std::filesystem::create_hard_link(source, folder / "hard.png");
    const std::string bytes = test::fileBytes(source);
    // The time shows a rewrite even when the same bytes were written again, which comparing the
    // contents alone would miss.
    const auto stamp = test::modified(source);

    // A look below the 0.005 threshold counts as no look here too, so it does not force a write.
    settings::DavurodSettings subtle = noEffect();
    subtle.look = lookOf("test.warm", 0.004);
    for (const auto& [settings, name] :
         {std::pair{noEffect(), "coffee.png"}, std::pair{noEffect(), "link.png"}, std::pair{noEffect(), "hard.png"},
          std::pair{noEffect(), "./coffee.png"}, std::pair{subtle, "coffee.png"}}) {
        const auto result = made.session->exportTo(settings, folder / name, {});
        EXPECT_FALSE(result.written) << name;
        EXPECT_TRUE(result.warnings.empty()) << name;
    }
    EXPECT_EQ(test::fileBytes(source), bytes);
    EXPECT_EQ(test::modified(source), stamp);
    // Only the source and its two links remain, so no temporary file was left either.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"coffee.png", "hard.png", "link.png"}));
}

TEST(SessionExport, AnythingElseIsRenderedAndWritten) {
    // Each row breaks just one condition of the skip: the destination, the export options, the
    // look or the settings. Any one of them is enough to make the export write.
    FakeLooks looks;
    TempFolder folder;
    auto made = coffeeSession(folder, looks);
    const auto source = folder / "coffee.png";
    const std::string original = test::fileBytes(source);

    // An explicit colour space is a request to convert, so the file may change although no setting
    // has an effect.
    engine::ExportOptions sRGB;
    sRGB.colorSpace = engine::ExportColorSpace::sRGB;
    settings::DavurodSettings looked = noEffect();
    looked.look = lookOf("test.warm", 0.005);

    struct Case {
        const char* what;
        settings::DavurodSettings settings;
        std::string name;
        engine::ExportOptions options;
    } cases[] = {
        // Another file, though its name differs only in letter case: case is never folded.
        {"other name", noEffect(), "Coffee.PNG", {}},
        {"other file", noEffect(), "copy.png", {}},
        {"options not the source's", noEffect(), "coffee.png", sRGB},
        {"a look at 0.005", looked, "coffee.png", {}},
        {"settings with effect", settings::DavurodSettings::defaults(), "coffee.png", {}},
    };
    // The later rows write over the session's own source and the session goes on exporting: it
    // works from the picture it loaded.
    for (const auto& c : cases) {
        const auto result = made.session->exportTo(c.settings, folder / c.name, c.options);
        EXPECT_TRUE(result.written) << c.what;
        EXPECT_EQ(engine::LoadedImage::load(folder / c.name).pixelSize, (engine::LoadedImage::Size{600, 400}))
            << c.what;
    }
    // Both spellings are expected as separate files, so the temporary folder must be on a file
    // system that tells letter case apart.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Coffee.PNG", "coffee.png", "copy.png"}));
    // The source was really replaced, not just reported as written.
    EXPECT_NE(test::fileBytes(source), original);
}

TEST(SessionExport, FailuresLeaveTheDestinationAsItWas) {
    FakeLooks looks;
    TempFolder folder;
    auto made = coffeeSession(folder, looks);
    DavurodSession& session = *made.session;
    std::filesystem::copy_file(kCoffee, folder / "kept.png");
    std::filesystem::create_directory(folder / "folder.png");
    // Taken before any export, as the measure for the failed write below.
    const std::string kept = test::fileBytes(folder / "kept.png");

    // A missing look fails before the destination is looked at.
    settings::DavurodSettings missing = settings::DavurodSettings::defaults();
    // The list of names at the end shows that this failure left no new.png.
    missing.look = lookOf("user.gone", 1);
    EXPECT_THROW((void)session.exportTo(missing, folder / "new.png", {}), looks::LookError);
    // A folder cannot be written over.
    EXPECT_THROW((void)session.exportTo(settings::DavurodSettings::defaults(), folder / "folder.png", {}),
                 engine::ImageIOError);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "folder.png"));
    // A write that runs out of room leaves the file that was there, and no temporary file.
    {
        // 4096 bytes are too few for the 600 × 400 export, so the write fails partway. The limit
        // ends with the block, before the files are read back.
        zr::test::ScopedFileSizeLimit limit(4096);
        EXPECT_THROW((void)session.exportTo(settings::DavurodSettings::defaults(), folder / "kept.png", {}),
                     engine::ImageIOError);
    }
    EXPECT_EQ(test::fileBytes(folder / "kept.png"), kept);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"coffee.png", "folder.png", "kept.png"}));
}

// The photograph's pixels pass a kernel that, once armed, stops the export from another
// thread the first time it computes a row, and waits until that stop was asked for.
struct StoppedMidway {
    // The two latches make the moment of the stop certain. The kernel's first armed row opens
    // `reached`; the other thread then requests the stop and opens `stopped`, on which the row has
    // been waiting. No row gets past that point before the stop is requested, so the outcome does
    // not depend on timing. Latches and stop source cannot be reset, so one object serves for a
    // single stop.
    std::stop_source stop;
    std::atomic<bool> armed{false};
    // Rows may be computed on several threads, and `reached` may be counted down only once, since
    // a latch must not go below zero.
    std::once_flag entered;
    std::latch reached{1};
    std::latch stopped{1};
    std::thread stopper;

    engine::LoadedImage wrap(engine::LoadedImage loaded) {
        // The kernel keeps `this`, so the object must outlive every image made from the wrapped
        // one. The test declares it before the session for that reason.
        auto kernel = imaging::ColorKernel::make("zr_stop_midway", "i", [this](const imaging::ColorRow& row) {
            // Copies the row unchanged, four floats or 16 bytes for each pixel, so the kernel has
            // no effect on the result.
            std::memcpy(row.out, row.in(0), std::size_t(row.width) * 16);
            // Lets the session's first analysis read the picture freely before the test arms the
            // kernel.
            if (!armed) return;
            std::call_once(entered, [this] { reached.count_down(); });
            // Rows after the stop pass straight through, because the latch stays open.
            stopped.wait();
        });
        loaded.image = *kernel->apply(loaded.image.extent(), {loaded.image});
        return loaded;
    }
    void arm() {
        // Call this before the export starts, not during it. At least one row must be computed
        // afterwards: until then the new thread waits at `reached`, and the destructor waits for
        // the thread.
        armed = true;
        stopper = std::thread([this] {
            reached.wait();
            stop.request_stop();
            stopped.count_down();
        });
    }
    ~StoppedMidway() {
        // A thread that is still joinable when destroyed ends the program, so it is joined here.
        // An object that was never armed has no thread to join.
        if (stopper.joinable()) stopper.join();
    }
};

TEST(SessionExport, AStoppedExportWritesNothingAndTheNextOneDoes) {
    FakeLooks looks;
    TempFolder folder;
    std::filesystem::copy_file(kCoffee, folder / "coffee.png");
    std::filesystem::copy_file(kCoffee, folder / "kept.png");
    const std::string kept = test::fileBytes(folder / "kept.png");
    StoppedMidway midway;
    auto made = makeSession(midway.wrap(engine::LoadedImage::load(folder / "coffee.png")), looks);
    DavurodSession& session = *made.session;
    const auto settings = settings::DavurodSettings::defaults();

    // A separate source, so the one in `midway` is still unused when the stop during rendering is
    // tried. Here the token is stopped before the call, and both the export and the render must
    // notice it.
    std::stop_source before;
    before.request_stop();
    EXPECT_THROW((void)session.exportTo(settings, folder / "new.png", {}, before.get_token()),
                 platform::CancellationError);
    EXPECT_THROW((void)session.renderDavuroded(settings, before.get_token()), platform::CancellationError);

    midway.arm();
    // Only the first export is stopped in the middle of its work. The stop stays requested, so the
    // second starts with a stopped token; together they cover an existing destination and a new
    // one.
    for (const char* name : {"kept.png", "new.png"}) {
        EXPECT_THROW((void)session.exportTo(settings, folder / name, {}, midway.stop.get_token()),
                     platform::CancellationError)
            << name;
    }
    // Neither a partial file nor a temporary one.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"coffee.png", "kept.png"}));
    EXPECT_EQ(test::fileBytes(folder / "kept.png"), kept);

    // Turns the kernel back into a plain copy. The last export gets no token and succeeds on the
    // same session: a cancelled export is not recorded as a fault and leaves nothing half done
    // behind.
    midway.armed = false;
    EXPECT_TRUE(session.exportTo(settings, folder / "new.png", {}).written);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"coffee.png", "kept.png", "new.png"}));
}

}  // namespace
}  // namespace zr::session
