// A task awaited by several callers: each hears of its end exactly once.
#include <vector>

#include <gtest/gtest.h>

#include "desktop/TaskHandle.h"

namespace zr::desktop {
namespace {

TEST(TaskHandle, AFinishedOrCancelledTaskReachesEachAwaiterOnce) {
    for (bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "finished");
        TaskHandle task;
        std::vector<int> calls(4, 0);
        for (int i = 0; i < 3; ++i) {
            TaskHandle holder = task;  // every caller holds a handle of its own
            holder.whenFinished([&calls, i] { ++calls[i]; });
        }
        if (cancelled) {
            task.cancel();
            EXPECT_TRUE(task.stopToken().stop_requested());
            EXPECT_EQ(calls, (std::vector<int>{0, 0, 0, 0})) << "cancelling alone does not end the work";
        }
        task.finish();
        task.finish();
        task.whenFinished([&calls] { ++calls[3]; });  // came after the end: called at once

        EXPECT_EQ(calls, (std::vector<int>{1, 1, 1, 1}));
        EXPECT_TRUE(task.isFinished());
        EXPECT_EQ(task.isCancelled(), cancelled);
    }
}

TEST(TaskHandle, AnAwaiterThatAwaitsAgainOrFinishesAgainIsCalledOnce) {
    TaskHandle task;
    int inner = 0, outer = 0;
    task.whenFinished([&] {
        ++outer;
        task.finish();
        task.whenFinished([&] { ++inner; });
    });
    task.finish();
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 1);
}

}  // namespace
}  // namespace zr::desktop
