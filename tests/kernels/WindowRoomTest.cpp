// Window rooms are lent per thread in stack order; a large room goes back to the pixel pool when its
// window ends, so a worker thread does not keep its largest window for the rest of the run.
#include <gtest/gtest.h>

#include <cstddef>
#include <thread>

#include "kernels/InputWindow.h"
#include "platform/imaging/PixelMemory.h"

namespace zr::kernels {
namespace {

constexpr std::size_t kLargeFloats = std::size_t(3) << 20;  // 12 MB
constexpr std::size_t kSmallFloats = 4096;

TEST(WindowRoom, ALargeRoomGoesBackToThePoolWhenItsWindowEnds) {
    const std::size_t before = imaging::pooledPixelBytes();
    std::thread worker([] {
        WindowRoom room;
        float* floats = room.floats(kLargeFloats);
        floats[0] = 1.0f;
        floats[kLargeFloats - 1] = 2.0f;  // the whole room is writable
    });
    worker.join();
    EXPECT_GE(imaging::pooledPixelBytes(), before + kLargeFloats * sizeof(float));
}

TEST(WindowRoom, NestedWindowsGetTheirOwnRoomsAndSmallRoomsAreKeptForTheNextTile) {
    std::thread worker([] {
        const float* firstSmall = nullptr;
        for (int tile = 0; tile < 3; ++tile) {
            WindowRoom outer;
            float* a = outer.floats(kSmallFloats);
            a[kSmallFloats - 1] = 7.0f;
            {
                WindowRoom inner;  // an input computed inside the outer window
                float* b = inner.floats(kLargeFloats);
                EXPECT_TRUE(b + kLargeFloats <= a || a + kSmallFloats <= b);
                b[0] = 3.0f;
                EXPECT_EQ(a[kSmallFloats - 1], 7.0f);
            }
            if (tile == 0) firstSmall = a;
            EXPECT_EQ(a, firstSmall);  // no allocation per tile for small windows
            // A room asked to grow may move; the rooms below it stay put.
            float* grown = outer.floats(2 * kSmallFloats);
            grown[2 * kSmallFloats - 1] = 1.0f;
            firstSmall = grown;
        }
    });
    worker.join();
}

}  // namespace
}  // namespace zr::kernels
