// The progress capsule: where the part done and the sweeping segment fall on the track, that the
// segment never shows outside the track, and that right to left mirrors it.
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "ui/design/ProgressSweep.h"

namespace zr::ui::design {
namespace {

enum class Seen { nothing, track, accent };

// Sorts a pixel by alpha first, since a fully clear one has no colour to judge. A grey has equal
// channels, so its green minus red is near 0, while cyan has much more green than red; 60
// separates the two.
Seen seenAt(const QImage& image, QPoint at) {
    const QRgb pixel = image.pixel(at);
    if (qAlpha(pixel) == 0) return Seen::nothing;
    // The track is a grey; the accent a bright cyan.
    return qGreen(pixel) - qRed(pixel) > 60 ? Seen::accent : Seen::track;
}

TEST(ProgressSweepTest, SegmentsFallWhereTheyShouldAndStayOnTheTrack) {
    // A bar 100 × 6 with 10 px free on either side.
    const QRectF bar(10, 3, 100, 6);
    struct Row {
        const char* what;
        QRectF segment;
        Qt::LayoutDirection direction;
        int x;
        Seen seen;
    };
    // The bar covers x from 10 to 110. With nothing done the dot is 6 wide, from 10 to 16, so x =
    // 13 is its middle, and mirrored in the bar that is 10 + 110 - 13 = 107. Half done ends near
    // 60, hence the samples at 50 and 70. A sweep goes out until 0.5 and returns, so 0.25 and 0.75
    // are accented at the same x = 40.
    const Row rows[] = {
        {"nothing done: a dot as wide as high", progressDone(bar, 0), Qt::LeftToRight, 13, Seen::accent},
        {"nothing done: the rest is track", progressDone(bar, 0), Qt::LeftToRight, 30, Seen::track},
        {"nothing done, right to left: the dot at the right", progressDone(bar, 0), Qt::RightToLeft, 107,
         Seen::accent},
        {"all done: the far end", progressDone(bar, 1), Qt::LeftToRight, 105, Seen::accent},
        {"half done: the middle's left", progressDone(bar, 0.5), Qt::LeftToRight, 50, Seen::accent},
        {"half done: the middle's right", progressDone(bar, 0.5), Qt::LeftToRight, 70, Seen::track},
        {"sweep at the start: off the track's left", progressSweep(bar, 0), Qt::LeftToRight, 12, Seen::track},
        {"sweep at the start: nothing left of the track", progressSweep(bar, 0), Qt::LeftToRight, 5, Seen::nothing},
        {"sweep a quarter in: a third along", progressSweep(bar, 0.25), Qt::LeftToRight, 40, Seen::accent},
        {"sweep a quarter in: not yet the end", progressSweep(bar, 0.25), Qt::LeftToRight, 80, Seen::track},
        {"sweep turning: the right end", progressSweep(bar, 0.5), Qt::LeftToRight, 100, Seen::accent},
        {"sweep turning: nothing right of the track", progressSweep(bar, 0.5), Qt::LeftToRight, 114, Seen::nothing},
        {"sweep coming back: where it passed going", progressSweep(bar, 0.75), Qt::LeftToRight, 40, Seen::accent},
        {"sweep turning, right to left: the left end", progressSweep(bar, 0.5), Qt::RightToLeft, 20, Seen::accent},
        {"sweep turning, right to left: not the right", progressSweep(bar, 0.5), Qt::RightToLeft, 100, Seen::track},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh clear image for each row, 10 wider than the bar on both sides, so paint that
        // leaves the track shows up as a pixel that is not empty.
        QImage image(120, 12, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is read.
            QPainter painter(&image);
            paintProgress(painter, bar, row.segment, row.direction);
        }
        // y = 6 is the middle of the bar, which runs from 3 to 9, so the rounded ends do not
        // disturb the samples.
        EXPECT_EQ(seenAt(image, {row.x, 6}), row.seen);
    }
}

}  // namespace
}  // namespace zr::ui::design
