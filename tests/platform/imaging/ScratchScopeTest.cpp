// Scratch rows are lent per thread in stack order. Blocks a thread keeps using stay with it; a
// block no tile has used for a while goes to the pixel pool once nothing is lent.
#include <gtest/gtest.h>

#include <cstddef>
#include <thread>

#include "platform/imaging/PixelMemory.h"
#include "platform/imaging/detail/Node.h"

namespace zr::imaging::detail {
namespace {

constexpr std::size_t kTallTileFloats = std::size_t(5) << 20;  // 20 MB, beyond one usual block
constexpr int kManyTiles = 200;

TEST(ScratchScope, ATallTilesRowsGoToThePoolOnceNoTileUsesThem) {
    std::thread worker([] {
        std::size_t afterTallTile = 0;
        {
            ScratchScope tile;
            float* usual = ScratchScope::allocate(1024);
            {
                ScratchScope inner;
                float* tall = ScratchScope::allocate(kTallTileFloats);
                tall[kTallTileFloats - 1] = 2.0f;
            }
            usual[0] = 1.0f;
            afterTallTile = pooledPixelBytes();
        }
        // Tiles of usual rows: the tall block stays a while, then goes.
        const float* first = nullptr;
        for (int i = 0; i < kManyTiles; ++i) {
            ScratchScope tile;
            float* rows = ScratchScope::allocate(1024);
            if (i == 0) first = rows;
            EXPECT_EQ(rows, first) << i;  // the block in use every tile stays put
            if (i == 1) {
                EXPECT_EQ(pooledPixelBytes(), afterTallTile);  // not yet
            }
        }
        EXPECT_GE(pooledPixelBytes(), afterTallTile + kTallTileFloats * sizeof(float));
    });
    worker.join();
}

TEST(ScratchScope, ATallBlockUsedAtEveryTileStaysWithTheThread) {
    std::thread worker([] {
        const float* first = nullptr;
        for (int i = 0; i < kManyTiles; ++i) {
            ScratchScope tile;
            float* rows = ScratchScope::allocate(kTallTileFloats);
            rows[kTallTileFloats - 1] = float(i);
            if (i == 0) first = rows;
            EXPECT_EQ(rows, first) << i;
        }
    });
    worker.join();
}

TEST(ScratchScope, NestedScopesHandOutDisjointRowsAcrossBlocks) {
    std::thread worker([] {
        ScratchScope outer;
        float* a = ScratchScope::allocate(std::size_t(3) << 20);  // most of a usual block
        a[0] = 5.0f;
        ScratchScope inner;
        float* b = ScratchScope::allocate(std::size_t(3) << 20);  // cannot fit beside it
        b[0] = 6.0f;
        EXPECT_TRUE(b + (std::size_t(3) << 20) <= a || a + (std::size_t(3) << 20) <= b);
        EXPECT_EQ(a[0], 5.0f);
    });
    worker.join();
}

}  // namespace
}  // namespace zr::imaging::detail
