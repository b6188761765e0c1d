/*
 * Checks the gate that decides whether an already built optional kernel may be used on an engine's
 * current route. The kernel comes from an OptionalKernelCache, then admission hands back the same
 * pointer or null. Two things can refuse it: its feature is switched off in the route state, or a
 * finished self-test saw it fail on a path the route uses. Until a self-test has run, the feature
 * alone decides.
 */
#include <gtest/gtest.h>

#include "engine/DavurodEngine.h"
#include "engine/EngineFaults.h"
#include "engine/routes/KernelAdmission.h"
#include "engine/routes/OptionalKernelCache.h"
#include "support/TestKernelSource.h"

namespace zr::engine {
namespace {

std::shared_ptr<DavurodEngine> makeEngine(const std::shared_ptr<EngineFaults>& faults = nullptr) {
    EngineOptions options;
    options.faults = faults;
    options.device = ComputeDevice{"Test CPU", true, 1ull << 33, {}};
    return std::make_shared<DavurodEngine>(test::makeTestKernelSource(), options);
}

// The flag true asks for a general kernel and false, as in protect, for a colour kernel. The cast
// gives null if the cache returns null or the other kind.
std::shared_ptr<const imaging::GeneralKernel> look(const std::shared_ptr<DavurodEngine>& engine) {
    return std::dynamic_pointer_cast<const imaging::GeneralKernel>(
        OptionalKernelCache().kernel("zr_look", true, engine));
}
std::shared_ptr<const imaging::ColorKernel> protect(const std::shared_ptr<DavurodEngine>& engine) {
    return std::dynamic_pointer_cast<const imaging::ColorKernel>(
        OptionalKernelCache().kernel("zr_look_protect", false, engine));
}

TEST(KernelAdmission, NoSelfTestNothingOffAdmitsEveryKernel) {
    auto engine = makeEngine();
    auto kernel = look(engine);
    ASSERT_TRUE(kernel);
    EXPECT_EQ(admitKernel(kernel, "zr_look", *engine), kernel);
    auto colour = protect(engine);
    EXPECT_EQ(admitColorKernel(colour, "zr_look_protect", *engine), colour);
    // A kernel that could not be built arrives as null and stays null, so callers can pass on a
    // lookup result unchecked.
    EXPECT_EQ(admitKernel(nullptr, "zr_look", *engine), nullptr);
    EXPECT_EQ(admitColorKernel(nullptr, "zr_look_protect", *engine), nullptr);
}

TEST(KernelAdmission, SwitchedOffFeatureRefusesEvenWhenTheSelfTestPassed) {
    auto engine = makeEngine();
    auto kernel = look(engine);
    engine->ensureSelfTest();
    // Edits the engine's own route state, switching the feature off although no kernel failed.
    engine->withRouteState([](DavurodEngine::RouteState& s) {
        s.degradation.disabled.insert(DegradableFeature::look);
        return 0;
    });
    EXPECT_EQ(admitKernel(kernel, "zr_look", *engine), nullptr);
    EXPECT_EQ(admitColorKernel(protect(engine), "zr_look_protect", *engine), nullptr);
}

TEST(KernelAdmission, KernelFailingOnTheRouteIsRefused) {
    auto faults = std::make_shared<EngineFaults>();
    // Failing on all paths makes the outcome independent of the route in use.
    for (auto path : allRenderPaths) faults->failOnPath("zr_look", path);
    auto engine = makeEngine(faults);
    auto kernel = look(engine);
    ASSERT_TRUE(kernel);
    EXPECT_EQ(admitKernel(kernel, "zr_look", *engine), kernel) << "before the self-test only the feature counts";
    engine->ensureSelfTest();
    EXPECT_EQ(admitKernel(kernel, "zr_look", *engine), nullptr);
    // zr_look_protect belongs to the same look feature and is still admitted, so the refusal above
    // is for the one kernel and the self-test alone has not switched the feature off.
    EXPECT_TRUE(admitColorKernel(protect(engine), "zr_look_protect", *engine));
}

}  // namespace
}  // namespace zr::engine
