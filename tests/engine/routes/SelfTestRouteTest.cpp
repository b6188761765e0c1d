/*
 * Follows a kernel fault from the self-test to its effect on the engine. The self-test tries the
 * kernels on the render paths and caches its result; degradeRoute turns that result into a route,
 * a set of disabled features and a list of core kernels that still fail. The safe route and
 * disabled features must survive later changes, also from several threads. The last group covers
 * optional kernels, which are cached per engine, record a failed application and are allowed or
 * refused by the same degradation and self-test data. Faults are planted before an engine is
 * built, since creation can already switch features off.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>

#include "support/LogCapture.h"
#include "support/TestKernelSource.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/EngineFaults.h"
#include "engine/KernelFaults.h"
#include "engine/routes/OptionalKernelCache.h"

namespace zr::engine {
namespace {

using platform::describeError;

using imaging::Image;
using imaging::Rect;

// A path fault of the hook: renders of images that use the kernel fail on the paths.
struct PathFault {
    std::string kernel;
    std::vector<RenderPath> paths;
};

const std::vector<RenderPath> kEveryPath(allRenderPaths.begin(), allRenderPaths.end());
// The paths that the candidate routes render to themselves. The narrow, 8-bit and export paths are
// not included, so a kernel failing on these four may still work elsewhere.
const std::vector<RenderPath> kRoutePaths = {RenderPath::previewTexture, RenderPath::previewBitmap,
                                             RenderPath::floatTexture, RenderPath::standardBitmap};

// Names in leaveOut are missing from the kernel source, which is a different fault from a kernel
// that is present but fails to build.
std::shared_ptr<DavurodEngine> makeEngine(const std::shared_ptr<EngineFaults>& faults,
                                          const std::set<std::string>& leaveOut = {}) {
    EngineOptions options;
    options.faults = faults;
    options.device = ComputeDevice{"Test CPU", true, 1ull << 33, {}};
    return std::make_shared<DavurodEngine>(test::makeTestKernelSource(leaveOut, test::builtInBodies()), options);
}

std::shared_ptr<DavurodEngine> engineWithPathFaults(const std::vector<PathFault>& planted) {
    auto faults = std::make_shared<EngineFaults>();
    for (const auto& fault : planted) {
        for (auto path : fault.paths) faults->failOnPath(fault.kernel, path);
    }
    return makeEngine(faults);
}

// Asking rfind to start at position 0 tests for a prefix without searching the rest of the line.
std::vector<std::string> startingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : lines) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

std::string renderFailedDetail() { return describeError(EngineError::renderFailed()); }

// ---- Self-test.

TEST(KernelSelfTest, ProbeAndArguments) {
    auto engine = makeEngine(nullptr);
    // The probe is the small image the self-test feeds to kernels. Between its top left and bottom
    // right corners red goes from 0.2 to 0.8, green from 0.3 to 0.7 and blue from 0.5 to 0.2.
    const Image probe = engine->makeSelfTestProbe();
    EXPECT_EQ(probe.extent(), Rect(0, 0, 8, 8));
    engine->withRouteState([](DavurodEngine::RouteState& s) {
        s.degradation.route = EngineRoute::candidates()[2];
        return 0;
    });
    // Row 0 of the pixel list is the top row: (x, row) = (0, 0) sits at y = 7.
    auto corners = engine->readFloatRegions({{probe, {0, 7, 1, 1}}, {probe, {7, 0, 1, 1}}});
    EXPECT_EQ(corners[0], (std::vector<float>{0.2f, 0.3f, 0.5f, 1}));
    EXPECT_NEAR(corners[1][0], 0.8f, 1e-6);
    EXPECT_NEAR(corners[1][1], 0.7f, 1e-6);
    EXPECT_NEAR(corners[1][2], 0.2f, 1e-6);

    // One argument is made per character of the signature: i gives an image, 1 a float, and 2, 3
    // or 4 a vector of that many components.
    auto arguments = DavurodEngine::makeSelfTestArguments("i12344", probe);
    ASSERT_EQ(arguments.size(), 6u);
    // The image argument has no edges although the probe is 8x8, so a kernel that samples outside
    // the probe still finds pixels.
    EXPECT_TRUE(std::get<Image>(arguments[0]).extent().isInfinite());
    EXPECT_EQ(std::get<float>(arguments[1]), 0.5f);
    EXPECT_EQ(std::get<imaging::Vector>(arguments[2]).count, 2);
    EXPECT_EQ(std::get<imaging::Vector>(arguments[3]).count, 3);
    EXPECT_EQ(std::get<imaging::Vector>(arguments[5]).count, 4);
    EXPECT_EQ(std::get<imaging::Vector>(arguments[5])[3], 0.5f);
    // The region grows by 8 on each side: the origin moves from 0 to -8 and the size from 8 to 8 +
    // 16 = 24.
    EXPECT_EQ(DavurodEngine::selfTestRegionOfInterest()(0, Rect(0, 0, 8, 8)), Rect(-8, -8, 24, 24));
    EXPECT_EQ(DavurodEngine::selfTestList().size(), 108u);
    EXPECT_EQ(DavurodEngine::selfTestList().back().name, "zr_look_protect");
}

TEST(KernelSelfTest, WithoutALibraryEveryKernelFailsEverywhere) {
    auto engine = makeEngine(nullptr);
    auto result = engine->runKernelSelfTest(DavurodEngine::selfTestList(), nullptr);
    EXPECT_EQ(result.kernels.size(), 108u);
    // 108 kernels on 7 paths make 756 failures. With no library there is nothing to try, but each
    // pair is still reported, so the summary keeps its usual form.
    ASSERT_EQ(result.failures.size(), 756u);
    EXPECT_TRUE(std::all_of(result.failures.begin(), result.failures.end(),
                            [](const KernelFailure& f) { return f.detail == "metallib missing"; }));
    const auto summary = result.summaryLine();
    EXPECT_EQ(summary.rfind("selftest kernels=108 failed=108 first=zr_to_lab preview.rgba16Float=0/108 ", 0), 0u)
        << summary;
    EXPECT_NE(summary.find(" default.bitmap.RGBAf=0/108 "), std::string::npos);
}

TEST(KernelSelfTest, FailuresByKindAndTheirLogLines) {
    auto faults = std::make_shared<EngineFaults>();
    // Three kinds of fault: zr_look cannot be built, zr_mul builds but yields no image, and
    // zr_tone fails only when rendered to narrow targets.
    faults->failBuild("zr_look");
    faults->failApply("zr_mul");
    faults->failOnPath("zr_tone", RenderPath::previewNarrow);
    auto engine = makeEngine(faults);
    test::LogCapture log;
    auto result = engine->ensureSelfTest();

    EXPECT_EQ(result.kernels.size(), 108u);
    // A build or apply fault counts on all 7 paths and a path fault on one, so 7 + 7 + 1 = 15.
    // Failures are grouped by kernel in self-test order, with the paths in enum order inside a
    // group.
    ASSERT_EQ(result.failures.size(), 15u);
    const std::string applyNil = "load ZorvikaSelfTest#1 apply returned nil";
    for (int i = 0; i < 7; ++i) EXPECT_EQ(result.failures[i], (KernelFailure{"zr_mul", allRenderPaths[i], applyNil}));
    EXPECT_EQ(result.failures[7], (KernelFailure{"zr_tone", RenderPath::previewNarrow, renderFailedDetail()}));
    for (int i = 8; i < 15; ++i) {
        EXPECT_EQ(result.failures[i].kernel, "zr_look");
        EXPECT_EQ(result.failures[i].detail.rfind("load ", 0), 0u);
        EXPECT_NE(result.failures[i].detail.find("zr_look does not build"), std::string::npos)
            << result.failures[i].detail;
    }

    // The summary with the environment, then the first six failures.
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 7u);
    // Counts are per kernel, so failed is 3 and not 15. zr_mul and zr_look are missing on all
    // paths, giving 106; zr_tone is missing on narrow targets as well, giving 105.
    const std::regex summary(
        "selftest kernels=108 failed=3 first=zr_mul preview\\.rgba16Float=106/108 preview\\.r16Float=105/108 "
        "preview\\.bitmap\\.RGBAf=106/108 export\\.bitmap\\.RGBAf=106/108 float\\.rgba16Float=106/108 "
        "preview\\.rgba8Unorm=106/108 default\\.bitmap\\.RGBAf=106/108 \\d+\\.\\ds ");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(lines[0], match, summary)) << lines[0];
    // regex_search may match anywhere, so the position is checked. What remains after the match
    // must be exactly the environment line.
    EXPECT_EQ(match.position(0), 0);
    EXPECT_EQ(lines[0].substr(match.length(0)), engine->environmentLine());
    EXPECT_EQ(lines[1], "selftest fail zr_mul @preview.rgba16Float: " + applyNil);
    EXPECT_EQ(lines[2], "selftest fail zr_mul @preview.r16Float: " + applyNil);
    // The sixth failure is the last one logged. The seventh of zr_mul and those of the other two
    // kernels are found only in the result.
    EXPECT_EQ(lines[6], "selftest fail zr_mul @preview.rgba8Unorm: " + applyNil);

    // Cached: the same result, nothing logged again.
    test::LogCapture again;
    EXPECT_EQ(engine->ensureSelfTest(), result);
    EXPECT_TRUE(again.lines().empty());
    EXPECT_EQ(engine->selfTestResult(), result);
}

TEST(KernelSelfTest, RunsOnceForConcurrentCallers) {
    auto engine = makeEngine(nullptr);
    test::LogCapture log;
    SelfTestResult first, second;
    // Both threads may arrive before a result exists. One does the work and the other must get the
    // same result, which the single summary line confirms.
    std::thread a([&] { first = engine->ensureSelfTest(); });
    std::thread b([&] { second = engine->ensureSelfTest(); });
    a.join();
    b.join();
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first.failures.empty());
    EXPECT_EQ(startingWith(log.lines(), "selftest kernels=").size(), 1u);
}

// ---- Route choice.

TEST(RouteChoice, PicksTheRouteTheFailuresCallFor) {
    // The expected line holds the whole outcome. Here core names the core kernels that still fail
    // on the chosen route, while first names the first failing kernel of the self-test even if the
    // new route avoids the fault.
    struct Case {
        std::vector<PathFault> faults;
        std::string line;
    };
    // Each row can be traced through the paths a route uses. With zr_dither failing on
    // exportBitmap and previewBitmap, moving exports onto the primary does not help
    // preview/texture, which also uses previewBitmap. The float/texture route with exports on its
    // primary needs floatTexture alone, so it wins.
    const Case cases[] = {
        // A core kernel broken on the default route's texture path: the preview bitmap route.
        {{{"zr_add", {RenderPath::previewTexture}}}, "degradation route=preview/bitmap disabled= core= first=zr_add"},
        {{{"zr_add", {RenderPath::previewTexture, RenderPath::previewBitmap}}},
         "degradation route=float/texture disabled= core= first=zr_add"},
        {{{"zr_add", {RenderPath::previewTexture, RenderPath::previewBitmap, RenderPath::floatTexture}}},
         "degradation route=standard/bitmap disabled= core= first=zr_add"},
        // Broken everywhere: ties go to fewer failing kernels, then to the earliest route.
        {{{"zr_add", kRoutePaths},
          {"zr_tone", {RenderPath::previewTexture, RenderPath::previewBitmap, RenderPath::standardBitmap}}},
         "degradation route=float/texture disabled= core=zr_add first=zr_add"},
        {{{"zr_add", kRoutePaths}}, "degradation route=preview/texture disabled= core=zr_add first=zr_add"},
        // Narrow targets widened; exports moved onto the route's context.
        {{{"zr_tone", {RenderPath::previewNarrow}}},
         "degradation route=preview/texture/wide disabled= core= first=zr_tone"},
        {{{"zr_dither", {RenderPath::exportBitmap}}},
         "degradation route=preview/texture/export-primary disabled= core= first=zr_dither"},
        {{{"zr_dither", {RenderPath::exportBitmap, RenderPath::previewBitmap}}},
         "degradation route=float/texture/export-primary disabled= core= first=zr_dither"},
        {{{"zr_add", {RenderPath::previewTexture}}, {"zr_tone", {RenderPath::previewNarrow}}},
         "degradation route=preview/bitmap disabled= core= first=zr_add"},
        // Failing everywhere: the feature goes, a tolerated kernel costs nothing.
        {{{"zr_dither", kEveryPath}}, "degradation route=preview/texture disabled=dither core= first=zr_dither"},
        {{{"zr_powder", kEveryPath}, {"zr_look", kEveryPath}},
         "degradation route=preview/texture disabled=powder,look core= first=zr_powder"},
        {{{"zr_tone_measure", kEveryPath}}, "degradation route=preview/texture disabled= core= first=zr_tone_measure"},
        {{{"zr_mul", {RenderPath::previewTexture8}}}, "degradation route=preview/texture disabled= core= first=zr_mul"},
    };
    for (const auto& c : cases) {
        auto engine = engineWithPathFaults(c.faults);
        test::LogCapture log;
        // True means the stored degradation changed in any part. In the zr_tone_measure and zr_mul
        // rows the route stays and nothing is disabled; only the first failing kernel is new.
        EXPECT_TRUE(engine->degradeRoute()) << c.line;
        EXPECT_EQ(engine->degradation().logLine(), c.line);
        EXPECT_EQ(log.lines().back(), c.line);
        EXPECT_FALSE(engine->degradeRoute()) << "the cached self-test changes nothing more";
    }
}

TEST(RouteChoice, NothingFailingChangesNothing) {
    auto engine = engineWithPathFaults({});
    test::LogCapture log;
    EXPECT_FALSE(engine->degradeRoute());
    EXPECT_EQ(engine->degradation(), Degradation::none());
    EXPECT_EQ(startingWith(log.lines(), "degradation ").size(), 0u);
    // The self-test still runs and logs its summary, but an unchanged degradation writes no line
    // of its own.
    EXPECT_EQ(startingWith(log.lines(), "selftest kernels=108 failed=0 first=- ").size(), 1u);
}

TEST(RouteChoice, TheSafeRouteOutlastsLaterDegradations) {
    auto engine = engineWithPathFaults({{"zr_tone", {RenderPath::previewNarrow}}, {"zr_powder", kEveryPath}});
    test::LogCapture log;
    EXPECT_TRUE(engine->useSafeRoute());
    EXPECT_FALSE(engine->useSafeRoute());
    // Two calls leave one line, because the second finds the route already safe and reports no
    // change.
    EXPECT_EQ(
        startingWith(log.lines(), "degradation "),
        std::vector<std::string>{"degradation route=standard/bitmap/wide/export-primary disabled= core= first=-"});
    // The self-test's route is wide; the engine stays on the safe route and gains the rest.
    EXPECT_TRUE(engine->degradeRoute());
    EXPECT_EQ(engine->degradation().logLine(),
              "degradation route=standard/bitmap/wide/export-primary disabled=powder core= first=zr_powder");
    EXPECT_EQ(log.lines().back(), engine->degradation().logLine());
    EXPECT_FALSE(engine->degradeRoute());
    EXPECT_FALSE(engine->useSafeRoute());
}

TEST(RouteChoice, FeaturesSwitchedOffAtCreationStayOff) {
    auto faults = std::make_shared<EngineFaults>();
    // A build failure of this kernel is noticed while the engine is created, so halo is off before
    // any self-test and first is still a dash.
    faults->failBuild("zr_heal_halo");
    faults->failOnPath("zr_dither", RenderPath::exportBitmap);
    auto engine = makeEngine(faults);
    EXPECT_EQ(engine->degradation().logLine(), "degradation route=preview/texture disabled=halo core= first=-");
    // The self-test adds the export fault of zr_dither, which moves exports onto the primary. Halo
    // must stay in the set and not be lost when the new state is stored.
    EXPECT_TRUE(engine->degradeRoute());
    EXPECT_EQ(engine->degradation().logLine(),
              "degradation route=preview/texture/export-primary disabled=halo core= first=zr_heal_halo");
}

TEST(RouteChoice, ConcurrentDegradationsNeverBringAFeatureBack) {
    // One round may happen to run the lanes one after another, so the race is repeated with a new
    // engine each time.
    for (int round = 0; round < 200; ++round) {
        auto engine = engineWithPathFaults({{"zr_powder", kEveryPath}});
        // The self-test is done, so each lane only computes and stores.
        engine->ensureSelfTest();
        std::atomic<int> ready{0};
        std::atomic<int> changed{0};
        auto lane = [&](bool safe) {
            // A start barrier: a lane waits until all four have arrived, so that their updates
            // overlap as much as possible.
            ready.fetch_add(1);
            while (ready.load() < 4) std::this_thread::yield();
            changed += safe ? engine->useSafeRoute() : engine->degradeRoute();
        };
        std::vector<std::thread> lanes;
        // Lanes 0 and 2 choose the safe route, lanes 1 and 3 degrade, so both orders of the two
        // kinds can occur.
        for (int i = 0; i < 4; ++i) lanes.emplace_back(lane, i % 2 == 0);
        for (auto& t : lanes) t.join();
        const auto state = engine->degradation();
        // Powder must be off in any order. A lane that stored a state computed from an old copy
        // could drop it, so reading and storing must be one step.
        EXPECT_EQ(state.disabled, std::set<DegradableFeature>{DegradableFeature::powder}) << state.logLine();
        // Whichever lane came last, the safe route another lane chose stays.
        EXPECT_EQ(state.route, EngineRoute::safe()) << state.logLine();
        // The first of each kind always changes the state; the second only after the other kind.
        EXPECT_GE(changed.load(), 2);
    }
}

// ---- Optional kernels.

TEST(OptionalKernels, MadeOncePerEngineAndKey) {
    OptionalKernelCache cache;
    auto engine = makeEngine(nullptr);
    auto look = cache.kernel("zr_look", true, engine);
    ASSERT_TRUE(look);
    EXPECT_EQ(cache.kernel("zr_look", true, engine), look);
    auto protect = cache.kernel("zr_look_protect", false, engine);
    ASSERT_TRUE(protect);
    test::LogCapture log;
    EXPECT_EQ(cache.kernel("zr_look_protect", true, engine), nullptr) << "a colour function made as a general kernel";
    // The kind belongs to the cache key along with the name and the engine: the failed request for
    // a general kernel leaves the colour kernel in place.
    EXPECT_EQ(cache.kernel("zr_look_protect", false, engine), protect);
    EXPECT_EQ(startingWith(log.lines(), "kernel unavailable zr_look_protect ").size(), 1u);

    auto other = makeEngine(nullptr);
    auto otherLook = cache.kernel("zr_look", true, other);
    ASSERT_TRUE(otherLook);
    // A kernel belongs to the engine it was made for, so a second engine gets its own.
    EXPECT_NE(otherLook, look);
    EXPECT_TRUE(cache.kernel("zr_look_protect", true, other) == nullptr);
}

TEST(OptionalKernels, MissingKernelLoggedOnceAndNeverRetried) {
    OptionalKernelCache cache;
    auto missing = makeEngine(nullptr, {"zr_look"});
    test::LogCapture log;
    EXPECT_EQ(cache.kernel("zr_look", true, missing), nullptr);
    // The failure itself is cached, so asking again neither rebuilds nor logs, and the capture
    // below holds a single line.
    EXPECT_EQ(cache.kernel("zr_look", true, missing), nullptr);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "kernel unavailable zr_look " +
                            describeError(kernels::KernelBuildError("no kernel function named zr_look")));
    EXPECT_TRUE(cache.kernel("zr_look", true, makeEngine(nullptr))) << "another engine tries again";

    // An engine that went away leaves nothing for a later one, wherever it is allocated.
    auto faults = std::make_shared<EngineFaults>();
    faults->failBuild("zr_look");
    auto gone = makeEngine(faults);
    EXPECT_EQ(cache.kernel("zr_look", true, gone), nullptr);
    // Freeing the engine before the next is made allows the new one to land at the same address. A
    // cache that knew engines by bare address would then return the old failure.
    gone.reset();
    EXPECT_TRUE(cache.kernel("zr_look", true, makeEngine(nullptr)));
}

TEST(OptionalKernels, ApplyRecordsAKernelThatYieldsNothing) {
    auto faults = std::make_shared<EngineFaults>();
    faults->failApply("zr_look_protect");
    auto engine = makeEngine(faults);
    OptionalKernelCache cache;
    auto protect =
        std::dynamic_pointer_cast<const imaging::ColorKernel>(cache.kernel("zr_look_protect", false, engine));
    ASSERT_TRUE(protect);
    const Image image = Image::constant(1, 1, 1, 1).cropped({0, 0, 4, 4});
    const std::vector<imaging::Argument> arguments{image, image, imaging::Vector(1, 1, 1, 1)};
    test::LogCapture log;
    // With no collector bound the failure is still thrown, but it is neither recorded nor logged.
    EXPECT_THROW(OptionalKernelCache::apply(*protect, arguments, image.extent()), EngineError);
    EXPECT_TRUE(log.lines().empty());
    auto bound = std::make_shared<KernelFaults>();
    // From here to the end of the test, failed applications are recorded in bound and logged by
    // kernel name.
    KernelFaults::Scope scope(bound);
    try {
        OptionalKernelCache::apply(*protect, arguments, image.extent());
        ADD_FAILURE() << "apply should throw";
    } catch (const EngineError& error) {
        EXPECT_EQ(error, EngineError::kernelFailed("zr_look_protect"));
    }
    EXPECT_EQ(bound->names(), std::vector<std::string>{"zr_look_protect"});
    EXPECT_EQ(log.lines(), std::vector<std::string>{"kernel apply failed zr_look_protect"});
}

TEST(OptionalKernels, AllowsKernel) {
    // Makes a self-test result with one kernel that failed on one path and nowhere else.
    auto onlyOn = [](std::string kernel, RenderPath path) {
        return std::optional<SelfTestResult>(SelfTestResult{{kernel}, {{kernel, path, "x"}}, 0});
    };
    Degradation preview = Degradation::none();
    Degradation lookOff = preview;
    lookOff.disabled = {DegradableFeature::look};
    Degradation exportOnPrimary = preview;
    // With exports on the primary the route no longer uses exportBitmap, so a failure there stops
    // mattering.
    exportOnPrimary.route.exportOnPrimary = true;
    Degradation onFloat = preview;
    onFloat.route = EngineRoute::candidates()[2];
    struct Case {
        // A reference, so the degradations above must outlive the table, which they do as locals
        // of the same test.
        const Degradation& degradation;
        std::string kernel;
        std::optional<SelfTestResult> selfTest;
        bool allowed;
    };
    // A disabled feature refuses first, with or without a self-test. Otherwise a kernel is refused
    // if it failed on a path the route uses: preview has its texture, its bitmap and the export
    // bitmap, while float has its texture and the export bitmap. Narrow and 8-bit failures do not
    // refuse a kernel. zr_compose has no feature, so switching look off leaves it allowed.
    const Case cases[] = {
        {lookOff, "zr_look", std::nullopt, false},
        {lookOff, "zr_look", SelfTestResult{}, false},
        {preview, "zr_look", std::nullopt, true},
        {preview, "zr_look", onlyOn("zr_look", RenderPath::exportBitmap), false},
        {exportOnPrimary, "zr_look", onlyOn("zr_look", RenderPath::exportBitmap), true},
        {preview, "zr_look", onlyOn("zr_look", RenderPath::floatTexture), true},
        {onFloat, "zr_look", onlyOn("zr_look", RenderPath::floatTexture), false},
        {onFloat, "zr_look", onlyOn("zr_look", RenderPath::previewNarrow), true},
        {preview, "zr_look", onlyOn("zr_look", RenderPath::previewNarrow), true},
        {preview, "zr_look", onlyOn("zr_look", RenderPath::previewTexture8), true},
        {lookOff, "zr_compose", std::nullopt, true},
        {preview, "zr_compose", onlyOn("zr_compose", RenderPath::previewBitmap), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.degradation.allowsKernel(c.kernel, c.selfTest), c.allowed)
            << c.degradation.logLine() << " " << c.kernel << " " << (c.selfTest ? c.selfTest->failures.size() : 99);
    }
}

}  // namespace
}  // namespace zr::engine
