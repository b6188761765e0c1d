/*
 * Exercises the engine object on test kernels: its named render contexts, the diagnostic text
 * built from its route state, the sorting of errors into transient and lasting ones, and the
 * relief handlers. Tests reach the mutable state through withRouteState, which hands the state to
 * a callback by reference and passes the callback's result back. Later calls to routeContext,
 * diagnosticLines or resolveContext then work from what the callback left there. Engines are made
 * afresh in each test that needs one, while relief handlers and log lines are not tied to one
 * engine.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <thread>

#include "support/LogCapture.h"
#include "support/TestKernelSource.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineError.h"
#include "engine/ImageIOError.h"
#include "engine/WorkPixelBudget.h"
#include "platform/MachineFacts.h"
#include "platform/PlatformError.h"
#include "support/TempHome.h"

namespace zr::engine {
namespace {

using platform::PlatformError;

// Passing a device fixes the name and memory figures that the engine reports, so a test can
// compare them with exact text; nullopt leaves the option empty.
std::unique_ptr<DavurodEngine> makeEngine(std::optional<ComputeDevice> device = std::nullopt) {
    EngineOptions options;
    options.device = std::move(device);
    return std::make_unique<DavurodEngine>(test::makeTestKernelSource(), options);
}

TEST(DavurodEngine, ContextsKeepTheirNamesAndFormats) {
    auto engine = makeEngine();
    EXPECT_EQ(engine->previewContext()->name(), "ZorvikaDavurod.Preview");
    EXPECT_EQ(engine->previewContext()->workingFormat(), imaging::WorkingFormat::RGBAh);
    EXPECT_FALSE(engine->previewContext()->options().cacheIntermediates);
    EXPECT_EQ(engine->exportOnlyContext()->name(), "ZorvikaDavurod.Export");
    EXPECT_EQ(engine->exportOnlyContext()->workingFormat(), imaging::WorkingFormat::RGBAf);
    EXPECT_FALSE(engine->exportOnlyContext()->options().cacheIntermediates);

    auto [preview, float1, float2, standard] = engine->withRouteState([&](DavurodEngine::RouteState& state) {
        EXPECT_TRUE(state.fallbackContexts.empty());
        // Preview is resolved in a statement of its own because the arguments of make_tuple are
        // evaluated in no fixed order, and the check that no context was made must come before
        // float and standard are asked for.
        auto p = engine->resolveContext(ContextChoice::preview, state);
        EXPECT_TRUE(state.fallbackContexts.empty());  // preview never makes a context
        return std::make_tuple(p, engine->resolveContext(ContextChoice::float_, state),
                               engine->resolveContext(ContextChoice::float_, state),
                               engine->resolveContext(ContextChoice::standard, state));
    });
    EXPECT_EQ(preview, engine->previewContext());
    // Float was asked for twice, so equal pointers show that the second request got the context
    // made by the first.
    EXPECT_EQ(float1, float2);
    EXPECT_EQ(float1->name(), "ZorvikaDavurod.Float");
    EXPECT_EQ(float1->workingFormat(), imaging::WorkingFormat::RGBAf);
    EXPECT_FALSE(float1->options().cacheIntermediates);
    EXPECT_EQ(standard->name(), "ZorvikaDavurod.Standard");
    EXPECT_EQ(engine->routeContext(), engine->previewContext());
    // Changing the route in the shared state is enough: the next routeContext call returns the
    // very standard context that was resolved above.
    engine->withRouteState([](DavurodEngine::RouteState& s) {
        s.degradation.route = EngineRoute::safe();
        return 0;
    });
    EXPECT_EQ(engine->routeContext(), standard);
}

TEST(DavurodEngine, DiagnosticLinesBeforeAnyFailure) {
    auto engine = makeEngine();
    auto lines = engine->diagnosticLines();
    ASSERT_EQ(lines.size(), 2u);
    // Nothing stands between "families=" and the next field in the pattern, so it also requires
    // that the default device lists no families.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(linux=\S+ gpu=.+ families= workingSet=\d+MB)"))) << lines[0];
    EXPECT_EQ(lines[1], "selftest not run");
}

TEST(DavurodEngine, DiagnosticLinesWithSelfTestAndRoute) {
    auto engine = makeEngine();
    engine->withRouteState([](DavurodEngine::RouteState& s) {
        SelfTestResult result{{"zr_a", "zr_b"}, {}, 1.0};
        // One failure is added for each render path, all by zr_b. The summary still says failed=1,
        // since it counts kernels and not failures.
        for (auto path : allRenderPaths) result.failures.push_back({"zr_b", path, "nan"});
        s.selfTest = result;
        // This candidate is the one printed as preview/bitmap below, so a new order of the
        // candidates would change the expected text.
        s.degradation.route = EngineRoute::candidates()[1];
        s.degradation.brokenCore = {"zr_b"};
        return 0;
    });
    auto lines = engine->diagnosticLines();
    ASSERT_EQ(lines.size(), 7u);  // environment, summary, four of seven failures, degradation
    EXPECT_EQ(lines[1].rfind("selftest kernels=2 failed=1 first=zr_b ", 0), 0u);
    EXPECT_EQ(lines[2], "selftest fail zr_b @preview.rgba16Float: nan");
    EXPECT_EQ(lines[5], "selftest fail zr_b @export.bitmap.RGBAf: nan");
    EXPECT_EQ(lines[6], "degradation route=preview/bitmap disabled= core=zr_b first=-");

    // Broken core kernels alone add no line.
    engine->withRouteState([](DavurodEngine::RouteState& s) {
        s.degradation.route = EngineRoute::defaultRoute();
        return 0;
    });
    // With the default route back, the count drops from seven to six: environment, summary and
    // four failures remain, and the degradation line goes although brokenCore still holds zr_b.
    EXPECT_EQ(engine->diagnosticLines().size(), 6u);
}

TEST(DavurodEngine, ResourceSummary) {
    // A working set of 8 << 30 bytes is the 8192 MB that the pattern expects.
    ComputeDevice device{"Test CPU", false, 8ull << 30, {}};
    auto engine = makeEngine(device);
    auto line = engine->resourceSummary();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        line, match,
        std::regex(R"(gpu=Test CPU unified=no workingSet=8192MB allocated=\d+MB ram=\d+GB workPixels=(\d+\.\d)M)")))
        << line;
    // The line prints the budget in millions with one decimal, so rounding can move it by up to
    // 0.05; the tolerance of 0.051 leaves a little room for floating-point error.
    double expected = workPixelBudget(platform::physicalMemory(), 8ull << 30, false).budget / 1e6;
    EXPECT_NEAR(std::stod(match[1]), expected, 0.051);
    device.hasUnifiedMemory = true;
    EXPECT_NE(makeEngine(device)->resourceSummary().find(" unified=yes "), std::string::npos);
}

TEST(DavurodEngine, TransientFailures) {
    auto withUnderlying = [](PlatformError top, PlatformError under) { return top.setUnderlying(under); };
    PlatformError transient("IOGPUCommandQueueErrorDomain", 2);
    // Wraps the transient error in the given number of outer errors. With nested(4) it lies four
    // steps below the top, the last depth at which it is still found; with nested(5) the search
    // ends before reaching it.
    auto nested = [&](int levels) {
        PlatformError error = transient;
        for (int i = 0; i < levels; ++i) error = withUnderlying(PlatformError("Other", i), error);
        return error;
    };
    // The transient error is the second in the list, behind one that is not, so a search that
    // looked at the first entry alone would fail this row.
    PlatformError listed("Other", 1);
    listed.addMultipleUnderlying(PlatformError("Other", 2))
        .addMultipleUnderlying(PlatformError("CIContextStartTask", 3));

    struct Row {
        std::exception_ptr error;
        bool transient;
        const char* what;
    };
    // The class of an error does not decide the answer: kernelFailed is lasting but renderFailed
    // may pass, and corruptRender may pass but writeFailed is lasting. The int in the last row
    // checks that a thrown value which is no std::exception is handled as well.
    const Row rows[] = {
        {std::make_exception_ptr(platform::CancellationError()), false, "cancellation"},
        {std::make_exception_ptr(EngineError::kernelFailed("zr_add")), false, "kernelFailed"},
        {std::make_exception_ptr(EngineError::kernelMissing("zr_add")), false, "kernelMissing"},
        {std::make_exception_ptr(EngineError::renderFailed()), true, "renderFailed"},
        {std::make_exception_ptr(EngineError::textureAllocation()), true, "textureAllocation"},
        {std::make_exception_ptr(std::bad_alloc()), true, "bad_alloc"},
        {std::make_exception_ptr(ImageIOError::corruptRender("a")), true, "corruptRender"},
        {std::make_exception_ptr(ImageIOError::writeFailed("a")), false, "writeFailed"},
        {std::make_exception_ptr(PlatformError("MTLCommandBufferErrorDomain", 1)), true, "command buffer"},
        {std::make_exception_ptr(nested(1)), true, "one level down"},
        {std::make_exception_ptr(nested(4)), true, "four levels down"},
        {std::make_exception_ptr(nested(5)), false, "five levels down"},
        {std::make_exception_ptr(listed), true, "listed underlying"},
        {std::make_exception_ptr(std::runtime_error("x")), false, "runtime_error"},
        {std::make_exception_ptr(42), false, "not an exception"},
    };
    for (const auto& row : rows) EXPECT_EQ(DavurodEngine::isTransientGPUError(row.error), row.transient) << row.what;
}

TEST(DavurodEngine, ReliefHandlersRunOutsideTheLock) {
    auto engine = makeEngine();
    // Handlers stay registered for the process, so this one owns its counter.
    auto runs = std::make_shared<std::atomic<int>>(0);
    // A handler may log and register another handler while it runs.
    DavurodEngine::registerRelief([runs] {
        // If relieveGPU held a non-recursive lock while calling this handler, the registration
        // inside it could not take the same lock and the test would hang.
        ++*runs;
        logLine("relief ran");
        DavurodEngine::registerRelief([] {});
    });
    std::vector<std::thread> threads;
    // Four threads ask for relief at once and the handler must run for each of them, hence 4. The
    // empty handlers registered meanwhile do not touch the counter.
    for (int i = 0; i < 4; ++i) threads.emplace_back([&] { engine->relieveGPU(); });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(runs->load(), 4);
    EXPECT_EQ(recentLog().back(), "relief ran");
}

TEST(ComputeDevice, SystemDefault) {
    auto device = ComputeDevice::systemDefault();
    EXPECT_FALSE(device.name.empty());
    EXPECT_TRUE(device.hasUnifiedMemory);
    EXPECT_TRUE(device.families.empty());
    EXPECT_GT(device.recommendedMaxWorkingSetSize, 0u);
    // The upper bound is three quarters of the physical memory, for example 12 GB of 16 GB.
    // Dividing before multiplying keeps the intermediate value below the total.
    EXPECT_LE(device.recommendedMaxWorkingSetSize, platform::physicalMemory() / 4 * 3);
}

}  // namespace
}  // namespace zr::engine
