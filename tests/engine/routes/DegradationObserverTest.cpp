// The engine tells its observer of each degradation change, once, with the engine's locks
// released.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "support/FixtureEngine.h"
#include "support/TestKernelSource.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineFaults.h"

namespace zr::engine {
namespace {

struct DegradationObserverTest : testing::Test {
    std::shared_ptr<EngineFaults> faults = std::make_shared<EngineFaults>();
    std::shared_ptr<DavurodEngine> engine;

    void makeEngine() {
        EngineOptions options;
        options.faults = faults;
        options.device = ComputeDevice{"Test CPU", true, 1ull << 33, {}};
        engine = std::make_shared<DavurodEngine>(test::makeTestKernelSource({}, test::builtInBodies()), options);
    }

    // Runs `body` on its own thread; a body that hangs (a lock taken twice) fails the test at
    // once instead of stalling the run.
    static void endsInTime(std::function<void()> body) {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> ended = done->get_future();
        std::thread([body = std::move(body), done] {
            body();
            done->set_value();
        }).detach();
        if (ended.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the observer's call back into the engine hung";
            std::abort();
        }
    }
};

TEST_F(DegradationObserverTest, EachChangeIsToldOnceInOrder) {
    // The self-test finds zr_tone failing on narrow targets, so degrading changes the route.
    faults->failOnPath("zr_tone", RenderPath::previewNarrow);
    makeEngine();
    std::vector<DegradationChange> heard;
    const DegradationChange start =
        engine->setDegradationObserver([&](const DegradationChange& c) { heard.push_back(c); });
    EXPECT_EQ(start.degradation, Degradation::none());
    EXPECT_EQ(start.sequence, 0u);

    EXPECT_TRUE(engine->degradeRoute());
    EXPECT_FALSE(engine->degradeRoute());
    EXPECT_TRUE(engine->useSafeRoute());
    EXPECT_FALSE(engine->useSafeRoute());

    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].sequence, 1u);
    EXPECT_NE(heard[0].degradation.route, EngineRoute::defaultRoute());
    EXPECT_EQ(heard[1].sequence, 2u);
    EXPECT_EQ(heard[1].degradation.route, EngineRoute::safe());
    EXPECT_EQ(heard[1].degradation, engine->degradation());

    // Registering again reports the state reached, and nothing is told to a removed observer.
    EXPECT_EQ(engine->setDegradationObserver(nullptr).sequence, 2u);
    faults->clear();
    EXPECT_FALSE(engine->useSafeRoute());
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(DegradationObserverTest, AStartingDegradationIsWhatRegisteringReturns) {
    auto broken = test::makeFixtureEngine({"zr_field_base"});
    const DegradationChange start = broken->setDegradationObserver([](const DegradationChange&) {});
    EXPECT_FALSE(start.degradation.disabled.empty());
    EXPECT_EQ(start.degradation, broken->degradation());
}

TEST_F(DegradationObserverTest, TheObserverMayCallBackIntoTheEngine) {
    faults->failOnPath("zr_tone", RenderPath::previewNarrow);
    makeEngine();
    std::vector<Degradation> readInside;
    int calls = 0;
    engine->setDegradationObserver([&](const DegradationChange& change) {
        ++calls;
        readInside.push_back(engine->degradation());
        // A change made from inside is told too; its call removes the observer while it runs.
        if (change.sequence == 1) {
            EXPECT_TRUE(engine->useSafeRoute());
        }
        if (change.sequence == 2) engine->setDegradationObserver(nullptr);
    });
    endsInTime([&] { EXPECT_TRUE(engine->degradeRoute()); });
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(readInside.size(), 2u);
    EXPECT_EQ(readInside[1].route, EngineRoute::safe());
    EXPECT_FALSE(engine->degradeRoute());
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace zr::engine
