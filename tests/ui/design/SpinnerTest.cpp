// The one progress indicator: where its arc and its faint ring fall, and that it turns only while
// shown and while motion is on.
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "ui/design/Motion.h"
#include "ui/design/ZRSpinner.h"

namespace zr::ui::design {
namespace {

struct MotionOn {
    MotionOn() { setAnimationFactor(1); }
    ~MotionOn() { setAnimationFactor(0); }
};

TEST(SpinnerTest, TheArcCoversThreeQuartersFromTheTopClockwiseAndTheRingTheRest) {
    QImage image(41, 41, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paintSpinner(painter, QRectF(0, 0, 41, 41), Qt::white, 0);
    }
    // The ring's line runs about 3 px inside the edge (its width is 14 % of the side).
    struct Row {
        const char* where;
        QPoint at;
        int lowAlpha;
        int highAlpha;
    };
    const Row rows[] = {
        {"right: arc", {38, 20}, 230, 255}, {"bottom: arc", {20, 38}, 230, 255},
        {"left: arc", {2, 20}, 230, 255},   {"upper left: ring only", {8, 8}, 40, 90},
        {"centre: empty", {20, 20}, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        const int alpha = qAlpha(image.pixel(row.at));
        EXPECT_GE(alpha, row.lowAlpha);
        EXPECT_LE(alpha, row.highAlpha);
    }
}

TEST(SpinnerTest, StandsStillWithoutMotion) {
    SpinnerTurn turn;
    int changes = 0;
    QObject::connect(&turn, &SpinnerTurn::changed, [&] { ++changes; });
    turn.setRunning(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(turn.phase(), 0);
}

TEST(SpinnerTest, TurnsOnlyWhileShown) {
    const MotionOn motion;
    ZRSpinner spinner(Qt::white, 16);
    EXPECT_FALSE(spinner.isTurning());
    spinner.show();
    EXPECT_TRUE(spinner.isTurning());
    spinner.hide();
    EXPECT_FALSE(spinner.isTurning());
    spinner.show();
    EXPECT_TRUE(spinner.isTurning());
}

}  // namespace
}  // namespace zr::ui::design
