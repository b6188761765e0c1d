// The process's state in one owner: what it hands out, which runtime is current, and the order
// it ends in (face-model loads waited for, the lane closed).
#include <gtest/gtest.h>

#include <future>

#include "platform/PlatformError.h"
#include "platform/vision/FaceModels.h"
#include "platform/work/WorkQueue.h"
#include "session/Runtime.h"
#include "support/TempHome.h"

namespace zr::session {
namespace {

TEST(Runtime, IsCurrentWhileAliveAndHandsOutItsOwnParts) {
    test::TempHome home;
    EXPECT_EQ(Runtime::current(), nullptr);
    {
        Runtime outer;
        EXPECT_EQ(Runtime::current(), &outer);
        {
            Runtime inner;
            EXPECT_EQ(Runtime::current(), &inner);
            EXPECT_NE(&inner.looks(), &outer.looks());
            EXPECT_NE(&inner.presets(), &outer.presets());
            EXPECT_NE(&inner.lookCatalog(), &outer.lookCatalog());
            EXPECT_NE(&inner.memoryGate(), &outer.memoryGate());
            const SessionOptions options = inner.sessionOptions();
            EXPECT_EQ(options.optionalKernels, &inner.optionalKernels());
            EXPECT_EQ(options.lookTextures, &inner.lookTextures());
            EXPECT_NE(inner.faceModels(), outer.faceModels());
            ASSERT_NE(options.sharedDetector, nullptr);
            EXPECT_EQ(options.sharedDetector, inner.faceDetector());
            EXPECT_EQ(options.pixelBlocks, inner.pixelBlocks());
            EXPECT_NE(inner.pixelBlocks(), outer.pixelBlocks());
        }
        EXPECT_EQ(Runtime::current(), &outer);
    }
    EXPECT_EQ(Runtime::current(), nullptr);
}

TEST(Runtime, EndingWaitsForFaceModelLoadsAndClosesTheLane) {
    test::TempHome home;
    test::TempDir folder;
    std::future<int> queued;
    std::shared_ptr<vision::FaceModelLoader> loads;
    {
        Runtime runtime;
        loads = runtime.faceModels();
        loads->preload(folder.path(), folder.path());
        // Holds the lane so that the next body is still queued when the runtime ends.
        std::promise<void> release;
        auto running = runtime.interactiveLane().run(std::stop_token{}, [gate = release.get_future().share()] {
            gate.wait();
            return 0;
        });
        queued = runtime.interactiveLane().run(std::stop_token{}, [] { return 1; });
        release.set_value();
        running.get();
    }
    EXPECT_EQ(loads->running(), 0);
    // Either it ran before the lane closed or it was cancelled; it never hangs.
    try {
        EXPECT_EQ(queued.get(), 1);
    } catch (const platform::CancellationError&) {
    }
}

}  // namespace
}  // namespace zr::session
