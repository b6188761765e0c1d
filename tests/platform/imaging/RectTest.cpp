/*
 * Checks the rectangle arithmetic that image extents are built on: rounding outwards, union,
 * intersection, insets, offsets and the conversion to whole pixels. Two special values run through
 * the cases. The null rectangle is the neutral element of a union and swallows an intersection;
 * the infinite one does the reverse and stays infinite when inset or moved.
 */
#include "platform/imaging/Rect.h"

#include <gtest/gtest.h>

namespace zr::imaging {
namespace {

// Rounding works on edges, not on sizes: {10.5, 20.2, 100, 50} ends at 110.5 and 70.2, so it spans
// 10 to 111 and 20 to 71, which gives 101 × 51.
TEST(RectTest, IntegralRoundsOutwards) {
    struct Case {
        Rect in;
        Rect out;
    } cases[] = {
        {{0.5, 0.5, 10, 10}, {0, 0, 11, 11}}, {{10.5, 20.2, 100, 50}, {10, 20, 101, 51}},
        {{-0.5, -1.5, 1, 1}, {-1, -2, 2, 2}}, {{3, 4, 5, 6}, {3, 4, 5, 6}},
        {{0.2, 0.2, 0.1, 0.1}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.in.integral(), c.out) << c.in.x << "," << c.in.y;
    EXPECT_TRUE(Rect::null().integral().isNull());
    EXPECT_TRUE(Rect::infinite().integral().isInfinite());
}

TEST(RectTest, UnionAndIntersection) {
    const Rect a(0, 0, 10, 10), b(5, 5, 10, 10), far(20, 20, 1, 1);
    EXPECT_EQ(a.united(b), Rect(0, 0, 15, 15));
    EXPECT_EQ(a.intersected(b), Rect(5, 5, 5, 5));
    EXPECT_TRUE(a.intersected(far).isNull());
    EXPECT_TRUE(a.intersected(Rect(10, 0, 5, 5)).isNull()) << "touching edges share no area";
    EXPECT_EQ(a.united(Rect::null()), a);
    EXPECT_EQ(Rect::null().united(a), a);
    EXPECT_TRUE(a.united(Rect::infinite()).isInfinite());
    EXPECT_EQ(a.intersected(Rect::infinite()), a);
    EXPECT_EQ(Rect::infinite().intersected(a), a);
    EXPECT_TRUE(Rect::infinite().intersected(Rect::infinite()).isInfinite());
    EXPECT_TRUE(Rect::null().intersected(Rect::infinite()).isNull());
}

TEST(RectTest, InsetOffsetAndEmptiness) {
    const Rect a(0, 0, 10, 4);
    EXPECT_EQ(a.insetBy(1, 1), Rect(1, 1, 8, 2));
    // A negative inset grows both sides: the width becomes 10 + 2 · 2 = 14 and the height 4 + 2 ·
    // 3 = 10.
    EXPECT_EQ(a.insetBy(-2, -3), Rect(-2, -3, 14, 10));
    EXPECT_TRUE(a.insetBy(2, 2).isNull()) << "nothing left";
    EXPECT_EQ(a.offsetBy(2.5, -1), Rect(2.5, -1, 10, 4));
    EXPECT_TRUE(Rect::infinite().insetBy(5, 5).isInfinite());
    EXPECT_TRUE(Rect::infinite().offsetBy(5, 5).isInfinite());
    EXPECT_TRUE(Rect::null().offsetBy(1, 1).isNull());
    EXPECT_TRUE(Rect(0, 0, 0, 5).isEmpty());
    EXPECT_FALSE(Rect::infinite().isEmpty());
    EXPECT_TRUE(Rect::infinite().contains(a));
    EXPECT_FALSE(a.contains(Rect::infinite()));
}

TEST(RectTest, PixelRectsOfInfiniteAndEmptyRects) {
    EXPECT_TRUE(PixelRect::fromRect(Rect::null()).isEmpty());
    EXPECT_EQ(PixelRect::fromRect(Rect(0.5, 0.5, 10, 10)), (PixelRect{0, 0, 11, 11}));
    const PixelRect inf = PixelRect::fromRect(Rect::infinite());
    EXPECT_EQ(inf.x, -PixelRect::kLimit);
    EXPECT_EQ(inf.maxX(), PixelRect::kLimit);
    // The infinite rectangle already fills the range from -kLimit to kLimit, so growth has to stop
    // there.
    EXPECT_EQ(inf.grownBy(10, 10), inf) << "growing never overflows";
}

}  // namespace
}  // namespace zr::imaging
