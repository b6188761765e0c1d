/*
 * Drives renderWithRecovery through planted faults and reads back from the log which rungs failed.
 * After a transient error the engine climbs a ladder: a route chosen by the self-test, a retry
 * after relief, work at 0.7 and 0.5 scale, and last the safe route. Rungs that would change
 * nothing are skipped, and lasting errors leave the ladder at once. The fixture's callbacks share
 * scale and attempts, so a test steers the climb by naming the attempts that fail. The engine
 * keeps its route and self-test result between runs, so a fresh ladder needs a new engine.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <regex>

#include "support/LogCapture.h"
#include "support/TestKernelSource.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/EngineFaults.h"
#include "engine/ImageOps.h"
#include "engine/KernelFaults.h"
#include "platform/PlatformError.h"

namespace zr::engine {
namespace {

using platform::describeError;

using imaging::Image;
using imaging::PixelFormat;

// Shared by the whole process, because the relief handler is registered on the engine class and
// not on one engine. Tests therefore compare differences, not absolute values.
std::atomic<int> reliefCount{0};

// A photograph as the ladder sees it: only its size is read.
struct FakeSource {
    struct {
        double width = 6000;
        double height = 4000;
    } pixelSize;
};

// One failed rung as its log line tells it.
struct Rung {
    std::string stage;
    std::string error;
    std::string work;
    std::string route;
    friend bool operator==(const Rung&, const Rung&) = default;
};

// Lets a failed comparison of rungs print readable text.
std::ostream& operator<<(std::ostream& out, const Rung& r) {
    return out << r.stage << " [" << r.error << "] work=" << r.work << " route=" << r.route;
}

// Call makeEngine before run, since it creates both the engine and the log capture. Faults the
// engine should meet while it is built must be planted before that call.
struct RenderRecovery : testing::Test {
    std::shared_ptr<EngineFaults> faults = std::make_shared<EngineFaults>();
    std::shared_ptr<DavurodEngine> engine;
    // Collects the names of kernels that failed to apply while run has it bound. Names stay in it,
    // so a test that runs several cases needs a new one for each.
    std::shared_ptr<KernelFaults> kernelFaults = std::make_shared<KernelFaults>();
    FakeSource source;
    // Written by the degrade callback and read by the work size callback, so the size in a log
    // line shows whether shrinking took effect.
    double scale = 1;
    int attempts = 0;
    std::set<int> failing;  // attempts (from 1) whose render runs out of memory
    std::function<void(double)> degradeHook = [](double) {};
    std::function<void()> bodyHook = [] {};
    std::unique_ptr<test::LogCapture> log;

    RenderRecovery() {
        static std::once_flag once;
        // The fixture is constructed anew for each test, while the handler must be registered
        // once, so that one relief adds one to the count.
        std::call_once(once, [] { DavurodEngine::registerRelief([] { ++reliefCount; }); });
    }

    void makeEngine() {
        EngineOptions options;
        options.faults = faults;
        options.device = ComputeDevice{"Test CPU", true, 1ull << 33, {}};
        engine = std::make_shared<DavurodEngine>(test::makeTestKernelSource({}, test::builtInBodies()), options);
        // The capture starts after the engine is built, so lines from its construction stay out of
        // it.
        log = std::make_unique<test::LogCapture>();
    }

    // Returns the number of the attempt that succeeded, which is also how many times the body was
    // entered. An error that recovery gives up on passes through to the caller.
    int run() {
        // Binds the collector to this call, so that a failed kernel application inside the body is
        // recorded where renderWithRecovery looks for it.
        KernelFaults::Scope scope(kernelFaults);
        return engine->renderWithRecovery(
            "corrections", source, *kernelFaults,
            [&] {
                return DavurodEngine::WorkSize{1500 * scale, 1000 * scale};
            },
            [&](double factor) {
                // The hook runs first: if it throws, scale keeps its old value and the failed rung
                // is logged with the old work size.
                degradeHook(factor);
                // The factor is relative to full size, not to the previous rung: 0.7 gives
                // 1050x700 and the following 0.5 gives 750x500, not 525x350.
                scale = factor;
            },
            [&] {
                // Counted before the hook, so an attempt whose hook throws is included.
                ++attempts;
                bodyHook();
                // Plants a fault for one render, which the readPixels call below uses up, so the
                // next attempt starts without it.
                if (failing.count(attempts) != 0) faults->failRenders(1);
                engine->readPixels(
                    {Image::constant(1, 1, 1, 1).cropped({0, 0, 2, 2}), {0, 0, 2, 2}, PixelFormat::RGBAf, 16});
                return attempts;
            });
    }

    // Parses the captured render lines into rungs, in log order. Only failed attempts write such a
    // line, so a run that succeeds at once gives an empty list.
    std::vector<Rung> rungs() const {
        static const std::regex line(
            R"(render corrections (\S+) (.+) full=6000x4000 work=(\d+x\d+) gpu=Test CPU unified=yes workingSet=\d+MB allocated=\d+MB ram=\d+GB workPixels=[0-9.]+M route=(\S+))");
        std::vector<Rung> found;
        for (const auto& text : log->lines()) {
            if (text.rfind("render ", 0) != 0) continue;
            std::smatch m;
            // A render line in another format fails the test here and is then skipped, as its
            // match is empty.
            EXPECT_TRUE(std::regex_match(text, m, line)) << text;
            if (!m.empty()) found.push_back({m[1], m[2], m[3], m[4]});
        }
        return found;
    }
};

const std::string outOfMemory = describeError(EngineError::textureAllocation());

TEST_F(RenderRecovery, TransientFaultsClimbEachRung) {
    const std::string wide = "preview/texture/wide", safe = "standard/bitmap/wide/export-primary";
    // The full ladder in order. A run with n failures must log exactly the first n entries. With n
    // = 2, "first" and "degraded" are logged, the third attempt succeeds after two reliefs, and
    // the route stays wide.
    const std::vector<Rung> all = {
        {"first", outOfMemory, "1500x1000", "preview/texture"},
        {"degraded", outOfMemory, "1500x1000", wide},
        {"relieved", outOfMemory, "1500x1000", wide},
        {"x0.7", outOfMemory, "1050x700", wide},
        {"x0.5", outOfMemory, "750x500", wide},
        {"safe", outOfMemory, "750x500", safe},
    };
    for (int failures = 0; failures <= 6; ++failures) {
        // The faults object outlives the loop's engines, so it is cleared and planted again for
        // each new one.
        faults->clear();
        // The self-test finds zr_tone failing on narrow targets, so degrading changes the route.
        faults->failOnPath("zr_tone", RenderPath::previewNarrow);
        makeEngine();
        attempts = 0;
        scale = 1;
        failing.clear();
        for (int i = 1; i <= failures; ++i) failing.insert(i);
        const int reliefsBefore = reliefCount.load();
        // Six attempts are all there are. With six failures no rung is left and the last error
        // reaches the caller unchanged.
        if (failures < 6) {
            EXPECT_EQ(run(), failures + 1);
        } else {
            try {
                run();
                ADD_FAILURE() << "every rung failed";
            } catch (const EngineError& error) {
                EXPECT_EQ(error, EngineError::textureAllocation());
            }
        }
        EXPECT_EQ(attempts, std::min(failures + 1, 6));
        EXPECT_EQ(reliefCount.load() - reliefsBefore, attempts - 1) << "relief before every attempt after the first";
        EXPECT_EQ(rungs(), std::vector<Rung>(all.begin(), all.begin() + failures)) << failures << " failures";
        const auto lines = log->lines();
        const bool degraded =
            std::find(lines.begin(), lines.end(),
                      "degradation route=preview/texture/wide disabled= core= first=zr_tone") != lines.end();
        // The self-test and the route change come only after a failure, so a run without one
        // leaves no degradation line.
        EXPECT_EQ(degraded, failures >= 1);
        // Five failures use up the rungs through x0.5, so the sixth attempt runs on the safe
        // route, and the engine stays there afterwards.
        EXPECT_EQ(engine->degradation().route.label(),
                  failures >= 5 ? safe : (failures >= 1 ? wide : "preview/texture"));
    }
}

TEST_F(RenderRecovery, SucceedsAtHalfScale) {
    makeEngine();
    // The four attempts are first, relieved, x0.7 and x0.5. The last one succeeds and so is
    // missing from the log.
    failing = {1, 2, 3};
    EXPECT_EQ(run(), 4);
    EXPECT_EQ(scale, 0.5);
    // No self-test failure: the degraded rung is skipped.
    EXPECT_EQ(rungs(), (std::vector<Rung>{{"first", outOfMemory, "1500x1000", "preview/texture"},
                                          {"relieved", outOfMemory, "1500x1000", "preview/texture"},
                                          {"x0.7", outOfMemory, "1050x700", "preview/texture"}}));
}

TEST_F(RenderRecovery, SecondRunReusesTheDegradation) {
    faults->failOnPath("zr_tone", RenderPath::previewNarrow);
    makeEngine();
    failing = {1};
    EXPECT_EQ(run(), 2);
    // The failing set refers to attempt numbers, so the count must restart for the second run.
    attempts = 0;
    log = std::make_unique<test::LogCapture>();
    // The route is already wide and the self-test is cached, so degrading would change nothing.
    // The second attempt is therefore the relieved one and the third, at x0.7, succeeds.
    failing = {1, 2};
    EXPECT_EQ(run(), 3);
    EXPECT_EQ(rungs(), (std::vector<Rung>{{"first", outOfMemory, "1500x1000", "preview/texture/wide"},
                                          {"relieved", outOfMemory, "1500x1000", "preview/texture/wide"}}));
    for (const auto& line : log->lines()) EXPECT_NE(line.rfind("degradation ", 0), 0u) << line;
}

TEST_F(RenderRecovery, EngineAlreadyOnTheSafeRouteStopsAfterHalfScale) {
    makeEngine();
    engine->useSafeRoute();
    log = std::make_unique<test::LogCapture>();
    failing = {1, 2, 3, 4, 5, 6};
    EXPECT_THROW(run(), EngineError);
    // Neither the degraded nor the safe rung can change anything here, which leaves first,
    // relieved, x0.7 and x0.5.
    EXPECT_EQ(attempts, 4);
    const auto found = rungs();
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found.back().stage, "x0.5");
}

TEST_F(RenderRecovery, LastingFaultsStopAtOnce) {
    struct Case {
        // The plant sets up the fault on the fixture, and the check receives whatever run threw.
        const char* what;
        std::function<void(RenderRecovery&)> plant;
        std::function<void(const std::exception_ptr&)> check;
    };
    // Builds a check that wants exactly this EngineError. Any other exception type is reported as
    // a failure instead of escaping the test.
    auto isError = [](EngineError expected) {
        return [expected](const std::exception_ptr& error) {
            try {
                std::rethrow_exception(error);
            } catch (const EngineError& e) {
                EXPECT_EQ(e, expected);
            } catch (...) {
                ADD_FAILURE() << "another error";
            }
        };
    };
    // Makes zr_mul fail to apply while run has its collector bound. Two cases use it, one going on
    // to a normal render and one to a renderFailed error. Both must end in kernelFailed, so the
    // kernel fault outranks an error that would otherwise be retried.
    auto multiplyWithFailingKernel = [](RenderRecovery& t) {
        t.faults->failApply("zr_mul");
        const Image image = Image::constant(1, 1, 1, 1).cropped({0, 0, 2, 2});
        ImageOps(*t.engine).multiply(image, image);
    };
    const Case cases[] = {
        {"cancelled", [](RenderRecovery& t) { t.bodyHook = [] { throw platform::CancellationError(); }; },
         [](const std::exception_ptr& error) {
             EXPECT_THROW(std::rethrow_exception(error), platform::CancellationError);
         }},
        {"kernel missing",
         [](RenderRecovery& t) { t.bodyHook = [] { throw EngineError::kernelMissing("zr_compose"); }; },
         isError(EngineError::kernelMissing("zr_compose"))},
        {"kernel fault with a result",
         [&](RenderRecovery& t) { t.bodyHook = [&t, multiplyWithFailingKernel] { multiplyWithFailingKernel(t); }; },
         isError(EngineError::kernelFailed("zr_mul"))},
        {"kernel fault with a transient error",
         [&](RenderRecovery& t) {
             t.bodyHook = [&t, multiplyWithFailingKernel] {
                 multiplyWithFailingKernel(t);
                 throw EngineError::renderFailed();
             };
         },
         isError(EngineError::kernelFailed("zr_mul"))},
    };
    for (const auto& c : cases) {
        faults->clear();
        // A name recorded by an earlier case would otherwise make the next one fail with the wrong
        // error.
        kernelFaults = std::make_shared<KernelFaults>();
        makeEngine();
        attempts = 0;
        const int reliefsBefore = reliefCount.load();
        c.plant(*this);
        std::exception_ptr error;
        try {
            run();
        } catch (...) {
            error = std::current_exception();
        }
        ASSERT_TRUE(error) << c.what;
        c.check(error);
        // Retrying cannot cure these errors, so there must be no second attempt, no relief, no
        // rung in the log and no change of route.
        EXPECT_EQ(attempts, 1) << c.what;
        EXPECT_EQ(reliefCount.load(), reliefsBefore) << c.what;
        EXPECT_TRUE(rungs().empty()) << c.what;
        EXPECT_EQ(engine->degradation(), Degradation::none()) << c.what;
        bodyHook = [] {};
    }
}

TEST_F(RenderRecovery, DegradeFailures) {
    makeEngine();
    failing = {1, 2};
    // Only the x0.7 step throws. Attempts 1 and 2 fail, x0.7 fails without entering the body, and
    // attempt 3 succeeds at x0.5.
    degradeHook = [](double factor) {
        if (factor == 0.7) throw EngineError::renderFailed();
    };
    EXPECT_EQ(run(), 3) << "a transient failure to shrink counts as a failed rung";
    const auto found = rungs();
    ASSERT_EQ(found.size(), 3u);
    // The size is still 1500x1000, because the hook threw before scale was changed.
    EXPECT_EQ(found[2], (Rung{"x0.7", describeError(EngineError::renderFailed()), "1500x1000", "preview/texture"}));

    makeEngine();
    attempts = 0;
    failing = {1, 2};
    // A plain runtime_error is not transient, so it ends the climb at the first attempt to shrink,
    // after two attempts. Scale still holds 0.5 from the first half, which does no harm because
    // only the number of rungs is compared.
    degradeHook = [](double) { throw std::runtime_error("analysis failed"); };
    EXPECT_THROW(run(), std::runtime_error);
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(rungs().size(), 2u);
}

TEST_F(RenderRecovery, KernelFailingOnTheRoutesPathMovesTheRoute) {
    faults->failOnPath("zr_add", RenderPath::previewTexture);
    makeEngine();
    const Image one = Image::constant(0.25f, 0.25f, 0.25f, 1).cropped({0, 0, 4, 4});
    // This test calls renderWithRecovery directly, so it must bind the collector itself, as run
    // does elsewhere.
    KernelFaults::Scope scope(kernelFaults);
    int tries = 0;
    Image stored = engine->renderWithRecovery(
        "analysis", source, *kernelFaults,
        [] {
            return DavurodEngine::WorkSize{1500, 1000};
        },
        [](double) {},
        [&] {
            ++tries;
            // Materializing inside the body makes the render fail where recovery can catch it. The
            // first try fails on the texture path, and the second goes through the preview bitmap
            // route.
            return engine->materialize(ImageOps(*engine).add(one, one), PixelFormat::RGBA16F, true);
        });
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(engine->degradation().route.label(), "preview/bitmap");
    // 0.25 + 0.25 gives 0.5, and alpha gives 1 + 1 = 2, so the stored image must keep values above
    // 1.
    EXPECT_EQ(engine->readFloatRegions({{stored, {1, 1, 1, 1}}})[0], (std::vector<float>{0.5f, 0.5f, 0.5f, 2}));
    // Relief handlers of other tests may log too; only the engine's own lines count here.
    std::vector<std::string> lines;
    for (const auto& line : log->lines()) {
        if (line.rfind("render ", 0) == 0 || line.rfind("selftest ", 0) == 0 || line.rfind("degradation ", 0) == 0) {
            lines.push_back(line);
        }
    }
    const std::string renderFailed = describeError(EngineError::renderFailed());
    // The order tells the story: the failed attempt, the self-test it triggered, the one failure
    // found, and the new route.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("render analysis first " + renderFailed + " full=6000x4000 work=1500x1000 gpu=", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("selftest kernels=108 failed=1 first=zr_add preview.rgba16Float=107/108 ", 0), 0u)
        << lines[1];
    EXPECT_EQ(lines[2], "selftest fail zr_add @preview.rgba16Float: " + renderFailed);
    EXPECT_EQ(lines[3], "degradation route=preview/bitmap disabled= core= first=zr_add");
}

}  // namespace
}  // namespace zr::engine
